#include "platform/media/WaveHeader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace orvalo {

namespace {

// The bytes of the file at any offset: from memory or from a descriptor.
class WaveBytes {
 public:
  explicit WaveBytes(std::span<const std::uint8_t> file) : file_(file), size_(file.size()) {}
  WaveBytes(int descriptor, std::uint64_t size) : descriptor_(descriptor), size_(size) {}

  std::uint64_t Size() const { return size_; }

  // Reads `into.size()` bytes at `offset`, which the caller has checked lie in the file.
  bool Read(std::uint64_t offset, std::span<std::uint8_t> into) const {
    if (into.empty()) {
      return true;
    }
    if (descriptor_ < 0) {
      std::memcpy(into.data(), file_.data() + offset, into.size());
      return true;
    }
    std::size_t done = 0;
    while (done < into.size()) {
      const ssize_t got = pread(descriptor_, into.data() + done, into.size() - done,
                                static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got <= 0) {
        return false;  // an error, or the file cut short since its size was taken
      }
      done += static_cast<std::size_t>(got);
    }
    return true;
  }

 private:
  std::span<const std::uint8_t> file_;
  int descriptor_ = -1;
  std::uint64_t size_ = 0;
};

std::uint32_t Little16(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8;
}

std::uint32_t Little32(const std::uint8_t* at) {
  return Little16(at) | Little16(at + 2) << 16;
}

bool IsId(const std::uint8_t* at, const char (&id)[5]) {
  return std::memcmp(at, id, 4) == 0;
}

// The fields the loader takes from a format chunk of `length` bytes whose first
// bytes (up to 40) are `format`.
WaveFault CheckFormat(std::span<const std::uint8_t> format, std::uint32_t length) {
  constexpr std::uint32_t kFields = 16;
  constexpr std::uint32_t kExtensible = 40;  // with the sub-format's code
  if (length < kFields || (Little16(format.data()) == 0xFFFE && length < kExtensible)) {
    return WaveFault::FormatTooShort;
  }
  const std::uint32_t channels = Little16(format.data() + 2);
  const std::uint32_t rate = Little32(format.data() + 4);
  if (channels == 0) {
    return WaveFault::NoChannels;
  }
  if (channels > kMaxWaveChannels) {
    return WaveFault::TooManyChannels;
  }
  if (rate < kMinWaveRateHz || rate > kMaxWaveRateHz) {
    return WaveFault::RateOutOfRange;
  }
  if (Little16(format.data() + 12) == 0) {
    return WaveFault::NoBlockAlign;
  }
  if (Little16(format.data() + 14) == 0) {
    return WaveFault::NoBits;
  }
  return WaveFault::None;
}

// A sampler chunk: nine 32-bit fields, the eighth the number of loops, then the
// loops of six fields each, all of which the loader reads.
WaveFault CheckSampler(std::span<const std::uint8_t> body) {
  constexpr std::uint64_t kHead = 36;
  constexpr std::uint64_t kLoop = 24;
  if (body.size() < kHead || kHead + kLoop * Little32(body.data() + 28) > body.size()) {
    return WaveFault::BadSampler;
  }
  return WaveFault::None;
}

// A LIST chunk, which the loader scans byte by byte when it is an INFO list: at
// each title, artist, album or copyright tag it reads a 32-bit length and then
// the text after it up to its NUL.
WaveFault CheckList(std::span<const std::uint8_t> body) {
  const std::size_t length = body.size();
  if (length < 4) {
    return WaveFault::BadInfoList;  // the loader would compare 4 bytes, then count down past 0
  }
  if (!IsId(body.data(), "INFO")) {
    return WaveFault::None;
  }
  std::size_t i = 4;
  while (i + 4 < length) {
    const std::uint8_t* at = body.data() + i;
    if (!(IsId(at, "INAM") || IsId(at, "IART") || IsId(at, "IALB") || IsId(at, "BCPR"))) {
      ++i;
      continue;
    }
    i += 4;
    if (i + 4 > length) {
      return WaveFault::BadInfoList;
    }
    const std::uint32_t field = Little32(body.data() + i);
    if (field > length) {
      continue;  // the loader passes over a field of that length
    }
    i += 4;
    if (i >= length || std::memchr(body.data() + i, 0, length - i) == nullptr) {
      return WaveFault::BadInfoList;
    }
    i += field;
  }
  return WaveFault::None;
}

std::uint32_t Big32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) << 24 | static_cast<std::uint32_t>(at[1]) << 16 |
         static_cast<std::uint32_t>(at[2]) << 8 | at[3];
}

// An ID3 tag, whose title, artist, album and copyright frames the loader decodes
// from a buffer of 1,024 bytes on its stack, copying as many bytes as the frame's
// size says. Every place that could be such a frame counts, wherever the loader's
// walk over the frames would find it; its size is read both as ID3 2.3 (32 bits)
// and as 2.4 (synch-safe) writes it.
WaveFault CheckId3(std::span<const std::uint8_t> body) {
  constexpr std::uint32_t kLoaderBuffer = 1024;
  for (std::size_t i = 0; i + 8 <= body.size(); ++i) {
    const std::uint8_t* at = body.data() + i;
    if (!(IsId(at, "TIT2") || IsId(at, "TPE1") || IsId(at, "TALB") || IsId(at, "TCOP"))) {
      continue;
    }
    const std::uint32_t plain = Big32(at + 4);
    const std::uint32_t synchSafe =
        (at[4] & 0x7Fu) << 21 | (at[5] & 0x7Fu) << 14 | (at[6] & 0x7Fu) << 7 | (at[7] & 0x7Fu);
    if (plain >= kLoaderBuffer || synchSafe >= kLoaderBuffer) {
      return WaveFault::BadId3Tag;
    }
  }
  return WaveFault::None;
}

