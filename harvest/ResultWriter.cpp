#include "ResultWriter.h"

namespace gleanwright {

TResultWriter::~TResultWriter() {
    try {
        Finish();
    } catch (...) {  // a destructor throws nothing; the run's own error (or stop) is what the user sees
    }
}

void TResultWriter::PageDone(const std::vector<std::string>& added, int upgrades) {
    if (!File) return;
    if (HoldToEnd) {
        Held = true;
        return;
    }
    if (Known) {
        if (!MayUpgrade) Fresh.insert(Fresh.end(), added.begin(), added.end());
        // A page that changes nothing leaves the file as it is.
        Held = Held || !added.empty() || upgrades > 0 || Known->TakeUpgraded();
        Finish();
        return;
    }
    Pending += upgrades;
    // Each rewrite of L lines is paid for by at least L / UpgradeShare
    // upgrades, so all the rewrites of a run together stay linear in it.
    if (Started && Pending > 0 && Pending * UpgradeShare >= Lines + static_cast<long long>(added.size())) {
        Finish();
        return;
    }
    if (Started)
        File->Append(added);
    else
        File->ReplaceAll(added);
    Started = true;
    Lines += static_cast<long long>(added.size());
}

void TResultWriter::Finish() {
    // Nothing behind: the file holds the list already (or the run wrote nothing).
    if (!File || (Pending == 0 && !Held)) return;
    if (Known) {
        std::vector<std::string> whole = MayUpgrade ? All : Fresh;
        whole.insert(whole.end(), Known->Old().begin(), Known->Old().end());
        File->ReplaceAll(whole);
    } else {
        File->ReplaceAll(All);
    }
    Started = true;
    Lines = static_cast<long long>(All.size());
    Pending = 0;
    Held = false;
}

}  // namespace gleanwright
