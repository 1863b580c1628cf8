#include "app/file_list_fill.h"

#include "catalog/file_catalog.h"
#include "catalog/list_row.h"
#include "framework/ui/list_ctrl.h"

void FillList(CFileCatalog& catalog, CListCtrl& list) {
    std::lock_guard<std::recursive_mutex> lock(catalog.m_lock);
    // Walking newest first and appending each row below the previous one ends in the rows
    // and numbers that inserting every row at the top in catalogue order would give, but
    // without moving the rows already inserted.
    unsigned number = static_cast<unsigned>(catalog.m_entries.size());
    int position = 0;
    for (auto entry = catalog.m_entries.rbegin(); entry != catalog.m_entries.rend();
         ++entry, --number) {
        const auto texts = GetListRowTexts(**entry, number);
        const int row = list.InsertItem(LVIF_TEXT | LVIF_STATE, position, texts[0].c_str(),
                                        LVIS_SELECTED, LVIS_SELECTED, 0, 0);
        if (row == -1) {
            // The entry has no row; its number stays used.
            continue;
        }
        position = row + 1;
        for (int column = 1; column < kListColumnCount; ++column) {
            list.SetItemText(row, column, texts[column].c_str());
        }
        list.SetItem(row, 0, LVIF_PARAM, nullptr, 0, 0, 0, reinterpret_cast<LPARAM>(*entry));
    }
}
