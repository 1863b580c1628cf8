// The repair of an output folder after saves that were cut short (a crash, a kill, a
// power cut), done by the next save before it writes anything.
#pragma once

#include <string>

class CSaveReport;

// Repairs `folder`. The caller holds the folder's lock, so the journal and every staged or
// backup file there (save_names.h) belong to saves that no longer run.
//
// A journal in state "committing" names a save whose files were all complete: each of its
// staged files that remains is renamed over its target and each file it removes that
// remains is removed, which completes that save. A
// journal in state "staging", or one that cannot be read, names a save that replaced
// nothing: its files are removed. Then the journal and every staged or backup file of any
// run are removed, and the folder is flushed; the files of older versions' names stay.
//
// Adds what was repaired to `report`'s m_repairs, and files that cannot be removed to its
// m_leftoverFiles. Returns false, with a failure in `report`, when the folder cannot be
// repaired: a staged file cannot be put in place (the journal then stays for the next
// attempt), or something other than a regular file has the journal's name.
bool RepairInterruptedSaves(const std::wstring& folder, CSaveReport& report);
