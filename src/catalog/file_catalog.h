// CFileCatalog: the ordered, owning list of catalogued files, with the root name and update
// URL that the manifests need.
#pragma once

#include <cstddef>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>

#include "catalog/file_entry.h"

#ifdef _WIN32
class CListCtrl;
#endif

class CFileCatalog {
  public:
    // The most entries the catalogue holds; AddFile past it throws std::length_error.
    static constexpr std::size_t kMaxEntries = (std::size_t{1} << 30) - 1;

    CFileCatalog() = default;
    CFileCatalog(const CFileCatalog&) = delete;
    CFileCatalog& operator=(const CFileCatalog&) = delete;
    // Deletes every entry.
    virtual ~CFileCatalog();

    // Removes every entry for the same path, then measures the file and appends it. Returns
    // true when the file was measured and appended; false when it could not be measured
    // (the older entry is gone all the same). CFileException and std::length_error pass to
    // the caller with the catalogue unchanged but for the removal.
    bool AddFile(const std::wstring& path);
    // Removes `entry` from the catalogue and deletes it. Does nothing for null.
    void RemoveEntry(CFileEntry* entry);
    // Removes and deletes every entry.
    void RemoveAll();

#ifdef _WIN32
    // Adds one row per entry to `list` (emptied by the caller): the newest entry on top with
    // the highest number, the oldest at the bottom with number 1, every row selected, each
    // row's item data its entry, the columns as GetListRowTexts gives them. An entry whose
    // row cannot be inserted has none, and its number is not given to another.
    void FillList(CListCtrl& list);
#endif

    // The entries, oldest first. Read them only while no other thread changes the catalogue.
    const std::list<CFileEntry*>& Entries() const {
        return m_entries;
    }

    // The root name that each new entry copies; written by the caller before AddFile.
    std::wstring m_strRootName;
    // The folder the operator added, whose last component is the root name; each new entry
    // takes its relative folder from the path below it. Written by the caller with
    // m_strRootName.
    std::wstring m_strRootFolder;
    // The catalogue in order of addition, oldest first. Owning.
    std::list<CFileEntry*> m_entries;
    // Guards m_entries; every operation holds it for its whole run.
    std::recursive_mutex m_lock;
    // The base of every download URL.
    std::wstring m_strUpdateURL;

  private:
    using Position = std::list<CFileEntry*>::iterator;

    // Unlinks the entry at `position` from the list and the indexes and deletes it.
    void Erase(Position position);

    // Positions by path comparison key and by entry, so that adding and removing need no
    // walk of the list.
    std::unordered_map<std::wstring, Position> m_byPath;
    std::unordered_map<const CFileEntry*, Position> m_byEntry;
};
