/*
 * Carries one save from staged files to their targets. Begin writes the journal, Add hands out the
 * path for each new file, and Commit rewrites the journal as committing before it renames
 * anything. Each entry's movedAside and inPlace flags follow its two renames, and Undo reads them
 * to walk back. Abandon and the end of Commit both set m_bDone, which keeps the destructor from
 * cleaning up a second time.
 */
#include "manifest/staged_files.h"

#include "framework/file_system.h"
#include "framework/path.h"
#include "framework/platform_types.h"
#include "manifest/save_journal.h"
#include "manifest/save_names.h"

CStagedFiles::CStagedFiles(std::wstring folder, std::wstring runId)
    : m_strFolder(std::move(folder)), m_strRunId(std::move(runId)) {}

CStagedFiles::~CStagedFiles() {
    // After an undo that failed, the journal and the staged files are what the next save completes
    // from, so they must outlive this object.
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
    m_bJournal = true;
    return true;
}

std::wstring CStagedFiles::Add(const std::wstring& name) {
    const std::wstring base = m_strFolder + kPathSeparator;
    // Only paths are worked out here; a name whose file is never created does no harm until
    // Commit.
    m_files.push_back({name, base + name, base + StagedFileName(name, m_strRunId),
                       base + BackupFileName(name, m_strRunId)});
    return m_files.back().staged;
}

std::vector<std::wstring> CStagedFiles::Targets() const {
    std::vector<std::wstring> targets;
    for (const Staged& file : m_files) {
        targets.push_back(file.name);
    }
    return targets;
}

bool CStagedFiles::Commit(std::wstring* failedName) {
    // A folder of a target's name is never moved aside: its files are no manifest's.
    for (const Staged& file : m_files) {
        // This runs over all files before the first rename, so a refusal here has nothing to undo.
        if (GetPathKind(file.target) == PathKind::folder) {
            *failedName = file.name;
            Abandon();
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
    }
    CSaveJournal journal;
    journal.strRunId = m_strRunId;
    journal.state = CSaveJournal::committing;
    journal.targets = Targets();
    // Set before the write, since a write that fails may still have changed the journal on disk.
    m_bCommitting = true;
    // The folder is flushed first, so that the staged names are on disk before a journal tells the
    // next save to rely on them.
    if (!FlushFolder(m_strFolder) || !journal.Write(m_strFolder)) {
        // Abandon makes file calls of its own that can change the last error, so the cause is kept
        // and set again.
        const DWORD error = GetLastError();
        *failedName = std::wstring(kJournalFileName);
        Abandon();
        SetLastError(error);
        return false;
    }
    for (size_t i = 0; i < m_files.size(); ++i) {
        Staged& file = m_files[i];
        bool renamed = MoveFileNew(file.target, file.backup);
        if (renamed) {
            file.movedAside = true;
        } else if (GetLastError() == ERROR_FILE_NOT_FOUND) {
            // A target that does not exist yet has nothing to move aside; movedAside stays false
            // and no backup is looked for later.
            renamed = true;
        }
        if (renamed) {
            renamed = MoveFileNew(file.staged, file.target);
            file.inPlace = renamed;
        }
        if (!renamed) {
            const DWORD error = GetLastError();
            *failedName = file.name;
            // File i is included, because it may have been moved aside before its second rename
            // failed.
            if (Undo(i)) {
                Abandon();
            } else {
                m_bUnfinished = true;
            }
            SetLastError(error);
            return false;
        }
    }
    // From here the new files stand, and trouble with removing backups no longer turns the commit
    // into a failure.
    m_bDone = true;
    for (const Staged& file : m_files) {
        if (file.movedAside) {
            Discard(file.backup);
        }
    }
    EndJournal();
    return true;
}

bool CStagedFiles::Undo(size_t failed) {
    // Counts down without wrapping below zero: failed = 2 visits 2, 1 and 0.
    for (size_t i = failed + 1; i-- > 0;) {
        Staged& file = m_files[i];
        // The new file has to leave the target name before the backup can take it back.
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
        // The journal goes before the staged files, so that no journal is left naming files
        // already deleted. One that is already gone counts as removed.
        if (!RemoveFile(journal) && GetLastError() != ERROR_FILE_NOT_FOUND) {
            m_leftovers.push_back(journal);
            if (m_bCommitting) {
                // The journal would put whatever staged files remain in place: all of
                // them stay, so that the next save completes this one whole.
                for (const Staged& file : m_files) {
                    if (GetPathKind(file.staged) != PathKind::missing) {
                        m_leftovers.push_back(file.staged);
                    }
                }
                return;
            }
        }
        m_bJournal = false;
    }
    for (const Staged& file : m_files) {
        Discard(file.staged);
    }
    if (!FlushFolder(m_strFolder)) {
        // Nothing of ours depends on it: the names reach the disk with the next flush.
        SetLastError(ERROR_SUCCESS);
    }
}

void CStagedFiles::Discard(const std::wstring& path) {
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
