/*
 * Brings a folder back to one whole release before a new save writes into it. The journal decides
 * how: a committing one is carried forward by renaming its staged files and then removing the
 * files it drops, and in the other cases nothing is put in place. Both ways then share one sweep
 * over the run files of every run, and the journal is removed after it. A failure while carrying
 * forward returns before the sweep, so the remaining staged files and the journal are there for
 * another attempt.
 */
#include "manifest/save_recovery.h"

#include <vector>

#include "framework/file_find.h"
#include "framework/file_system.h"
#include "framework/path.h"
#include "framework/platform_types.h"
#include "manifest/save_journal.h"
#include "manifest/save_names.h"
#include "manifest/save_report.h"

namespace {

CSaveReport::Failure FailureOf(std::wstring_view name, CSaveReport::Reason reason,
                               DWORD osError = 0) {
    CSaveReport::Failure failure;
    failure.strFileName = name;
    failure.reason = reason;
    failure.dwOsError = osError;
    return failure;
}

// The names of the staged and backup files of every run in `folder`.
std::vector<std::wstring> RunFiles(const std::wstring& folder) {
    // The names are gathered before the caller deletes anything, so the folder does not change
    // while it is being listed.
    std::vector<std::wstring> names;
    CFileFind find;
    BOOL more = find.FindFile((folder + kPathSeparator + L"*").c_str());
    while (more) {
        // The result tells whether another item follows, so the item just loaded is still examined
        // when it is FALSE.
        more = find.FindNextFile();
        if (IsRunFileName(find.GetFileName())) {
            names.push_back(find.GetFileName());
        }
    }
    return names;
}

}  // namespace

bool RepairInterruptedSaves(const std::wstring& folder, CSaveReport& report) {
    const std::wstring base = folder + kPathSeparator;
    const std::wstring journalPath = base + std::wstring(kJournalFileName);
    CSaveJournal journal;
    const CSaveJournal::ReadResult read = journal.Read(folder);
    // A folder cannot be removed as a file, so the repair stops here before it changes anything.
    // Other unreadable journals are removed at the end.
    if (read == CSaveJournal::invalid && GetPathKind(journalPath) == PathKind::folder) {
        report.m_failures.push_back(FailureOf(kJournalFileName, CSaveReport::nameInTheWay));
        return false;
    }
    const bool completing =
        read == CSaveJournal::valid && journal.state == CSaveJournal::committing;
    if (completing) {
        CSaveReport::Repair repair;
        repair.kind = CSaveReport::Repair::completed;
        repair.strRunId = journal.strRunId;
        for (const std::wstring& target : journal.targets) {
            const std::wstring staged = base + StagedFileName(target, journal.strRunId);
            // No staged file means that its rename was done before the interruption. Skipping it
            // lets the repair be repeated, and nFiles counts only the renames made now.
            if (GetPathKind(staged) != PathKind::file) {
                continue;
            }
            if (!MoveFileReplacing(staged, base + target)) {
                report.m_failures.push_back(
                    FailureOf(target, CSaveReport::cannotRepair, GetLastError()));
                // The targets moved so far hold the new content, the rest the previous:
                // the journal stays for the next save to go on.
                report.m_bUnfinished = repair.nFiles > 0;
                return false;
            }
            ++repair.nFiles;
        }
        // The files that save no longer listed: those not yet moved aside go now; the
        // others are its backups, removed below.
        for (const std::wstring& removal : journal.removals) {
            // A file that vanishes between the check and the removal counts as removed.
            if (GetPathKind(base + removal) == PathKind::file && !RemoveFile(base + removal) &&
                GetLastError() != ERROR_FILE_NOT_FOUND) {
                report.m_failures.push_back(
                    FailureOf(removal, CSaveReport::cannotRepair, GetLastError()));
                // Every target is in place by now but a dropped file remains, so the folder is
                // half done whatever the count of renames.
                report.m_bUnfinished = true;
                return false;
            }
        }
        report.m_repairs.push_back(repair);
    }

    CSaveReport::Repair undone;
    undone.kind = CSaveReport::Repair::undone;
    undone.strRunId = journal.strRunId;
    CSaveReport::Repair leftovers;
    leftovers.kind = CSaveReport::Repair::leftovers;
    for (const std::wstring& name : RunFiles(folder)) {
        // A folder with a run file's name is left alone.
        if (GetPathKind(base + name) == PathKind::folder) {
            continue;
        }
        if (!RemoveFile(base + name)) {
            if (GetLastError() != ERROR_FILE_NOT_FOUND) {
                // A file that cannot be removed is only reported; the repair goes on.
                report.m_leftoverFiles.push_back(base + name);
            }
            continue;
        }
        std::wstring runId;
        IsRunFileName(name, &runId);
        // When a save was completed, the files of its run swept here are counted nowhere, as its
        // own entry already tells of it.
        if (runId != journal.strRunId) {
            ++leftovers.nFiles;
        } else if (!completing) {
            ++undone.nFiles;
        }
    }
    if (read == CSaveJournal::valid && !completing) {
        report.m_repairs.push_back(undone);
    } else if (read == CSaveJournal::invalid) {
        report.m_repairs.push_back({CSaveReport::Repair::unreadableJournal, {}, 0});
    }
    if (leftovers.nFiles > 0) {
        report.m_repairs.push_back(leftovers);
    }
    // The journal goes after the run files: if the sweep is cut short, the next call still finds
    // it, skips the renames already done and sweeps again.
    if (read != CSaveJournal::missing && !RemoveFile(journalPath) &&
        GetLastError() != ERROR_FILE_NOT_FOUND) {
        report.m_failures.push_back(
            FailureOf(kJournalFileName, CSaveReport::cannotRepair, GetLastError()));
        return false;
    }
    if (read != CSaveJournal::missing || leftovers.nFiles > 0) {
        FlushFolder(folder);
    }
    return true;
}
