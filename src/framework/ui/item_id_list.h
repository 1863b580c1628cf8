// CItemIdList: owns a shell item-id list, such as the folder picker returns, and frees it
// with CoTaskMemFree.
#pragma once

#include <windows.h>

#include <objbase.h>
#include <shtypes.h>

#include <string>

class CItemIdList {
  public:
    explicit CItemIdList(PIDLIST_ABSOLUTE list = nullptr) : m_pidl(list) {}
    CItemIdList(const CItemIdList&) = delete;
    CItemIdList& operator=(const CItemIdList&) = delete;
    ~CItemIdList() { ::CoTaskMemFree(m_pidl); }

    explicit operator bool() const { return m_pidl != nullptr; }

    // Stores the item's file-system path, of any length, in `path`. Returns false, leaving
    // `path` alone, when there is no item or it has no file-system path (a virtual folder
    // such as the Control Panel).
    bool GetPath(std::wstring* path) const;

  private:
    PIDLIST_ABSOLUTE m_pidl;
};
