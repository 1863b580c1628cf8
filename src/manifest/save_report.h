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

        // One line in English, e.g. "0.json: not written: ...".
        std::wstring GetEnglishText() const;
        // The same in Chinese, for the window.
        std::wstring GetChineseText() const;
    };

    // The files not written, in the order the save met them.
    std::vector<Failure> m_failures;
    // Whether the new manifests were put in place. When false, the folder holds exactly
    // what it held before the save.
    bool m_bSaved = false;
    // The files put in place, in writing order ("chess.json", ..., "LuaGameVersion.ini").
    std::vector<std::wstring> m_writtenFiles;
    // Catalogued files whose name, folder or URL held characters that the code page lacks
    // and went into a manifest with replacements: their paths.
    std::vector<std::wstring> m_replacedTexts;
    // Temporary files that could not be removed after the save: their paths.
    std::vector<std::wstring> m_leftoverFiles;

    // The message for the window when the save did not write everything or left a file
    // behind: a first line saying what was saved, then one line per failure and per leftover.
    std::wstring GetChineseMessage() const;
};
