// The command line of the `tarnvel` program.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// Parses `arguments` (UTF-8; the first is the program's name) and runs the command they
// name. Help and the version go to `output`, messages to `errors`, one line each; no
// exception leaves it. `errorsIsTerminal` says whether `errors` is a terminal, where the
// progress line shows unless turned off. `endsProcess` says that the process ends when it
// returns (see WriteOptions::endsProcess). Returns the exit code (see write_command.h).
int RunCommandLine(const std::vector<std::string>& arguments, std::ostream& output,
                   std::ostream& errors, bool errorsIsTerminal, bool endsProcess = false);
