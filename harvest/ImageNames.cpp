#include "ImageNames.h"

#include <fstream>

#include "SafeFileName.h"

namespace gleanwright {

namespace {

bool Recordable(std::string_view text) { return text.find_first_of("\t\r\n") == std::string_view::npos; }

}  // namespace

TImageNames::TImageNames(std::filesystem::path folder) : Folder(std::move(folder)) {
    std::ifstream record(Folder / ImageRecordName, std::ios::binary);
    std::string line;
    while (std::getline(record, line)) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos || tab == 0 || tab + 1 == line.size()) continue;
        std::string name = line.substr(0, tab);
        if (name != SafeFileName(name)) continue;  // a hand-edited line may not point outside
        Names.insert(name);
        NameOf[line.substr(tab + 1)] = std::move(name);
    }
}

bool TImageNames::Taken(const std::string& name) const {
    std::error_code error;
    return Names.count(name) != 0 || std::filesystem::exists(Folder / name, error);
}

TNameChoice TImageNames::Choose(const std::string& address) {
    if (!ThisRun.insert(address).second) return {TNameChoice::TKind::SeenThisRun, NameOf[address]};
    const auto known = NameOf.find(address);
    if (known != NameOf.end()) {
        std::error_code error;
        if (std::filesystem::exists(Folder / known->second, error))
            return {TNameChoice::TKind::AlreadySaved, known->second};
        return {TNameChoice::TKind::Fetch, known->second};
    }
    return {TNameChoice::TKind::Fetch, Give(address, SafeFileName(address))};
}

std::string TImageNames::Retype(const std::string& address, const std::string& name, std::string_view ending) {
    Names.erase(name);
    return Give(address, RetypedFileName(name, ending));
}

// base, or base numbered past the names that are taken, now address's.
std::string TImageNames::Give(const std::string& address, const std::string& base) {
    std::string name = base;
    for (int n = 2; Taken(name); ++n) name = NumberedFileName(base, n);
    NameOf[address] = name;
    Names.insert(name);
    return name;
}

std::string TImageNames::Redirected(const std::string& address, const std::string& name, const std::string& finalUrl) {
    if (finalUrl.empty() || finalUrl == address || name.find('.') != std::string::npos) return name;
    const std::string base = SafeFileName(finalUrl);
    return base == name ? name : Give(address, base);
}

void TImageNames::Saved(const std::string& address, const std::string& name) {
    if (!Recordable(address) || !Recordable(name)) return;
    std::ofstream record(Folder / ImageRecordName, std::ios::binary | std::ios::app);
    record << name << '\t' << address << '\n';
}

}  // namespace gleanwright
