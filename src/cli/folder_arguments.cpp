#include "cli/folder_arguments.h"

#include <algorithm>
#include <filesystem>
#include <thread>

#include "catalog/batch_add.h"
#include "catalog/folder_scan.h"
#include "cli/message_text.h"
#include "cli/progress_meter.h"
#include "framework/file.h"
#include "framework/file_identity.h"
#include "framework/file_system.h"
#include "framework/path.h"
#include "framework/system_error.h"
#include "framework/text.h"

namespace {

constexpr const char* kPrefix = "tarnvel: ";

// Why the file at `path` could not be measured, as the system tells it now.
std::wstring UnmeasuredReason(const std::wstring& path) {
    CFileIdentity identity;
    if (!GetFileIdentity(path, &identity)) {
        return GetSystemErrorText(GetLastError());
    }
    CFile file;
    CFileException error;
    if (!file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone, &error)) {
        return GetSystemErrorText(error.m_lOsError);
    }
    file.Close();
    return L"neither its contents nor its last-write time could be read";
}

}  // namespace

std::wstring NormalizeFolder(const std::wstring& folder) {
    const std::string full = Utf8FromWide(GetFullPath(folder));
    std::filesystem::path path = std::u8string(full.begin(), full.end());
    path = path.lexically_normal();
    if (path.has_relative_path() && !path.has_filename()) {
        path = path.parent_path();
    }
    const std::u8string normal = path.u8string();
    return WideFromUtf8(std::string(normal.begin(), normal.end()));
}

bool CheckFolders(const std::vector<std::wstring>& folders, std::vector<std::wstring>* normalized,
                  std::ostream& errors) {
    normalized->clear();
    for (const std::wstring& folder : folders) {
        if (!IsFolder(folder)) {
            errors << kPrefix << "no such folder: " << MessageText(folder) << "\n";
            return false;
        }
        normalized->push_back(NormalizeFolder(folder));
    }
    return true;
}

ScanProblems AddFolders(CFileCatalog& catalog, const std::vector<std::wstring>& folders,
                        unsigned jobs, std::ostream* progress) {
    ScanProblems problems;
    std::vector<CPendingFile> files;
    for (const std::wstring& folder : folders) {
        CollectFolderFiles(folder, GetRootName(folder), &files, &problems.skipped);
    }
    if (!progress) {
        AddFiles(catalog, std::move(files), jobs, {}, &problems.unmeasured);
        return problems;
    }
    std::uint64_t totalBytes = 0;
    for (const CPendingFile& file : files) {
        totalBytes += GetFileLengthOrZero(file.m_strPath);
    }
    CProgressMeter meter(*progress, files.size(), totalBytes);
    std::uint64_t bytesDone = 0;
    const std::size_t count = files.size();
    AddFiles(
        catalog, std::move(files), jobs,
        [&](std::size_t filesDone, std::uint64_t bytes) {
            bytesDone = bytes;
            meter.Update(filesDone, bytes);
        },
        &problems.unmeasured);
    meter.Finish(count, bytesDone);
    return problems;
}

bool ReportScanProblems(const ScanProblems& problems, std::ostream& errors) {
    bool complete = true;
    for (const CScanSkip& skip : problems.skipped) {
        switch (skip.m_reason) {
            case CScanSkip::notRegularFile:
                errors << kPrefix << "warning: skipped " << MessageText(skip.m_strPath)
                       << ": not a regular file (a FIFO, socket or device)\n";
                break;
            case CScanSkip::loop:
                errors << kPrefix << "warning: skipped " << MessageText(skip.m_strPath)
                       << ": a link to a folder that is being walked already; its files are "
                          "catalogued once\n";
                break;
            case CScanSkip::folderNotListed:
                errors << kPrefix << "skipped " << MessageText(skip.m_strPath)
                       << ": the folder cannot be listed: "
                       << MessageText(GetSystemErrorText(skip.m_dwError)) << "\n";
                complete = false;
                break;
        }
    }
    for (const std::wstring& path : problems.unmeasured) {
        errors << kPrefix << "skipped " << MessageText(path)
               << ": it cannot be measured: " << MessageText(UnmeasuredReason(path)) << "\n";
        complete = false;
    }
    return complete;
}

unsigned DefaultJobs() {
    return std::max(1u, std::thread::hardware_concurrency());
}

bool ReportUnreadFiles(const CFileCatalog& catalog, std::ostream& errors) {
    bool allRead = true;
    for (const CFileEntry* entry : catalog.Entries()) {
        if (entry->m_bKeptChanging) {
            errors << kPrefix << MessageText(entry->m_strFilePath)
                   << " kept changing while it was read " << CFileEntry::kMaxReads
                   << " times: its digest is left empty\n";
            allRead = false;
        } else if (entry->m_strMD5.empty()) {
            errors << kPrefix << "cannot read " << MessageText(entry->m_strFilePath)
                   << ": its digest is left empty\n";
            allRead = false;
        }
    }
    return allRead;
}
