/*
 * Recognises an image by the signature at its start and checks a file name against that verdict; a
 * head shorter than a signature fails its test.
 */
#include "ImageType.h"

#include <string>

#include "TextRules.h"

namespace gleanwright {

std::string_view EndingOfContent(std::string_view head) {
    using namespace std::string_view_literals;
    if (head.starts_with("\xFF\xD8\xFF"sv)) return ".jpg";
    if (head.starts_with("\x89PNG\r\n\x1A\n"sv)) return ".png";
    if (head.starts_with("GIF87a"sv) || head.starts_with("GIF89a"sv)) return ".gif";
    // Bytes 4 to 7 hold the RIFF size, which varies.
    if (head.size() >= 12 && head.starts_with("RIFF"sv) && head.substr(8, 4) == "WEBP"sv) return ".webp";
    return {};
}

bool NameSaysType(std::string_view name, std::string_view ending) {
    const std::string lower = LowerAscii(name);
    if (lower.ends_with(ending)) return true;
    return ending == ".jpg" && lower.ends_with(".jpeg");
}

}  // namespace gleanwright
