#include "SafeFileName.h"

namespace gleanwright {

namespace {

constexpr std::string_view PartEnding = ".part";
// Longer than this after its last dot, the rest of a name is no file type.
constexpr std::size_t MaxEndingBytes = 16;

std::string_view LastSegment(std::string_view address) {
    const std::size_t scheme = address.find("://");
    if (scheme != std::string_view::npos) {
        address.remove_prefix(scheme + 3);
        const std::size_t path = address.find('/');
        address = path == std::string_view::npos ? std::string_view() : address.substr(path);
    }
    address = address.substr(0, address.find_first_of("?#"));
    const std::size_t slash = address.rfind('/');
    return slash == std::string_view::npos ? address : address.substr(slash + 1);
}

std::string Cleaned(std::string_view segment) {
    std::string name;
    for (char c : segment) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '/') c = '_';
        if (c == '.' && (name.empty() || name.back() == '.')) continue;  // no leading dot, no ".."
        name += c;
    }
    if (name.ends_with(PartEnding)) name += '_';
    return name;
}

// Where the ending (".jpg") begins, or the name's size when it has none.
std::size_t EndingAt(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot > MaxEndingBytes) return name.size();
    return dot;
}

// stem cut to at most bytes, never inside a UTF-8 sequence.
std::string_view CutStem(std::string_view stem, std::size_t bytes) {
    if (stem.size() <= bytes) return stem;
    std::size_t end = bytes;
    while (end > 0 && (static_cast<unsigned char>(stem[end]) & 0xC0) == 0x80) --end;
    return stem.substr(0, end);
}

// stem + insert + ending, the stem shortened so the whole fits.
std::string Fitted(std::string_view stem, std::string_view insert, std::string_view ending) {
    const std::size_t room = MaxFileNameBytes - insert.size() - ending.size();
    std::string name(CutStem(stem, room));
    if (name.empty()) name = "image";
    return name + std::string(insert) + std::string(ending);
}

}  // namespace

std::string SafeFileName(std::string_view address) {
    const std::string name = Cleaned(LastSegment(address));
    const std::size_t ending = EndingAt(name);
    return Fitted(std::string_view(name).substr(0, ending), "", std::string_view(name).substr(ending));
}

std::string RetypedFileName(std::string_view name, std::string_view ending) {
    return Fitted(name.substr(0, EndingAt(name)), "", ending);
}

std::string NumberedFileName(std::string_view name, int n) {
    if (n <= 1) return std::string(name);
    const std::size_t ending = EndingAt(name);
    return Fitted(name.substr(0, ending), " (" + std::to_string(n) + ")", name.substr(ending));
}

}  // namespace gleanwright
