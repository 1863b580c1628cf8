/*
 * Replaces and removes a set of files in one folder by renaming, so that a failure part way can be
 * rolled back. The calls go Begin, Add for each new file, Remove for each unwanted one, then
 * Commit; the destructor abandons whatever was not finished. Commit records its progress in each
 * entry's movedAside and inPlace flags, and Undo reads them to reverse exactly the renames that
 * happened. The journal on disk is written before the renames and removed after them, so a process
 * that dies between leaves a record.
 */
#include "manifest/staged_files.h"

#include <algorithm>
#include <vector>

#include "framework/file.h"
#include "framework/file_exception.h"
#include "framework/file_system.h"
#include "framework/path.h"
#include "framework/platform_types.h"
#include "manifest/bounded_read.h"
#include "manifest/save_journal.h"
#include "manifest/save_names.h"

namespace {

// Whether the file `staged` and the regular file `target` hold the same bytes. A file that
// cannot be read counts as different, so that it is replaced.
bool HoldSameBytes(const std::wstring& staged, const std::wstring& target) {
    // A missing target or a folder ends the comparison here, and unequal lengths spare reading the
    // contents.
    if (GetPathKind(target) != PathKind::file ||
        GetFileLengthOrZero(staged) != GetFileLengthOrZero(target)) {
        return false;
    }
    try {
        CFile a;
        CFile b;
        if (!a.Open(staged.c_str(), CFile::modeRead | CFile::shareDenyWrite) ||
            !b.Open(target.c_str(), CFile::modeRead | CFile::shareDenyWrite)) {
            return false;
        }
        constexpr std::size_t kChunk = 64 * 1024;
        std::vector<char> left(kChunk);
        std::vector<char> right(kChunk);
        for (;;) {
            const std::size_t got = ReadUpTo(a, left.data(), kChunk);
            if (ReadUpTo(b, right.data(), kChunk) != got ||
                !std::equal(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(got),
                            right.begin())) {
                return false;
            }
            // A short chunk marks the end of both files. At exactly 65536 bytes the first round is
            // full and the second reads 0 from each, which ends the loop with true.
            if (got < kChunk) {
                return true;
            }
        }
    } catch (const CFileException&) {
        return false;
    }
}

}  // namespace

CStagedFiles::CStagedFiles(std::wstring folder, std::wstring runId)
    : m_strFolder(std::move(folder)), m_strRunId(std::move(runId)) {}

CStagedFiles::~CStagedFiles() {
    // After a failed undo the staged files and backups must stay, because the journal left behind
    // still refers to this run's work.
    if (!m_bDone && !m_bUnfinished) {
        Abandon();
    }
}

bool CStagedFiles::Begin() {
    CSaveJournal journal;
    journal.strRunId = m_strRunId;
    if (!journal.Write(m_strFolder)) {
        return false;
    }
    // Set only once the journal is written, so that Abandon does not try to remove one that this
    // object never made.
    m_bJournal = true;
    return true;
}

std::wstring CStagedFiles::Add(const std::wstring& name) {
    const std::wstring base = m_strFolder + kPathSeparator;
    m_files.push_back({name, base + name, base + StagedFileName(name, m_strRunId),
                       base + BackupFileName(name, m_strRunId)});
    return m_files.back().staged;
}

void CStagedFiles::Remove(const std::wstring& name) {
    const std::wstring base = m_strFolder + kPathSeparator;
    // The staged path stays empty, so code that touches staged files has to test `remove` first.
    Staged file{name, base + name, {}, base + BackupFileName(name, m_strRunId)};
    file.remove = true;
    m_files.push_back(std::move(file));
}

template <typename Predicate>
std::vector<std::wstring> CStagedFiles::NamesWhere(Predicate wanted) const {
    std::vector<std::wstring> names;
    for (const Staged& file : m_files) {
        if (wanted(file)) {
            names.push_back(file.name);
        }
    }
    return names;
}

std::vector<std::wstring> CStagedFiles::Targets() const {
    return NamesWhere([](const Staged& file) { return !file.remove && !file.unchanged; });
}

std::vector<std::wstring> CStagedFiles::Unchanged() const {
    return NamesWhere([](const Staged& file) { return file.unchanged; });
}

std::vector<std::wstring> CStagedFiles::Removed() const {
    // movedAside stays set after the backup is deleted, so the list is still right after a
    // successful commit; Undo clears it, so a commit that was rolled back lists nothing.
    return NamesWhere([](const Staged& file) { return file.remove && file.movedAside; });
}

