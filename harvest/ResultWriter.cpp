#include "ResultWriter.h"

namespace gleanwright {

void TResultWriter::PageDone(const std::vector<std::string>& added, int upgrades, const std::vector<std::string>& all) {
    Pending += upgrades;
    // Each rewrite of L lines is paid for by at least L / UpgradeShare
    // upgrades, so all the rewrites of a run together stay linear in it.
    if (Started && Pending > 0 && Pending * UpgradeShare >= Lines + static_cast<long long>(added.size())) {
        Finish(all);
        return;
    }
    if (Started)
        File.Append(added);
    else
        File.ReplaceAll(added);
    Started = true;
    Lines += static_cast<long long>(added.size());
}

void TResultWriter::Finish(const std::vector<std::string>& all) {
    if (Pending == 0) return;  // the file holds them already (or the run wrote nothing)
    File.ReplaceAll(all);
    Started = true;
    Lines = static_cast<long long>(all.size());
    Pending = 0;
}

}  // namespace gleanwright
