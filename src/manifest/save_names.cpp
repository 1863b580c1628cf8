/*
 * Builds the names of a run's staged and backup files and recognises them again. One private
 * builder joins target, mark, run id and suffix; the recogniser takes the same pieces off the end
 * of a name, so both rest on the same constants. The leftover classifier asks that recogniser
 * first and then tries the suffixes of older versions. Fixed names and the manifest extension are
 * compared through FileNameKey in the save and manifest checks, while the run file and leftover
 * checks compare exactly.
 */
#include "manifest/save_names.h"

#include "framework/path.h"
#include "manifest/manifest_names.h"

namespace {

constexpr std::wstring_view kRunMark = L".tarnvel-";
constexpr std::wstring_view kStagedSuffix = L".new";
constexpr std::wstring_view kBackupSuffix = L".old";
constexpr size_t kRunIdLength = 16;
// The suffixes of older versions' staged and backup files.
constexpr std::wstring_view kOldStagedSuffix = L".tarnvel-new";
constexpr std::wstring_view kOldBackupSuffix = L".tarnvel-old";

std::wstring RunFileName(std::wstring_view name, std::wstring_view runId,
                         std::wstring_view suffix) {
    std::wstring file(name);
    file += kRunMark;
    file += runId;
    file += suffix;
    return file;
}

}  // namespace

std::wstring StagedFileName(std::wstring_view name, std::wstring_view runId) {
    return RunFileName(name, runId, kStagedSuffix);
}

std::wstring BackupFileName(std::wstring_view name, std::wstring_view runId) {
    return RunFileName(name, runId, kBackupSuffix);
}

bool IsSaveFileName(std::wstring_view name) {
    const std::wstring key = FileNameKey(name);
    return key == FileNameKey(kVersionFileName) || key == FileNameKey(kLockFileName) ||
           key == FileNameKey(kJournalFileName) || IsManifestFileName(name) || IsRunFileName(name);
}

bool IsManifestFileName(std::wstring_view name) {
    const std::wstring key = FileNameKey(name);
    const std::wstring extension = FileNameKey(kManifestExtension);
    // The strict comparison turns down a name that is nothing but the extension, since no kind
    // would stand before it.
    return key.size() > extension.size() && key.ends_with(extension);
}

bool IsRunId(std::wstring_view runId) {
    if (runId.size() != kRunIdLength) {
        return false;
    }
    for (const wchar_t c : runId) {
        if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) {
            return false;
        }
    }
    return true;
}

bool IsRunFileName(std::wstring_view fileName, std::wstring* runId) {
    // One tail length serves both suffixes, so they must stay equally long: 9 for the mark, 16 for
    // the id and 4 for the suffix make 29.
    const size_t tail = kRunMark.size() + kRunIdLength + kStagedSuffix.size();
    // A name of exactly that length has no target before the mark and is refused too.
    if (fileName.size() <= tail) {
        return false;
    }
    const std::wstring_view end = fileName.substr(fileName.size() - tail);
    const std::wstring_view suffix = end.substr(end.size() - kStagedSuffix.size());
    const std::wstring_view id = end.substr(kRunMark.size(), kRunIdLength);
    if (end.substr(0, kRunMark.size()) != kRunMark ||
        (suffix != kStagedSuffix && suffix != kBackupSuffix) || !IsRunId(id)) {
        return false;
    }
    if (runId) {
        *runId = id;
    }
    return true;
}

bool IsPlainFileName(std::wstring_view name) {
    if (name.empty() || name == L"." || name == L"..") {
        return false;
    }
    // The explicit length 4 keeps the NUL in the set; a view made from the literal alone would end
    // before it.
    return name.find_first_of(std::wstring_view(L"/\\:\0", 4)) == std::wstring_view::npos;
}

CPublishLeftover ClassifyPublishLeftover(std::wstring_view name) {
    if (name == kJournalFileName) {
        return {CPublishLeftover::journal, {}};
    }
    const auto leftover = [&](CPublishLeftover::Kind kind, size_t tail) {
        return CPublishLeftover{kind, std::wstring(name.substr(0, name.size() - tail))};
    };
    if (IsRunFileName(name)) {
        const size_t tail = kRunMark.size() + kRunIdLength + kStagedSuffix.size();
        return leftover(
            name.ends_with(kStagedSuffix) ? CPublishLeftover::staged : CPublishLeftover::backup,
            tail);
    }
    for (const auto& [suffix, kind] : {std::pair{kOldStagedSuffix, CPublishLeftover::staged},
                                       std::pair{kOldBackupSuffix, CPublishLeftover::backup}}) {
        // For example, "a.json.tarnvel-new" has 18 characters and the suffix 12, which leaves the
        // target "a.json".
        if (name.size() > suffix.size() && name.ends_with(suffix)) {
            return leftover(kind, suffix.size());
        }
    }
    return {};
}
