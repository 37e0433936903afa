#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "settings/Settings.h"

namespace orvalo {

// The slide show's run-time record, shared by the start-up, the tick, the picture
// choice and the sound sequence. Lists are numbered from 1: entry 0 is unused.
struct SaverState {
  bool SoundOn = false;
  bool InOrder = false;
  orvalo::ColorSet ColorSet = orvalo::ColorSet::BlackOnly;
  DisplayMode PicDisplay = DisplayMode::PicInPic;
  int DelayMs = 0;
  int CustWidth = 0;   // pixels; -1 when the key is missing
  int CustHeight = 0;  // pixels; -1 when the key is missing

  std::array<std::string, kSlotCount + 1> PicList;
  int PicCount = 0;
  std::array<std::string, kSlotCount + 1> WavList;
  int WavCount = 0;

  std::string CurWav;
  int PicPos = 0;
  int LastPicPos = 0;
  int WavPos = 0;
  int TileStep = 0;
  int ColorTick = 0;
  bool FirstTick = false;
  bool Closing = false;
};

}  // namespace orvalo
