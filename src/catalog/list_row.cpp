/*
 * Turns an entry into display texts by position: the initializer's order is the column order, so
 * both change together.
 */
#include "catalog/list_row.h"

#include <string>

std::array<std::wstring, kListColumnCount> GetListRowTexts(const CFileEntry& entry,
                                                           unsigned number) {
    return {std::to_wstring(number),          entry.m_strMD5,      entry.m_strFileVersion,
            std::to_wstring(entry.m_nLength), entry.m_strFileName, entry.m_strFilePath};
}
