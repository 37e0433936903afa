#pragma once

#include <cstdint>
#include <span>

namespace orvalo {

// What keeps a WAV file from SDL_mixer's WAV loader, which trusts the file's
// header: a format with no channels or no rate divides by zero inside it, its
// sampler and INFO list parsers read as far as their counts say, and its ID3
// parser copies a long text frame over its stack. The check walks
// the chunks as that loader does (one after another from the RIFF header, no pad
// byte after an odd size, the walk ending at a chunk of size 0 or at the end of
// the file) and refuses what the loader cannot take safely.
enum class WaveFault {
  None,
  NotWave,          // no RIFF header of form WAVE
  ChunkPastEnd,     // a chunk's size goes past the end of the file
  ChunkTooLarge,    // a chunk the loader reads into memory is above kMaxWaveMetadataBytes
  NoFormat,         // no "fmt " chunk
  FormatTooShort,   // a format shorter than its fields
  NoChannels,       // 0 channels
  TooManyChannels,  // more than kMaxWaveChannels
  RateOutOfRange,   // a rate outside kMinWaveRateHz to kMaxWaveRateHz (0 included)
  NoBlockAlign,     // a block alignment of 0
  NoBits,           // 0 bits per sample
  NoData,           // no "data" chunk
  BadSampler,       // a "smpl" chunk whose loops go past its end
  BadInfoList,      // a "LIST" chunk whose INFO fields go past its end
  BadId3Tag,   // an "id3 " chunk with a title, artist, album or copyright of 1,024 bytes or more
  Unreadable,  // a read of the file failed
};

// What SDL's audio streams convert.
inline constexpr unsigned kMaxWaveChannels = 8;
// Converting from a lower rate makes each of the loader's reads expand a
// thousandfold or more; above the higher one no WAV is recorded.
inline constexpr std::uint32_t kMinWaveRateHz = 1000;
inline constexpr std::uint32_t kMaxWaveRateHz = 768000;
// Metadata chunks are read whole into memory: none holds this much.
inline constexpr std::uint32_t kMaxWaveMetadataBytes = 16u << 20;

// The check over the file's bytes, all of them.
WaveFault CheckWaveHeader(std::span<const std::uint8_t> file);

// The check over the open file `descriptor`, read with pread() (its file offset
// stays where it is), with the size fstat() gives.
WaveFault CheckWaveFile(int descriptor);

// The fault in words, to follow "cannot be played: ".
const char* WaveFaultText(WaveFault fault);

}  // namespace orvalo
