#include "platform/media/LoadingMediaPlayer.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "platform/fs/Exception.h"
#include "platform/fs/FileBytes.h"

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

// A module is some megabytes; a file far larger is none.
constexpr std::int64_t kMaxModuleBytes = std::int64_t{256} << 20;

// Why the open file is no shared object that the dynamic loader can map whole,
// empty when it is one: an ELF header of this machine's class and byte order, and
// every part that the program headers map, and the section headers, inside the
// file. A file cut short would map, and the first touch of a page past its end
// would end the process with SIGBUS.
std::string WhyNotAModule(const RegularFile& file) {
  const std::int64_t size = file.Size();
  if (size > kMaxModuleBytes) {
    return "too large for a sound module";
  }
  ElfW(Ehdr) header{};
  if (size < static_cast<std::int64_t>(sizeof header) ||
      ::pread(file.Descriptor(), &header, sizeof header, 0) != sizeof header) {
    return "too short for a shared object";
  }
  const unsigned char ownClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
  const unsigned char ownOrder =
      __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ownClass ||
      header.e_ident[EI_DATA] != ownOrder || header.e_type != ET_DYN ||
      header.e_phentsize != sizeof(ElfW(Phdr))) {
    return "not a shared object of this machine";
  }
  const auto inside = [size](std::uint64_t offset, std::uint64_t length) {
    return offset <= static_cast<std::uint64_t>(size) &&
           length <= static_cast<std::uint64_t>(size) - offset;
  };
  if (!inside(header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(ElfW(Phdr))) ||
      (header.e_shoff != 0 &&
       !inside(header.e_shoff, std::uint64_t{header.e_shnum} * header.e_shentsize))) {
    return "cut short";
  }
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  const auto bytes = static_cast<ssize_t>(segments.size() * sizeof(ElfW(Phdr)));
  if (::pread(file.Descriptor(), segments.data(), static_cast<std::size_t>(bytes),
              static_cast<off_t>(header.e_phoff)) != bytes) {
    return "cut short";
  }
  for (const ElfW(Phdr) & segment : segments) {
    if (segment.p_type == PT_LOAD && !inside(segment.p_offset, segment.p_filesz)) {
      return "cut short";
    }
  }
  return {};
}

const SoundModule& ProcessSoundModule() {
  static const SoundModule module = LoadSoundModule(SoundModulePaths());
  return module;
}

}  // namespace

SoundModule LoadSoundModule(const std::vector<std::string>& paths) {
  SoundModule module;
  for (const std::string& path : paths) {
    // A file is checked first and loaded through its checked descriptor; a bare
    // name is the dynamic loader's to find.
    RegularFile file;
    std::string loaded = path;
    if (path.find('/') != std::string::npos) {
      file = RegularFile(path);
      const std::string why = file.IsOpen() ? WhyNotAModule(file) : file.Reason();
      if (!why.empty()) {
        module.failure += module.failure.empty() ? "" : "; ";
        module.failure.append(path).append(": ").append(why);
        continue;
      }
      loaded = "/proc/self/fd/" + std::to_string(file.Descriptor());
    }
    void* handle = ::dlopen(loaded.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = ::dlerror();
      module.failure += (module.failure.empty() ? "" : "; ") + path + ": " +
                        std::string(why ? why : "cannot be loaded");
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
    // The module stays loaded, and its descriptor open, for the life of the
    // process: the loader knows it by /proc/self/fd/N, the name through which
    // crash reports and sanitizers read its symbols.
    static_cast<void>(file.Release());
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
