// CSaveJournal: what a save in progress has done, kept in the output folder
// (save_names.h) so that the next save can repair a save that was cut short.
//
// The file is UTF-8 text, one item per line, each line ending with LF:
//   tarnvel-journal 2
//   run <run id>
//   state staging | committing
//   target <name>          zero or more, in the order the files are put in place
//   remove <name>          zero or more: files that the new set no longer has
// "staging": the run writes its staged files; no target has been touched. "committing":
// every staged file is complete and on disk; the targets are being replaced, then the
// files to remove are moved aside. A journal of version 1, which has no "remove" lines, is
// read too.
#pragma once

#include <string>
#include <vector>

struct CSaveJournal {
    enum State { staging, committing };

    std::wstring strRunId;
    State state = staging;
    // Plain names in the folder (save_names.h's IsPlainFileName).
    std::vector<std::wstring> targets;
    // The same, for the files that the commit removes.
    std::vector<std::wstring> removals;

    // Replaces the journal in `folder` with this one in one step: the text goes to the
    // journal's own staged file, created exclusively and flushed, which is renamed over the
    // journal; then the folder is flushed. Returns false, with the last error set, when it
    // cannot be written; the previous journal (or none) then stays, and no staged file.
    bool Write(const std::wstring& folder) const;

    // What Read found.
    enum ReadResult { missing, valid, invalid };
    // Reads the journal of `folder` into this object. `invalid`: the name holds something
    // other than a regular file, an unreadable file or one not in the format above
    // (wrong first line, a bad run id or state, a target that is not a plain name, more
    // than 1 MiB, a "remove" line before a "target" line).
    ReadResult Read(const std::wstring& folder);
};
