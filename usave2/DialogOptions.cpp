/*
 * Translates between the ini file's options and the dialog's choices; reading replaces unusable
 * values, so a read followed by a write can change what the file holds.
 */
#include "usave2/DialogOptions.h"

#include "platform/ini/IniFile.h"

namespace orvalo {

int ShownSizePx(int storedPx) {
  // There is no upper limit: -1 and 24 give 25, while 5000 stays 5000.
  return storedPx >= kMinimumSizePx ? storedPx : kMinimumSizePx;
}

int DelayCodeFromCode(int code) {
  return code >= 1 && code <= 3 ? code : 4;
}

DialogOptions ReadDialogOptions(const TIniFile& ini) {
  DialogOptions options;
  options.soundOn = ini.ReadBool(kOptions, kSound, kMissingFlag);
  options.inOrder = ini.ReadBool(kOptions, kSeq, kMissingFlag);
  options.colorSet = ColorSetFromCode(ini.ReadInteger(kOptions, kColor, kMissingInteger));
  options.displayMode = DisplayModeFromCode(ini.ReadInteger(kOptions, kPicdis, kMissingInteger));
  options.delayCode = DelayCodeFromCode(ini.ReadInteger(kOptions, kTime, kMissingInteger));
  options.heightPx = ShownSizePx(ini.ReadInteger(kOptions, kHeight, kMissingInteger));
  options.widthPx = ShownSizePx(ini.ReadInteger(kOptions, kWidth, kMissingInteger));
  return options;
}

void WriteDialogOptions(TIniFile& ini, const DialogOptions& options) {
  ini.WriteBool(kOptions, kSound, options.soundOn);
  ini.WriteBool(kOptions, kSeq, options.inOrder);
  // The enumerator's number is what the file stores, so renumbering ColorSet would change the
  // meaning of files already written.
  ini.WriteInteger(kOptions, kColor,
                   static_cast<int>(options.colorSet.value_or(ColorSet::BlackOnly)));
  // Skipping the write leaves any Picdis value already in the file as it was.
  if (options.displayMode) {
    ini.WriteInteger(kOptions, kPicdis, static_cast<int>(*options.displayMode));
  }
  ini.WriteInteger(kOptions, kTime, options.delayCode.value_or(4));
  // Sizes go out as held, without the minimum applied on reading: a 10 written here reads back as
  // 25.
  ini.WriteInteger(kOptions, kHeight, options.heightPx);
  ini.WriteInteger(kOptions, kWidth, options.widthPx);
}

}  // namespace orvalo
