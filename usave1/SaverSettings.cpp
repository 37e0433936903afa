/*
 * Turns the settings file into the state a run starts from. ReadSaverSettings takes the options
 * first, empties both lists, then walks the slots once, looking at the picture before the sound in
 * each slot. Files enter their list directly until a folder turns up; from there on entries queue,
 * and AddScanned later appends what the queue yielded. Whatever changes a list here sets its count
 * in the same call, so the two agree.
 */
#include "usave1/SaverSettings.h"

#include <sys/stat.h>

#include "platform/app/Log.h"
#include "platform/ini/IniFile.h"
#include "settings/Settings.h"

namespace orvalo {

std::string MissingPictureText(const std::string& listedValue) {
  return "File " + listedValue +
         " no longer exists on your system!  Please go into your screensaver settings for "
         "\"Orvalo\", and remove this from your viewing list!";
}

std::optional<ListEntry> ListedEntry(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links: a link counts as what it points to, and a dangling one as
  // missing.
  if (path.empty() || stat(path.c_str(), &info) != 0) {
    return std::nullopt;
  }
  if (S_ISDIR(info.st_mode)) {
    return ListEntry{path, true};
  }
  if (S_ISREG(info.st_mode)) {
    return ListEntry{path, false};
  }
  return std::nullopt;
}

void AddListed(PathList& list, int& count, std::vector<ListEntry>& toScan, ListEntry entry) {
  // Given a file, a folder and a second file, the first is listed and the other two wait, so the
  // second file cannot overtake the folder's contents.
  if (toScan.empty() && !entry.folder) {
    list.Add(entry.path);
    count = list.Count();
  } else {
    toScan.push_back(std::move(entry));
  }
}

void AddScanned(PathList& list, int& count, bool& scanning, const PathList& found, bool done) {
  list.AddAll(found);
  count = list.Count();
  if (done) {
    scanning = false;
  }
}

namespace {

void ClearList(PathList& list, int& count, std::vector<ListEntry>& toScan) {
  // The queue must go too, since the scanning flags are derived from it: a leftover entry would
  // mark an abandoned list as still growing.
  list.Clear();
  count = 0;
  toScan.clear();
}

// The one pass over both slot lists.
std::optional<std::string> ScanSlots(SaverState& state, const TIniFile& ini) {
  const std::vector<std::string> pictures =
      ini.ReadStrings(kJpegConfig, SlotKeys(), kSlotReadDefault);
  const std::vector<std::string> sounds = ini.ReadStrings(kWavConfig, SlotKeys(), kSlotReadDefault);
  for (int slot = 1; slot <= kSlotCount; ++slot) {
    const std::string& picture = pictures[static_cast<std::size_t>(slot - 1)];
    if (picture != kNullSlot) {
      std::optional<ListEntry> entry = ListedEntry(picture);
      if (!entry) {
        // The sound slot of the same number is not examined: the show does not run.
        ClearList(state.PicList, state.PicCount, state.PicToScan);
        return MissingPictureText(picture);
      }
      AddListed(state.PicList, state.PicCount, state.PicToScan, std::move(*entry));
    }
    const std::string& sound = sounds[static_cast<std::size_t>(slot - 1)];
    if (sound != kNullSlot) {
      std::optional<ListEntry> entry = ListedEntry(sound);
      if (!entry) {
        // There, but neither a file nor a folder (a pipe, a device): turned away
        // as a missing file is, and said once, as a sound that fails to start is.
        if (struct stat info{}; stat(sound.c_str(), &info) == 0) {
          qCWarning(lcSound,
                    "Sound off for the rest of the run: The sound file %s is not a regular file",
                    sound.c_str());
        }
        ClearList(state.WavList, state.WavCount, state.WavToScan);
        state.SoundOn = false;
        // This ends the pass for pictures as well: if slot 2's sound is missing, the pictures of
        // slots 1 and 2 stay and later slots are not examined.
        return std::nullopt;
      }
      AddListed(state.WavList, state.WavCount, state.WavToScan, std::move(*entry));
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ReadSaverSettings(SaverState& state, const std::string& settingsPath) {
  TIniFile ini(settingsPath);
  // Comes before any change to the state, so a write that throws leaves it as it was.
  ini.WriteBool(kOptions, kStatus, true);

  state.SoundOn = ini.ReadBool(kOptions, kSound, kMissingFlag);
  state.InOrder = ini.ReadBool(kOptions, kSeq, kMissingFlag);
  state.ColorSet = ColorSetFromCode(ini.ReadInteger(kOptions, kColor, kMissingInteger));
  state.PicDisplay = DisplayModeFromCode(ini.ReadInteger(kOptions, kPicdis, kMissingInteger));
  state.DelayMs = DelayMsFromCode(ini.ReadInteger(kOptions, kTime, kMissingInteger));
  state.CustHeight = ini.ReadInteger(kOptions, kHeight, kMissingInteger);
  state.CustWidth = ini.ReadInteger(kOptions, kWidth, kMissingInteger);

  ClearList(state.PicList, state.PicCount, state.PicToScan);
  ClearList(state.WavList, state.WavCount, state.WavToScan);
  std::optional<std::string> missing = ScanSlots(state, ini);
  // Set only after the pass, which fills the queues or, on a missing entry, empties them.
  state.PicScanning = !state.PicToScan.empty();
  state.WavScanning = !state.WavToScan.empty();
  return missing;
}

}  // namespace orvalo
