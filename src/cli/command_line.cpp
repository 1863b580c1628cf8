/*
 * Turns the program's arguments into one run of write, check, list, diff or verify and returns its
 * exit code. RunCommandLine is the outer layer that turns exceptions into one message, and
 * ParseAndRun does the work inside it. First CheckCommand rewrites `help` and refuses an unknown
 * command, then a CLI11 parser is built whose options are bound to local variables, then the
 * filled variables are copied into the options struct of the parsed command. Several commands bind
 * the same variables, which works because exactly one command is parsed per run. The helpers above
 * ParseAndRun validate values and phrase errors so that a mistake gives one line.
 */
#include "cli/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <exception>
#include <limits>
#include <map>
#include <new>

#include "cli/check_command.h"
#include "cli/diff_command.h"
#include "cli/exit_code.h"
#include "cli/folder_arguments.h"
#include "cli/help_format.h"
#include "cli/list_command.h"
#include "cli/message_text.h"
#include "cli/nearest_name.h"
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

// The commands, in the order the help lists them.
const std::vector<CommandSummary> kCommands = {
    {"write", "catalogue folders and write the manifests of a release"},
    {"check", "compare a folder's manifests with what write would write"},
    {"list", "print the catalogue of folders, one row per file"},
    {"diff", "compare two releases' manifests: what a client downloads"},
    {"verify", "fetch a release from a web server as a client does and check it"},
};

// The most files measured, or transfers made, at once that -j takes.
constexpr unsigned kMaxJobs = 1024;

// A check that a value is a whole number from `least` to `most`; the message says that
// `what` is one and names the range.
CLI::Validator WholeNumberIn(unsigned least, unsigned most, const std::string& what) {
    // CLI11 takes an empty answer as acceptance and other text as the error. The lambda copies the
    // range and `what`, because the validator lives on in the option after this call has returned.
    // The last argument is the validator's description, left empty.
    return CLI::Validator(
        [=](std::string& value) -> std::string {
            unsigned long long number = 0;
            // Ten digits are enough for the largest unsigned value, 4294967295, and cannot
            // overflow unsigned long long. So "99999999999", with eleven, is refused by its
            // length, and so would be a small number padded with zeros to eleven characters.
            const bool digitsOnly = !value.empty() && value.size() <= 10 &&
                                    value.find_first_not_of("0123456789") == std::string::npos;
            if (digitsOnly) {
                // Converted after the digit test because std::stoull throws on "abc", stops at the
                // point in "2.5" and accepts the sign in "-1".
                number = std::stoull(value);
            }
            if (digitsOnly && number >= least && number <= most) {
                return {};
            }
            // The range is named from the same numbers that were tested, so the message cannot
            // differ from the check. An empty value shows as ''.
            return what + " is a whole number from " + std::to_string(least) + " to " +
                   std::to_string(most) + ", not '" + value + "'";
        },
        "");
}

// The formats of the reports of write, check and verify, for --format.
const std::vector<std::string> kReportFormats = {"text", "json"};

// A check that --format's value is one of `names`, which the message lists.
CLI::Validator FormatName(const std::vector<std::string>& names) {
    // `names` is captured by copy: addFormatOption passes a temporary vector that is gone before
    // the parse runs this check.
    return CLI::Validator(
        [names](std::string& value) -> std::string {
            if (std::find(names.begin(), names.end(), value) != names.end()) {
                return {};
            }
            std::string choices;
            for (std::size_t i = 0; i < names.size(); ++i) {
                // The first name gets no separator, the last gets " or " and those between get ",
                // ": table, csv, json becomes "table, csv or json", and text, json becomes "text
                // or json".
                choices += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
            }
            return "'" + value + "' is not a format; use " + choices;
        },
        "");
}

// The value of `option` as wide text when it was given.
std::optional<std::wstring> ValueIfGiven(const CLI::Option* option, const std::string& value) {
    // Meaningful after the parse, when CLI11 has counted the option. The count, not the text,
    // decides: an option given with an empty value still yields a value, and an absent one yields
    // nullopt even if the variable holds text.
    if (option->count() == 0) {
        return std::nullopt;
    }
    return WideFromUtf8(value);
}

