// The entry point of a console program: the arguments are UTF-8 (or bytes that the text
// layer carries losslessly) as they come, and glibc is asked for large heap pages first.
#include "framework/console_main.h"
#include "framework/posix/heap_pages.h"

int main(int argc, char** argv) {
    RestartWithLargeHeapPages(argv);
    return ConsoleMain(std::vector<std::string>(argv, argv + argc));
}
