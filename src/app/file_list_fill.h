// Filling the main window's list view from the catalogue.
#pragma once

class CFileCatalog;
class CListCtrl;

// Adds one row per entry of `catalog` to `list` (emptied by the caller): the newest entry on
// top with the highest number, the oldest at the bottom with number 1, every row selected,
// each row's item data its entry, the columns as GetListRowTexts gives them. An entry whose
// row cannot be inserted has none, and its number is not given to another. Holds the
// catalogue's lock for its run.
void FillList(CFileCatalog& catalog, CListCtrl& list);
