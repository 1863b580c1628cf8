#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <exception>
#include <map>

#include "cli/check_command.h"
#include "cli/folder_arguments.h"
#include "cli/list_command.h"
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
    "  1  nothing was written: a wrong command line, a missing folder or settings file, an\n"
    "     unknown encoding, an output folder that cannot be created, a failed save\n"
    "  2  manifests were written but some entries have problems (a file that could not\n"
    "     be read, so its MD5 is empty; one that cannot be measured at all, left out;\n"
    "     one that kept changing while it was read; a name the encoding cannot\n"
    "     represent; a kind whose manifest was refused), each named on stderr";

// The exit codes of check, for its help text.
constexpr const char* kCheckExitCodes =
    "Exit codes:\n"
    "  0  the manifests match the tree: what write would write, URLs included when -u or\n"
    "     --settings gives the URL\n"
    "  1  the check could not run: a wrong command line, a missing folder, an unknown\n"
    "     encoding, a version file or manifest that cannot be read, a malformed version file\n"
    "  2  differences were found, one line each on stdout";

// The value of `option` as wide text when it was given.
std::optional<std::wstring> ValueIfGiven(const CLI::Option* option, const std::string& value) {
    if (option->count() == 0) {
        return std::nullopt;
    }
    return WideFromUtf8(value);
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& arguments, std::ostream& output,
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
        command->add_option("-j,--jobs", jobs, jobsHelp)->check(CLI::PositiveNumber);
        command->add_flag("-q,--quiet", quiet, quietHelp);
        addProgressFlags(command);
        command->add_option("FOLDER", folders, "folders to add; the last one names the URLs' root")
            ->required();
        command->add_option("-o,--output", outputFolder, outputHelp);
        GivenOptions given;
        given.url = command->add_option("-u,--url", url, urlHelp);
        given.settings = command->add_option(
            "--settings", settingsFile, "settings file whose COMMONURL in [COMMON] is the URL");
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
                        "print nothing but problems");

    CLI::App* check = app.add_subcommand(
        "check",
        "Catalogue every FOLDER as write does and compare the manifests in the output folder "
        "with what write would write there: one line per difference; writes nothing");
    check->footer(kCheckExitCodes);
    const GivenOptions checkGiven =
        addWriteOptions(check, "folder that holds the manifests (default: the current directory)",
                        "update URL that every element's URL must be composed from (default: "
                        "COMMONURL of --settings; without either, URLs are not checked)",
                        "print nothing when everything matches");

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
    list->add_option("-j,--jobs", jobs, jobsHelp)->check(CLI::PositiveNumber);
    addProgressFlags(list);
    list->footer(kExitCodes);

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
        errors << kPrefix << error.what() << " (see tarnvel --help)\n";
        return kExitFailure;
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
    options.jobs = jobs;
    listOptions.jobs = jobs;
    options.progress = forceProgress || (errorsIsTerminal && !noProgress && !quiet);
    listOptions.progress = options.progress;
    try {
        if (list->parsed()) {
            return RunList(listOptions, output, errors);
        }
        return check->parsed() ? RunCheck(options, output, errors)
                               : RunWrite(options, output, errors);
    } catch (const CFileException& error) {
        errors << kPrefix << Utf8FromWide(error.GetErrorMessage()) << "\n";
    } catch (const std::exception& error) {
        errors << kPrefix << error.what() << "\n";
    }
    return kExitFailure;
}
