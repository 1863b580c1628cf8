/*
 * Builds the help text of a CLI11 app by walking its options and appending one section after
 * another to a single string. make_help fixes the order of the sections. Entry lays a name and its
 * description out in two columns, OptionName spells an option's names and metavariable, and
 * WrapText breaks the running text into lines. The program's own help differs from a command's in
 * its usage line, its command list and its closing hint.
 */
#include "cli/help_format.h"

#include <sstream>

namespace {

// Where the descriptions of options start, and those of the commands in the program's help.
constexpr std::size_t kDescriptionColumn = 26;
// A command name of up to 8 characters fits beside its summary, since Entry takes two blanks
// before and two after it; a longer one stands on a line of its own.
constexpr std::size_t kCommandColumn = 12;

// "  NAME" and `description` beside it, wrapped below it, or from the next line on when
// NAME reaches into the description's column.
std::string Entry(const std::string& name, const std::string& description,
                  std::size_t column = kDescriptionColumn) {
    std::string line = "  " + name;
    // At least two blanks must part the name from its description. With column 26, "-j, --jobs N"
    // makes a line of 14 characters and gets 12 blanks; a name of 23 characters pushes its
    // description to the next line. The test also keeps the subtraction below from wrapping
    // around.
    if (line.size() + 2 > column) {
        line += "\n" + std::string(column, ' ');
    } else {
        line += std::string(column - line.size(), ' ');
    }
    return line + WrapText(description, column) + "\n";
}

// How an option shows in the help: "-j, --jobs N", "--format FORMAT", "FOLDER...".
std::string OptionName(const CLI::Option* option) {
    if (option->get_positional()) {
        const int most = option->get_items_expected_max();
        return option->get_name(true) + (most > 1 ? "..." : "");
    }
    std::string name;
    for (const std::string& shortName : option->get_snames()) {
        name += "-" + shortName + ", ";
    }
    for (const std::string& longName : option->get_lnames()) {
        name += "--" + longName + ", ";
    }
    // Each name was added with ", " behind it, so the last two characters go. This relies on the
    // option having at least one short or long name.
    name.resize(name.size() - 2);
    // Flags take no value, so their type size is 0 and they show no metavariable.
    if (option->get_type_size_max() > 0) {
        name += " " + option->get_type_name();
    }
    return name;
}

}  // namespace

std::string WrapText(const std::string& text, std::size_t indent, std::size_t width,
                     std::optional<std::size_t> firstColumn) {
    // Extraction by >> treats line breaks and runs of blanks alike, so any layout inside the text
    // is lost; an empty text gives an empty string.
    std::istringstream words(text);
    std::string wrapped;
    std::size_t column = firstColumn.value_or(indent);
    bool lineHasWord = false;
    for (std::string word; words >> word;) {
        // A word may end exactly at the width: from column 74 a word of 5 characters fills the
        // line to 80, one of 6 starts a new line. The first word of a line is never moved, so an
        // overlong one leaves no empty line before it. Sizes are bytes, not display columns.
        if (lineHasWord && column + 1 + word.size() > width) {
            wrapped += "\n" + std::string(indent, ' ');
            column = indent;
            lineHasWord = false;
        }
        if (lineHasWord) {
            wrapped += ' ';
            ++column;
        }
        wrapped += word;
        column += word.size();
        lineHasWord = true;
    }
    return wrapped;
}

std::string HelpFormatter::make_help(const CLI::App* app, std::string name,
                                     CLI::AppFormatMode) const {
    // Only the program itself has no parent; a command's app has one.
    const bool top = app->get_parent() == nullptr;
    const auto positionals =
        app->get_options([](const CLI::Option* option) { return option->get_positional(); });
    const auto options =
        app->get_options([](const CLI::Option* option) { return !option->get_positional(); });
    std::string help = "Usage: " + name;
    help += top ? " COMMAND [OPTIONS]" : " [OPTIONS]";
    for (const CLI::Option* positional : positionals) {
        help += " " + OptionName(positional);
    }
    help += "\n\n" + WrapText(app->get_description(), 0) + "\n";
    if (top) {
        help += "\nCommands:\n";
        for (const CommandSummary& command : m_commands) {
            help += Entry(command.name, command.summary, kCommandColumn);
        }
    }
    if (!positionals.empty()) {
        help += "\nArguments:\n";
        for (const CLI::Option* positional : positionals) {
            help += Entry(OptionName(positional), positional->get_description());
        }
    }
    help += "\nOptions:\n";
    for (const CLI::Option* option : options) {
        help += Entry(OptionName(option), option->get_description());
    }
    if (top) {
        help += "\n" +
                WrapText(
                    "See 'tarnvel COMMAND --help' for a command's arguments and "
                    "options, or 'man tarnvel'.",
                    0) +
                "\n";
    }
    if (!app->get_footer().empty()) {
        // The footer goes in as it is, not through WrapText, so its own line breaks survive.
        help += "\n" + app->get_footer() + "\n";
    }
    return help;
}
