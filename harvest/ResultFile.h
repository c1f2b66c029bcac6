// The result file of a run: the list of links, one a line, CR LF each.
#pragma once

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace gleanwright {

// Kept current after every page at a cost that does not grow with the links
// already written: the first write of a run replaces the file, later writes
// append the page's new lines and flush. Every failure throws THarvestError.
class TResultFile {
public:
    explicit TResultFile(std::string fileName);

    // Adds the lines found since the last write; the file then holds exactly
    // every line added during the run.
    void Append(const std::vector<std::string>& lines);

    // Replaces the whole file with lines (a listed link was upgraded). The
    // new file is written beside the old one and renamed over it, so a reader
    // never sees it half-written; later Appends go to the new file.
    void ReplaceAll(const std::vector<std::string>& lines);

    const std::string& FileName() const { return Name; }

private:
    [[noreturn]] void Fail() const;

    std::string Name;
    std::ofstream Out;
};

}  // namespace gleanwright
