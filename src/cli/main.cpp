// The `tarnvel` command-line program.
#include <cstdio>

#include "cli/checked_stream.h"
#include "cli/command_line.h"
#include "framework/console_main.h"
#include "framework/terminal.h"

int ConsoleMain(const std::vector<std::string>& arguments) {
    CheckedStream output(stdout);
    CheckedStream errors(stderr);
    const int code = RunCommandLine(arguments, output.Stream(), errors.Stream(),
                                    IsStandardErrorTerminal(), true);
    // The command's own exit code is handed on together with both streams, so the final status is
    // settled only after the command has finished writing.
    return EndStandardStreams(code, output, errors);
}
