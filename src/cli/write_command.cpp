#include "cli/write_command.h"

#include <filesystem>

#include "catalog/file_catalog.h"
#include "catalog/folder_scan.h"
#include "framework/code_page.h"
#include "framework/file.h"
#include "framework/file_system.h"
#include "framework/path.h"
#include "framework/profile.h"
#include "framework/system_error.h"
#include "framework/text.h"
#include "manifest/save_report.h"

namespace {

constexpr const char* kPrefix = "tarnvel: ";

std::string Text(const std::wstring& text) {
    return Utf8FromWide(text);
}

// The full path of `folder` with "." and ".." resolved by name and no separator at its end
// (but for a root), as the folder picker hands it out: its last component is the root name.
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

// The update URL that the options choose; false, with a message, when the settings file
// named cannot be read.
bool ChooseUrl(const WriteOptions& options, std::wstring* url, std::ostream& errors) {
    if (options.url) {
        *url = *options.url;
        return true;
    }
    if (!options.settingsFile) {
        *url = L"default";
        return true;
    }
    CFile settings;
    CFileException error;
    if (!settings.Open(options.settingsFile->c_str(), CFile::modeRead | CFile::shareDenyNone,
                       &error)) {
        errors << kPrefix << "cannot read the settings file " << Text(*options.settingsFile) << ": "
               << Text(GetSystemErrorText(error.m_lOsError)) << "\n";
        return false;
    }
    settings.Close();
    *url = ReadProfileString(*options.settingsFile, L"COMMON", L"COMMONURL", L"default");
    return true;
}

// Reports the save and returns its exit code, given whether every file was read.
int ReportSave(bool allRead, const CSaveReport& report, const std::wstring& folder,
               std::ostream& output, std::ostream& errors) {
    for (const std::wstring& path : report.m_replacedTexts) {
        errors << kPrefix << "warning: " << Text(path)
               << ": characters that the encoding lacks were written as \"?\"\n";
    }
    for (const CSaveReport::Failure& failure : report.m_failures) {
        errors << kPrefix << Text(folder) << Text(std::wstring(1, kPathSeparator))
               << Text(failure.GetEnglishText()) << "\n";
    }
    for (const std::wstring& path : report.m_leftoverFiles) {
        errors << kPrefix << "warning: cannot remove the temporary file " << Text(path) << "\n";
    }
    if (!report.m_bSaved) {
        errors << kPrefix << "nothing was saved; " << Text(folder) << " is as it was\n";
        return kExitFailure;
    }
    output << "Wrote into " << Text(folder) << ":";
    for (const std::wstring& file : report.m_writtenFiles) {
        output << " " << Text(file);
    }
    output << "\n";
    const bool clean = allRead && report.m_failures.empty() && report.m_replacedTexts.empty();
    return clean ? kExitSuccess : kExitProblems;
}

}  // namespace

int RunWrite(const WriteOptions& options, std::ostream& output, std::ostream& errors) {
    CFileCatalog catalog;
    if (options.encoding && !CCodePage::FromName(*options.encoding, &catalog.m_codePage)) {
        errors << kPrefix << "unknown encoding " << Text(*options.encoding)
               << " (use a charset such as GBK or a code page number such as 936)\n";
        return kExitFailure;
    }
    std::vector<std::wstring> folders;
    for (const std::wstring& folder : options.folders) {
        if (!IsFolder(folder)) {
            errors << kPrefix << "no such folder: " << Text(folder) << "\n";
            return kExitFailure;
        }
        folders.push_back(NormalizeFolder(folder));
    }
    if (!ChooseUrl(options, &catalog.m_strUpdateURL, errors)) {
        return kExitFailure;
    }
    const std::wstring outputFolder = options.outputFolder.empty()
                                          ? GetCurrentDirectoryPath()
                                          : NormalizeFolder(options.outputFolder);
    if (!IsFolder(outputFolder) && !CreateFolder(outputFolder)) {
        errors << kPrefix << "cannot create the output folder " << Text(outputFolder) << ": "
               << Text(GetSystemErrorText(GetLastError())) << "\n";
        return kExitFailure;
    }

    for (const std::wstring& folder : folders) {
        ScanFolder(catalog, folder, GetRootName(folder));
    }
    bool allRead = true;
    for (const CFileEntry* entry : catalog.Entries()) {
        if (entry->m_strMD5.empty()) {
            errors << kPrefix << "cannot read " << Text(entry->m_strFilePath)
                   << ": its digest is left empty\n";
            allRead = false;
        }
    }
    CSaveReport report;
    catalog.SaveManifests(outputFolder, &report);
    return ReportSave(allRead, report, outputFolder, output, errors);
}
