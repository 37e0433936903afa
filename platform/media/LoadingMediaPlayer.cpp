#include "platform/media/LoadingMediaPlayer.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/app/Exception.h"

namespace orvalo {

namespace {

constexpr const char* kModuleName = "orvalo-sound.so";
constexpr const char* kNothingOpenText = "No MCI device open";

class LoadingMediaPlayer final : public MediaPlayer {
 public:
  explicit LoadingMediaPlayer(const SoundModule& (*load)()) : load_(load) {}

  void SetFileName(const std::string& path) override {
    fileName_ = path;
    if (inner_) {
      inner_->SetFileName(path);
    }
  }

  void Open() override {
    if (!Load()) {
      throw Exception(failure_);
    }
    inner_->Open();
  }

  // Before the module is loaded nothing can be open, so these need not load it.
  void Play() override {
    if (!inner_) {
      throw Exception(kNothingOpenText);
    }
    inner_->Play();
  }

  void Stop() override {
    if (!inner_) {
      throw Exception(kNothingOpenText);
    }
    inner_->Stop();
  }

  PlayerMode Mode() const override { return inner_ ? inner_->Mode() : PlayerMode::NotReady; }

  void PrepareMidi() override {
    if (Load()) {
      inner_->PrepareMidi();
    }
  }

 private:
  // Makes the inner player once; false, with the reason in failure_, when the
  // module cannot be loaded.
  bool Load() {
    if (inner_) {
      return true;
    }
    if (!failure_.empty()) {
      return false;
    }
    const SoundModule& module = load_();
    if (module.create == nullptr) {
      failure_ = "The sound player cannot be loaded: " + module.failure;
      return false;
    }
    inner_.reset(module.create());
    inner_->SetFileName(fileName_);
    inner_->OnNotify = [this] {
      if (OnNotify) {
        OnNotify();
      }
    };
    return true;
  }

  const SoundModule& (*load_)();
  std::string fileName_;
  std::unique_ptr<MediaPlayer> inner_;
  std::string failure_;
};

const SoundModule& ProcessSoundModule() {
  static const SoundModule module = LoadSoundModule(SoundModulePaths());
  return module;
}

}  // namespace

SoundModule LoadSoundModule(const std::vector<std::string>& paths) {
  SoundModule module;
  for (const std::string& path : paths) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = ::dlerror();
      module.failure += (module.failure.empty() ? "" : "; ") + std::string(why ? why : path);
      continue;
    }
    void* symbol = ::dlsym(handle, kSoundModuleFactory);
    if (symbol == nullptr) {
      module.failure +=
          (module.failure.empty() ? "" : "; ") + path + " has no " + kSoundModuleFactory;
      ::dlclose(handle);
      continue;
    }
    module.create = reinterpret_cast<SoundModuleFactory>(symbol);
    module.failure.clear();
    return module;
  }
  if (module.failure.empty()) {
    module.failure = std::string("no place to look for ") + kModuleName;
  }
  return module;
}

std::vector<std::string> SoundModulePaths() {
  std::vector<std::string> paths;
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path folder = program.parent_path();
    paths.push_back((folder / kModuleName).string());
    paths.push_back(
        (folder / ORVALO_SOUND_MODULE_RELATIVE_DIR / kModuleName).lexically_normal().string());
  }
  paths.push_back((std::filesystem::path(ORVALO_SOUND_MODULE_DIR) / kModuleName).string());
  return paths;
}

std::unique_ptr<MediaPlayer> CreateLoadingMediaPlayer(const SoundModule& (*load)()) {
  return std::make_unique<LoadingMediaPlayer>(load);
}

std::unique_ptr<MediaPlayer> CreateSystemMediaPlayer() {
  return CreateLoadingMediaPlayer(&ProcessSoundModule);
}

}  // namespace orvalo