// The names of the commands, for the suggestions.
std::vector<std::string> CommandNames() {
    // Taken from kCommands, so a command added to that table is recognised by CheckCommand and
    // offered as a suggestion without a second list to keep.
    std::vector<std::string> names;
    for (const CommandSummary& command : kCommands) {
        names.push_back(command.name);
    }
    return names;
}

// `text` and, when `names` holds one near `word`, the question whether that was meant.
std::string WithSuggestion(std::string text, const std::string& word,
                           const std::vector<std::string>& names) {
    const std::string nearest = NearestName(word, names);
    // An empty answer from NearestName means that no name was near enough, and `text` is returned
    // as it came.
    if (!nearest.empty()) {
        text += " (did you mean '" + nearest + "'?)";
    }
    return text;
}

// Every option name of `command` ("-j", "--jobs"), for the suggestions.
std::vector<std::string> OptionNames(const CLI::App* command) {
    std::vector<std::string> names;
    for (const CLI::Option* option : command->get_options()) {
        // CLI11 keeps names without their dashes; they are put back so that the result compares
        // with the word as it was typed. Positionals have neither kind of name and add nothing.
        for (const std::string& name : option->get_snames()) {
            names.push_back("-" + name);
        }
        for (const std::string& name : option->get_lnames()) {
            names.push_back("--" + name);
        }
    }
    return names;
}

// What went wrong in a command line that `command` could not parse, in one clause.
std::string ParseErrorText(const CLI::ParseError& error, const CLI::App* command) {
    // The class of the error picks the wording. Leftover arguments and wrong value counts are
    // rephrased here; the rest, such as a refused value or a required FOLDER, keep CLI11's text.
    const std::string what = error.what();
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
        std::vector<std::string> extras = command->remaining(true);
        if (extras.empty()) {
            // Leftovers may be held by the parent rather than by the command itself, so the parent
            // is asked next. The program's own App has no parent and keeps the empty list.
            extras =
                command->get_parent() != nullptr ? command->get_parent()->remaining(true) : extras;
        }
        const std::string extra = extras.empty() ? what : extras.front();
        if (extra.starts_with("-")) {
            // The value is cut off before the search for a near name: "--jbos=2" becomes "--jbos".
            // Without an equals sign find gives npos and substr keeps the whole word.
            const std::string name = extra.substr(0, extra.find('='));
            return WithSuggestion("unknown option '" + name + "'", name, OptionNames(command));
        }
        return "unexpected argument '" + extra + "'";
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
        // "-o,--output: 1 required TEXT missing": the option's names come first.
        const std::string names = what.substr(0, what.find(':'));
        // Takes the last of the names: "-o,--output" gives "--output". With a single name rfind
        // gives npos, and npos + 1 wraps to 0, so the whole text is kept.
        const std::string name = names.substr(names.rfind(',') + 1);
        // Both mistakes, a lacking value and one too many, arrive as ArgumentMismatch; this word
        // in CLI11's message is what tells them apart.
        if (what.find("required") != std::string::npos) {
            return "option '" + name + "' needs a value";
        }
        return "option '" + name + "' takes no value";
    }
    return what;
}

// Turns `tarnvel help [COMMAND]` into `tarnvel [COMMAND] --help`. Answers a message when
// `arguments` name no command that exists (the program's own options aside), else nothing.
std::optional<std::string> CheckCommand(std::vector<std::string>& arguments) {
    // Element 0 is the program's name, so the command is element 1. "tarnvel help write x" becomes
    // "tarnvel write --help": `help` is erased, what follows the command is cut off and --help is
    // added. A bare "tarnvel help" becomes "tarnvel --help".
    if (arguments.size() >= 2 && arguments[1] == "help") {
        arguments.erase(arguments.begin() + 1);
        // The minimum keeps resize from growing the vector, which would add an empty argument
        // after a bare `help`.
        arguments.resize(std::min<std::size_t>(arguments.size(), 2));
        arguments.push_back("--help");
    }
    // Covers an empty vector as well as the program's name alone, so element 1 exists from here
    // on.
    if (arguments.size() < 2) {
        return "no command given; the commands are write, check, list, diff and verify";
    }
    const std::string& first = arguments[1];
    const std::vector<std::string> commands = CommandNames();
    // Compared exactly and with case, so "Write" or "-V" falls through to the messages below.
    if (first == "-h" || first == "--help" || first == "--version" ||
        std::find(commands.begin(), commands.end(), first) != commands.end()) {
        return std::nullopt;
    }
    if (first.starts_with("-")) {
        return WithSuggestion("unknown option '" + first + "'", first, {"--help", "--version"});
    }
    return WithSuggestion("'" + first + "' is not a tarnvel command", first, commands);
}

