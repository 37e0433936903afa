// The expansion of listed folders: natural order, what a scan passes over, and the
// scan thread that hands its finds to the GUI thread.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files/FolderScan.h"
#include "platform/files/FolderScanner.h"
#include "tests/support/TempDir.h"

namespace orvalo {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::WriteFile;

// Each pair stands smaller first and is compared both ways and with itself, so a comparison that
// gives the right sign in one direction only still fails.
TEST(NaturalCompareTest, DigitRunsCompareByValueAndLettersWithoutCase) {
  struct Case {
    const char* less;
    const char* greater;
  };
  // In "2023-9-30" against "2023-10-1" the runs 2023 tie and 9 against 10 decides, before 30 and 1
  // are looked at. 18446744073709551616 is 2^64, one more than a 64-bit integer holds, so a run of
  // digits cannot be compared by reading it into one.
  const Case cases[] = {
      {"9", "10"},
      {"img2.jpg", "img10.jpg"},
      {"IMG_0099.JPG", "IMG_0100.JPG"},
      {"x1y2", "x1y10"},
      {"2023-9-30", "2023-10-1"},
      {"apple", "Banana"},
      {"Apple", "banana"},
      {"abc", "abcd"},
      {"a", "a1"},
      {"", "a"},
      // Leading zeros leave the value alone; the bytes then settle it.
      {"007", "7"},
      {"photo 01", "photo 1"},
      // Equal but for case: still an order, by the bytes.
      {"A.jpg", "a.jpg"},
      {"18446744073709551616", "18446744073709551617"},
      {"99999999999999999999", "100000000000000000000"},
      {"z", "\xc3\xa9"},  // non-ASCII after ASCII, by its bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.less << " < " << c.greater);
    EXPECT_LT(NaturalCompare(c.less, c.greater), 0);
    EXPECT_GT(NaturalCompare(c.greater, c.less), 0);
    EXPECT_EQ(NaturalCompare(c.less, c.less), 0);
  }
}

TEST(IsFileOfKindTest, ExtensionsOfEachKindInAnyCase) {
  struct Case {
    const char* name;
    bool picture;
    bool sound;
  };
  // The last dot decides: "a.tar.mp3" is a sound and "a.jpg.txt" is neither kind. A name without a
  // dot, such as "jpg", has no extension even if it spells one.
  const Case cases[] = {
      {"a.jpg", true, false},     {"a.JPEG", true, false},     {"a.Bmp", true, false},
      {"a.png", true, false},     {"a.webp", true, false},     {"a.HEIC", true, false},
      {"a.heif", true, false},    {"a.avif", true, false},     {"a.gif", true, false},
      {"a.wav", false, true},     {"a.MID", false, true},      {"a.midi", false, true},
      {"a.mp3", false, true},     {"a.Flac", false, true},     {"a.ogg", false, true},
      {"a.opus", false, true},    {"a.jpg.txt", false, false}, {"jpg", false, false},
      {"a.jp", false, false},     {"a.jpgx", false, false},    {"a.", false, false},
      {"a.tar.mp3", false, true}, {"a.m4a", false, false},     {"a.JPE", true, false},
      {"a.hif", true, false},     {"a.OGA", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both kinds are asked about every name, so an extension that counts as both is caught too.
    EXPECT_EQ(IsFileOfKind(ListKind::Pictures, c.name), c.picture);
    EXPECT_EQ(IsFileOfKind(ListKind::Sounds, c.name), c.sound);
  }
}

// What a scan finds, as paths below `root`.
std::vector<std::string> Scan(const std::string& root, ListKind kind,
                              const FoundFile& also = nullptr) {
  std::vector<std::string> found;
  ScanFolder(root, kind, [&](std::string_view path) {
    // Cuts off the root and the slash after it: "/t/d" has 4 characters, so "/t/d/a.jpg" is cut at
    // 5 and leaves "a.jpg". The min keeps substr from throwing on a path shorter than that. The
    // root must come without a slash at its end, or the first letter of the name is lost.
    found.emplace_back(path.substr(std::min(path.size(), root.size() + 1)));
    // Runs inside the scan's own callback, so a test can change the tree while the scan is under
    // way.
    if (also) {
      also(path);
    }
  });
  return found;
}

class FolderScanTest : public testing::Test {
 protected:
  // Files made with the default contents are all alike, and the tests still expect each of them:
  // what makes two paths the same file is the file they lead to, not its bytes.
  std::string Put(const std::string& relative, const std::string& contents = "x") {
    const std::string path = dir_.File(relative);
    fs::create_directories(fs::path(path).parent_path());
    WriteFile(path, contents);
    return path;
  }
  // The target is stored as it is written and need not exist. A relative one counts from the
  // folder that holds the link, not from the working directory.
  void Link(const std::string& target, const std::string& relative) {
    fs::create_symlink(target, dir_.File(relative));
  }

  TempDir dir_;
};

// Names are compared folder by folder, not as whole paths: folder "10" comes before "10.jpg", so
// 2023/10/a.jpg precedes 2023/10.jpg. By the bytes of the whole path it would be the other way
// round, as '.' sorts before '/'.
TEST_F(FolderScanTest, NestedFoldersInNaturalPathOrder) {
  for (const char* name :
       {"2023/10/b.jpg", "2023/10/a.jpg", "2023/9/IMG_10.png", "2023/9/IMG_9.png", "2022/12/x.gif",
        "2023/10.jpg", "2023/1/z.webp", "top.JPG"}) {
    Put(name);
  }
  EXPECT_EQ(Scan(dir_.Path(), ListKind::Pictures),
            (std::vector<std::string>{"2022/12/x.gif", "2023/1/z.webp", "2023/9/IMG_9.png",
                                      "2023/9/IMG_10.png", "2023/10/a.jpg", "2023/10/b.jpg",
                                      "2023/10.jpg", "top.JPG"}));
}

TEST_F(FolderScanTest, PassesOverHiddenNamesOtherKindsAndWhatIsNoRegularFile) {
  Put("a.jpg");
  Put(".hidden.jpg");
  Put(".thumbs/t.jpg");
  Put("sub/.x/y.png");
  Put("notes.txt");
  Put("song.mp3");
  Put("sub/b.png");
  // The name passes for a picture; only the file's type keeps the pipe out.
  ASSERT_EQ(mkfifo(dir_.File("pipe.jpg").c_str(), 0600), 0);
  // A folder named like a picture is entered like any other and not given itself.
  fs::create_directories(dir_.File("folder.jpg"));
  Put("folder.jpg/inside.bmp");
  Link(dir_.File("a.jpg"), "link-to-a.jpg");
  Link(dir_.File("gone.jpg"), "dangling.jpg");
  // The link to a.jpg is a.jpg again: given once, by the first path to it.
  EXPECT_EQ(Scan(dir_.Path(), ListKind::Pictures),
            (std::vector<std::string>{"a.jpg", "folder.jpg/inside.bmp", "sub/b.png"}));
  EXPECT_EQ(Scan(dir_.Path(), ListKind::Sounds), std::vector<std::string>{"song.mp3"});
}

// Within a/b the order is deep.jpg, root, side, up. Both root and up lead to folders already
// entered and add nothing, while side gives o.jpg. Without a memory of the folders entered,
// a/b/up/b/up and so on would go round in a circle.
TEST_F(FolderScanTest, EveryFolderIsEnteredOnceByTheFirstPathToIt) {
  Put("a/b/deep.jpg");
  Put("other/o.jpg");
  Link("..", "a/b/up");             // to a, which holds it
  Link(dir_.Path(), "a/b/root");    // to the scanned folder itself
  Link(".", "a/self");              // to itself
  Link("../../other", "a/b/side");  // a folder not entered yet: followed
  Put("c/c.jpg");
  Link("../a", "c/to-a");  // a, entered already
  // other/ comes after a/b/side, which led there first.
  EXPECT_EQ(Scan(dir_.Path(), ListKind::Pictures),
            (std::vector<std::string>{"a/b/deep.jpg", "a/b/side/o.jpg", "c/c.jpg"}));
}

TEST_F(FolderScanTest, AFolderRemovedDuringTheScanAddsNothingAndTheScanGoesOn) {
  Put("1/a.jpg");
  Put("2/b.jpg");
  Put("2/c.jpg");
  Put("3/d.jpg");
  // Folder 2 goes while 1/a.jpg is being given, before the scan has come to it. A scan that
  // gathered the whole tree first would still give b.jpg and c.jpg.
  const std::vector<std::string> found =
      Scan(dir_.Path(), ListKind::Pictures, [&](std::string_view path) {
        if (path.ends_with("a.jpg")) {
          fs::remove_all(dir_.File("2"));
        }
      });
  EXPECT_EQ(found, (std::vector<std::string>{"1/a.jpg", "3/d.jpg"}));
}

TEST_F(FolderScanTest, EntriesExpandInListOrderAndAnEmptyOrUnreadableFolderAddsNothing) {
  Put("lib/x/1.jpg");
  Put("lib/x/2.jpg");
  const std::string file = Put("single.bmp");
  fs::create_directories(dir_.File("empty"));
  // The slash after lib must not show up doubled in the paths. lib/x is listed again although lib
  // holds it, and its files come a second time: a file is given once per listed folder, not once
  // per list.
  const std::vector<ListEntry> entries = {{dir_.File("lib") + "/", true},
                                          {file, false},
                                          {dir_.File("empty"), true},
                                          {dir_.File("gone"), true},
                                          {dir_.File("lib/x"), true}};
  std::vector<std::string> found;
  ExpandEntries(entries, ListKind::Pictures,
                [&](std::string_view path) { found.emplace_back(path); });
  EXPECT_EQ(found,
            (std::vector<std::string>{dir_.File("lib/x/1.jpg"), dir_.File("lib/x/2.jpg"), file,
                                      dir_.File("lib/x/1.jpg"), dir_.File("lib/x/2.jpg")}));
}

// Folder f0 holds p4, p8, p12, p16 and p20, so the third find is p12 and the stop has to work in
// the middle of a folder. The single file listed after the folder must not be given either.
TEST_F(FolderScanTest, AScanStopsAtTheNextEntryOnceAskedTo) {
  for (int i = 1; i <= 20; ++i) {
    Put("f" + std::to_string(i % 4) + "/p" + std::to_string(i) + ".jpg");
  }
  std::atomic<bool> stop{false};
  int found = 0;
  ExpandEntries(
      {{dir_.Path(), true}, {dir_.File("f1/p1.jpg"), false}}, ListKind::Pictures,
      [&](std::string_view) {
        ++found;
        // True at the third find only. A fourth would set it back to false and let the scan run
        // on, so a late stop shows as a count well above 3.
        stop = found == 3;
      },
      &stop);
  EXPECT_EQ(found, 3);
}

// A library of 200 folders of 100 files each.
class LibraryTest : public testing::Test {
 protected:
  static constexpr int kFolders = 200;
  static constexpr int kFiles = 100;

  // The 20,000 files are made once for the whole suite, so its tests may read the library but must
  // not change it.
  static void SetUpTestSuite() {
    library_ = new TempDir;
    for (int f = 1; f <= kFolders; ++f) {
      const std::string folder = library_->File("album " + std::to_string(f));
      fs::create_directories(folder);
      for (int i = 1; i <= kFiles; ++i) {
        WriteFile(folder + "/IMG_" + std::to_string(i) + ".jpg", "");
      }
    }
  }
  static void TearDownTestSuite() {
    delete library_;
    library_ = nullptr;
  }

  // Positions count from 1: 100 gives album 1/IMG_100.jpg, and 101 gives album 2/IMG_1.jpg.
  static std::string Expected(int position) {
    return library_->File("album " + std::to_string((position - 1) / kFiles + 1) + "/IMG_" +
                          std::to_string((position - 1) % kFiles + 1) + ".jpg");
  }

  // Valid only between SetUpTestSuite and TearDownTestSuite, which own it.
  static TempDir* library_;
};
TempDir* LibraryTest::library_ = nullptr;

TEST_F(LibraryTest, TwoHundredFoldersOfAHundredFilesComeWholeAndInOrder) {
  std::vector<std::string> found;
  ScanFolder(library_->Path(), ListKind::Pictures,
             [&](std::string_view path) { found.emplace_back(path); });
  // Checked before the loop, which would otherwise read past the end of a short result.
  ASSERT_EQ(found.size(), std::size_t{kFolders * kFiles});
  for (int position = 1; position <= kFolders * kFiles; ++position) {
    ASSERT_EQ(found[static_cast<std::size_t>(position - 1)], Expected(position)) << position;
  }
}

TEST_F(LibraryTest, TheScanThreadHandsEverythingOverInOrderThenSaysDoneOnce) {
  PathList all;
  int doneCalls = 0;
  int calls = 0;
  FolderScanner scanner({{library_->Path(), true}}, ListKind::Pictures,
                        [&](const PathList& found, bool done) {
                          ++calls;
                          EXPECT_EQ(doneCalls, 0) << "a call after the last";
                          all.AddAll(found);
                          doneCalls += done ? 1 : 0;
                        });
  QElapsedTimer waited;
  waited.start();
  // The calls arrive while this thread handles its events, so it has to keep doing so. The time
  // limit turns a scan that never ends into a failure instead of a hang.
  while (doneCalls == 0 && waited.elapsed() < 30000) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  ASSERT_EQ(doneCalls, 1) << "the scan never said it was done";
  EXPECT_GE(calls, 1);
  ASSERT_EQ(all.Count(), kFolders * kFiles);
  for (int position = 1; position <= all.Count(); ++position) {
    // A PathList counts from 1, so the position is the index here, without the minus one a vector
    // needs.
    ASSERT_EQ(all[static_cast<std::size_t>(position)], Expected(position)) << position;
  }
  // One more round of events, so that a second "done" still on its way would be seen.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(doneCalls, 1);
}

TEST_F(LibraryTest, AnAbandonedScanStopsAtItsNextEntryAndNeverCallsBack) {
  // The scan's thread is held at its first find until the scanner is gone; then it
  // must stop, long before the library's end.
  struct Held {
    // Guards the three values below, which the test and the scan's thread share; whoever changes
    // one notifies.
    std::mutex mutex;
    std::condition_variable changed;
    int found = 0;
    bool gone = false;
    bool ended = false;
  };
  // Shared with the probe's functions, because the scan's thread may outlive this test, as when
  // the wait for its end runs out.
  const auto held = std::make_shared<Held>();
  ScanProbe probe;
  probe.found = [held] {
    std::unique_lock lock(held->mutex);
    ++held->found;
    held->changed.notify_all();
    // The wait releases the mutex, so the test can see the find. Once gone is set, later finds are
    // only counted and no longer held.
    held->changed.wait(lock, [&] { return held->gone; });
  };
  probe.ended = [held] {
    const std::lock_guard lock(held->mutex);
    held->ended = true;
    held->changed.notify_all();
  };
  const auto letGo = [&] {
    const std::lock_guard lock(held->mutex);
    held->gone = true;
    held->changed.notify_all();
  };
  bool called = false;
  {
    // The scanner is destroyed at the end of this block, while its thread is still held. A
    // destructor that waited for the thread would hang here.
    FolderScanner scanner(
        {{library_->Path(), true}}, ListKind::Pictures,
        [&](const PathList&, bool) { called = true; }, {}, probe);
    std::unique_lock lock(held->mutex);
    const bool found =
        held->changed.wait_for(lock, std::chrono::seconds(10), [&] { return held->found > 0; });
    // letGo takes the same mutex, so it must be free by then.
    lock.unlock();
    if (!found) {
      // Without this, a find that came late would hold the scan's thread for ever.
      letGo();
      FAIL() << "the scan found nothing";
    }
  }
  letGo();
  {
    std::unique_lock lock(held->mutex);
    ASSERT_TRUE(held->changed.wait_for(lock, std::chrono::seconds(30), [&] { return held->ended; }))
        << "the abandoned scan never ended";
    EXPECT_LT(held->found, kFolders * kFiles) << "the scan went on to the library's end";
  }
  // Whatever the thread had found was never handed over.
  QCoreApplication::processEvents();
  EXPECT_FALSE(called);
}

TEST(FolderScannerTest, AListWithNoFolderIsDoneAtTheFirstCall) {
  std::vector<std::string> found;
  bool done = false;
  FolderScanner scanner({{"/a.jpg", false}, {"/b.jpg", false}}, ListKind::Pictures,
                        [&](const PathList& paths, bool last) {
                          for (int i = 1; i <= paths.Count(); ++i) {
                            found.push_back(paths[static_cast<std::size_t>(i)]);
                          }
                          done = last;
                        });
  QElapsedTimer waited;
  waited.start();
  while (!done && waited.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  ASSERT_TRUE(done) << "the scan never said it was done";
  EXPECT_EQ(found, (std::vector<std::string>{"/a.jpg", "/b.jpg"}));
}

TEST(PathListTest, PathsKeepTheirTextAndOrderAcrossAddAll) {
  PathList a;
  a.Add("/x");
  // An empty path takes a position like any other; it must come back as b[3], not vanish.
  a.Add("");
  a.Add("/long/path with blanks/ü.jpg");
  PathList b;
  b.Add("/y");
  b.AddAll(a);
  ASSERT_EQ(b.Count(), 4);
  EXPECT_EQ(b[1], "/y");
  EXPECT_EQ(b[2], "/x");
  EXPECT_EQ(b[3], "");
  EXPECT_EQ(b[4], "/long/path with blanks/ü.jpg");
}

}  // namespace
}  // namespace orvalo
