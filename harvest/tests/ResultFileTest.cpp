/*
 * Runs TResultFile against real files to pin down when it replaces, appends, refuses or fails. An
 * object claims its name on construction, its first write replaces the old content, later Append
 * calls add to it, and destruction frees the name for the next writer. A write that fails must
 * leave the content from before it. Errors arrive as THarvestError, which ErrorOf turns into text
 * for comparison.
 */
#include "ResultFile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>

#include "HarvestTexts.h"
#include "TempFolder.h"

namespace gleanwright::testing {
namespace {

// Catches THarvestError alone; an exception of another type passes through and fails the test.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const THarvestError& e) {
        return e.what();
    }
    return "(no error)";
}

// The names in folder, to see that nothing was left beside the result file.
std::vector<std::string> Names(const TTempFolder& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives entries in no specified order.
    std::sort(names.begin(), names.end());
    return names;
}

class ResultFileTest : public ::testing::Test {
protected:
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // test goes on. Binary mode keeps the line ends as written.
    void WriteOld() { std::ofstream(Name, std::ios::binary) << "an older run\r\n"; }

    // Must stay above Name, whose initializer uses it; members are initialized in order of
    // declaration.
    TTempFolder Folder;
    std::string Name = Folder.File("result.txt");
};

TEST_F(ResultFileTest, FirstWriteReplacesLaterWritesAppendCrLfLines) {
    WriteOld();
    TResultFile file(Name);
    file.Append({"http://a/1.jpg", "http://a/2.png"});
    EXPECT_EQ(ReadFile(Name), "http://a/1.jpg\r\nhttp://a/2.png\r\n");
    // An empty Append after the first write changes nothing, unlike an empty first write, which
    // clears the old list.
    file.Append({});
    EXPECT_EQ(ReadFile(Name), "http://a/1.jpg\r\nhttp://a/2.png\r\n");
    // A link already in the file is written again; the class does not drop duplicates.
    file.Append({"http://a/1.jpg"});
    EXPECT_EQ(ReadFile(Name), "http://a/1.jpg\r\nhttp://a/2.png\r\nhttp://a/1.jpg\r\n");
    // Replaces the list in the middle of a run, and the next Append continues from the new list.
    file.ReplaceAll({"http://a/3.gif"});
    file.Append({"http://a/4.gif"});
    EXPECT_EQ(ReadFile(Name), "http://a/3.gif\r\nhttp://a/4.gif\r\n");
    EXPECT_EQ(Names(Folder), std::vector<std::string>{"result.txt"});
}

TEST_F(ResultFileTest, AFirstWriteWithoutLinksLeavesAnEmptyFile) {
    WriteOld();
    TResultFile(Name).ReplaceAll({});
    EXPECT_EQ(ReadFile(Name), "");
}

// Constructing and destroying without a write neither leaves a new file behind nor empties an
// existing one.
TEST_F(ResultFileTest, NothingWrittenLeavesTheFileAsItWas) {
    { TResultFile unused(Name); }
    EXPECT_FALSE(std::filesystem::exists(Name));
    WriteOld();
    { TResultFile unused(Name); }
    EXPECT_EQ(ReadFile(Name), "an older run\r\n");
}

TEST_F(ResultFileTest, ASecondWriterIsRefusedAtOnceWhileTheFirstHoldsTheFile) {
    const std::string busy = "The result file \"" + Name + "\" is being written by another run.";
    {
        TResultFile first(Name);
        EXPECT_EQ(ErrorOf([&] { TResultFile second(Name); }), busy) << "before the first write";
        first.ReplaceAll({"http://a/1.jpg"});  // a new file took the name
        // A lock on the old file alone would no longer guard the name here, so the claim has to
        // carry over to the replacement.
        EXPECT_EQ(ErrorOf([&] { TResultFile second(Name); }), busy) << "after a replacement";
        first.Append({"http://a/2.jpg"});
    }
    // The refused writers have not touched the content.
    EXPECT_EQ(ReadFile(Name), "http://a/1.jpg\r\nhttp://a/2.jpg\r\n");
    EXPECT_EQ(ErrorOf([&] { TResultFile third(Name); }), "(no error)") << "the first is gone";
}

