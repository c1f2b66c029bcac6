/*
 * Checks that TPageDir makes a separate owner-only folder under the system's temporary directory
 * and removes it when the object goes.
 */
#include "PageDir.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

namespace gleanwright {
namespace {

TEST(PageDir, IsAPrivateFreshFolderRemovedWithItsPage) {
    std::filesystem::path dir;
    {
        TPageDir first;
        TPageDir second;
        // Copied out of the block, so the path can still be checked after both destructors have
        // run.
        dir = first.Path();
        EXPECT_NE(first.Path(), second.Path());
        EXPECT_TRUE(std::filesystem::equivalent(dir.parent_path(), std::filesystem::temp_directory_path()));
        EXPECT_EQ(first.PageFile(), dir / "page.tmp");
        struct stat info {};
        ASSERT_EQ(stat(dir.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        std::ofstream(first.PageFile()) << "a page";
    }
    EXPECT_FALSE(std::filesystem::exists(dir));
}

}  // namespace
}  // namespace gleanwright
