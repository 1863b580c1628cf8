// CSaveReport: what a save of the manifests left undone, in words for the operator.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "framework/platform_types.h"

class CSaveReport {
  public:
    // Why a file was not written.
    enum Reason {
        // The kind's manifest would be the file of another manifest: the kind "0" is
        // 0.json's; on Windows two kinds that differ only in case share one file.
        kindNameTaken,
        // The kind's name has a character that the code page lacks, or one that the version
        // file cannot carry (a control character, blanks or quotes around it).
        kindNotRepresentable,
        // On Windows: the kind's manifest would have a name that Windows keeps for a device
        // ("CON.json", "nul.json"), which opens the device instead of a file.
        kindNameReserved,
        // The file could not be created, written or put in place; the OS error says why.
        cannotWrite,
        // Another save into the folder held its lock (the file named) for `nSeconds`.
        folderBusy,
        // The folder's lock (the file named) could not be taken; the OS error says why.
        cannotLock,
        // Something other than a regular file (a link, a folder, a FIFO) has the name of
        // the lock or the journal; nothing was written.
        nameInTheWay,
        // An interrupted earlier save could not be completed: the file named could not be
        // put in place; the OS error says why. Nothing was written.
        cannotRepair,
        // The previous version file (the file named) could not be read, so the manifests
        // it listed could not be told; `strDetail` says why. Nothing was written.
        previousUnreadable,
    };

    struct Failure {
        // The file not written, as named in the folder ("chess.json").
        std::wstring strFileName;
        Reason reason = cannotWrite;
        // For cannotWrite: the Win32 error.
        DWORD dwOsError = 0;
        // For kindNameTaken: the manifest whose file it would be.
        std::wstring strOtherFileName;
        // For kindNotRepresentable: the code page's name.
        std::wstring strCodePage;
        // The catalogue entries that are in no manifest because this file was not written.
        std::size_t nEntries = 0;
        // For folderBusy: how long the save waited.
        unsigned nSeconds = 0;
        // For previousUnreadable: why, naming the file.
        std::wstring strDetail;

        // One line in English, e.g. "0.json: not written: ...".
        std::wstring GetEnglishText() const;
        // The same in Chinese, for the window.
        std::wstring GetChineseText() const;
    };

    // What a save repaired, before it wrote anything, of an earlier one into the same folder
    // that was cut short (a crash, a kill, a power cut).
    struct Repair {
        enum Kind {
            // Its files were all complete: they were put in place.
            completed,
            // It had not begun to replace the manifests: its files were removed.
            undone,
            // Its journal could not be read; it was removed.
            unreadableJournal,
            // Staged or backup files of saves that left no journal were removed.
            leftovers,
        };
        Kind kind = completed;
        // For completed and undone: the run id of that save.
        std::wstring strRunId;
        // The files put in place (completed) or removed (undone, leftovers).
        std::size_t nFiles = 0;

        // One line in English, e.g. "completed an interrupted save (...)".
        std::wstring GetEnglishText() const;
        // The same in Chinese, for the window.
        std::wstring GetChineseText() const;
    };

    // Why a save wrote nothing although every file could be written.
    enum Refusal {
        notRefused,
        // The catalogue is empty and the folder holds a release that lists files.
        emptyRelease,
        // Names, folders or the URL have characters that the code page lacks: every URL
        // with a replacement would name no file (m_replacedTexts, m_bUrlPrefixReplaced).
        notRepresentable,
        // Two entries share a folder and name below their roots, and so one URL
        // (m_sharedPaths): a client can fetch only one of them.
        samePath,
    };

    // The refusal; when set, nothing was written and the folder is as it was.
    Refusal m_refusal = notRefused;
    // For notRepresentable: the code page's name.
    std::wstring m_strCodePage;
    // The repairs, in the order they were made.
    std::vector<Repair> m_repairs;
    // The files not written, in the order the save met them.
    std::vector<Failure> m_failures;
    // Whether the new manifests were put in place. When false, the folder holds the
    // manifests it held before the save (after the repairs, if any), unless m_bUnfinished.
    bool m_bSaved = false;
    // Whether the save stopped, before it replaced any manifest, because it was asked to
    // (CSaveOptions::isInterrupted).
    bool m_bInterrupted = false;
    // Whether a failure while the manifests were replaced could not be undone either: the
    // folder then holds some new manifests and some previous ones, and the journal that
    // the next save into it uses to complete this one.
    bool m_bUnfinished = false;
    // The files put in place, in writing order ("chess.json", ..., "LuaGameVersion.ini"):
    // those whose bytes changed or that are new.
    std::vector<std::wstring> m_writtenFiles;
    // The files whose bytes were the new ones already, left untouched, in writing order.
    std::vector<std::wstring> m_unchangedFiles;
    // The manifests that the previous version file listed and the new one does not,
    // removed (CSaveOptions::bRemoveUnlisted).
    std::vector<std::wstring> m_removedFiles;
    // The folder and name ("app/a.txt") that two or more entries share, each once, in
    // catalogue order.
    std::vector<std::wstring> m_sharedPaths;
    // Whether the start of every element's URL (the update URL and the root name) has
    // characters that the code page lacks; only set when there are entries.
    bool m_bUrlPrefixReplaced = false;
    // That start, as it is given.
    std::wstring m_strUrlPrefix;
    // Catalogued files whose name, folder or URL held characters that the code page lacks
    // and went into a manifest with replacements: their paths.
    std::vector<std::wstring> m_replacedTexts;
    // Temporary files that could not be removed after the save: their paths.
    std::vector<std::wstring> m_leftoverFiles;

    // The message for the window when the save did not write everything or left a file
    // behind: a first line saying what was saved, then one line per failure and per
    // leftover; for a refusal, why, with the first kMessagePaths paths concerned and their
    // number.
    std::wstring GetChineseMessage() const;

    // How many paths the window's message names at most.
    static constexpr std::size_t kMessagePaths = 10;
};
