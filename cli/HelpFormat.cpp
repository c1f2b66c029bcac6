/*
 * Lays out --help by overriding two steps of CLI11's formatter. Each option's description is
 * wrapped to the columns right of the option column before it is put beside the name, and the
 * program's description is wrapped to the full width.
 */
#include "HelpFormat.h"

#include <sstream>

namespace gleanwright {

namespace {
// The option column; the longest, "--page-timeout SECONDS", fits with room.
constexpr std::size_t OptionColumn = 26;
}  // namespace

std::string WrapText(const std::string& text, std::size_t width) {
    std::istringstream words(text);
    std::string wrapped, line, word;
    while (words >> word) {
        // The 1 is the blank before the word: at width 10, "abcd" and "efghi" fill the line
        // exactly and stay together.
        if (!line.empty() && line.size() + 1 + word.size() > width) {
            wrapped += line + '\n';
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    return wrapped + line;
}

THelpFormat::THelpFormat() { column_width(OptionColumn); }

std::string THelpFormat::make_option(const CLI::Option* option, bool positional) const {
    std::string name = make_option_name(option, positional);
    // A positional's name is its metavariable; a flag takes none.
    if (!positional && option->get_type_size() != 0) name += " " + option->get_type_name();
    std::ostringstream out;
    // 80 - 26 leaves 54 columns for the description.
    CLI::detail::format_help(out, name, WrapText(make_option_desc(option), HelpWidth - OptionColumn), OptionColumn);
    return out.str();
}

std::string THelpFormat::make_description(const CLI::App* app) const {
    return WrapText(app->get_description(), HelpWidth) + "\n";
}

}  // namespace gleanwright