// RunCommandLine but for the exceptions, which pass.
int ParseAndRun(std::vector<std::string> arguments, std::ostream& output, std::ostream& errors,
                bool errorsIsTerminal, bool endsProcess) {
    // Must come before the parser is built: it may rewrite `arguments`, and its success guarantees
    // that element 1 exists and is either one of the program's own options or a known command. The
    // code after the parser's set-up relies on both.
    if (const std::optional<std::string> wrong = CheckCommand(arguments)) {
        errors << kMessagePrefix << MessageText(WideFromUtf8(*wrong)) << "; see 'tarnvel --help'\n";
        return kExitFailure;
    }
    CLI::App app("Catalogues update folders and writes the manifests that update clients read.",
                 "tarnvel");
    // Formatter and help flag are set before the commands are added, because a CLI11 subcommand
    // takes them over from its parent at the moment it is created.
    app.formatter(std::make_shared<HelpFormatter>(kCommands));
    app.set_help_flag("-h,--help", "print this help and exit");
    app.set_version_flag("--version", "tarnvel " TARNVEL_VERSION_TEXT,
                         "print the version and exit");
    // Exactly one command per run. That is what lets the commands below share variables such as
    // `encoding`, `jobs` and `folders` without one overwriting another's value.
    app.require_subcommand(1);
    app.footer(ExitCodesHelp(WriteExitCodes()));

    // The options below are bound to these variables by reference and the parse writes into them,
    // so they have to stay in scope until the values have been copied out at the end.
    std::vector<std::string> folders;
    std::string outputFolder;
    std::string url;
    std::string settingsFile;
    std::string encoding;
    const std::string settingsValue =
        Utf8FromWide(kUpdateUrlKey) + " in [" + Utf8FromWide(kUpdateUrlSection) + "]";
    // Set before the help text is composed and kept when -j is absent, so the number the help
    // shows is the one a run uses.
    unsigned jobs = DefaultJobs();
    const std::string jobsHelp =
        "measure N files at once (default: the processors the process may run on, " +
        std::to_string(jobs) +
        " here); -j 1 reads one file at a time, which is fastest on a spinning disk or a "
        "network share; the output does not depend on it";
    const CLI::Validator jobsRange =
        WholeNumberIn(1, kMaxJobs, "the number of files measured at once");
    const std::string encodingHelp =
        "encoding of the manifests: a charset such as GBK or a code page number such as 936 "
        "(default: the system's)";
    std::vector<std::string> excludePatterns;
    std::vector<std::string> excludeFiles;
    const auto addExcludeOptions = [&](CLI::App* command) {
        // A CLI11 option bound to a vector would go on taking the arguments that follow. With
        // extra arguments off, `--exclude *.tmp upd` takes one pattern and leaves upd to FOLDER;
        // repeating the option adds further patterns.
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
        // Two separate flags rather than one switch, so that giving both can be noticed after the
        // parse and refused.
        command->add_flag("--progress", forceProgress,
                          "show the progress line on stderr even when it is not a terminal");
        command->add_flag("--no-progress", noProgress, "never show the progress line");
    };
    const auto addQuietFlag = [&](CLI::App* command, const std::string& help) {
        command->add_flag("-q,--quiet", quiet, help);
    };
    bool verbose = false;
    const auto addVerboseFlag = [&](CLI::App* command, const std::string& phases) {
        command->add_flag("-v,--verbose", verbose,
                          "print on stderr how long " + phases + " took, in seconds");
    };
    // Has to be one of the keys of kFormats, since a command without --format leaves it as it is
    // and the lookup after the parse still happens.
    std::string formatName = "table";
    const auto addFormatOption = [&](CLI::App* command, const std::string& help) {
        command->add_option("--format", formatName, help)
            ->type_name("FORMAT")
            ->check(FormatName({"table", "csv", "json"}));
    };
    // Kept apart from `formatName` because the two sorts of --format have different defaults and
    // accept different names.
    std::string reportFormat = "text";
    const auto addReportFormatOption = [&](CLI::App* command, const std::string& what) {
        command
            ->add_option(
                "--format", reportFormat,
                "text (default) or json: " + what + " as one JSON object on stdout, for scripts")
            ->type_name("FORMAT")
            ->check(FormatName(kReportFormats));
    };
    std::string cacheFile;
    const std::string cacheHelp =
        "digest cache to read and rewrite: a file whose identity, length, write and change "
        "times are unchanged, and older than the run that cached it, is not read again; the "
        "output is the same with or without it";
    // The options that write and check share; the ones whose absence matters are returned.
    struct GivenOptions {
        // The options belong to their App, so these pointers are good as long as `app` lives. They
        // exist to ask after the parse whether the option was given.
        const CLI::Option* url;
        const CLI::Option* settings;
        const CLI::Option* encoding;
    };
    // Called for write and for check. Both calls bind the same variables, but each creates its own
    // Option objects, so the returned struct belongs to that one command.
    const auto addWriteOptions = [&](CLI::App* command, const std::string& outputHelp,
                                     const std::string& urlHelp, const std::string& quietHelp) {
        command->add_option("FOLDER", folders, "folders to add; the last one names the URLs' root")
            ->required();
        GivenOptions given;
        command->add_option("-o,--output", outputFolder, outputHelp)->type_name("DIR");
        given.url = command->add_option("-u,--url", url, urlHelp)->type_name("URL");
        // The shift turns bytes into whole MiB for the help text: 1048576 >> 20 is 1.
        given.settings =
            command
                ->add_option("--settings", settingsFile,
                             "settings file whose " + settingsValue + " is the URL (at most " +
                                 std::to_string(kMaxSettingsBytes >> 20) + " MiB)")
                ->type_name("FILE");
        given.encoding =
            command->add_option("--encoding", encoding, encodingHelp)->type_name("NAME");
        command->add_option("-j,--jobs", jobs, jobsHelp)->type_name("N")->check(jobsRange);
        addExcludeOptions(command);
        addQuietFlag(command, quietHelp);
        // The command's name picks the phases that the help mentions, because check has no save to
        // time.
        addVerboseFlag(command, command->get_name() == "write"
                                    ? "the walk, the measuring (both from the start) and the save"
                                    : "the walk and the measuring (both from the start)");
        addProgressFlags(command);
        return given;
    };

    CLI::App* write = app.add_subcommand(
        "write",
        "Catalogue every file below each FOLDER, in order, and write 0.json, one manifest per "
        "game folder and LuaGameVersion.ini.");
    write->footer(ExitCodesHelp(WriteExitCodes()));
    const GivenOptions writeGiven =
        addWriteOptions(write, "folder to write into (default: the current directory)",
                        "update URL (default: " + settingsValue + " of --settings, else \"" +
                            Utf8FromWide(kDefaultUpdateUrl) + "\")",
                        "print nothing but problems, and no progress line");
    // Held outside GivenOptions because check takes no --cache.
    const CLI::Option* writeCache =
        write->add_option("--cache", cacheFile, cacheHelp)->type_name("FILE");
    // Read from a default WriteOptions, so the help text and a run without --wait use the same
    // number.
    unsigned waitSeconds = WriteOptions().waitSeconds;
    write
        ->add_option("--wait", waitSeconds,
                     "seconds to wait for another write into the same output folder to end "
                     "(default: " +
                         std::to_string(waitSeconds) + ")")
        ->type_name("SECONDS")
        ->check(WholeNumberIn(0, std::numeric_limits<unsigned>::max(), "the wait"));
    bool allowEmpty = false;
    write->add_flag("--allow-empty", allowEmpty,
                    "publish an empty release when no file is catalogued, over a release that "
                    "lists files (refused without it)");
    bool dryRun = false;
    write->add_flag("--dry-run", dryRun,
                    "print what the save would replace, add and remove, and write nothing");
    addReportFormatOption(write, "the files written, removed and left unchanged, and their counts");
    bool lossy = false;
    write->add_flag("--lossy", lossy,
                    "write names, folders and URLs that the encoding cannot represent with \"?\" "
                    "(refused without it: no client can fetch such a URL)");

    CLI::App* check = app.add_subcommand(
        "check",
        "Catalogue every FOLDER as write does and compare the manifests in the output folder "
        "with what write would write there: one line per difference. Writes nothing.");
    check->footer(ExitCodesHelp(CheckExitCodes()));
    // Gives check the options of write with its own wording; --wait, --cache, --allow-empty,
    // --dry-run and --lossy are left to write.
    const GivenOptions checkGiven = addWriteOptions(
        check, "folder that holds the manifests (default: the current directory)",
        "update URL that every element's URL must be composed from (default: " + settingsValue +
            " of --settings; without either, URLs are not checked)",
        "print nothing when everything matches, and no progress line");
    addReportFormatOption(check, "the differences, each with its kind and path, and their count");

    ListOptions listOptions;
    CLI::App* list = app.add_subcommand(
        "list",
        "Catalogue every file below each FOLDER as write does and print the rows of the "
        "window's list (number, MD5, version, length, name, path) in catalogue order. Writes "
        "nothing.");
    list->add_option("FOLDER", folders, "folders to add, in order")->required();
    addFormatOption(list,
                    "table (default), csv (RFC 4180) or json; in csv and json a name byte "
                    "that is not UTF-8 is written as U+FFFD");
    list->add_option("-j,--jobs", jobs, jobsHelp)->type_name("N")->check(jobsRange);
    const CLI::Option* listCache =
        list->add_option("--cache", cacheFile, cacheHelp)->type_name("FILE");
    addExcludeOptions(list);
    addQuietFlag(list, "print nothing but the rows and problems, and no progress line");
    addVerboseFlag(list, "the walk and the measuring (both from the start)");
    addProgressFlags(list);
    list->footer(ExitCodesHelp(WriteExitCodes()));

    DiffOptions diffOptions;
    std::string oldFolder;
    std::string newFolder;
    CLI::App* diff = app.add_subcommand(
        "diff",
        "Compare the release in OLD_DIR with the one in NEW_DIR (LuaGameVersion.ini and the "
        "manifests it lists, as write wrote them): the files added, removed, changed or moved "
        "to another manifest, and what a client downloads, per manifest and in total. URLs "
        "are not compared.");
    diff->add_option("OLD_DIR", oldFolder, "folder of the old release's manifests")->required();
    diff->add_option("NEW_DIR", newFolder, "folder of the new release's manifests")->required();
    addFormatOption(diff, "table (default), csv (RFC 4180) or json");
    // Bound to the same `encoding` as the other commands, with a pointer of its own, so that after
    // the parse an absent option can be passed on as nullopt.
    const CLI::Option* diffEncoding =
        diff->add_option(
                "--encoding", encoding,
                "encoding of both releases' manifests: a charset such as GBK or a code page number "
                "such as 936 (default: the system's)")
            ->type_name("NAME");
    addQuietFlag(diff, "print nothing; the exit code says whether the releases differ");
    diff->footer(ExitCodesHelp(DiffExitCodes()));

    VerifyOptions verifyOptions;
    std::string verifyFolder;
    CLI::App* verify = app.add_subcommand(
        "verify",
        "Fetch BASE_URL/LuaGameVersion.ini, every manifest it lists and every file they list, "
        "as an update client does, and compare what the server serves with the manifests: one "
        "line per difference. Writes nothing.");
    // BASE_URL, the numbers and two of the flags go straight into verifyOptions; what is shared
    // with other commands or needs converting is copied after the parse.
    verify
        ->add_option("BASE_URL", verifyOptions.baseUrl,
                     "http or https URL of the folder that holds LuaGameVersion.ini")
        ->required();
    const CLI::Option* verifyFolderGiven =
        verify
            ->add_option("-o,--output", verifyFolder,
                         "folder whose LuaGameVersion.ini and manifests the served ones must "
                         "equal byte for byte")
            ->type_name("DIR");
    const CLI::Option* verifyEncodingGiven =
        verify->add_option("--encoding", encoding, encodingHelp)->type_name("NAME");
    // The default named in the help is written out here, as are those of the two timeouts below,
    // so it has to be changed together with the one in VerifyOptions.
    verify->add_option("-j,--jobs", verifyOptions.jobs, "make N transfers at once (default: 8)")
        ->type_name("N")
        ->check(WholeNumberIn(1, kMaxJobs, "the number of transfers at once"));
    verify->add_flag("--quick", verifyOptions.quick,
                     "ask for the headers alone (HEAD) and compare lengths, not MD5s");
    verify->add_flag("--insecure", verifyOptions.insecure,
                     "do not verify https certificates and host names (warned about on every run)");
    verify
        ->add_option("--connect-timeout", verifyOptions.connectTimeoutSeconds,
                     "seconds a connection may take to open (default: 15)")
        ->type_name("SECONDS")
        ->check(WholeNumberIn(1, 3600, "the connect timeout"));
    verify
        ->add_option("--stall-timeout", verifyOptions.stallTimeoutSeconds,
                     "seconds a transfer may go without a byte (default: 30)")
        ->type_name("SECONDS")
        ->check(WholeNumberIn(1, 3600, "the stall timeout"));
    addReportFormatOption(verify,
                          "the differences, each with its kind, path and URL, and their count");
    addQuietFlag(verify, "print nothing when everything matches, and no progress line");
    addProgressFlags(verify);
    verify->footer(ExitCodesHelp(VerifyExitCodes()));

    // Holds pointers into the strings of `arguments`, which therefore must not be changed from
    // here until the parse is over.
    std::vector<const char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    // The command's own help is the one every message points to.
    const bool commandGiven = !arguments[1].starts_with("-");
    // get_subcommand throws for an unknown name; CheckCommand has let through known commands and
    // the program's own options, nothing else.
    const CLI::App* command = commandGiven ? app.get_subcommand(arguments[1]) : &app;
    const std::string seeHelp =
        "; see 'tarnvel " + (commandGiven ? arguments[1] + " " : std::string()) + "--help'\n";
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError& error) {
        // CLI11 reports --help and --version by throwing too, with exit code 0. Its exit function
        // then prints the text to `output` and returns the code.
        if (error.get_exit_code() == 0) {
            return app.exit(error, output, errors);
        }
        // The text may quote what the user typed, so it passes through MessageText before it is
        // printed.
        errors << kMessagePrefix << MessageText(WideFromUtf8(ParseErrorText(error, command)))
               << seeHelp;
        return kExitFailure;
    }
    // For combinations that parse well one by one but make no sense together. The texts passed in
    // are fixed, so they are printed as they are.
    const auto contradiction = [&](const std::string& text) {
        errors << kMessagePrefix << text << seeHelp;
        return kExitFailure;
    };
    if (forceProgress && noProgress) {
        return contradiction("--progress and --no-progress contradict each other; give one");
    }
    // -q with --no-progress is accepted, as the two agree.
    if (quiet && forceProgress) {
        return contradiction(
            "-q and --progress contradict each other: -q never shows the progress line; give "
            "one of them");
    }
    // at() finds its key because FormatName has let through the same three names, and the default
    // is one of them.
    const ListFormat format = kFormats.at(formatName);
    const bool json = reportFormat == "json";
    // --progress wins even on a pipe. Without it the line needs a terminal and neither
    // --no-progress nor -q; on a terminal, -q alone turns it off.
    const bool progress = forceProgress || (errorsIsTerminal && !noProgress && !quiet);

    // verify and diff are dealt with first because they take no FOLDER and no exclude patterns,
    // which the code below converts.
    if (verify->parsed()) {
        verifyOptions.compareFolder = ValueIfGiven(verifyFolderGiven, verifyFolder);
        verifyOptions.encoding = ValueIfGiven(verifyEncodingGiven, encoding);
        verifyOptions.quiet = quiet;
        verifyOptions.json = json;
        verifyOptions.progress = progress;
        return RunVerify(verifyOptions, output, errors);
    }
    if (diff->parsed()) {
        diffOptions.oldFolder = WideFromUtf8(oldFolder);
        diffOptions.newFolder = WideFromUtf8(newFolder);
        diffOptions.encoding = ValueIfGiven(diffEncoding, encoding);
        diffOptions.format = format;
        // Quiet, the differences go nowhere; the messages still go to `errors`.
        std::ostream nowhere(nullptr);
        return RunDiff(diffOptions, quiet ? nowhere : output, errors);
    }

    std::vector<std::wstring> wideFolders;
    for (const std::string& folder : folders) {
        wideFolders.push_back(WideFromUtf8(folder));
    }
    ExcludeOptions excludes;
    for (const std::string& pattern : excludePatterns) {
        excludes.patterns.push_back(WideFromUtf8(pattern));
    }
    for (const std::string& file : excludeFiles) {
        excludes.files.push_back(WideFromUtf8(file));
    }
    if (list->parsed()) {
        listOptions.folders = wideFolders;
        listOptions.format = format;
        listOptions.excludes = excludes;
        listOptions.cacheFile = ValueIfGiven(listCache, cacheFile);
        listOptions.jobs = jobs;
        listOptions.quiet = quiet;
        listOptions.verbose = verbose;
        listOptions.progress = progress;
        listOptions.endsProcess = endsProcess;
        return RunList(listOptions, output, errors);
    }
    WriteOptions options;
    options.folders = wideFolders;
    options.excludes = excludes;
    // An absent -o arrives as an empty text, not as nullopt like the URL, the settings file and
    // the encoding.
    options.outputFolder = WideFromUtf8(outputFolder);
    // Has to be the struct of the command that was parsed: the other command's options have a
    // count of 0, and their values would be lost as if not given.
    const GivenOptions& given = check->parsed() ? checkGiven : writeGiven;
    options.url = ValueIfGiven(given.url, url);
    options.settingsFile = ValueIfGiven(given.settings, settingsFile);
    options.encoding = ValueIfGiven(given.encoding, encoding);
    options.quiet = quiet;
    options.json = json;
    options.verbose = verbose;
    options.waitSeconds = waitSeconds;
    options.allowEmpty = allowEmpty;
    options.lossy = lossy;
    options.dryRun = dryRun;
    // For check this is nullopt, since writeCache belongs to write and was not parsed; the other
    // options that write alone has keep their defaults in the same way.
    options.cacheFile = ValueIfGiven(writeCache, cacheFile);
    options.jobs = jobs;
    options.progress = progress;
    options.endsProcess = endsProcess;
    // By now one of the two was parsed, as a command is required and the other three have
    // returned.
    return check->parsed() ? RunCheck(options, output, errors) : RunWrite(options, output, errors);
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& arguments, std::ostream& output,
                   std::ostream& errors, bool errorsIsTerminal, bool endsProcess) {
    try {
        // Handing over `arguments` makes a copy, which CheckCommand may rewrite without touching
        // the caller's vector.
        return ParseAndRun(arguments, output, errors, errorsIsTerminal, endsProcess);
    } catch (const CFileException& error) {
        errors << kMessagePrefix << MessageText(error.GetErrorMessage()) << "\n";
    } catch (const std::bad_alloc&) {
        // Caught ahead of std::exception, from which bad_alloc derives and whose handler would
        // otherwise take it. The text is a literal and is not converted, as the handlers around it
        // do with theirs.
        errors << kMessagePrefix
               << "out of memory: the command needs more memory than it could get\n";
    } catch (const std::exception& error) {
        errors << kMessagePrefix << MessageText(WideFromUtf8(error.what())) << "\n";
    } catch (...) {
        errors << kMessagePrefix << "the command ended on an unexpected error\n";
    }
    // Reached from each of the handlers, so an exception gives the same code as a wrong command
    // line.
    return kExitFailure;
}
