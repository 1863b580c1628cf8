// `tarnvel check`: catalogue folders as `write` does and compare the manifests in the
// output folder with what `write` would write there, writing nothing.
#pragma once

#include <ostream>

#include "cli/write_command.h"

// Exit codes of the check, beside kExitSuccess (everything matches) and kExitFailure (the
// check could not run: a wrong option, a missing folder, a version file or manifest that
// cannot be read, a malformed version file).
constexpr int kExitFindings = kExitProblems;

// Runs the check with the options of `write` (quiet and progress as there; the output
// folder is read and must exist). Prints one line per finding and a summary on `output`,
// one line per reason it could not run on `errors`, all in UTF-8. URLs are checked only when
// the options give the update URL (-u or --settings). Returns kExitSuccess, kExitFindings or
// kExitFailure; exceptions pass to the caller.
int RunCheck(const WriteOptions& options, std::ostream& output, std::ostream& errors);
