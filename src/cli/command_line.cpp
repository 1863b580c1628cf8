#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <exception>
#include <map>
#include <new>

#include "cli/check_command.h"
#include "cli/diff_command.h"
#include "cli/exit_code.h"
#include "cli/folder_arguments.h"
#include "cli/list_command.h"
#include "cli/message_text.h"
#include "cli/verify_command.h"
#include "cli/write_command.h"
#include "framework/file_exception.h"
#include "framework/text.h"
#include "manifest/update_url_setting.h"
#include "tarnvel_version.h"

namespace {

// The formats of the listings, for --format.
const std::map<std::string, ListFormat> kFormats = {
    {"table", ListFormat::table}, {"csv", ListFormat::csv}, {"json", ListFormat::json}};

// The most files measured at once that -j takes.
constexpr unsigned kMaxJobs = 1024;

// The check of -j's value, with a message that gives the range.
CLI::Validator JobsRange() {
    return CLI::Validator(
        [](std::string& value) -> std::string {
            unsigned jobs = 0;
            const bool digitsOnly = !value.empty() && value.size() <= 9 &&
                                    value.find_first_not_of("0123456789") == std::string::npos;
            if (digitsOnly) {
                jobs = static_cast<unsigned>(std::stoul(value));
            }
            if (jobs >= 1 && jobs <= kMaxJobs) {
                return {};
            }
            return "the number of files measured at once is a whole number from 1 to " +
                   std::to_string(kMaxJobs) + ", not " + value;
        },
        "1-" + std::to_string(kMaxJobs));
}

// The value of `option` as wide text when it was given.
std::optional<std::wstring> ValueIfGiven(const CLI::Option* option, const std::string& value) {
    if (option->count() == 0) {
        return std::nullopt;
    }
    return WideFromUtf8(value);
}

// RunCommandLine but for the exceptions, which pass.
int ParseAndRun(const std::vector<std::string>& arguments, std::ostream& output,
                std::ostream& errors, bool errorsIsTerminal, bool endsProcess) {
    CLI::App app("Catalogues update folders and writes the manifests that update clients read.",
                 "tarnvel");
    app.set_version_flag("--version", "tarnvel " TARNVEL_VERSION_TEXT);
    app.require_subcommand(1);
    app.footer(ExitCodesHelp(WriteExitCodes()));

    std::vector<std::string> folders;
    std::string outputFolder;
    std::string url;
    std::string settingsFile;
    std::string encoding;
    const std::string settingsValue =
        Utf8FromWide(kUpdateUrlKey) + " in [" + Utf8FromWide(kUpdateUrlSection) + "]";
    unsigned jobs = DefaultJobs();
    const std::string jobsHelp = "files measured at once (default: the number of processors, " +
                                 std::to_string(jobs) + " here); the output does not depend on it";
    std::vector<std::string> excludePatterns;
    std::vector<std::string> excludeFiles;
    const auto addExcludeOptions = [&](CLI::App* command) {
        command
            ->add_option("--exclude", excludePatterns,
                         "leave out the items below each FOLDER that PATTERN matches "
                         "(gitignore's basics: *, ?, [...], **, a trailing / for folders, a "
                         "leading / to anchor, ! to re-include); may be given many times")
            ->type_name("PATTERN")
            ->allow_extra_args(false);
        command
            ->add_option("--exclude-from", excludeFiles,
                         "read exclude patterns from FILE (UTF-8, one a line, # for "
                         "comments); its patterns come before those of --exclude")
            ->type_name("FILE")
            ->allow_extra_args(false);
    };
    bool quiet = false;
    bool forceProgress = false;
    bool noProgress = false;
    const auto addProgressFlags = [&](CLI::App* command) {
        CLI::Option* on =
            command->add_flag("--progress", forceProgress,
                              "show the progress line on stderr even when it is not a terminal");
        command->add_flag("--no-progress", noProgress, "never show the progress line")
            ->excludes(on);
    };
    // The options that write and check share; the ones whose absence matters are returned.
    struct GivenOptions {
        const CLI::Option* url;
        const CLI::Option* settings;
        const CLI::Option* encoding;
    };
    const auto addWriteOptions = [&](CLI::App* command, const std::string& outputHelp,
                                     const std::string& urlHelp, const std::string& quietHelp) {
        command->add_option("-j,--jobs", jobs, jobsHelp)->check(JobsRange());
        command->add_flag("-q,--quiet", quiet, quietHelp);
        addProgressFlags(command);
        command->add_option("FOLDER", folders, "folders to add; the last one names the URLs' root")
            ->required();
        addExcludeOptions(command);
        command->add_option("-o,--output", outputFolder, outputHelp);
        GivenOptions given;
        given.url = command->add_option("-u,--url", url, urlHelp);
        given.settings =
            command->add_option("--settings", settingsFile,
                                "settings file whose " + settingsValue + " is the URL (at most " +
                                    std::to_string(kMaxSettingsBytes >> 20) + " MiB)");
        given.encoding = command->add_option(
            "--encoding", encoding,
            "encoding of the manifests: a charset such as GBK or a code page number such as 936 "
            "(default: the system's)");
        return given;
    };

    CLI::App* write = app.add_subcommand(
        "write",
        "Catalogue every file below each FOLDER, in order, and write 0.json, one manifest per "
        "game folder and LuaGameVersion.ini");
    write->footer(ExitCodesHelp(WriteExitCodes()));
    const GivenOptions writeGiven =
        addWriteOptions(write, "folder to write into (default: the current directory)",
                        "update URL (default: " + settingsValue + " of --settings, else \"" +
                            Utf8FromWide(kDefaultUpdateUrl) + "\")",
                        "print nothing but problems, and no progress line");
    std::string cacheFile;
    const std::string cacheHelp =
        "digest cache to read and rewrite: a file whose identity, length, write and change "
        "times are unchanged, and older than the run that cached it, is not read again; the "
        "output is the same with or without it";
    const CLI::Option* writeCache =
        write->add_option("--cache", cacheFile, cacheHelp)->type_name("FILE");
    unsigned waitSeconds = WriteOptions().waitSeconds;
    write->add_option("--wait", waitSeconds,
                      "seconds to wait for another write into the same output folder to end "
                      "(default: " +
                          std::to_string(waitSeconds) + ")");
    bool allowEmpty = false;
    write->add_flag("--allow-empty", allowEmpty,
                    "publish an empty release when no file is catalogued, over a release that "
                    "lists files (refused without it)");
    bool dryRun = false;
    write->add_flag("--dry-run", dryRun,
                    "print what the save would replace, add and remove, and write nothing");
    bool lossy = false;
    write->add_flag("--lossy", lossy,
                    "write names, folders and URLs that the encoding cannot represent with \"?\" "
                    "(refused without it: no client can fetch such a URL)");

    CLI::App* check = app.add_subcommand(
        "check",
        "Catalogue every FOLDER as write does and compare the manifests in the output folder "
        "with what write would write there: one line per difference; writes nothing");
    check->footer(ExitCodesHelp(CheckExitCodes()));
    const GivenOptions checkGiven = addWriteOptions(
        check, "folder that holds the manifests (default: the current directory)",
        "update URL that every element's URL must be composed from (default: " + settingsValue +
            " of --settings; without either, URLs are not checked)",
        "print nothing when everything matches, and no progress line");

    ListOptions listOptions;
    CLI::App* list = app.add_subcommand(
        "list",
        "Catalogue every file below each FOLDER as write does and print the rows of the "
        "window's list (number, MD5, version, length, name, path), oldest first; writes "
        "nothing");
    list->add_option("FOLDER", folders, "folders to add, in order")->required();
    list->add_option("--format", listOptions.format,
                     "table (default), csv (RFC 4180) or json; in csv and json a name byte "
                     "that is not UTF-8 is written as U+FFFD")
        ->transform(CLI::CheckedTransformer(kFormats));
    list->add_option("-j,--jobs", jobs, jobsHelp)->check(JobsRange());
    const CLI::Option* listCache =
        list->add_option("--cache", cacheFile, cacheHelp)->type_name("FILE");
    addExcludeOptions(list);
    addProgressFlags(list);
    list->footer(ExitCodesHelp(WriteExitCodes()));

    DiffOptions diffOptions;
    std::string oldFolder;
    std::string newFolder;
    CLI::App* diff = app.add_subcommand(
        "diff",
        "Compare the release in OLD_DIR with the one in NEW_DIR (LuaGameVersion.ini and the "
        "manifests it lists): the files added, removed, changed or moved to another manifest, "
        "and what a client downloads, per manifest and in total; URLs are not compared");
    diff->add_option("OLD_DIR", oldFolder, "folder of the old release's manifests")->required();
    diff->add_option("NEW_DIR", newFolder, "folder of the new release's manifests")->required();
    diff->add_option("--format", diffOptions.format, "table (default), csv (RFC 4180) or json")
        ->transform(CLI::CheckedTransformer(kFormats));
    const CLI::Option* diffEncoding = diff->add_option(
        "--encoding", encoding,
        "encoding of both releases' manifests: a charset such as GBK or a code page number "
        "such as 936 (default: the system's)");
    diff->footer(ExitCodesHelp(DiffExitCodes()));

    VerifyOptions verifyOptions;
    std::string verifyFolder;
    CLI::App* verify = app.add_subcommand(
        "verify",
        "Fetch BASE_URL/LuaGameVersion.ini, every manifest it lists and every file they list, "
        "as an update client does, and compare what the server serves with the manifests: one "
        "line per difference; writes nothing");
    verify
        ->add_option("BASE_URL", verifyOptions.baseUrl,
                     "http or https URL of the folder that holds LuaGameVersion.ini")
        ->required();
    verify->add_option("-j,--jobs", verifyOptions.jobs, "transfers at once (default: 8)")
        ->check(JobsRange());
    verify->add_flag("--quick", verifyOptions.quick,
                     "ask for the headers alone (HEAD) and compare lengths, not MD5s");
    const CLI::Option* verifyFolderGiven = verify->add_option(
        "-o,--output", verifyFolder,
        "folder whose LuaGameVersion.ini and manifests the served ones must equal byte for byte");
    const CLI::Option* verifyEncodingGiven = verify->add_option(
        "--encoding", encoding,
        "encoding of the manifests: a charset such as GBK or a code page number such as 936 "
        "(default: the system's)");
    verify->add_flag("-q,--quiet", quiet,
                     "print nothing when everything matches, and no progress line");
    addProgressFlags(verify);
    verify->add_flag("--insecure", verifyOptions.insecure,
                     "do not verify https certificates and host names (warned about on every run)");
    verify
        ->add_option("--connect-timeout", verifyOptions.connectTimeoutSeconds,
                     "seconds a connection may take to open (default: 15)")
        ->check(CLI::Range(1u, 3600u));
    verify
        ->add_option("--stall-timeout", verifyOptions.stallTimeoutSeconds,
                     "seconds a transfer may go without a byte (default: 30)")
        ->check(CLI::Range(1u, 3600u));
    verify->footer(ExitCodesHelp(VerifyExitCodes()));

    std::vector<const char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) {
            return app.exit(error, output, errors);
        }
        errors << kMessagePrefix << MessageText(WideFromUtf8(error.what()))
               << " (see tarnvel --help)\n";
        return kExitFailure;
    }
    if (quiet && forceProgress) {
        errors << kMessagePrefix
               << "-q and --progress contradict each other: -q never shows the progress line; "
                  "give one of them (see tarnvel --help)\n";
        return kExitFailure;
    }

    if (verify->parsed()) {
        verifyOptions.compareFolder = ValueIfGiven(verifyFolderGiven, verifyFolder);
        verifyOptions.encoding = ValueIfGiven(verifyEncodingGiven, encoding);
        verifyOptions.quiet = quiet;
        verifyOptions.progress = forceProgress || (errorsIsTerminal && !noProgress && !quiet);
        return RunVerify(verifyOptions, output, errors);
    }

    std::vector<std::wstring> wideFolders;
    for (const std::string& folder : folders) {
        wideFolders.push_back(WideFromUtf8(folder));
    }
    WriteOptions options;
    options.folders = wideFolders;
    for (const std::string& pattern : excludePatterns) {
        options.excludes.patterns.push_back(WideFromUtf8(pattern));
    }
    for (const std::string& file : excludeFiles) {
        options.excludes.files.push_back(WideFromUtf8(file));
    }
    listOptions.excludes = options.excludes;
    listOptions.folders = wideFolders;
    options.outputFolder = WideFromUtf8(outputFolder);
    const GivenOptions& given = check->parsed() ? checkGiven : writeGiven;
    options.url = ValueIfGiven(given.url, url);
    options.settingsFile = ValueIfGiven(given.settings, settingsFile);
    options.encoding = ValueIfGiven(given.encoding, encoding);
    options.quiet = quiet;
    options.waitSeconds = waitSeconds;
    options.allowEmpty = allowEmpty;
    options.lossy = lossy;
    options.dryRun = dryRun;
    options.cacheFile = ValueIfGiven(writeCache, cacheFile);
    listOptions.cacheFile = ValueIfGiven(listCache, cacheFile);
    options.jobs = jobs;
    listOptions.jobs = jobs;
    options.progress = forceProgress || (errorsIsTerminal && !noProgress && !quiet);
    listOptions.progress = options.progress;
    options.endsProcess = endsProcess;
    listOptions.endsProcess = endsProcess;
    if (diff->parsed()) {
        diffOptions.oldFolder = WideFromUtf8(oldFolder);
        diffOptions.newFolder = WideFromUtf8(newFolder);
        diffOptions.encoding = ValueIfGiven(diffEncoding, encoding);
        return RunDiff(diffOptions, output, errors);
    }
    if (list->parsed()) {
        return RunList(listOptions, output, errors);
    }
    return check->parsed() ? RunCheck(options, output, errors) : RunWrite(options, output, errors);
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& arguments, std::ostream& output,
                   std::ostream& errors, bool errorsIsTerminal, bool endsProcess) {
    try {
        return ParseAndRun(arguments, output, errors, errorsIsTerminal, endsProcess);
    } catch (const CFileException& error) {
        errors << kMessagePrefix << MessageText(error.GetErrorMessage()) << "\n";
    } catch (const std::bad_alloc&) {
        errors << kMessagePrefix
               << "out of memory: the command needs more memory than it could get\n";
    } catch (const std::exception& error) {
        errors << kMessagePrefix << MessageText(WideFromUtf8(error.what())) << "\n";
    } catch (...) {
        errors << kMessagePrefix << "the command ended on an unexpected error\n";
    }
    return kExitFailure;
}
