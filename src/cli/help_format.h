// The help texts of the command line, laid out as git's and ripgrep's are: a usage line, the
// description, the arguments, the options with their metavariables (DIR, FILE, N) and no
// parser notation, the footer; every line at most kHelpWidth columns.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

// The widest line of a help text.
inline constexpr std::size_t kHelpWidth = 80;

// `text` cut into lines of at most `width` columns at its blanks, every line but the first
// starting with `indent` blanks, the first at column `firstColumn` (default: `indent`); a
// word longer than a line stands alone on its line.
std::string WrapText(const std::string& text, std::size_t indent, std::size_t width = kHelpWidth,
                     std::optional<std::size_t> firstColumn = std::nullopt);

// A command and the line that sums it up in the program's help.
struct CommandSummary {
    std::string name;
    std::string summary;
};

// The formatter that every command's help goes through; the program's own help lists
// `commands`.
class HelpFormatter : public CLI::FormatterBase {
  public:
    explicit HelpFormatter(std::vector<CommandSummary> commands)
        : m_commands(std::move(commands)) {}

    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override;

  private:
    std::vector<CommandSummary> m_commands;
};
