// The entry point of a console program: the arguments are UTF-8 (or bytes that the text
// layer carries losslessly) as they come.
#include "framework/console_main.h"

int main(int argc, char** argv) {
    return ConsoleMain(std::vector<std::string>(argv, argv + argc));
}
