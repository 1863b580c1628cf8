// The entry point of a console program: Windows hands the arguments over as UTF-16; they go
// on as UTF-8, as every text that leaves the framework does.
#include "framework/console_main.h"
#include "framework/text.h"

int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(Utf8FromWide(argv[i]));
    }
    return ConsoleMain(arguments);
}
