// The start of a console program. The framework's entry point, one per platform
// (win32/console_main_win32.cpp, posix/console_main_posix.cpp), takes the arguments as the
// system hands them over and calls ConsoleMain with them; each console program defines it.
#pragma once

#include <string>
#include <vector>

// Runs the program with `arguments` (UTF-8; the first is the program's name) and returns
// its exit code.
int ConsoleMain(const std::vector<std::string>& arguments);
