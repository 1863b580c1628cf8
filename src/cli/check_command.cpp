#include "cli/check_command.h"

#include "catalog/file_catalog.h"
#include "cli/exclude_arguments.h"
#include "cli/folder_arguments.h"
#include "cli/message_text.h"
#include "framework/file_system.h"
#include "framework/path.h"
#include "manifest/manifest_check.h"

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
    if (options.excludes.Given() && !options.quiet) {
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
    std::size_t count = 0;
    for (const ScanProblemText& problem : DescribeScanProblems(problems)) {
        if (!problem.warning) {
            output << MessageText(problem.text) << "\n";
            ++count;
        }
    }
    for (const std::wstring& finding : report.m_findings) {
        output << MessageText(finding) << "\n";
    }
    count += report.m_findings.size();
    const std::string where = MessageText(manifestFolder);
    const std::size_t files = catalog.Entries().size();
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
