// The settings dialog with full lists against the same dialog with empty ones:
// opening it, and one add or one removal.
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "bench/support/Bench.h"
#include "platform/app/Application.h"
#include "platform/dialogs/Controls.h"
#include "platform/dialogs/DialogServices.h"
#include "settings/Settings.h"
#include "usave2/TForm2.h"

namespace orvalo::bench {
namespace {

constexpr int kRounds = 31;

// A realistic path of a user's picture or sound, about 60 characters.
std::string EntryPath(const char* kind, int slot) {
  return std::string("/home/someone/") + kind + "/Holidays 2026/Lake shore/IMG_" +
         std::to_string(10000 + slot) + (kind[0] == 'P' ? ".JPG" : ".wav");
}

// The settings file with the first `pictures` and `sounds` slots listed.
void WriteSettings(const std::string& path, int pictures, int sounds) {
  std::ofstream out(path, std::ios::trunc);
  out << "[Options]\nSound=1\nStatus=1\nRepeat=0\nTime=2\nColor=4\nPicdis=4\nHeight=25\n"
         "Width=25\nSeq=1\n[JpegConfig]\n";
  for (int slot = 1; slot <= kSlotCount; ++slot) {
    out << SlotKey(slot) << "=" << (slot <= pictures ? EntryPath("Pictures", slot) : "Null")
        << "\n";
  }
  out << "[WavConfig]\n";
  for (int slot = 1; slot <= kSlotCount; ++slot) {
    out << SlotKey(slot) << "=" << (slot <= sounds ? EntryPath("Music", slot) : "Null") << "\n";
  }
}

// Form2 must be closed before.
void Open() {
  DialogServices services = SystemDialogServices();
  services.presentError = [](const QString&, const QString& text) {
    (void)std::fprintf(stderr, "error: %s\n", qPrintable(text));
    std::exit(2);
  };
  Application()->CreateForm(Form2, std::move(services));
  Form2->show();
  QCoreApplication::processEvents();
}

void Close() {
  delete Form2.data();
}

// Alternates subject and reference rounds, as Compare does, with untimed set-up.
Pair ComparePrepared(const std::function<void()>& prepareSubject,
                     const std::function<void()>& subject,
                     const std::function<void()>& prepareReference,
                     const std::function<void()>& reference) {
  std::vector<double> s;
  std::vector<double> r;
  prepareSubject();
  subject();
  prepareReference();
  reference();
  for (int i = 0; i < kRounds; ++i) {
    prepareSubject();
    s.push_back(TimeOnce(subject));
    prepareReference();
    r.push_back(TimeOnce(reference));
  }
  return {Median(s), Median(r)};
}

}  // namespace
}  // namespace orvalo::bench

int main(int argc, char** argv) {
  using namespace orvalo;
  using namespace orvalo::bench;
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("orvalo-dialog-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
  setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
  if (std::getenv("XDG_RUNTIME_DIR") == nullptr) {
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  }
  TApplication app(argc, argv);
  app.SetTitle(QStringLiteral("Orvalo Screensaver"));
  const std::string path = SettingsPath();
  bool ok = true;

  // Opening with both lists full against opening with `entries` in each.
  const auto compareOpen = [&](int entries) {
    const Pair pair = ComparePrepared(
        [&] {
          Close();
          WriteSettings(path, kSlotCount, kSlotCount);
        },
        [] { Open(); },
        [&] {
          Close();
          WriteSettings(path, entries, entries);
        },
        [] { Open(); });
    Close();
    return pair;
  };
  // Against empty lists the open also draws the entries the two lists show, about
  // six each, which costs the same for 6 entries as for 200: measured here at
  // about 0.57 ms of a 1.3 ms open, so that with no cost of the lists' length at
  // all the ratio would stand at about 1.4. The limit of 2 stays clear of that
  // and of the length's own cost (checked below), and catches what would draw or
  // lay out every entry rather than those shown, which costs several times more.
  ok &= Report("open with 200 pictures and 200 sounds vs empty lists", compareOpen(0), 2.0);
  // Drawing the entries a list shows costs the same for 6 entries as for 200: this
  // line shows what the length of the lists itself costs.
  ok &= Report("open with 200 pictures and 200 sounds vs 6 of each", compareOpen(6), 1.3);

  const QString extra = QStringLiteral("/home/someone/Pictures/Holidays 2026/Lake shore/NEW.JPG");
  const Pair add = ComparePrepared(
      [&] {
        WriteSettings(path, kSlotCount - 1, kSlotCount);
        Close();
        Open();
      },
      [&] { Form2->AddPictureSlot(extra); },
      [&] {
        WriteSettings(path, 0, 0);
        Close();
        Open();
      },
      [&] { Form2->AddPictureSlot(extra); });
  ok &= Report("add into a list of 199 vs into an empty list", add, 1.5);

  // The highlighted entry, the first, as every change leaves it.
  const Pair removeFirst = ComparePrepared(
      [&] {
        WriteSettings(path, kSlotCount, kSlotCount);
        Close();
        Open();
      },
      [] { Form2->RemovePictureSlot(); },
      [&] {
        WriteSettings(path, 1, 0);
        Close();
        Open();
      },
      [] { Form2->RemovePictureSlot(); });
  ok &= Report("remove the highlighted entry of 200 vs of 1", removeFirst, 1.5);

  // The last entry of a full list: the search reads every slot before it.
  const Pair removeLast = ComparePrepared(
      [&] {
        WriteSettings(path, kSlotCount, kSlotCount);
        Close();
        Open();
        Form2->ListBox1->SetItemIndex(kSlotCount - 1);
      },
      [] { Form2->RemovePictureSlot(); },
      [&] {
        WriteSettings(path, 1, 0);
        Close();
        Open();
      },
      [] { Form2->RemovePictureSlot(); });
  ok &= Report("remove the last entry of 200 vs the only entry", removeLast, 1.5);
  Close();

  std::filesystem::remove_all(folder);
  return ok ? 0 : 1;
}
