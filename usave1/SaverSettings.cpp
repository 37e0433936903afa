#include "usave1/SaverSettings.h"

#include <sys/stat.h>

#include "platform/ini/IniFile.h"
#include "settings/Settings.h"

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
  ini.WriteBool(kOptions, kStatus, true);

  state.SoundOn = ini.ReadBool(kOptions, kSound, kMissingFlag);
  state.InOrder = ini.ReadBool(kOptions, kSeq, kMissingFlag);
  state.ColorSet = ColorSetFromCode(ini.ReadInteger(kOptions, kColor, kMissingInteger));
  state.PicDisplay = DisplayModeFromCode(ini.ReadInteger(kOptions, kPicdis, kMissingInteger));
  state.DelayMs = DelayMsFromCode(ini.ReadInteger(kOptions, kTime, kMissingInteger));
  state.CustHeight = ini.ReadInteger(kOptions, kHeight, kMissingInteger);
  state.CustWidth = ini.ReadInteger(kOptions, kWidth, kMissingInteger);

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
