#include "cli/check_command.h"

#include "catalog/file_catalog.h"
#include "cli/exclude_arguments.h"
#include "cli/folder_arguments.h"
#include "cli/list_format.h"
#include "cli/message_text.h"
#include "framework/file_system.h"
#include "framework/path.h"
#include "manifest/manifest_check.h"

namespace {

// Writes the check as one JSON object: the folder, the files of the tree, whether URLs were
// checked, the items excluded, the differences (kind, path, the line the text output
// prints) and their number.
void WriteJson(const std::vector<CCheckFinding>& findings, const std::wstring& folder,
               std::size_t files, bool checkUrls, const ScanProblems& problems,
               std::ostream& output) {
    output << "{\"folder\": " << JsonString(folder) << ", \"files\": " << files
           << ", \"urls_checked\": " << (checkUrls ? "true" : "false")
           << ", \"excluded_files\": " << problems.excludedFiles
           << ", \"excluded_folders\": " << problems.excludedFolders << ",\n \"differences\": [";
    for (std::size_t i = 0; i < findings.size(); ++i) {
        output << (i ? ",\n  " : "\n  ") << "{\"kind\": \"" << findings[i].m_strKind
               << "\", \"path\": " << JsonString(findings[i].m_strPath)
               << ", \"text\": " << JsonString(findings[i].m_strText) << "}";
    }
    output << (findings.empty() ? "" : "\n ") << "],\n \"count\": " << findings.size() << "}\n";
}

}  // namespace

int RunCheck(const WriteOptions& options, std::ostream& output, std::ostream& errors) {
    CFileCatalog catalog;
    std::vector<std::wstring> folders;
    CExcludePatterns excludes;
    if (!PrepareCatalog(options, catalog, &folders, errors) ||
        !LoadExcludePatterns(options.excludes, &excludes, errors)) {
        return kExitFailure;
    }
    if (!CheckOutputFolderName(options.outputFolder, errors)) {
        return kExitFailure;
    }
    const std::wstring manifestFolder = options.outputFolder.empty()
                                            ? GetCurrentDirectoryPath()
                                            : NormalizeFolder(options.outputFolder);
    if (!IsFolder(manifestFolder)) {
        errors << kMessagePrefix << "no such folder: " << MessageText(manifestFolder) << "\n";
        return kExitFailure;
    }
    WarnIfOutputInsideTree(folders, manifestFolder, excludes, errors);
    COwnFiles own;
    own.AddOutputFolder(manifestFolder, &catalog.m_codePage);
    const ScanProblems problems =
        AddFolders(catalog, folders, options.jobs, options.progress ? &errors : nullptr, &excludes,
                   nullptr, &own, options.verbose ? &errors : nullptr);
    if (options.excludes.Given() && !options.quiet && !options.json) {
        output << "Excluded: " << DescribeExcluded(problems.excludedFiles, problems.excludedFolders)
               << "\n";
    }

    CCheckReport report;
    const bool checkUrls = options.url || options.settingsFile;
    CheckManifests(catalog, manifestFolder, checkUrls, &report);
    if (!report.m_strError.empty()) {
        errors << kMessagePrefix << MessageText(report.m_strError) << "\n";
        return kExitFailure;
    }
    // What the scan left out of the catalogue is not checked: each such item is a
    // difference, before those of the manifests.
    std::vector<CCheckFinding> findings;
    for (const ScanProblemText& problem : DescribeScanProblems(problems)) {
        if (!problem.warning) {
            findings.push_back({"not_catalogued", problem.path, problem.text});
        }
    }
    findings.insert(findings.end(), report.m_findings.begin(), report.m_findings.end());
    const std::size_t files = catalog.Entries().size();
    if (options.json) {
        WriteJson(findings, manifestFolder, files, checkUrls, problems, output);
        return findings.empty() ? kExitSuccess : kExitFindings;
    }
    for (const CCheckFinding& finding : findings) {
        output << MessageText(finding.m_strText) << "\n";
    }
    const std::size_t count = findings.size();
    const std::string where = MessageText(manifestFolder);
    if (count == 0) {
        if (!options.quiet) {
            output << "No differences: the manifests in " << where << " match the " << files
                   << (files == 1 ? " file" : " files")
                   << (checkUrls ? "" : " (URLs not checked: give -u or --settings)") << "\n";
        }
        return kExitSuccess;
    }
    output << count << (count == 1 ? " difference" : " differences") << " between " << where
           << " and the " << files << (files == 1 ? " file" : " files") << " of the tree\n";
    return kExitFindings;
}
