#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <exception>
#include <map>
#include <new>

#include "cli/check_command.h"
#include "cli/folder_arguments.h"
#include "cli/list_command.h"
#include "cli/message_text.h"
#include "cli/verify_command.h"
#include "cli/write_command.h"
#include "framework/file_exception.h"
#include "framework/text.h"
#include "tarnvel_version.h"

namespace {

constexpr const char* kPrefix = "tarnvel: ";

// The exit codes, for the help texts.
constexpr const char* kExitCodes =
    "Exit codes:\n"
    "  0  every file was digested and every manifest written\n"
    "  1  nothing was written: a wrong command line, a missing folder, a settings file that\n"
    "     is missing, not a file or too large, an unknown encoding or one that does not\n"
    "     write ASCII as itself, an output folder that cannot be created, a failed save,\n"
    "     another write into the output folder that did not end within --wait seconds\n"
    "  2  manifests were written but some entries have problems (a file that could not\n"
    "     be read, so its MD5 is empty; one that cannot be measured at all, left out;\n"
    "     one that kept changing while it was read; a name or URL the encoding cannot\n"
    "     represent; a kind whose manifest was refused), each named on stderr\n"
    "  128+n  (Windows: 0xC000013A) ended by signal n (SIGINT, SIGTERM, SIGHUP; Ctrl-C,\n"
    "     Ctrl-Break) during the save, after it stopped cleanly or completed";

// The exit codes of check, for its help text.
constexpr const char* kCheckExitCodes =
    "Exit codes:\n"
    "  0  the manifests match the tree: what write would write, URLs included when -u or\n"
    "     --settings gives the URL\n"
    "  1  the check could not run: a wrong command line, a missing folder, a settings file\n"
    "     that cannot be used, an unknown encoding or one that does not write ASCII as\n"
    "     itself, a version file or manifest that cannot be read or is above the size\n"
    "     limit for the tree, a malformed version file or one with a NUL byte\n"
    "  2  differences were found, one line each on stdout (also what an unfinished publish\n"
    "     left in the folder, folders that could not be listed, files that could not be\n"
    "     measured)";

// The exit codes of verify, for its help text.
constexpr const char* kVerifyExitCodes =
    "Exit codes:\n"
    "  0  the server serves every manifest and every file as listed\n"
    "  1  the verify could not run: a wrong command line, an unknown encoding, a version\n"
    "     file that cannot be fetched, is above 1 GiB or is malformed\n"
    "  2  differences were found, one line each on stdout: a missing manifest or file (with\n"
    "     its HTTP status), a URL that cannot be reached, a wrong length or MD5, a manifest\n"
    "     that does not match its MD5_n, one that differs from the one in -o's folder";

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
                std::ostream& errors, bool errorsIsTerminal) {
    CLI::App app("Catalogues update folders and writes the manifests that update clients read.",
                 "tarnvel");
    app.set_version_flag("--version", "tarnvel " TARNVEL_VERSION_TEXT);
    app.require_subcommand(1);
    app.footer(kExitCodes);

    std::vector<std::string> folders;
    std::string outputFolder;
    std::string url;
    std::string settingsFile;
    std::string encoding;
    unsigned jobs = DefaultJobs();
    const std::string jobsHelp = "files measured at once (default: the number of processors, " +
                                 std::to_string(jobs) + " here); the output does not depend on it";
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
        command->add_option("-o,--output", outputFolder, outputHelp);
        GivenOptions given;
        given.url = command->add_option("-u,--url", url, urlHelp);
        given.settings =
            command->add_option("--settings", settingsFile,
                                "settings file whose COMMONURL in [COMMON] is the URL (at most " +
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
    write->footer(kExitCodes);
    const GivenOptions writeGiven =
        addWriteOptions(write, "folder to write into (default: the current directory)",
                        "update URL (default: COMMONURL of --settings, else \"default\")",
                        "print nothing but problems, and no progress line");
    unsigned waitSeconds = WriteOptions().waitSeconds;
    write->add_option("--wait", waitSeconds,
                      "seconds to wait for another write into the same output folder to end "
                      "(default: " +
                          std::to_string(waitSeconds) + ")");

    CLI::App* check = app.add_subcommand(
        "check",
        "Catalogue every FOLDER as write does and compare the manifests in the output folder "
        "with what write would write there: one line per difference; writes nothing");
    check->footer(kCheckExitCodes);
    const GivenOptions checkGiven =
        addWriteOptions(check, "folder that holds the manifests (default: the current directory)",
                        "update URL that every element's URL must be composed from (default: "
                        "COMMONURL of --settings; without either, URLs are not checked)",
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
        ->transform(CLI::CheckedTransformer(std::map<std::string, ListFormat>{
            {"table", ListFormat::table}, {"csv", ListFormat::csv}, {"json", ListFormat::json}}));
    list->add_option("-j,--jobs", jobs, jobsHelp)->check(JobsRange());
    addProgressFlags(list);
    list->footer(kExitCodes);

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
    verify->footer(kVerifyExitCodes);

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
        errors << kPrefix << MessageText(WideFromUtf8(error.what())) << " (see tarnvel --help)\n";
        return kExitFailure;
    }
    if (quiet && forceProgress) {
        errors << kPrefix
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
    listOptions.folders = wideFolders;
    options.outputFolder = WideFromUtf8(outputFolder);
    const GivenOptions& given = check->parsed() ? checkGiven : writeGiven;
    options.url = ValueIfGiven(given.url, url);
    options.settingsFile = ValueIfGiven(given.settings, settingsFile);
    options.encoding = ValueIfGiven(given.encoding, encoding);
    options.quiet = quiet;
    options.waitSeconds = waitSeconds;
    options.jobs = jobs;
    listOptions.jobs = jobs;
    options.progress = forceProgress || (errorsIsTerminal && !noProgress && !quiet);
    listOptions.progress = options.progress;
    if (list->parsed()) {
        return RunList(listOptions, output, errors);
    }
    return check->parsed() ? RunCheck(options, output, errors) : RunWrite(options, output, errors);
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& arguments, std::ostream& output,
                   std::ostream& errors, bool errorsIsTerminal) {
    try {
        return ParseAndRun(arguments, output, errors, errorsIsTerminal);
    } catch (const CFileException& error) {
        errors << kPrefix << MessageText(error.GetErrorMessage()) << "\n";
    } catch (const std::bad_alloc&) {
        errors << kPrefix << "out of memory: the command needs more memory than it could get\n";
    } catch (const std::exception& error) {
        errors << kPrefix << MessageText(WideFromUtf8(error.what())) << "\n";
    } catch (...) {
        errors << kPrefix << "the command ended on an unexpected error\n";
    }
    return kExitFailure;
}
