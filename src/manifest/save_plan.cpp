/*
 * Finds what a save would change by composing the manifests into a sink that compares instead of
 * writing. For each composed file, Create opens the folder's file of that name, Write compares the
 * next bytes, and Close puts the name into one of the plan's lists. PlanSave holds the catalogue's
 * lock throughout and returns early when the save would be refused.
 */
#include "manifest/save_plan.h"

#include <memory>

#include "catalog/file_catalog.h"
#include "framework/file.h"
#include "framework/file_system.h"
#include "framework/path.h"
#include "manifest/bounded_read.h"
#include "manifest/manifest_sink.h"
#include "manifest/save_options.h"
#include "manifest/save_rules.h"

namespace {

// Compares each composed file with the file of its name in a folder as its bytes come,
// holding none of them.
class CComparingSink : public CManifestSink {
  public:
    // The sink keeps a reference to the plan, which must outlive it.
    CComparingSink(std::wstring folder, CSavePlan& plan)
        : m_strFolder(std::move(folder)), m_plan(plan) {}

    bool Create(const std::wstring& fileName, const std::vector<CFileEntry*>&, DWORD*) override {
        m_strName = fileName;
        // Every composed name is kept, unchanged ones included, because FindRemovals needs the
        // whole new set.
        m_targets.push_back(fileName);
        m_file = std::make_unique<CFile>();
        const std::wstring path = m_strFolder + kPathSeparator + fileName;
        // Anything at the path counts as existing, so a folder there is listed as replaced and not
        // as added.
        m_bExists = GetPathKind(path) != PathKind::missing;
        // A file that cannot be read is replaced, as the save replaces it.
        m_bSame = GetPathKind(path) == PathKind::file &&
                  m_file->Open(path.c_str(), CFile::modeRead | CFile::shareDenyWrite);
        return true;
    }
    void Write(std::string_view bytes) override {
        // After the first difference nothing more is read, and the result stands until the next
        // Create.
        if (!m_bSame) {
            return;
        }
        m_buffer.resize(bytes.size());
        // A short read means that the folder's file ends early: 6 bytes read against 10 composed
        // is a difference.
        m_bSame = ReadUpTo(*m_file, m_buffer.data(), bytes.size()) == bytes.size() &&
                  std::string_view(m_buffer) == bytes;
    }
    void Close() override {
        char more = 0;
        // Equal bytes so far prove only a common beginning. If 5 bytes match but the file holds a
        // sixth, this read finds it and the file counts as replaced.
        const bool same = m_bSame && ReadUpTo(*m_file, &more, 1) == 0;
        m_file.reset();
        (same        ? m_plan.m_unchanged
         : m_bExists ? m_plan.m_replaced
                     : m_plan.m_added)
            .push_back(m_strName);
    }

    // The files composed, in order.
    const std::vector<std::wstring>& Targets() const { return m_targets; }

  private:
    std::wstring m_strFolder;
    CSavePlan& m_plan;
    std::vector<std::wstring> m_targets;
    std::wstring m_strName;
    std::unique_ptr<CFile> m_file;
    std::string m_buffer;
    bool m_bExists = false;
    bool m_bSame = false;
};

}  // namespace

bool CFileCatalog::PlanSave(const std::wstring& folder, CSavePlan* plan,
                            const CSaveOptions& options) {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    *plan = CSavePlan();
    CSaveReport& report = plan->m_report;
    CPreviousRelease previous(folder, m_codePage);
    if (m_entries.empty() && previous.RefusesEmpty(options, report)) {
        return false;
    }
    CComparingSink sink(folder, *plan);
    ComposeManifests(sink, report, options.nThreads);
    // This check needs the report that composing fills, so the plan's lists may already hold names
    // when it returns false.
    if (RefusesComposed(options, report)) {
        return false;
    }
    return !options.bRemoveUnlisted ||
           previous.FindRemovals(sink.Targets(), &plan->m_removed, report);
}
