#include "ResultFile.h"

#include <gtest/gtest.h>

#include "HarvestTexts.h"
#include "TempFolder.h"

namespace gleanwright::testing {
namespace {

TEST(ResultFile, FirstWriteReplacesLaterWritesAppendCrLfLines) {
    TTempFolder folder;
    const std::string name = folder.File("result.txt");
    { std::ofstream(name) << "an older run\r\n"; }

    TResultFile file(name);
    file.Append({"http://a/1.jpg", "http://a/2.png"});
    EXPECT_EQ(ReadFile(name), "http://a/1.jpg\r\nhttp://a/2.png\r\n");
    file.Append({});
    EXPECT_EQ(ReadFile(name), "http://a/1.jpg\r\nhttp://a/2.png\r\n");
    file.Append({"http://a/1.jpg"});
    EXPECT_EQ(ReadFile(name), "http://a/1.jpg\r\nhttp://a/2.png\r\nhttp://a/1.jpg\r\n");
}

TEST(ResultFile, AFirstWriteWithoutLinksLeavesAnEmptyFile) {
    TTempFolder folder;
    const std::string name = folder.File("result.txt");
    { std::ofstream(name) << "an older run\r\n"; }
    TResultFile(name).Append({});
    EXPECT_EQ(ReadFile(name), "");
}

TEST(ResultFile, AFailedWriteThrowsWithTheFileName) {
    TTempFolder folder;
    const std::string name = folder.File("missing-folder/result.txt");
    TResultFile file(name);
    try {
        file.Append({"http://a/1.jpg"});
        FAIL() << "no error";
    } catch (const THarvestError& e) {
        EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
}

TEST(ResultFile, ReplaceAllRewritesTheWholeFileInPlaceAndLaterWritesAppend) {
    TTempFolder folder;
    const std::string name = folder.File("result.txt");
    TResultFile file(name);
    file.Append({"http://a/1_500.jpg", "http://a/2.png"});
    std::filesystem::permissions(name, std::filesystem::perms(0640));
    file.ReplaceAll({"http://a/1_1280.jpg", "http://a/2.png"});
    EXPECT_EQ(ReadFile(name), "http://a/1_1280.jpg\r\nhttp://a/2.png\r\n");
    EXPECT_EQ(std::filesystem::status(name).permissions(), std::filesystem::perms(0640));
    file.Append({"http://a/3.gif"});
    EXPECT_EQ(ReadFile(name), "http://a/1_1280.jpg\r\nhttp://a/2.png\r\nhttp://a/3.gif\r\n");
    // The new file was written beside the old one and renamed: nothing is left over.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

TEST(ResultFile, AReplaceThatCannotBeWrittenThrowsWithTheFileName) {
    TTempFolder folder;
    const std::string name = folder.File("missing-folder/result.txt");
    try {
        TResultFile(name).ReplaceAll({"http://a/1.jpg"});
        FAIL() << "no error";
    } catch (const THarvestError& e) {
        EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
}

TEST(ResultFile, AFullDiskIsReportedNotIgnored) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TResultFile file("/dev/full");
    EXPECT_THROW(file.Append({std::string(1 << 16, 'x')}), THarvestError);
}

}  // namespace
}  // namespace gleanwright::testing