TEST_F(ResultFileTest, AReplacementKeepsTheFilesModeAndASymbolicLink) {
    WriteOld();
    ASSERT_EQ(chmod(Name.c_str(), 0640), 0);
    const std::string link = Folder.File("link.txt");
    std::filesystem::create_symlink(Name, link);
    // Written through the link: the target gets the new list and the link stays a link, where a
    // plain rename over it would have replaced the link itself.
    TResultFile(link).ReplaceAll({"http://a/1.jpg"});
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(Name), "http://a/1.jpg\r\n");
    struct stat info {};
    ASSERT_EQ(stat(Name.c_str(), &info), 0);
    // The mask 07777 takes in the set-id and sticky bits as well as the permissions.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(ResultFileTest, AFileThatCannotBeOpenedFailsAtOnceWithItsName) {
    const std::string name = Folder.File("missing-folder/result.txt");
    // The error comes from the constructor, so a bad path shows before any link has been gathered.
    const std::string message = ErrorOf([&] { TResultFile file(name); });
    EXPECT_EQ(message, "Cannot write the result file \"" + name + "\": No such file or directory");
}

TEST_F(ResultFileTest, AFullDeviceIsReportedNotIgnored) {
    // On Linux this device can be opened, but writes to it fail with ENOSPC.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TResultFile file("/dev/full");
    EXPECT_NE(ErrorOf([&] { file.ReplaceAll({std::string(1 << 16, 'x')}); }).find("No space left on device"),
              std::string::npos);
}

// A file-size limit plays the full disk: writes past it fail with EFBIG. Run
// in a child process, so the limit binds nothing else.
void WriteUnderASizeLimit(const std::string& name, const std::function<void(TResultFile&)>& write,
                          const std::string& expected) {
    // The signal's default action would kill the process; ignored, the write returns EFBIG
    // instead.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{100, 100};
    // The exit code names the failed step: 3 for setting the limit, 1 for an unexpected error
    // text, 2 for wrong file content and 0 for success.
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(3);
    TResultFile file(name);
    const std::string error = ErrorOf([&] { write(file); });
    if (error.find("File too large") == std::string::npos) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        std::_Exit(1);
    }
    if (ReadFile(name) != expected) {
        std::fprintf(stderr, "file: [%s]\n", ReadFile(name).c_str());
        std::_Exit(2);
    }
    std::_Exit(0);
}

TEST_F(ResultFileTest, AFullDiskLeavesOnlyWholeWrites) {
    // In this style the child starts the test binary afresh instead of carrying on from a bare
    // fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // With CR LF the lines take 40 and 80 bytes, against a limit of 100.
    const std::string line40(38, 'a');
    const std::string line80(78, 'b');
    // An append that does not fit is cut back to the writes before it.
    EXPECT_EXIT(WriteUnderASizeLimit(
                    Name,
                    [&](TResultFile& file) {
                        file.ReplaceAll({line40});
                        // The file holds 40 bytes and this adds 120. The first 40 would still fit,
                        // but the whole append must go, leaving the one line.
                        file.Append({line40, line80});
                    },
                    line40 + "\r\n"),
                ::testing::ExitedWithCode(0), "");
    // A replacement that does not fit leaves the old list whole.
    WriteOld();
    // The new list needs 160 bytes, so it fails before it can take the old one's place.
    EXPECT_EXIT(WriteUnderASizeLimit(
                    Name, [&](TResultFile& file) { file.ReplaceAll({line80, line80}); }, "an older run\r\n"),
                ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(Names(Folder), std::vector<std::string>{"result.txt"});
}

}  // namespace
}  // namespace gleanwright::testing
