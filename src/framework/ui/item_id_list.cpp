/*
 * Asks the shell for the item's path and copies the shell's string to the caller before freeing
 * it.
 */
#include "framework/ui/item_id_list.h"

#include <shobjidl.h>

bool CItemIdList::GetPath(std::wstring* path) const {
    if (!m_pidl) {
        return false;
    }
    PWSTR name = nullptr;
    if (FAILED(::SHGetNameFromIDList(m_pidl, SIGDN_FILESYSPATH, &name)) || !name) {
        return false;
    }
    *path = name;
    ::CoTaskMemFree(name);
    return true;
}
