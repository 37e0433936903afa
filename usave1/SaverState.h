#pragma once

#include <string>
#include <vector>

#include "platform/files/FolderScan.h"
#include "platform/files/PathList.h"
#include "settings/Settings.h"

namespace orvalo {

// The slide show's run-time record, shared by the start-up, the tick, the picture
// choice and the sound sequence. Lists are numbered from 1.
//
// A list holds the files known so far, in list order: a listed file stands for
// itself, a listed folder for the files below it, which a scan beside the show
// finds. The entries from the first folder on wait in PicToScan (WavToScan) for
// that scan, and PicScanning (WavScanning) is true until it has found them all;
// until then the list may still grow at its end.
struct SaverState {
  bool SoundOn = false;
  bool InOrder = false;
  orvalo::ColorSet ColorSet = orvalo::ColorSet::BlackOnly;
  DisplayMode PicDisplay = DisplayMode::PicInPic;
  int DelayMs = 0;
  int CustWidth = 0;   // pixels; -1 when the key is missing
  int CustHeight = 0;  // pixels; -1 when the key is missing

  PathList PicList;
  int PicCount = 0;  // always PicList.Count()
  std::vector<ListEntry> PicToScan;
  bool PicScanning = false;
  PathList WavList;
  int WavCount = 0;  // always WavList.Count()
  std::vector<ListEntry> WavToScan;
  bool WavScanning = false;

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
