// The folder walk's bounds: each folder entered and each file given once, however
// many paths lead to them, so that what a walk keeps and gives grows with the
// distinct files and not with the paths.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/files/FolderScan.h"
#include "tests/files/BranchingTree.h"
#include "tests/support/TempDir.h"

namespace orvalo {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;

// Times each path below `root` was given, by the path relative to `root`.
std::map<std::string, int> Walked(const std::string& root) {
  std::map<std::string, int> given;
  ScanFolder(root, ListKind::Pictures,
             [&](std::string_view path) { ++given[std::string(path.substr(root.size() + 1))]; });
  return given;
}

// 24 levels, each folder holding a picture and two links to the next level:
// 2^24 paths to the deepest folder, 25 pictures in all.
TEST(FolderWalkTest, LinksThatBranchAtEveryLevelGiveEachPictureOnce) {
  TempDir dir;
  constexpr int kLevels = test::kBranchingLevels;
  test::MakeBranchingTree(dir.Path(), [](const std::string& path, int) { WriteFile(path, "x"); });
  const std::map<std::string, int> given = Walked(dir.File("level0"));
  ASSERT_EQ(given.size(), static_cast<std::size_t>(kLevels + 1));
  std::string below;
  for (int level = 1; level <= kLevels; ++level) {
    below += "left/";
    const std::string path = below + "p" + std::to_string(level) + ".jpg";
    // By the first path in name order: always the left link.
    ASSERT_EQ(given.count(path), 1u) << path;
  }
  for (const auto& [path, times] : given) {
    EXPECT_EQ(times, 1) << path;
  }
  EXPECT_EQ(given.count("p0.jpg"), 1u);
}

// Two names for one picture, whether a link or a hard link, and a listed folder
// reached again through a link from inside it: each picture once.
TEST(FolderWalkTest, APictureReachedByTwoPathsIsGivenOnce) {
  TempDir dir;
  const std::string root = dir.File("pictures");
  fs::create_directories(root + "/albums/2020");
  fs::create_directories(root + "/best");
  WriteFile(root + "/albums/2020/a.jpg", "a");
  WriteFile(root + "/albums/2020/b.jpg", "b");
  fs::create_symlink(root + "/albums/2020/a.jpg", root + "/best/a-again.jpg");
  ASSERT_EQ(link((root + "/albums/2020/b.jpg").c_str(), (root + "/best/b-hard.jpg").c_str()), 0);
  fs::create_symlink("../albums", root + "/best/all");
  fs::create_symlink("..", root + "/albums/2020/up");
  EXPECT_EQ(Walked(root),
            (std::map<std::string, int>{{"albums/2020/a.jpg", 1}, {"albums/2020/b.jpg", 1}}));
}

}  // namespace
}  // namespace orvalo
