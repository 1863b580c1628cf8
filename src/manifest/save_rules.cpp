/*
 * Decides when a save must write nothing because of what the folder holds or what the new release
 * contains, and which old manifests it no longer needs. A rule answers by its return value and
 * leaves the reason in the caller's report. The rules that read the folder share one encoding,
 * built at the first use.
 */
#include "manifest/save_rules.h"

#include <unordered_set>

#include "framework/path.h"
#include "manifest/manifest_names.h"
#include "manifest/release_reader.h"
#include "manifest/save_options.h"
#include "manifest/save_report.h"

const CManifestEncoding& CPreviousRelease::Encoding() {
    if (!m_encoding) {
        m_encoding.emplace(m_codePage);
    }
    return *m_encoding;
}

bool CPreviousRelease::RefusesEmpty(const CSaveOptions& options, CSaveReport& report) {
    // bAllowEmpty is tested first, so a save that has it set does not read the folder here.
    if (options.bAllowEmpty || !HoldsReleaseWithFiles(m_strFolder, Encoding())) {
        return false;
    }
    report.m_refusal = CSaveReport::emptyRelease;
    return true;
}

bool CPreviousRelease::FindRemovals(const std::vector<std::wstring>& targets,
                                    std::vector<std::wstring>* removals, CSaveReport& report) {
    std::unordered_set<std::wstring> kept;
    for (const std::wstring& target : targets) {
        kept.insert(FileNameKey(target));
    }
    std::vector<std::wstring> listed;
    std::wstring error;
    if (!ListedManifestFiles(m_strFolder, Encoding(), &listed, &error)) {
        // What the previous release listed is not known: none of it may be left behind.
        CSaveReport::Failure failure;
        failure.strFileName = std::wstring(kVersionFileName);
        failure.reason = CSaveReport::previousUnreadable;
        failure.strDetail = error;
        report.m_failures.push_back(std::move(failure));
        return false;
    }
    // Cleared only once the version file was read, so a failure leaves `removals` as it was.
    removals->clear();
    for (const std::wstring& name : listed) {
        if (!kept.contains(FileNameKey(name))) {
            removals->push_back(name);
        }
    }
    return true;
}

bool RefusesComposed(const CSaveOptions& options, CSaveReport& report) {
    // Comes before the test of bLossy, which lets replaced characters through but not two entries
    // with one path.
    if (!report.m_sharedPaths.empty()) {
        report.m_refusal = CSaveReport::samePath;
        return true;
    }
    if (!options.bLossy && (report.m_bUrlPrefixReplaced || !report.m_replacedTexts.empty())) {
        report.m_refusal = CSaveReport::notRepresentable;
        return true;
    }
    return false;
}
