// The file name an image is saved under: the last path segment of its
// address, made safe to use as one name inside the download folder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace gleanwright {

inline constexpr std::size_t MaxFileNameBytes = 200;

// The segment after the address's last "/", without query or fragment; each
// control char becomes "_", every run of dots one dot, leading dots go, a name
// ending in ".part" (what a download in progress is called) gets "_"; at most
// MaxFileNameBytes, cut on a UTF-8 boundary and keeping the ending; "image"
// when nothing is left. Never holds "/" or "..", never starts with ".".
std::string SafeFileName(std::string_view address);

// name with its ending (".pnj", or none) made ending, still within
// MaxFileNameBytes: ("f.pnj", ".png") gives "f.png", ("1280", ".jpg") "1280.jpg".
std::string RetypedFileName(std::string_view name, std::string_view ending);

// name with " (n)" before its ending, still within MaxFileNameBytes:
// ("a.jpg", 2) gives "a (2).jpg"; n of 1 gives name itself.
std::string NumberedFileName(std::string_view name, int n);

}  // namespace gleanwright
