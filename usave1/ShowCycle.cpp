#include "usave1/ShowCycle.h"

#include <QTimer>
#include <utility>
#include <vector>

#include "platform/app/Log.h"
#include "usave1/PictureChoice.h"
#include "usave1/SaverSettings.h"
#include "usave1/SaverSound.h"

namespace orvalo {

std::optional<std::string> LoadFailure(const DrawnPicture& loaded) {
  if (!loaded.loaded) {
    return loaded.failure;
  }
  // An empty file is taken by its extension, and one named as a JPEG file loads
  // as an empty JPEG picture: it has no pixels to draw.
  if (loaded.kind != GraphicKind::Other && loaded.upright.isEmpty()) {
    return "The file holds no picture";
  }
  return std::nullopt;
}

ShowCycle::ShowCycle(SaverState& state, ShowWindow& window, ShowServices services)
    : state_(state), window_(window), services_(std::move(services)) {}

ShowCycle::~ShowCycle() = default;

bool ShowCycle::Start() {
  if (state_.SoundOn && state_.WavCount > 0) {
    state_.CurWav = state_.WavList[1];
    StartSound(state_, *services_.player);
  }
  PrepareMidiIfListed();
  StartScans();
  if (state_.PicCount > 0 || state_.PicScanning) {
    state_.TileStep = 1;
    return true;
  }
  ShowNothingToShow();
  return false;
}

void ShowCycle::End() {
  services_.loader.reset();
  picScan_.reset();
  wavScan_.reset();
}

void ShowCycle::PrepareMidiIfListed(int from) {
  if (!state_.SoundOn || midiPrepared_) {
    return;
  }
  for (int i = from; i <= state_.WavCount; ++i) {
    if (IsMidiFileName(state_.WavList[i])) {
      // After the first frame and long before the first tick: the sound font is
      // loaded once, outside every tick.
      midiPrepared_ = true;
      QTimer::singleShot(0, &queue_, [this] { services_.player->PrepareMidi(); });
      return;
    }
  }
}

void ShowCycle::StartScans() {
  if (state_.PicScanning) {
    picScan_ = std::make_unique<FolderScanner>(
        std::exchange(state_.PicToScan, {}), ListKind::Pictures,
        [this](const PathList& found, bool done) { PicturesFound(found, done); },
        services_.presentError);
  }
  if (state_.SoundOn && state_.WavScanning) {
    wavScan_ = std::make_unique<FolderScanner>(
        std::exchange(state_.WavToScan, {}), ListKind::Sounds,
        [this](const PathList& found, bool done) { SoundsFound(found, done); },
        services_.presentError);
  }
}

void ShowCycle::PicturesFound(const PathList& found, bool done) {
  AddScanned(state_.PicList, state_.PicCount, state_.PicScanning, found, done);
  if (state_.PicCount == 0 && !state_.PicScanning) {
    ShowNothingToShow();
    return;
  }
  if (waitingForScan_) {
    waitingForScan_ = false;
    NextPictureChoice();
  }
}

void ShowCycle::SoundsFound(const PathList& found, bool done) {
  const int before = state_.WavCount;
  AddScanned(state_.WavList, state_.WavCount, state_.WavScanning, found, done);
  if (state_.SoundOn && before == 0 && state_.WavCount > 0) {
    state_.CurWav = state_.WavList[1];
    StartSound(state_, *services_.player);
  }
  PrepareMidiIfListed(before + 1);
}

void ShowCycle::ShowNothingToShow() {
  waitingForScan_ = false;
  tickWaiting_ = false;
  window_.NothingToShow();
}

void ShowCycle::Tick() {
  if (waitingForScan_) {
    // The tick that waits for the scan shows the next picture as soon as it is
    // found; ticks meanwhile would only show the ones after it in a rush. The
    // sound goes on meanwhile, as at every tick.
    SoundRestartStep(state_, *services_.player);
    return;
  }
  if (loading_) {
    // Ticks that come due meanwhile coalesce, so a slow load never makes the show
    // rush through pictures to catch up: one waits.
    tickWaiting_ = true;
    return;
  }
  if (state_.ColorTick > 20) {
    state_.ColorTick = 0;
  }
  ++state_.ColorTick;
  if (state_.FirstTick) {
    state_.FirstTick = false;
    window_.SetTickInterval(state_.DelayMs);
  }
  SoundRestartStep(state_, *services_.player);
  NextPictureChoice();
}

void ShowCycle::ScreenResized() {
  if (!loading_) {
    Tick();
  }
}

void ShowCycle::NextPictureChoice() {
  if (!services_.loader) {
    return;
  }
  if (!ChoosePicPos(state_, *services_.random)) {
    // The scan of a folder has not found the next picture yet; it goes on here
    // when it has.
    waitingForScan_ = true;
    return;
  }
  std::string path = state_.PicList[static_cast<std::size_t>(state_.PicPos)];
  PickNextSound(state_, *services_.random);
  LoadForDisplay(path);
}

void ShowCycle::LoadForDisplay(const std::string& path) {
  loading_ = true;
  const ScreenSize screen = services_.screen->PrimaryScreenSize();
  // The worker samples the picture for the boxes the display step fills; what it
  // is given of the state is a copy, as the state is the GUI thread's.
  LoadRequest request;
  request.layout = [next = NextPlacementOf(state_), screen](QSize upright) {
    return NextDrawnBoxes(next, screen, upright);
  };
  request.background = NextBackColor(state_, window_.Color()).rgb();
  if (backdropFrom_ && images_.nextBackdrop.Kind() != GraphicKind::None) {
    // The next backdrop is held only to show behind this picture: the load lets go
    // of it when the picture covers the screen, and gives it back otherwise.
    request.beneath =
        HeldBeneath{images_.nextBackdrop, [next = NextPlacementOf(state_), screen](QSize upright) {
                      return NextCoversBackdrop(next, screen, upright);
                    }};
    images_.nextBackdrop.Clear();
  }
  services_.loader->Load(
      path, std::move(request),
      [this, path, screen](const DrawnPicture& loaded) { LoadEnded(loaded, path, screen); });
}

void ShowCycle::LoadEnded(const DrawnPicture& loaded, const std::string& path,
                          ScreenSize sampledFor) {
  loading_ = false;
  if (loaded.beneath.Kind() != GraphicKind::None) {
    images_.nextBackdrop = loaded.beneath;
  }
  const ScreenSize screen = services_.screen->PrimaryScreenSize();
  if (loaded.loaded &&
      (screen.widthPx != sampledFor.widthPx || screen.heightPx != sampledFor.heightPx)) {
    // The screen changed size during the load: the samples fit the old one.
    LoadForDisplay(path);
    return;
  }
  if (LoadFailure(loaded)) {
    ShowFailed(loaded, path, sampledFor);
    return;
  }
  ShowPicture(&loaded, path);
}

void ShowCycle::ShowFailed(const DrawnPicture& failed, const std::string& path,
                           ScreenSize sampledFor) {
  const std::string failure = LoadFailure(failed).value_or(std::string());
  if (failed.beneathLetGo && backdropFrom_) {
    RemakeBackdrop(failure, path, sampledFor);
    return;
  }
  ShowFallback(path, failure);
}

void ShowCycle::ShowFallback(const std::string& path, const std::string& failure) {
  qCWarning(lcPicture, "Picture %s shown as the fallback: %s", path.c_str(), failure.c_str());
  ShowPicture(nullptr, path);
}

void ShowCycle::RemakeBackdrop(const std::string& failure, const std::string& path,
                               ScreenSize sampledFor) {
  loading_ = true;
  LoadRequest request;
  request.layout = [box = BackdropBox(sampledFor)](QSize) { return std::vector<DrawnBox>{box}; };
  request.background = NextBackColor(state_, window_.Color()).rgb();
  const std::string from = *backdropFrom_;
  services_.loader->Load(from, std::move(request),
                         [this, failure, path, sampledFor](const DrawnPicture& remade) {
                           loading_ = false;
                           // A file that has changed or gone since leaves the backdrop empty.
                           if (remade.loaded && !remade.drawn.empty()) {
                             TPicture picture;
                             picture.AssignDrawn(remade.kind, remade.upright, remade.drawn);
                             images_.nextBackdrop = BackdropOf(picture, sampledFor);
                           }
                           ShowFallback(path, failure);
                         });
}

void ShowCycle::ShowPicture(const DrawnPicture* loaded, const std::string& path) {
  const auto stage = [&] {
    if (loaded == nullptr) {
      images_.Image5.Assign(images_.imagjunk.Picture());
      return;
    }
    TPicture picture;
    picture.AssignDrawn(loaded->kind, loaded->upright, loaded->drawn);
    images_.Image5.Assign(picture);
  };
  const DisplayHooks hooks{*services_.screen, stage,
                           [this](const QColor& color) { window_.SetColor(color); }};
  DisplayStep(state_, images_, hooks);
  backdropFrom_ = loaded != nullptr ? std::optional(path) : std::nullopt;
  images_.Image5.Clear();
  window_.Repaint();
  if (tickWaiting_) {
    tickWaiting_ = false;
    Tick();
  }
}

}  // namespace orvalo
