// CSavePlan: what a save of the manifests would do to a folder, found without touching it
// (CFileCatalog::PlanSave).
#pragma once

#include <string>
#include <vector>

#include "manifest/save_report.h"

struct CSavePlan {
    // The refusal, the kinds refused and the texts replaced, as the save would report them;
    // m_bSaved and the lists of files written stay empty.
    CSaveReport m_report;
    // The files that the save would write, by what it would do with each, in writing order.
    std::vector<std::wstring> m_replaced;
    std::vector<std::wstring> m_added;
    std::vector<std::wstring> m_unchanged;
    // The manifests that it would remove (CSaveOptions::bRemoveUnlisted).
    std::vector<std::wstring> m_removed;
};
