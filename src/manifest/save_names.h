// The names that a save uses in an output folder besides its manifests.
//
//   .tarnvel-lock                 held by the one save that writes into the folder
//   .tarnvel-journal              how far the save got; present after a save that was cut
//                                 short (a crash or a kill) until the next save repairs it
//   <name>.tarnvel-<run>.new      the new content of <name> until it is put in place
//   <name>.tarnvel-<run>.old      the previous <name> while the new files are put in place
//
// <run> is a run id (framework/run_id.h). Older versions left <name>.tarnvel-new and
// <name>.tarnvel-old; no save uses or removes those, and check reports them.
#pragma once

#include <string>
#include <string_view>

inline constexpr std::wstring_view kLockFileName = L".tarnvel-lock";
inline constexpr std::wstring_view kJournalFileName = L".tarnvel-journal";

// "<name>.tarnvel-<run>.new".
std::wstring StagedFileName(std::wstring_view name, std::wstring_view runId);
// "<name>.tarnvel-<run>.old".
std::wstring BackupFileName(std::wstring_view name, std::wstring_view runId);

// Whether `runId` has the form of a run id: 16 lowercase hexadecimal digits.
bool IsRunId(std::wstring_view runId);

// Whether `fileName` is a staged or backup file of some run; stores its run id in `runId`
// when given.
bool IsRunFileName(std::wstring_view fileName, std::wstring* runId = nullptr);

// Whether a save writes or uses a file of the name `name` in its output folder: the
// version file, a manifest (any "*.json"), the lock, the journal, or a staged or backup
// file; names compared as the folder compares them (see FileNameKey).
bool IsSaveFileName(std::wstring_view name);

// Whether `name` is a manifest's: "<kind>.json", the extension compared as the folder
// compares names.
bool IsManifestFileName(std::wstring_view name);

// Whether `name` can be a target in the folder: not empty, not "." or "..", and without a
// path separator, drive colon or NUL.
bool IsPlainFileName(std::wstring_view name);

// A file that an unfinished save leaves in an output folder, known by its name.
struct CPublishLeftover {
    enum Kind {
        // Not a name that a save leaves (the lock file stays between saves: none).
        none,
        // The journal of a save that did not finish.
        journal,
        // A new target, staged but not put in place.
        staged,
        // A previous target, moved aside and not removed.
        backup,
    };

    Kind m_kind = none;
    // The target that a staged or backup file stands for; empty for the journal.
    std::wstring m_strTarget;
};

// What the folder item `name` is, by its name alone; the older versions' names included.
CPublishLeftover ClassifyPublishLeftover(std::wstring_view name);
