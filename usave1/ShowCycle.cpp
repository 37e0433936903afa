#include "usave1/ShowCycle.h"

#include <QTimer>
#include <utility>
#include <vector>

#include "platform/app/Log.h"
#include "platform/picture/Picture.h"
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
    ChooseAhead();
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
    ChooseAhead();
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
  tickOpen_ = false;
  tickWaiting_ = false;
  window_.NothingToShow();
}

void ShowCycle::Tick() {
  if (tickOpen_) {
    if (loading_) {
      // Ticks that come due meanwhile coalesce, so a slow load never makes the
      // show rush through pictures to catch up: one waits.
      tickWaiting_ = true;
    } else {
      // The tick that waits for the scan shows the next picture as soon as it is
      // found; ticks meanwhile would only show the ones after it in a rush. The
      // sound goes on meanwhile, as at every tick.
      SoundRestartStep(state_, *services_.player);
    }
    return;
  }
  state_.ColorTick = NextColorTick(state_);
  if (state_.FirstTick) {
    state_.FirstTick = false;
    window_.SetTickInterval(state_.DelayMs);
  }
  SoundRestartStep(state_, *services_.player);
  if (!services_.loader) {
    return;
  }
  tickOpen_ = true;
  choiceTaken_ = false;
  if (ahead_) {
    TakeChoice();
  }
}

void ShowCycle::ScreenResized() {
  if (!tickOpen_) {
    Tick();
  }
}

void ShowCycle::ChooseAhead() {
  if (!services_.loader || ahead_) {
    return;
  }
  // The choice is made as the tick would make it, and the state takes it at the
  // tick: until then it shows what the ticks have done.
  const int shownPos = state_.PicPos;
  const int shownLast = state_.LastPicPos;
  if (!ChoosePicPos(state_, *services_.random)) {
    // The scan of a folder has not found the next picture yet; the choice is made
    // here when it has.
    waitingForScan_ = true;
    return;
  }
  ChosenAhead& ahead = ahead_.emplace();
  ahead.path = state_.PicList[static_cast<std::size_t>(state_.PicPos)];
  ahead.picPos = std::exchange(state_.PicPos, shownPos);
  ahead.lastPicPos = std::exchange(state_.LastPicPos, shownLast);
  ahead.colorTick = NextColorTick(state_);
  LoadAhead();
  if (tickOpen_ && !choiceTaken_ && ahead_) {
    TakeChoice();
  }
}

void ShowCycle::LoadAhead() {
  loading_ = true;
  ahead_->sampledFor = services_.screen->PrimaryScreenSize();
  LoadRequest request = RequestFor(ahead_->sampledFor, ahead_->colorTick);
  services_.loader->Load(ahead_->path, std::move(request), [this](DrawnPicture loaded) {
    loading_ = false;
    const ScreenSize sampledFor = ahead_->sampledFor;
    const ScreenSize screen = services_.screen->PrimaryScreenSize();
    if (loaded.loaded &&
        (screen.widthPx != sampledFor.widthPx || screen.heightPx != sampledFor.heightPx)) {
      // The screen changed size meanwhile: the samples fit the old one.
      LoadAhead();
      return;
    }
    const bool backdropMissing = BackdropMissing(loaded, sampledFor);
    ahead_->loaded = std::move(loaded);
    if (backdropMissing) {
      EnsureBackdrop(sampledFor, [this] { GoOn(); });
      return;
    }
    GoOn();
  });
}

void ShowCycle::TakeChoice() {
  choiceTaken_ = true;
  state_.PicPos = ahead_->picPos;
  state_.LastPicPos = ahead_->lastPicPos;
  PickNextSound(state_, *services_.random);
  GoOn();
}

void ShowCycle::GoOn() {
  if (tickOpen_ && choiceTaken_ && !loading_ && ahead_ && ahead_->loaded) {
    ShowAhead();
  }
}

void ShowCycle::ShowAhead() {
  ChosenAhead ahead = std::move(*ahead_);
  ahead_.reset();
  const DrawnPicture& loaded = *ahead.loaded;
  const ScreenSize screen = services_.screen->PrimaryScreenSize();
  const bool resized =
      screen.widthPx != ahead.sampledFor.widthPx || screen.heightPx != ahead.sampledFor.heightPx;
  // The show never shows a picture that is no longer on the disk.
  const bool changed = StampOf(ahead.path) != loaded.stamp;
  if (!changed && (!resized || !loaded.loaded)) {
    LoadEnded(loaded, ahead.path, screen);
    return;
  }
  LoadForDisplay(ahead.path);
}

LoadRequest ShowCycle::RequestFor(ScreenSize screen, int colorTick) {
  // The worker samples the picture for the boxes the display step fills; what it
  // is given of the state is a copy, as the state is the GUI thread's.
  LoadRequest request;
  request.layout = [next = NextPlacementOf(state_), screen](QSize upright) {
    return NextDrawnBoxes(next, screen, upright);
  };
  request.background = NextBackColor(state_, colorTick, window_.Color()).rgb();
  return request;
}

