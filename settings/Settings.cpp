/*
 * Turns the numeric codes of the settings file into typed values and creates the file with one of
 * two sets of defaults. The code lookups share one bounds-checked template over constant arrays,
 * so a list's order is its numbering. Both default writers go through one helper, which gathers
 * the whole file as a list of writes, hands it over in a single call and then reports the slots.
 */
#include "settings/Settings.h"

#include <sys/stat.h>

#include <array>
#include <vector>

#include "platform/app/Paths.h"
#include "platform/ini/IniFile.h"

namespace orvalo {

namespace {

constexpr const char* kSettingsFileName = "orvalo23.ini";

// The value codes of the Options keys, each list in code order from 1. Every
// reader maps a value that is no code to the last entry of its list.
constexpr std::array kColorSets{ColorSet::BlackGraySilverWhite, ColorSet::NavyBlackPurpleMaroon,
                                ColorSet::GreenAquaFuchsiaYellow, ColorSet::BlackOnly};
constexpr std::array kDisplayModes{DisplayMode::StretchFull, DisplayMode::DefaultSize,
                                   DisplayMode::PicInPic, DisplayMode::Tiled,
                                   DisplayMode::CustomSize};
constexpr std::array kDelaysMs{15000, 30000, 45000, 60000};

// Code 2 in kDelaysMs picks index 1, 30000 ms; codes 0 and 9 both give the last entry, 60000 ms.
// Testing code >= 1 first keeps a negative code from being cast to a huge unsigned index.
template <typename T, std::size_t N>
T FromCode(const std::array<T, N>& codes, int code) {
  return code >= 1 && static_cast<std::size_t>(code) <= N
             ? codes[static_cast<std::size_t>(code) - 1]
             : codes[N - 1];
}

// One default set: its Options writes in sequence, then Name1 to Name200 of both
// lists, picture slot before sound slot.
struct OptionDefault {
  const char* key;
  const char* value;
};

// Holds Seq but no Repeat, while kDialogOptions holds Repeat but no Seq. Color 4 stands for
// BlackOnly, Picdis 4 for Tiled and Time 2 for 30 s.
constexpr std::array<OptionDefault, 8> kSaverOptions{{{kSound, "0"},
                                                      {kStatus, "0"},
                                                      {kSeq, "1"},
                                                      {kColor, "4"},
                                                      {kPicdis, "4"},
                                                      {kTime, "2"},
                                                      {kHeight, "25"},
                                                      {kWidth, "25"}}};
constexpr std::array<OptionDefault, 8> kDialogOptions{{{kSound, "0"},
                                                       {kStatus, "0"},
                                                       {kRepeat, "0"},
                                                       {kTime, "2"},
                                                       {kColor, "4"},
                                                       {kPicdis, "4"},
                                                       {kHeight, "25"},
                                                       {kWidth, "25"}}};

void WriteDefaults(const std::string& path, const std::array<OptionDefault, 8>& options,
                   const std::function<void(int slot)>& slotWritten) {
  const std::vector<std::string>& slotKeys = SlotKeys();
  std::vector<IniWrite> writes;
  // 8 options and two lists of 200 slots make 408 writes.
  writes.reserve(options.size() + 2 * slotKeys.size());
  for (const OptionDefault& option : options) {
    writes.push_back({kOptions, option.key, option.value});
  }
  for (const std::string& key : slotKeys) {
    writes.push_back({kJpegConfig, key, kNullSlot});
    writes.push_back({kWavConfig, key, kNullSlot});
  }
  TIniFile ini(path);
  ini.WriteStrings(writes);
  // Reached only when WriteStrings has not thrown, so no slot is reported for a failed write. The
  // test is needed because WriteSaverDefaults passes an empty function, and calling one throws.
  if (slotWritten) {
    for (int slot = 1; slot <= kSlotCount; ++slot) {
      slotWritten(slot);
    }
  }
}

}  // namespace

std::string SlotKey(int slot) {
  return "Name" + std::to_string(slot);
}

// Built on the first call and kept for the rest of the run, so callers may hold the reference.
// Slot n is at index n - 1.
const std::vector<std::string>& SlotKeys() {
  static const std::vector<std::string> keys = [] {
    std::vector<std::string> made;
    made.reserve(kSlotCount);
    for (int slot = 1; slot <= kSlotCount; ++slot) {
      made.push_back(SlotKey(slot));
    }
    return made;
  }();
  return keys;
}

// Without the empty test, a missing folder would give "/orvalo23.ini", a file in the root
// directory.
std::string SettingsPath() {
  const std::string folder = ConfigDirectory();
  return folder.empty() ? std::string(kSettingsFileName) : folder + "/" + kSettingsFileName;
}

void RemoveSettingsLock() {
  RemoveIniLockFile(SettingsPath());
}

// A relative path is refused before stat, so the bare name from SettingsPath counts as missing
// whatever the working directory holds. stat follows links: a link to a regular file counts as
// one.
bool SettingsFileExists(const std::string& path) {
  struct stat info {};
  return path.starts_with('/') && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

ColorSet ColorSetFromCode(int code) {
  return FromCode(kColorSets, code);
}

DisplayMode DisplayModeFromCode(int code) {
  return FromCode(kDisplayModes, code);
}

int DelayMsFromCode(int code) {
  return FromCode(kDelaysMs, code);
}

void WriteSaverDefaults(const std::string& path) {
  WriteDefaults(path, kSaverOptions, {});
}

void WriteDialogDefaults(const std::string& path,
                         const std::function<void(int slot)>& slotWritten) {
  WriteDefaults(path, kDialogOptions, slotWritten);
}

}  // namespace orvalo
