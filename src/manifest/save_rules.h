// The rules by which a save decides, beside writing its files, what the folder's previous
// release allows: shared by the save and by its dry run (save_plan.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "framework/code_page.h"
#include "manifest/manifest_encoding.h"

class CSaveReport;
struct CSaveOptions;

// The previous release in a folder, read only when a rule needs it.
class CPreviousRelease {
  public:
    CPreviousRelease(std::wstring folder, const CCodePage& codePage)
        : m_strFolder(std::move(folder)), m_codePage(codePage) {}

    // Whether an empty catalogue may not replace the folder's release: it lists files and
    // `options` do not allow it. Sets `report`'s refusal when so.
    bool RefusesEmpty(const CSaveOptions& options, CSaveReport& report);

    // Stores in `removals` the manifests that the folder's version file lists and that are
    // not among `targets` (compared as the folder's file system compares names). Returns
    // false, with the failure in `report`, when the version file cannot be read.
    bool FindRemovals(const std::vector<std::wstring>& targets, std::vector<std::wstring>* removals,
                      CSaveReport& report);

  private:
    const CManifestEncoding& Encoding();

    std::wstring m_strFolder;
    CCodePage m_codePage;
    std::optional<CManifestEncoding> m_encoding;
};

// Whether the composed release that `report` describes may not be published: two entries
// share a path, or, unless `options` say bLossy, texts had characters replaced. Sets
// `report`'s refusal when so.
bool RefusesComposed(const CSaveOptions& options, CSaveReport& report);
