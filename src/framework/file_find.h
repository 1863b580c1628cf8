// CFileFind: the names of one folder, one at a time.
//
// FindFile reads the whole folder at once and hands its names out in NTFS order (see
// name_order.h), "." and ".." first, on every file system and in both builds; no handle
// of the system stays open after it returns. Links and junctions to directories count as
// directories.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "framework/platform_types.h"

class CFileFind {
  public:
    CFileFind() = default;
    CFileFind(const CFileFind&) = delete;
    CFileFind& operator=(const CFileFind&) = delete;
    // Takes the enumeration over, where it stands; `other` is left closed.
    CFileFind(CFileFind&& other) noexcept { *this = std::move(other); }
    CFileFind& operator=(CFileFind&& other) noexcept;
    ~CFileFind() { Close(); }

    // Starts an enumeration of `pattern`: a folder, a path separator and a name pattern,
    // "*.*" for every name. On Linux the name pattern must be "*.*" or "*" (both mean every
    // name). Returns FALSE, with the last error set, when nothing can be enumerated: the
    // folder is missing, not a folder or not readable, its path is too long for the system,
    // the name pattern is refused (ERROR_INVALID_PARAMETER) or the test seam injects an
    // Enumerate fault for the folder (given as its full path ending with a separator).
    BOOL FindFile(const wchar_t* pattern);

    // Makes the next name the current one; returns whether a further name follows it.
    // Call it once after FindFile before reading the first name. After it returns FALSE
    // the current name is still valid: it is the last one.
    BOOL FindNextFile();

    // Whether the current item has any of the attributes in `mask`. On Linux the only ones
    // are FILE_ATTRIBUTE_DIRECTORY and FILE_ATTRIBUTE_DEVICE, which marks a FIFO, socket or
    // device node.
    BOOL MatchesMask(DWORD mask) const;
    // Whether the current item is the directory "." or "..".
    BOOL IsDots() const;
    // The full path of the current item: the folder as an absolute path, a separator
    // unless the folder already ends with one, and the item's name.
    std::wstring GetFilePath() const;
    // The name of the current item.
    std::wstring GetFileName() const;

    // How many names the enumeration holds, "." and ".." among them.
    std::size_t ItemCount() const { return m_items.size(); }
    // The full paths, as GetFilePath makes them, of the items that are directories other
    // than "." and "..", in enumeration order, wherever the enumeration stands.
    std::vector<std::wstring> GetFolderPaths() const;

    // Ends the enumeration; the object can start another.
    void Close();

  private:
    struct CItem {
        std::wstring m_strName;
        DWORD m_dwAttributes;
    };

    // The platform's half: reads every item of `folder` (a full path ending with a
    // separator) that matches `namePattern`, in the order the system returns them.
    // Returns false, with the last error set, when the folder cannot be read.
    static bool ReadFolderNative(const std::wstring& folder, const std::wstring& namePattern,
                                 std::vector<CItem>* items);

    const CItem* Current() const { return m_nNext > 0 ? &m_items[m_nNext - 1] : nullptr; }

    std::wstring m_strFolder;
    std::vector<CItem> m_items;
    // The index of the item that the next FindNextFile makes current.
    std::size_t m_nNext = 0;
};