// The chunks the loader reads: the sound data, and those whose body it reads.
enum class ChunkKind { Other, Data, Format, Sampler, List, Id3 };

ChunkKind KindOf(const std::uint8_t* id) {
  if (IsId(id, "data")) {
    return ChunkKind::Data;
  }
  if (IsId(id, "fmt ")) {
    return ChunkKind::Format;
  }
  if (IsId(id, "smpl")) {
    return ChunkKind::Sampler;
  }
  if (IsId(id, "LIST")) {
    return ChunkKind::List;
  }
  return IsId(id, "id3 ") ? ChunkKind::Id3 : ChunkKind::Other;
}

// The RIFF header that opens a WAV file, of 12 bytes.
constexpr std::uint64_t kRiffHead = 12;

WaveFault CheckRiffHead(const WaveBytes& file) {
  std::uint8_t head[kRiffHead];
  if (file.Size() < sizeof head || !file.Read(0, head)) {
    return file.Size() < sizeof head ? WaveFault::NotWave : WaveFault::Unreadable;
  }
  if (!IsId(head, "RIFF") || !IsId(head + 8, "WAVE")) {
    return WaveFault::NotWave;
  }
  return WaveFault::None;
}

// Reads into `body` and checks the body of a chunk whose body the loader reads,
// `length` bytes at `begin`.
WaveFault CheckBody(const WaveBytes& file, ChunkKind kind, std::uint64_t begin,
                    std::uint32_t length, std::vector<std::uint8_t>& body) {
  if (length > kMaxWaveMetadataBytes) {
    return WaveFault::ChunkTooLarge;
  }
  body.resize(kind == ChunkKind::Format ? std::min<std::uint32_t>(length, 40) : length);
  if (!file.Read(begin, body)) {
    return WaveFault::Unreadable;
  }
  switch (kind) {
    case ChunkKind::Format:
      return CheckFormat(body, length);
    case ChunkKind::Sampler:
      return CheckSampler(body);
    case ChunkKind::List:
      return CheckList(body);
    case ChunkKind::Id3:
      return CheckId3(body);
    case ChunkKind::Other:
    case ChunkKind::Data:
      break;
  }
  return WaveFault::None;
}

WaveFault Check(const WaveBytes& file) {
  if (const WaveFault fault = CheckRiffHead(file); fault != WaveFault::None) {
    return fault;
  }
  const std::uint64_t size = file.Size();
  bool format = false;
  bool data = false;
  std::vector<std::uint8_t> body;
  // A header cut short at the end reads as size 0 to the loader, which ends its walk.
  for (std::uint64_t offset = kRiffHead; offset + 8 <= size;) {
    std::uint8_t chunk[8];
    if (!file.Read(offset, chunk)) {
      return WaveFault::Unreadable;
    }
    const std::uint32_t length = Little32(chunk + 4);
    if (length == 0) {
      break;
    }
    const std::uint64_t begin = offset + 8;
    if (length > size - begin) {
      return WaveFault::ChunkPastEnd;
    }
    offset = begin + length;
    const ChunkKind kind = KindOf(chunk);
    if (kind == ChunkKind::Data) {
      data = true;
      continue;
    }
    if (kind == ChunkKind::Other) {
      continue;  // passed over unread
    }
    format = format || kind == ChunkKind::Format;
    if (const WaveFault fault = CheckBody(file, kind, begin, length, body);
        fault != WaveFault::None) {
      return fault;
    }
  }
  if (!format) {
    return WaveFault::NoFormat;
  }
  return data ? WaveFault::None : WaveFault::NoData;
}

}  // namespace

WaveFault CheckWaveHeader(std::span<const std::uint8_t> file) {
  return Check(WaveBytes(file));
}

WaveFault CheckWaveFile(int descriptor) {
  struct stat info {};
  if (fstat(descriptor, &info) != 0 || info.st_size < 0) {
    return WaveFault::Unreadable;
  }
  return Check(WaveBytes(descriptor, static_cast<std::uint64_t>(info.st_size)));
}

const char* WaveFaultText(WaveFault fault) {
  switch (fault) {
    case WaveFault::None:
      return "nothing is wrong with it";
    case WaveFault::NotWave:
      return "it is not a WAV file";
    case WaveFault::ChunkPastEnd:
      return "a part of it goes past the end of the file";
    case WaveFault::ChunkTooLarge:
      return "its metadata is too large";
    case WaveFault::NoFormat:
      return "it has no format";
    case WaveFault::FormatTooShort:
      return "its format is cut short";
    case WaveFault::NoChannels:
      return "its format has no channels";
    case WaveFault::TooManyChannels:
      return "its format has more than 8 channels";
    case WaveFault::RateOutOfRange:
      return "its sample rate is out of range";
    case WaveFault::NoBlockAlign:
      return "its format has a block alignment of 0";
    case WaveFault::NoBits:
      return "its format has 0 bits per sample";
    case WaveFault::NoData:
      return "it holds no sound data";
    case WaveFault::BadSampler:
      return "its sampler loops go past their chunk";
    case WaveFault::BadInfoList:
      return "its INFO list goes past its chunk";
    case WaveFault::BadId3Tag:
      return "its ID3 tag has a text frame longer than it can take";
    case WaveFault::Unreadable:
      return "it cannot be read";
  }
  return "it cannot be read";
}

}  // namespace orvalo
