// Whether output goes to a person: the program shows progress only on a terminal.
#pragma once

// Whether the process's standard error is a terminal (on Windows, a console).
bool IsStandardErrorTerminal();
