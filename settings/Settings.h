#pragma once

#include <functional>
#include <string>

namespace orvalo {

// Section and key names of the settings file.
inline constexpr const char* kOptions = "Options";
inline constexpr const char* kJpegConfig = "JpegConfig";
inline constexpr const char* kWavConfig = "WavConfig";
inline constexpr int kSlotCount = 200;
// The value of an empty slot; compared exactly, case and all.
inline constexpr const char* kNullSlot = "Null";

// The display modes, numbered by their `Picdis` codes.
enum class DisplayMode { StretchFull = 1, DefaultSize = 2, PicInPic = 3, Tiled = 4, CustomSize = 5 };
// The background colour sets, numbered by their `Color` codes.
enum class ColorSet {
  BlackGraySilverWhite = 1,
  NavyBlackPurpleMaroon = 2,
  GreenAquaFuchsiaYellow = 3,
  BlackOnly = 4
};

// "Name" followed by the slot number (1..200).
std::string SlotKey(int slot);

// The settings file's full path: the configuration folder + "/orvalo23.ini".
std::string SettingsPath();
// True when a regular file (not a directory) exists at `path`.
bool SettingsFileExists(const std::string& path);

// Every value read as a code: the readers' fall-backs in one place.
ColorSet ColorSetFromCode(int code);
DisplayMode DisplayModeFromCode(int code);
int DelayMsFromCode(int code);

// The two default sets with which a role creates a missing file. `slotWritten`,
// when given, is called with n once slot n of both lists is written.
void WriteSaverDefaults(const std::string& path);
void WriteDialogDefaults(const std::string& path,
                         const std::function<void(int slot)>& slotWritten = {});

}  // namespace orvalo
