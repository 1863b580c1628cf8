#include "cli/folder_arguments.h"

#include <algorithm>
#include <filesystem>
#include <thread>

#include "catalog/batch_add.h"
#include "catalog/folder_scan.h"
#include "cli/progress_meter.h"
#include "framework/file_system.h"
#include "framework/path.h"
#include "framework/text.h"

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
            errors << "tarnvel: no such folder: " << Utf8FromWide(folder) << "\n";
            return false;
        }
        normalized->push_back(NormalizeFolder(folder));
    }
    return true;
}

void AddFolders(CFileCatalog& catalog, const std::vector<std::wstring>& folders, unsigned jobs,
                std::ostream* progress) {
    std::vector<CPendingFile> files;
    for (const std::wstring& folder : folders) {
        CollectFolderFiles(folder, GetRootName(folder), &files);
    }
    if (!progress) {
        AddFiles(catalog, std::move(files), jobs);
        return;
    }
    std::uint64_t totalBytes = 0;
    for (const CPendingFile& file : files) {
        totalBytes += GetFileLengthOrZero(file.m_strPath);
    }
    CProgressMeter meter(*progress, files.size(), totalBytes);
    std::uint64_t bytesDone = 0;
    const std::size_t count = files.size();
    AddFiles(catalog, std::move(files), jobs, [&](std::size_t filesDone, std::uint64_t bytes) {
        bytesDone = bytes;
        meter.Update(filesDone, bytes);
    });
    meter.Finish(count, bytesDone);
}

unsigned DefaultJobs() {
    return std::max(1u, std::thread::hardware_concurrency());
}

bool ReportUnreadFiles(const CFileCatalog& catalog, std::ostream& errors) {
    bool allRead = true;
    for (const CFileEntry* entry : catalog.Entries()) {
        if (entry->m_strMD5.empty()) {
            errors << "tarnvel: cannot read " << Utf8FromWide(entry->m_strFilePath)
                   << ": its digest is left empty\n";
            allRead = false;
        } else if (entry->m_bChangedWhileRead) {
            errors << "tarnvel: " << Utf8FromWide(entry->m_strFilePath)
                   << " changed while it was read: its digest may describe neither version\n";
            allRead = false;
        }
    }
    return allRead;
}
