#include "cli/write_command.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "catalog/file_catalog.h"
#include "cli/folder_arguments.h"
#include "cli/list_format.h"
#include "cli/message_text.h"
#include "framework/code_page.h"
#include "framework/file.h"
#include "framework/file_system.h"
#include "framework/interruption.h"
#include "framework/path.h"
#include "framework/system_error.h"
#include "manifest/save_names.h"
#include "manifest/save_options.h"
#include "manifest/save_plan.h"
#include "manifest/save_report.h"
#include "manifest/update_url_setting.h"

namespace {

std::string Text(const std::wstring& text) {
    return MessageText(text);
}

// The update URL that the options choose; false, with a message, when the settings file
// named is not a file, cannot be read or is too large.
bool ChooseUrl(const WriteOptions& options, std::wstring* url, std::ostream& errors) {
    if (options.url) {
        *url = *options.url;
        return true;
    }
    if (!options.settingsFile) {
        *url = kDefaultUpdateUrl;
        return true;
    }
    const std::wstring& path = *options.settingsFile;
    const PathKind kind = GetTargetKind(path);
    if (kind == PathKind::folder || kind == PathKind::other) {
        errors << kMessagePrefix << "the settings file " << Text(path) << " is "
               << (kind == PathKind::folder ? "a folder"
                                            : "not a file but a FIFO, socket or device")
               << ": give the path of the settings file itself, such as Tarnvel.exe.ini\n";
        return false;
    }
    CFile settings;
    CFileException error;
    if (!settings.Open(path.c_str(), CFile::modeRead | CFile::shareDenyNone, &error)) {
        errors << kMessagePrefix << "cannot read the settings file " << Text(path) << ": "
               << Text(GetSystemErrorText(error.m_lOsError)) << "\n";
        return false;
    }
    const std::uint64_t length = settings.GetLength();
    settings.Close();
    if (length > kMaxSettingsBytes) {
        errors << kMessagePrefix << "the settings file " << Text(path) << " has " << length
               << " bytes, more than the " << (kMaxSettingsBytes >> 20)
               << " MiB that a settings file may have: give the window's settings file, or the "
                  "URL with -u\n";
        return false;
    }
    if (const std::wstring unusable = FindUnusableUpdateUrl(path); !unusable.empty()) {
        errors << kMessagePrefix << "the settings file " << Text(path)
               << " cannot be used: " << Text(unusable)
               << "; correct the file, or give the URL with -u\n";
        return false;
    }
    *url = ReadUpdateUrl(path);
    return true;
}

// The failure of a save that `error` ended: the target that it was writing when a staged
// file failed, since the staged file is removed with the save; else the file named.
CSaveReport::Failure SaveFailureOf(const CFileException& error) {
    CSaveReport::Failure failure;
    failure.strFileName = GetLastComponent(error.m_strFileName);
    const CPublishLeftover staged = ClassifyPublishLeftover(failure.strFileName);
    if (staged.m_kind == CPublishLeftover::staged) {
        failure.strFileName = staged.m_strTarget;
    }
    failure.reason = CSaveReport::cannotWrite;
    failure.dwOsError = error.m_lOsError;
    return failure;
}

// What the folder holds after a save that put nothing in place, in words.
std::string WhatWasLeft(const CSaveReport& report, const std::wstring& folder) {
    if (report.m_bUnfinished) {
        return Text(folder) +
               " holds some new manifests and some previous ones; the next write into it "
               "completes this save";
    }
    std::string text = Text(folder);
    if (!report.m_repairs.empty()) {
        text += " holds its previous manifests, repaired as said above";
    } else {
        text += " is as it was";
    }
    if (!report.m_leftoverFiles.empty()) {
        text += ", but for the temporary files named above";
    }
    return text;
}

// Prints why `report`'s save was refused; `folder` is the output folder.
void ReportRefusal(const CSaveReport& report, const std::wstring& folder, std::ostream& errors) {
    switch (report.m_refusal) {
        case CSaveReport::emptyRelease:
            errors << kMessagePrefix << "nothing was written: no file was catalogued, and "
                   << Text(folder)
                   << " holds a release that lists files; give --allow-empty to publish an "
                      "empty release over it\n";
            return;
        case CSaveReport::notRepresentable:
            if (report.m_bUrlPrefixReplaced) {
                errors << kMessagePrefix << "the URL " << Text(report.m_strUrlPrefix)
                       << " that every element's URL starts with has characters that the "
                          "encoding "
                       << Text(report.m_strCodePage) << " cannot represent\n";
            }
            for (const std::wstring& path : report.m_replacedTexts) {
                errors << kMessagePrefix << Text(path)
                       << ": its name or folder has characters that the encoding "
                       << Text(report.m_strCodePage) << " cannot represent\n";
            }
            break;
        case CSaveReport::samePath:
            for (const std::wstring& path : report.m_sharedPaths) {
                errors << kMessagePrefix << Text(path)
                       << ": two added folders hold this path, and a client can fetch only one "
                          "of them\n";
            }
            break;
        default:
            return;
    }
    errors << kMessagePrefix << "nothing was saved; " << Text(folder) << " is as it was"
           << (report.m_refusal == CSaveReport::notRepresentable
                   ? " (--lossy writes such characters as \"?\")"
                   : "")
           << "\n";
}

// Warns of the texts that went into the manifests with replacements, and names each file
// that was not written and each temporary file left.
void ReportProblems(const CSaveReport& report, const std::wstring& folder, std::ostream& errors) {
    if (report.m_bUrlPrefixReplaced) {
        errors << kMessagePrefix << "warning: the URL " << Text(report.m_strUrlPrefix)
               << " that every element's URL starts with has characters that the encoding "
                  "lacks; they were written as \"?\"\n";
    }
    for (const std::wstring& path : report.m_replacedTexts) {
        errors << kMessagePrefix << "warning: " << Text(path)
               << ": characters that the encoding lacks were written as \"?\"\n";
    }
    for (const CSaveReport::Failure& failure : report.m_failures) {
        errors << kMessagePrefix << Text(folder) << Text(std::wstring(1, kPathSeparator))
               << Text(failure.GetEnglishText()) << "\n";
    }
    for (const std::wstring& path : report.m_leftoverFiles) {
        errors << kMessagePrefix << "warning: cannot remove the temporary file " << Text(path)
               << "\n";
    }
}

// Whether every manifest went in whole: no kind refused, no text replaced.
bool WrittenWhole(const CSaveReport& report) {
    return !report.m_bUrlPrefixReplaced && report.m_failures.empty() &&
           report.m_replacedTexts.empty();
}

// Writes "`heading``folder`: name name..." on a line of its own, unless `files` is empty.
void WriteNames(std::ostream& output, const char* heading, const std::wstring& folder,
                const std::vector<std::wstring>& files) {
    if (files.empty()) {
        return;
    }
    output << heading << Text(folder) << ":";
    for (const std::wstring& file : files) {
        output << " " << Text(file);
    }
    output << "\n";
}

// A list of files that --format json names, with its title.
struct JsonFiles {
    const char* title;
    const std::vector<std::wstring>& files;
};

// Writes the summary of a save or a dry run as one JSON object: the folder, whether it is a
// dry run, each list of files, and their counts.
void WriteJson(std::ostream& output, const std::wstring& folder, bool dryRun,
               const std::vector<JsonFiles>& lists) {
    output << "{\"folder\": " << JsonString(folder)
           << ", \"dry_run\": " << (dryRun ? "true" : "false");
    for (const JsonFiles& list : lists) {
        output << ",\n \"" << list.title << "\": [";
        for (std::size_t i = 0; i < list.files.size(); ++i) {
            output << (i ? ", " : "") << JsonString(list.files[i]);
        }
        output << "]";
    }
    output << ",\n \"counts\": {";
    for (std::size_t i = 0; i < lists.size(); ++i) {
        output << (i ? ", \"" : "\"") << lists[i].title << "\": " << lists[i].files.size();
    }
    output << "}}\n";
}

// Reports the save and returns its exit code, given whether everything before it went
// without a problem and the interruption that came during the save, if any.
int ReportSave(bool clean, const CSaveReport& report, const std::wstring& folder,
               const WriteOptions& options, const std::wstring& interruption, std::ostream& output,
               std::ostream& errors) {
    for (const CSaveReport::Repair& repair : report.m_repairs) {
        errors << kMessagePrefix << "warning: " << Text(folder) << ": "
               << Text(repair.GetEnglishText()) << "\n";
    }
    if (report.m_refusal != CSaveReport::notRefused) {
        ReportRefusal(report, folder, errors);
        return kExitFailure;
    }
    ReportProblems(report, folder, errors);
    if (!report.m_bSaved) {
        errors << kMessagePrefix;
        if (!interruption.empty()) {
            errors << "interrupted by " << Text(interruption) << "; ";
        }
        errors << "nothing was saved; " << WhatWasLeft(report, folder) << "\n";
        return kExitFailure;
    }
    if (!interruption.empty()) {
        errors << kMessagePrefix << "interrupted by " << Text(interruption)
               << " while the new manifests were put in place; the save was completed first\n";
    }
    if (options.json) {
        WriteJson(output, folder, false,
                  {{"written", report.m_writtenFiles},
                   {"removed", report.m_removedFiles},
                   {"unchanged", report.m_unchangedFiles}});
    } else if (!options.quiet) {
        if (report.m_writtenFiles.empty() && report.m_removedFiles.empty()) {
            output << "Nothing changed: the release in " << Text(folder)
                   << " is already this one; no file was replaced\n";
        }
        WriteNames(output, "Wrote into ", folder, report.m_writtenFiles);
        WriteNames(output, "Removed from ", folder, report.m_removedFiles);
    }
    return clean && WrittenWhole(report) ? kExitSuccess : kExitProblems;
}

// Reports what a save would do and returns the exit code that the save would give, given
// whether everything before it went without a problem.
int ReportPlan(bool clean, const CSavePlan& plan, const std::wstring& folder,
               const WriteOptions& options, std::ostream& output, std::ostream& errors) {
    const CSaveReport& report = plan.m_report;
    if (report.m_refusal != CSaveReport::notRefused) {
        ReportRefusal(report, folder, errors);
        return kExitFailure;
    }
    ReportProblems(report, folder, errors);
    for (const CSaveReport::Failure& failure : report.m_failures) {
        if (failure.reason == CSaveReport::previousUnreadable) {
            return kExitFailure;
        }
    }
    if (options.json) {
        WriteJson(output, folder, true,
                  {{"replaced", plan.m_replaced},
                   {"added", plan.m_added},
                   {"removed", plan.m_removed},
                   {"unchanged", plan.m_unchanged}});
    } else if (!options.quiet) {
        if (plan.m_replaced.empty() && plan.m_added.empty() && plan.m_removed.empty()) {
            output << "Nothing would change: the release in " << Text(folder)
                   << " is already this one (dry run: nothing written)\n";
        }
        WriteNames(output, "Would replace in ", folder, plan.m_replaced);
        WriteNames(output, "Would add to ", folder, plan.m_added);
        WriteNames(output, "Would remove from ", folder, plan.m_removed);
        WriteNames(output, "Would leave as they are in ", folder, plan.m_unchanged);
    }
    return clean && WrittenWhole(report) ? kExitSuccess : kExitProblems;
}

}  // namespace

