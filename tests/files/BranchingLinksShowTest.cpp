// A listed folder whose links branch without looping, from the settings file to
// the pictures the show chooses in list order: the settings' folder goes to the
// scanner, what it finds joins the list as the show's cycle adds it, and the
// choice runs over the list while it grows. Each round of the show must go
// through every picture once, in the walk's order, before any comes again.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/files/FolderScanner.h"
#include "settings/Settings.h"
#include "tests/files/BranchingTree.h"
#include "tests/support/ClockReseededDraw.h"
#include "tests/support/TempDir.h"
#include "usave1/PictureChoice.h"
#include "usave1/SaverSettings.h"
#include "usave1/SaverState.h"

namespace orvalo {
namespace {

namespace fs = std::filesystem;
using test::ClockReseededDraw;
using test::TempDir;
using test::WriteFile;

constexpr int kLevels = test::kBranchingLevels;

void MakeBranchingTree(const std::string& root) {
  test::MakeBranchingTree(root, [](const std::string& path, int) { WriteFile(path, "x"); });
}

// The settings of a show in list order over the one listed folder.
void WriteSettingsListing(const std::string& settings, const std::string& folder) {
  std::string text = "[Options]\nSound=0\nSeq=1\nTime=1\nPicdis=1\n[JpegConfig]\n";
  std::string sounds = "[WavConfig]\n";
  for (int slot = 1; slot <= kSlotCount; ++slot) {
    text += SlotKey(slot) + "=" + (slot == 1 ? folder : std::string(kNullSlot)) + "\n";
    sounds += SlotKey(slot) + "=Null\n";
  }
  WriteFile(settings, text + sounds);
}

// The pictures of the first `choices` choices of a show read from `settings`,
// chosen as the scan hands its files over.
std::vector<std::string> ChosenPictures(const std::string& settings, int choices) {
  SaverState state;
  EXPECT_EQ(ReadSaverSettings(state, settings), std::nullopt);
  EXPECT_TRUE(state.InOrder);
  EXPECT_TRUE(state.PicScanning);
  FolderScanner scanner(std::exchange(state.PicToScan, {}), ListKind::Pictures,
                        [&](const PathList& found, bool done) {
                          AddScanned(state.PicList, state.PicCount, state.PicScanning, found, done);
                        });
  ClockReseededDraw random(1234);
  std::vector<std::string> chosen;
  while (static_cast<int>(chosen.size()) < choices) {
    if (ChoosePicPos(state, random)) {
      chosen.push_back(state.PicList[static_cast<std::size_t>(state.PicPos)]);
    } else if (!state.PicScanning) {
      ADD_FAILURE() << "nothing chosen from a complete list of " << state.PicCount;
      break;
    } else {
      // The next picture in order is not found yet: wait for the scan's next batch.
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
  }
  return chosen;
}

TEST(BranchingLinksShowTest, EachRoundShowsEveryPictureOnceInTheWalksOrder) {
  TempDir dir;
  MakeBranchingTree(dir.File("tree"));
  fs::create_symlink("tree/level12", dir.File("middle"));
  struct Case {
    const char* name;
    std::string listed;
    int firstLevel;  // the listed folder's own picture
  };
  const Case cases[] = {
      {"the tree's root", dir.File("tree/level0"), 0},
      {"a link into the middle of the tree", dir.File("middle"), 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> round;
    std::string below = c.listed + "/";
    for (int level = c.firstLevel; level <= kLevels; ++level) {
      round.push_back(below + "p" + std::to_string(level) + ".jpg");
      below += "left/";
    }
    // A folder's files where its name falls: "left" before "p…", so the deepest first.
    std::reverse(round.begin(), round.end());
    const std::string settings = dir.File("orvalo23.ini");
    WriteSettingsListing(settings, c.listed);
    const int perRound = static_cast<int>(round.size());
    const std::vector<std::string> chosen = ChosenPictures(settings, 3 * perRound);
    ASSERT_EQ(chosen.size(), 3 * round.size());
    for (int r = 0; r < 3; ++r) {
      SCOPED_TRACE("round " + std::to_string(r + 1));
      EXPECT_EQ(std::vector<std::string>(chosen.begin() + r * perRound,
                                         chosen.begin() + (r + 1) * perRound),
                round);
    }
  }
}

}  // namespace
}  // namespace orvalo
