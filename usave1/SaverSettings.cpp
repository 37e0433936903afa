#include "usave1/SaverSettings.h"

#include <sys/stat.h>

#include "platform/ini/IniFile.h"

namespace orvalo {

std::string MissingPictureText(const std::string& listedValue) {
  return "File " + listedValue +
         " no longer exists on your system!  Please go into your screensaver settings for "
         "\"Orvalo\", and remove this from your viewing list!";
}

bool ListedFileExists(const std::string& path) {
  struct stat info {};
  return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<std::string> ReadSaverSettings(SaverState& state, const std::string& settingsPath) {
  TIniFile ini(settingsPath);
  ini.WriteBool(kOptions, "Status", true);

  state.SoundOn = ini.ReadBool(kOptions, "Sound", true);
  state.InOrder = ini.ReadBool(kOptions, "Seq", true);
  state.ColorSet = ColorSetFromCode(ini.ReadInteger(kOptions, "Color", -1));
  state.PicDisplay = DisplayModeFromCode(ini.ReadInteger(kOptions, "Picdis", -1));
  state.DelayMs = DelayMsFromCode(ini.ReadInteger(kOptions, "Time", -1));
  state.CustHeight = ini.ReadInteger(kOptions, "Height", -1);
  state.CustWidth = ini.ReadInteger(kOptions, "Width", -1);

  state.PicCount = 0;
  state.WavCount = 0;
  const std::vector<std::string> pictures =
      ini.ReadStrings(kJpegConfig, SlotKeys(), kSlotReadDefault);
  const std::vector<std::string> sounds = ini.ReadStrings(kWavConfig, SlotKeys(), kSlotReadDefault);
  for (int slot = 1; slot <= kSlotCount; ++slot) {
    const std::string& picture = pictures[static_cast<std::size_t>(slot - 1)];
    if (picture != kNullSlot) {
      if (!ListedFileExists(picture)) {
        // The sound slot of the same number is not examined: the show does not run.
        state.PicCount = 0;
        return MissingPictureText(picture);
      }
      state.PicList[++state.PicCount] = picture;
    }
    const std::string& sound = sounds[static_cast<std::size_t>(slot - 1)];
    if (sound != kNullSlot) {
      if (!ListedFileExists(sound)) {
        state.WavCount = 0;
        state.SoundOn = false;
        return std::nullopt;
      }
      state.WavList[++state.WavCount] = sound;
    }
  }
  return std::nullopt;
}

}  // namespace orvalo
