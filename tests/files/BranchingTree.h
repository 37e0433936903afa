#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace orvalo::test {

// The levels of the branching tree: 24, so 2^24 paths reach the deepest folder.
inline constexpr int kBranchingLevels = 24;

// level0 .. level24 below `root`, each holding the picture p<level>.jpg that
// `writePicture(path, level)` writes, and each but the last two links ("left",
// "right") to the next: 2^24 paths to the deepest folder, 25 pictures in all.
inline void MakeBranchingTree(const std::string& root,
                              const std::function<void(const std::string&, int)>& writePicture) {
  namespace fs = std::filesystem;
  for (int level = 0; level <= kBranchingLevels; ++level) {
    const std::string folder = root + "/level" + std::to_string(level);
    fs::create_directories(folder);
    writePicture(folder + "/p" + std::to_string(level) + ".jpg", level);
    if (level < kBranchingLevels) {
      const std::string next = "../level" + std::to_string(level + 1);
      fs::create_symlink(next, folder + "/left");
      fs::create_symlink(next, folder + "/right");
    }
  }
}

}  // namespace orvalo::test
