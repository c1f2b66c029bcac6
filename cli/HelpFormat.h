// How --help lays out the options: the metavariable alone after each option
// (ranges and defaults are said in the description), every line within 80
// columns.
#pragma once

#include <CLI/CLI.hpp>

#include <cstddef>
#include <string>

namespace gleanwright {

inline constexpr std::size_t HelpWidth = 80;

// text broken at blanks into lines of at most width columns, joined by '\n'
// (a word longer than width stands alone on its line).
std::string WrapText(const std::string& text, std::size_t width);

class THelpFormat : public CLI::Formatter {
public:
    THelpFormat();
    std::string make_option(const CLI::Option* option, bool positional) const override;
    std::string make_description(const CLI::App* app) const override;
};

}  // namespace gleanwright
