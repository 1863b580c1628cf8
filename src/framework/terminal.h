// Whether output goes to a person: the program shows progress only on a terminal.
#pragma once

#include <cstddef>

// Whether the process's standard error is a terminal (on Windows, a console).
bool IsStandardErrorTerminal();

// The width in columns of the terminal (on Windows, the console window) that the process's
// standard error shows on, as it is now; 0 when it is none or the width cannot be read.
std::size_t GetStandardErrorColumns();