void ShowCycle::LoadForDisplay(const std::string& path) {
  loading_ = true;
  const ScreenSize screen = services_.screen->PrimaryScreenSize();
  LoadRequest request = RequestFor(screen, state_.ColorTick);
  services_.loader->Load(path, std::move(request),
                         [this, path, screen](const DrawnPicture& loaded) {
                           loading_ = false;
                           LoadEnded(loaded, path, screen);
                         });
}

void ShowCycle::LoadEnded(const DrawnPicture& loaded, const std::string& path,
                          ScreenSize sampledFor) {
  const ScreenSize screen = services_.screen->PrimaryScreenSize();
  if (loaded.loaded &&
      (screen.widthPx != sampledFor.widthPx || screen.heightPx != sampledFor.heightPx)) {
    // The screen changed size during the load: the samples fit the old one.
    LoadForDisplay(path);
    return;
  }
  const auto show = [this, loaded, path] {
    if (const std::optional<std::string> failure = LoadFailure(loaded)) {
      ShowFallback(path, *failure);
    } else {
      ShowPicture(&loaded, path);
    }
  };
  if (BackdropMissing(loaded, screen)) {
    EnsureBackdrop(screen, show);
    return;
  }
  show();
}

bool ShowCycle::BackdropMissing(const DrawnPicture& loaded, ScreenSize screen) const {
  if (state_.PicDisplay != DisplayMode::PicInPic || (!backdropFrom_ && !fallbackShown_)) {
    return false;
  }
  const TPicture& fallback = FallbackPicture();
  const QSize shown =
      LoadFailure(loaded) ? QSize(fallback.Width(), fallback.Height()) : loaded.upright;
  if (NextCoversBackdrop(NextPlacementOf(state_), screen, shown)) {
    return false;
  }
  return !backdropFor_ || backdropFor_->widthPx != screen.widthPx ||
         backdropFor_->heightPx != screen.heightPx;
}

void ShowCycle::EnsureBackdrop(ScreenSize screen, std::function<void()> then) {
  if (backdropFrom_ && !shownWhole_.isNull()) {
    // The box drew every pixel of the picture at its own size: the backdrop is
    // sampled from those, as from the decode of its file.
    DrawnSampler sampler([box = BackdropBox(screen)](QSize) { return std::vector<DrawnBox>{box}; },
                         backdropMemory_);
    FeedRows(shownWhole_.convertToFormat(QImage::Format_RGB888), sampler);
    TPicture picture;
    picture.AssignDrawn(shownKind_, shownWhole_.size(), sampler.TakeDrawn());
    images_.nextBackdrop = BackdropOf(picture, screen);
    backdropFor_ = screen;
    then();
    return;
  }
  if (backdropFrom_) {
    RemakeBackdrop(screen, std::move(then));
    return;
  }
  images_.nextBackdrop = BackdropOf(FallbackPicture(), screen);
  backdropFor_ = screen;
  then();
}

void ShowCycle::ShowFallback(const std::string& path, const std::string& failure) {
  qCWarning(lcPicture, "Picture %s shown as the fallback: %s", path.c_str(), failure.c_str());
  ShowPicture(nullptr, path);
}

void ShowCycle::RemakeBackdrop(ScreenSize sampledFor, std::function<void()> then) {
  loading_ = true;
  LoadRequest request;
  request.layout = [box = BackdropBox(sampledFor)](QSize) { return std::vector<DrawnBox>{box}; };
  request.background = NextBackColor(state_, state_.ColorTick, window_.Color()).rgb();
  const std::string from = *backdropFrom_;
  services_.loader->Load(from, std::move(request),
                         [this, sampledFor, then = std::move(then)](const DrawnPicture& remade) {
                           loading_ = false;
                           // A file that has changed or gone since leaves the backdrop
                           // empty.
                           backdropFor_ = sampledFor;
                           if (remade.loaded && !remade.drawn.empty()) {
                             TPicture picture;
                             picture.AssignDrawn(remade.kind, remade.upright, remade.drawn);
                             images_.nextBackdrop = BackdropOf(picture, sampledFor);
                           }
                           then();
                         });
}

void ShowCycle::ShowPicture(const DrawnPicture* loaded, const std::string& path) {
  shownWhole_ = QImage();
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
  fallbackShown_ = loaded == nullptr;
  if (loaded != nullptr && loaded->drawn.size() == 1 &&
      loaded->drawn[0].image.image.size() == loaded->upright) {
    shownWhole_ = loaded->drawn[0].image.image;
    shownKind_ = loaded->kind;
  }
  backdropFor_ = images_.nextBackdrop.Kind() != GraphicKind::None
                     ? std::optional(services_.screen->PrimaryScreenSize())
                     : std::nullopt;
  images_.Image5.Clear();
  tickOpen_ = false;
  window_.Repaint();
  ChooseAhead();
  if (tickWaiting_) {
    tickWaiting_ = false;
    Tick();
  }
}

}  // namespace orvalo