bool ChooseEncoding(const std::optional<std::wstring>& name, CCodePage* codePage,
                    std::ostream& errors) {
    if (name && !CCodePage::FromName(*name, codePage)) {
        errors << kMessagePrefix << "unknown encoding " << Text(*name)
               << " (use a charset such as GBK or a code page number such as 936)\n";
        return false;
    }
    if (!codePage->WritesAsciiAsItself()) {
        errors << kMessagePrefix << "the encoding " << Text(codePage->GetName())
               << " does not write ASCII characters as themselves, which the manifests' JSON "
                  "and LuaGameVersion.ini are made of (use one that does, such as UTF-8, GBK or "
                  "936)\n";
        return false;
    }
    return true;
}

bool PrepareCatalog(const WriteOptions& options, CFileCatalog& catalog,
                    std::vector<std::wstring>* folders, std::ostream& errors) {
    return ChooseEncoding(options.encoding, &catalog.m_codePage, errors) &&
           CheckFolders(options.folders, folders, errors) &&
           ChooseUrl(options, &catalog.m_strUpdateURL, errors);
}

int RunWrite(const WriteOptions& options, std::ostream& output, std::ostream& errors) {
    auto owned = std::make_unique<CFileCatalog>();
    CFileCatalog& catalog = *owned;
    std::vector<std::wstring> folders;
    CExcludePatterns excludes;
    if (!PrepareCatalog(options, catalog, &folders, errors) ||
        !LoadExcludePatterns(options.excludes, &excludes, errors)) {
        return kExitFailure;
    }
    if (!CheckOutputFolderName(options.outputFolder, errors)) {
        return kExitFailure;
    }
    const std::wstring outputFolder = options.outputFolder.empty()
                                          ? GetCurrentDirectoryPath()
                                          : NormalizeFolder(options.outputFolder);
    std::optional<CacheRun> cache;
    if (!NewCacheRun(options.cacheFile, &outputFolder, options.settingsFile, errors, &cache)) {
        return kExitFailure;
    }
    // Created first and examined after, so that another writer that creates it meanwhile
    // is no failure. A dry run touches nothing.
    if (!options.dryRun && !CreateFolder(outputFolder)) {
        const DWORD error = GetLastError();
        if (!IsFolder(outputFolder)) {
            // Something that is not a folder has its name: the system's words say only that
            // it exists.
            errors << kMessagePrefix << "cannot create the output folder " << Text(outputFolder)
                   << ": " << Text(GetSystemErrorText(error))
                   << (error == ERROR_ALREADY_EXISTS ? ", and it is not a folder" : "") << "\n";
            return kExitFailure;
        }
    }
    WarnIfOutputInsideTree(folders, outputFolder, excludes, errors);
    COwnFiles own;
    own.AddOutputFolder(outputFolder, &catalog.m_codePage);
    if (cache) {
        own.AddFile(NormalizeFolder(cache->file));
    }

    const ScanProblems problems =
        AddFolders(catalog, folders, options.jobs, options.progress ? &errors : nullptr, &excludes,
                   cache ? &*cache : nullptr, &own, options.verbose ? &errors : nullptr);
    // In JSON, stdout holds the one object alone.
    const bool lines = !options.quiet && !options.json;
    if (options.excludes.Given() && lines) {
        output << "Excluded: " << DescribeExcluded(problems.excludedFiles, problems.excludedFolders)
               << "\n";
    }
    if (cache && lines) {
        output << "Cache: " << DescribeCacheUse(*cache) << "\n";
    }
    const bool complete = ReportScanProblems(problems, errors);
    const bool allRead = ReportUnreadFiles(catalog, errors) && complete;
    CSaveReport report;
    CSaveOptions saveOptions;
    saveOptions.nWaitSeconds = options.waitSeconds;
    saveOptions.bRemoveUnlisted = true;
    saveOptions.bAllowEmpty = options.allowEmpty;
    saveOptions.bLossy = options.lossy;
    // Composing is work for the processors, which -j, made for files that wait on the disk,
    // may far exceed.
    saveOptions.nThreads = std::min(options.jobs, DefaultJobs());
    saveOptions.onWaiting = [&] {
        errors << kMessagePrefix << "waiting for another writer of " << Text(outputFolder)
               << " (up to " << options.waitSeconds << " s)\n";
        errors.flush();
    };
    if (options.dryRun) {
        CSavePlan plan;
        catalog.PlanSave(outputFolder, &plan, saveOptions);
        const int code = ReportPlan(allRead, plan, outputFolder, options, output, errors);
        if (options.endsProcess) {
            LeaveToProcessEnd(std::move(owned));
        }
        return code;
    }
    // Until the save ends, an interruption lets it stop cleanly, or finish its renames.
    CInterruptionDeferral deferral;
    saveOptions.isInterrupted = [&] { return deferral.IsPending(); };
    const auto saveStart = std::chrono::steady_clock::now();
    try {
        catalog.SaveManifests(outputFolder, &report, saveOptions);
    } catch (const CFileException& error) {
        // No manifest was replaced: the save's own files are gone with it.
        report.m_failures.push_back(SaveFailureOf(error));
        report.m_bSaved = false;
    }
    if (options.verbose) {
        PrintPhaseTime(errors, "save", std::chrono::steady_clock::now() - saveStart);
    }
    // Read once: a signal that comes while the report is printed ends the process as well,
    // and the report tells of the one that came during the save.
    const std::wstring interruption = deferral.PendingName();
    const int code =
        ReportSave(allRead, report, outputFolder, options, interruption, output, errors);
    // After the manifests, so that a cache never stands for manifests that were not written;
    // its measurements are sound whether or not the save succeeded.
    if (cache && interruption.empty()) {
        SaveCache(*cache);
    }
    if (deferral.IsPending()) {
        output.flush();
        errors.flush();
        deferral.EndAsRequested();
    }
    if (options.endsProcess) {
        LeaveToProcessEnd(std::move(owned));
    }
    return code;
}
