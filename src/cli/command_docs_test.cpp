// The command line's documents agree with its help: the man page's synopsis and options, the
// README's synopsis and the bash completion name every command and, for each, exactly the
// options that its --help lists.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "cli/command_line.h"
#include "framework/text.h"
#include "testing/temp_tree.h"

namespace {

using Names = std::set<std::string>;

// The text of the document `name` beside the tests.
std::string TestDocument(const wchar_t* name) {
    return testing_support::ReadFileBytes(testing_support::TestDataPath(name));
}

std::string Help(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"tarnvel"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::ostringstream output;
    std::ostringstream errors;
    RunCommandLine(all, output, errors, false);
    return output.str();
}

// The lines of `section` ("Commands:", "Options:") of a help text.
std::vector<std::string> SectionLines(const std::string& help, const std::string& section) {
    std::istringstream lines(help);
    std::vector<std::string> found;
    bool inside = false;
    for (std::string line; std::getline(lines, line);) {
        if (line == section) {
            inside = true;
        } else if (inside && line.empty()) {
            break;
        } else if (inside && line.starts_with("  ") && line[2] != ' ') {
            found.push_back(line.substr(2, line.find("  ", 2) - 2));
        }
    }
    return found;
}

// The options of `command`'s help, each as the set of its names ("-j", "--jobs").
std::vector<Names> HelpOptions(const std::string& command) {
    std::vector<Names> options;
    for (const std::string& entry : SectionLines(Help({command, "--help"}), "Options:")) {
        Names names;
        std::istringstream words(entry);
        for (std::string word; words >> word;) {
            if (word.ends_with(",")) {
                word.pop_back();
            }
            if (word.starts_with("-")) {
                names.insert(word);
            }
        }
        options.push_back(names);
    }
    return options;
}

// Every match of `pattern`'s first group in `text`.
Names Matches(const std::string& text, const std::string& pattern) {
    Names found;
    const std::regex expression(pattern);
    for (auto match = std::sregex_iterator(text.begin(), text.end(), expression);
         match != std::sregex_iterator(); ++match) {
        found.insert((*match)[1]);
    }
    return found;
}

// The option names of `command`'s synopsis in each document.
// The README's synopsis: the block of text below "## The command line".
std::string ReadmeSynopsisBlock(const std::string& readme) {
    const std::size_t heading = readme.find("\n## The command line\n");
    EXPECT_NE(heading, std::string::npos);
    const std::size_t start = readme.find("```text\n", heading);
    EXPECT_NE(start, std::string::npos);
    return readme.substr(start, readme.find("```\n", start + 8) - start);
}

Names ReadmeSynopsis(const std::string& readme, const std::string& command) {
    const std::size_t start = readme.find("\ntarnvel " + command + " ");
    EXPECT_NE(start, std::string::npos) << command;
    const std::string line = readme.substr(start + 1, readme.find('\n', start + 1) - start - 1);
    return Matches(line, R"((?:^|[\[ |])(--?[a-z][a-z-]*))");
}

Names ManSynopsis(const std::string& man, const std::string& command) {
    const std::size_t start = man.find("\n*tarnvel " + command + "* ");
    EXPECT_NE(start, std::string::npos) << command;
    const std::string block = man.substr(start + 1, man.find("\n\n", start + 1) - start - 1);
    return Matches(block, R"(\*(--?[a-z][a-z-]*)\*)");
}

Names CompletionOptions(const std::string& completion, const std::string& command) {
    const std::regex expression("\\n\\s+" + command + "\\)\\n\\s+options=\"([^\"]*)\"");
    std::smatch match;
    EXPECT_TRUE(std::regex_search(completion, match, expression)) << command;
    std::istringstream words(match[1].str());
    Names names;
    for (std::string word; words >> word;) {
        names.insert(word);
    }
    return names;
}

// `mentioned` names options of `options` only, and each of them but the help by one name at
// least (all of them, the help too, when `allNames`).
void ExpectSameOptions(const std::vector<Names>& options, const Names& mentioned, bool allNames,
                       const std::string& where) {
    Names known;
    for (const Names& names : options) {
        known.insert(names.begin(), names.end());
        const bool isHelp = names.contains("--help");
        if (allNames) {
            for (const std::string& name : names) {
                EXPECT_TRUE(mentioned.contains(name)) << where << " lacks " << name;
            }
        } else if (!isHelp) {
            const bool named =
                std::any_of(names.begin(), names.end(),
                            [&](const std::string& name) { return mentioned.contains(name); });
            EXPECT_TRUE(named) << where << " lacks " << *names.begin();
        }
    }
    for (const std::string& name : mentioned) {
        EXPECT_TRUE(known.contains(name))
            << where << " names " << name << ", which --help does not";
    }
}

TEST(CommandDocsTest, ManPageReadmeAndCompletionNameEveryCommandAndOptionOfTheHelp) {
    const std::string readme = ReadmeSynopsisBlock(TestDocument(L"README.md"));
    const std::string man = TestDocument(L"tarnvel.1.scd");
    const std::string completion = TestDocument(L"tarnvel.bash");
    const std::vector<std::string> commands = SectionLines(Help({"--help"}), "Commands:");
    ASSERT_FALSE(commands.empty());

    // The commands: every document has each, and no other.
    Names helpCommands(commands.begin(), commands.end());
    std::smatch listed;
    ASSERT_TRUE(std::regex_search(completion, listed, std::regex("local commands=\"([^\"]*)\"")));
    std::istringstream words(listed[1].str());
    Names completed;
    for (std::string word; words >> word;) {
        completed.insert(word);
    }
    EXPECT_EQ(completed, helpCommands);
    Names inReadme = Matches(readme, R"(\ntarnvel ([a-z]+) )");
    inReadme.erase("help");
    EXPECT_EQ(inReadme, helpCommands);
    Names inMan = Matches(man, R"(\n\*tarnvel ([a-z]+)\* )");
    inMan.erase("help");
    EXPECT_EQ(inMan, helpCommands);

    for (const std::string& command : commands) {
        const std::vector<Names> options = HelpOptions(command);
        ASSERT_FALSE(options.empty()) << command;
        ExpectSameOptions(options, ReadmeSynopsis(readme, command), false,
                          "README's synopsis of " + command);
        ExpectSameOptions(options, ManSynopsis(man, command), false,
                          "the man page's synopsis of " + command);
        ExpectSameOptions(options, CompletionOptions(completion, command), true,
                          "the completion of " + command);
        // The man page describes each option under a heading of its own.
        for (const Names& names : options) {
            // The long name: "--" sorts before "-x".
            const std::string longName = *names.begin();
            EXPECT_TRUE(std::regex_search(man, std::regex("\\n\\*[^\\n]*" + longName + "\\*")))
                << "the man page has no entry for " << longName;
        }
    }
}

}  // namespace
