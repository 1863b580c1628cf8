// The `tarnvel` command-line program.
#include <iostream>

#include "cli/command_line.h"
#include "framework/console_main.h"
#include "framework/terminal.h"

int ConsoleMain(const std::vector<std::string>& arguments) {
    return RunCommandLine(arguments, std::cout, std::cerr, IsStandardErrorTerminal(), true);
}
