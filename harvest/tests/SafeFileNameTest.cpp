/*
 * Checks how an image address becomes a local file name of at most 200 bytes. SafeFileName takes
 * the last path segment without query or fragment, cleans it and falls back to a fixed name if
 * nothing is left; NumberedFileName then tells equal names apart.
 */
#include "SafeFileName.h"

#include <gtest/gtest.h>

namespace gleanwright::testing {
namespace {

struct TCase {
    std::string Address;
    std::string Name;
};

TEST(SafeFileName, HostileNamesBecomeOneHarmlessName) {
    // Longer than the limit, so the stem is cut and the ending kept: 195 + 5 bytes for .jpeg makes
    // 200.
    const std::string longStem(300, 'a');
    const TCase cases[] = {
        {"http://a.example/img/photo.jpg", "photo.jpg"},
        {"http://a.example/img/photo.jpg?size=1280&x=/../y#top", "photo.jpg"},
        {"http://a.example/../x.jpg", "x.jpg"},
        {"http://a.example/img/..", "image"},
        {"http://a.example/.hidden.png", "hidden.png"},
        {"http://a.example/...png", "png"},
        {"http://a.example/a..b.gif", "a.b.gif"},
        {"http://a.example/bell\a\x1b[31mred\x7f.jpg", "bell__[31mred_.jpg"},
        {"http://a.example/img/", "image"},
        {"http://a.example", "image"},
        {"http://a.example/?q=x.jpg", "image"},
        {"http://a.example/x.jpg.part", "x.jpg.part_"},
        {"http://a.example/" + longStem + ".jpeg", std::string(195, 'a') + ".jpeg"},
        {"http://a.example/" + longStem, std::string(200, 'a')},
    };
    for (const TCase& c : cases) EXPECT_EQ(SafeFileName(c.Address), c.Name) << c.Address;
}

TEST(SafeFileName, ACutNeverSplitsAUtf8Char) {
    // "é" is two bytes; 198 'a' leave room for one byte of it only.
    const std::string name = SafeFileName("http://a.example/" + std::string(198, 'a') + "\xc3\xa9\xc3\xa9.jpg");
    EXPECT_EQ(name, std::string(196, 'a') + ".jpg");
    // 194 + 2 + 4 bytes is exactly 200, so nothing is cut.
    const std::string fits = SafeFileName("http://a.example/" + std::string(194, 'a') + "\xc3\xa9.jpg");
    EXPECT_EQ(fits, std::string(194, 'a') + "\xc3\xa9.jpg");
}

TEST(SafeFileName, NumberedNamesGoBeforeTheEndingAndStayWithinTheLimit) {
    // Number 1 leaves the name as it is; suffixes start at 2.
    EXPECT_EQ(NumberedFileName("a.jpg", 1), "a.jpg");
    EXPECT_EQ(NumberedFileName("a.jpg", 2), "a (2).jpg");
    EXPECT_EQ(NumberedFileName("noending", 13), "noending (13)");
    // The name is already 200 bytes long, so the stem gives up four for the suffix: 191 + 4 + 5.
    const std::string numbered = NumberedFileName(std::string(195, 'a') + ".jpeg", 3);
    EXPECT_EQ(numbered, std::string(191, 'a') + " (3).jpeg");
}

}  // namespace
}  // namespace gleanwright::testing
