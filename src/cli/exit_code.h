// The exit codes of the command line and what each means: the one text that the help of
// each command prints and the README's tables repeat.
#pragma once

#include <string>
#include <vector>

// As diff, cmp and git diff --exit-code have them: 2 is trouble for every command.
enum ExitCode {
    kExitSuccess = 0,
    // Done, with problems named on stderr; for the commands that compare, differences were
    // found.
    kExitProblems = 1,
    // Trouble: the command could not run, or wrote nothing.
    kExitFailure = 2,
};

// One exit code: its value as the help shows it ("0", "128+n") and its meaning.
struct ExitCodeMeaning {
    std::string code;
    std::string meaning;
};

// The exit codes of `write` and `list`, lowest first.
std::vector<ExitCodeMeaning> WriteExitCodes();

// The exit codes of `check`, lowest first.
std::vector<ExitCodeMeaning> CheckExitCodes();

// The exit codes of `diff`, lowest first.
std::vector<ExitCodeMeaning> DiffExitCodes();

// The exit codes of `verify`, lowest first.
std::vector<ExitCodeMeaning> VerifyExitCodes();

// "Exit codes:" and one entry per code of `codes`, each meaning wrapped into lines of at most
// 80 characters below its code, for the footer of a help text.
std::string ExitCodesHelp(const std::vector<ExitCodeMeaning>& codes);
