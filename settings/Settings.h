#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orvalo {

// Section and key names of the settings file.
inline constexpr const char* kOptions = "Options";
inline constexpr const char* kJpegConfig = "JpegConfig";
inline constexpr const char* kWavConfig = "WavConfig";
inline constexpr int kSlotCount = 200;
// The value of an empty slot; compared exactly, case and all.
inline constexpr const char* kNullSlot = "Null";

// The keys of section Options.
inline constexpr const char* kSound = "Sound";
inline constexpr const char* kStatus = "Status";
inline constexpr const char* kRepeat = "Repeat";
inline constexpr const char* kSeq = "Seq";
inline constexpr const char* kColor = "Color";
inline constexpr const char* kPicdis = "Picdis";
inline constexpr const char* kTime = "Time";
inline constexpr const char* kHeight = "Height";
inline constexpr const char* kWidth = "Width";

// What both readers pass as the default: the flags Sound and Seq read true when
// missing, the integers (codes and sizes) -1, and a slot a single blank, which
// reads back as empty text.
inline constexpr bool kMissingFlag = true;
inline constexpr int kMissingInteger = -1;
inline constexpr const char* kSlotReadDefault = " ";

// The display modes, numbered by their `Picdis` codes.
enum class DisplayMode {
  StretchFull = 1,
  DefaultSize = 2,
  PicInPic = 3,
  Tiled = 4,
  CustomSize = 5
};
// The background colour sets, numbered by their `Color` codes.
enum class ColorSet {
  BlackGraySilverWhite = 1,
  NavyBlackPurpleMaroon = 2,
  GreenAquaFuchsiaYellow = 3,
  BlackOnly = 4
};

// "Name" followed by the slot number (1..200).
std::string SlotKey(int slot);
// The keys of slots 1 to 200, in slot order.
const std::vector<std::string>& SlotKeys();

// The settings file's full path: the configuration folder + "/orvalo23.ini".
// With no configuration folder (no home folder at all) just "orvalo23.ini", which
// names no file: TIniFile then reads defaults and fails every write with that name.
std::string SettingsPath();
// Removes the settings file's lock file at the end of a run, when no write holds
// it (RemoveIniLockFile): a folder of settings keeps no file of a run that ended.
void RemoveSettingsLock();
// True when a regular file (not a directory) exists at `path`, an absolute path.
bool SettingsFileExists(const std::string& path);

// Every value read as a code: the readers' fall-backs in one place. A value that
// is not one of a key's codes (missing, 0, negative, too large) means its last code:
// BlackOnly, CustomSize, 60 s.
ColorSet ColorSetFromCode(int code);
DisplayMode DisplayModeFromCode(int code);
// The delay between pictures in milliseconds for a Time code: 15 s, 30 s, 45 s, 60 s.
int DelayMsFromCode(int code);

// The two default sets with which a role creates a missing file, each the file
// that its sequence of single writes would give, written as one replacement: on
// failure nothing is written and the first write's exception is raised.
// `slotWritten`, when given, is called with n once slot n of both lists is written.
void WriteSaverDefaults(const std::string& path);
void WriteDialogDefaults(const std::string& path,
                         const std::function<void(int slot)>& slotWritten = {});

}  // namespace orvalo
