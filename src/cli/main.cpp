// The `tarnvel` command-line program.
#include <iostream>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "framework/terminal.h"
#include "framework/text.h"

#ifndef _WIN32
#include "framework/posix/heap_pages.h"
#endif

#ifdef _WIN32
// Windows hands the arguments over as UTF-16; they go on as UTF-8, as elsewhere.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.push_back(Utf8FromWide(argv[i]));
    }
#else
int main(int argc, char** argv) {
    RestartWithLargeHeapPages(argv);
    const std::vector<std::string> arguments(argv, argv + argc);
#endif
    return RunCommandLine(arguments, std::cout, std::cerr, IsStandardErrorTerminal());
}