bool CStagedFiles::Commit(std::wstring* failedName) {
    // Only a regular file is removed; one that went meanwhile needs nothing.
    std::erase_if(m_files, [](const Staged& file) {
        return file.remove && GetPathKind(file.target) != PathKind::file;
    });
    // A folder of a target's name is never moved aside: its files are no manifest's.
    for (const Staged& file : m_files) {
        if (GetPathKind(file.target) == PathKind::folder) {
            *failedName = file.name;
            Abandon();
            // Set after Abandon, whose deletions and flush can change the last error.
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
    }
    // A target that holds the new bytes already keeps its identity and times, so that
    // tools that compare them do not send it again.
    for (Staged& file : m_files) {
        // Compared before the journal is filled, so that unchanged files are not among its
        // targets.
        if (!file.remove && HoldSameBytes(file.staged, file.target)) {
            file.unchanged = true;
            Discard(file.staged);
        }
    }
    CSaveJournal journal;
    journal.strRunId = m_strRunId;
    journal.state = CSaveJournal::committing;
    journal.targets = Targets();
    // Removed() would be empty here, since no file has been moved aside yet.
    journal.removals = NamesWhere([](const Staged& file) { return file.remove; });
    if (journal.targets.empty() && journal.removals.empty()) {
        // Nothing to replace: the folder stays as it is.
        m_bDone = true;
        EndJournal();
        return true;
    }
    // Set before the write: one that fails may still have left a committing journal, and Abandon
    // has to allow for that.
    m_bCommitting = true;
    // The flush comes first, so that the staged files' names are on disk before a journal relies
    // on them.
    if (!FlushFolder(m_strFolder) || !journal.Write(m_strFolder)) {
        const DWORD error = GetLastError();
        *failedName = std::wstring(kJournalFileName);
        Abandon();
        SetLastError(error);
        return false;
    }
    for (size_t i = 0; i < m_files.size(); ++i) {
        Staged& file = m_files[i];
        if (file.unchanged) {
            continue;
        }
        bool renamed = MoveFileNew(file.target, file.backup);
        if (renamed) {
            // Set only when there was a previous file. A new target leaves it false, and Undo then
            // looks for no backup.
            file.movedAside = true;
        } else if (GetLastError() == ERROR_FILE_NOT_FOUND) {
            renamed = true;
        }
        if (renamed && !file.remove) {
            renamed = MoveFileNew(file.staged, file.target);
            file.inPlace = renamed;
        }
        if (!renamed) {
            const DWORD error = GetLastError();
            *failedName = file.name;
            // The failed file is included, because its old target may have been moved aside before
            // the second rename failed.
            if (Undo(i)) {
                Abandon();
            } else {
                m_bUnfinished = true;
            }
            SetLastError(error);
            return false;
        }
    }
    // From here the new files stand, so the destructor must not abandon them even if the cleanup
    // below is cut short.
    m_bDone = true;
    for (const Staged& file : m_files) {
        if (file.movedAside) {
            Discard(file.backup);
        }
    }
    // The journal goes after the backups, so that a process dying between the two still leaves it
    // for the next save.
    EndJournal();
    return true;
}

bool CStagedFiles::Undo(size_t failed) {
    // Counts down without the unsigned index wrapping: for failed = 2 it visits 2, 1 and 0.
    for (size_t i = failed + 1; i-- > 0;) {
        Staged& file = m_files[i];
        // The new file has to leave the target name before the backup can return to it.
        if (file.inPlace) {
            if (!MoveFileNew(file.target, file.staged)) {
                return false;
            }
            file.inPlace = false;
        }
        if (file.movedAside) {
            if (!MoveFileNew(file.backup, file.target)) {
                return false;
            }
            file.movedAside = false;
        }
    }
    return true;
}

void CStagedFiles::Abandon() {
    m_bDone = true;
    if (m_bJournal) {
        const std::wstring journal = m_strFolder + kPathSeparator + std::wstring(kJournalFileName);
        // The journal goes before the staged files, so that a committing journal never outlives
        // the files it would put in place.
        if (!RemoveFile(journal) && GetLastError() != ERROR_FILE_NOT_FOUND) {
            m_leftovers.push_back(journal);
            if (m_bCommitting) {
                // The journal would put whatever staged files remain in place: all of
                // them stay, so that the next save completes this one whole.
                for (const Staged& file : m_files) {
                    if (!file.remove && GetPathKind(file.staged) != PathKind::missing) {
                        m_leftovers.push_back(file.staged);
                    }
                }
                return;
            }
        }
        m_bJournal = false;
    }
    for (const Staged& file : m_files) {
        if (!file.remove && !file.unchanged) {
            Discard(file.staged);
        }
    }
    if (!FlushFolder(m_strFolder)) {
        // Nothing of ours depends on it: the names reach the disk with the next flush.
        SetLastError(ERROR_SUCCESS);
    }
}

void CStagedFiles::Discard(const std::wstring& path) {
    // A file that is already gone counts as removed, so paths that may not exist can be passed.
    if (!RemoveFile(path) && GetLastError() != ERROR_FILE_NOT_FOUND) {
        m_leftovers.push_back(path);
    }
}

void CStagedFiles::EndJournal() {
    Discard(m_strFolder + kPathSeparator + std::wstring(kJournalFileName));
    m_bJournal = false;
    if (!FlushFolder(m_strFolder)) {
        // Nothing of ours stays behind; the names reach the disk with the next flush.
        SetLastError(ERROR_SUCCESS);
    }
}
