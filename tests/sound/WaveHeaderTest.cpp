// The WAV header check that stands before SDL_mixer's WAV loader, over bytes in
// memory and over an open file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/media/WaveHeader.h"
#include "tests/sound/SoundFiles.h"
#include "tests/support/TempDir.h"

namespace orvalo::test {
namespace {

// Offsets in SineWav's file.
constexpr std::size_t kRiffSize = 4;
constexpr std::size_t kFormatTag = 20;
constexpr std::size_t kChannels = 22;
constexpr std::size_t kRate = 24;
constexpr std::size_t kBlockAlign = 32;
constexpr std::size_t kBits = 34;
constexpr std::size_t kDataId = 36;
constexpr std::size_t kDataSize = 40;

// Overwrites bytes in place, lowest first, so 0xFFFE in 2 bytes is stored as FE FF and the file
// keeps its length. The whole field must already lie within the string, as the index is not
// checked.
void Put(std::string& file, std::size_t at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    file[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
  }
}

// Adds no pad byte after an odd body: "abc" makes 11 bytes, and the case that holds it expects the
// next chunk's id to be found straight after them.
std::string Chunk(const std::string& id, const std::string& body) {
  std::string chunk = id;
  detail::PutLittle(chunk, static_cast<std::uint32_t>(body.size()), 4);
  return chunk + body;
}

// A sampler chunk's body claiming `loops` loops and holding `held` of them.
std::string Sampler(std::uint32_t loops, std::uint32_t held) {
  std::string body(36, '\0');
  // The count at byte 28 is set apart from the loops that follow, so the two can disagree:
  // Sampler(3, 2) has 36 + 48 = 84 bytes where 3 loops need 108.
  Put(body, 28, loops, 4);
  return body + std::string(24 * held, '\0');
}

// A sine with `extra` chunks between its format and its data.
std::string WithChunks(const std::string& extra) {
  std::string file = SineWav(50);
  // Pushes the data chunk back by the length of extra, so kDataId and kDataSize no longer point at
  // it. The RIFF size stays as it was, which the check must tolerate.
  file.insert(kDataId, extra);
  return file;
}

struct Case {
  const char* name;
  std::function<std::string()> make;
  WaveFault fault;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"a plain sine", [] { return SineWav(50); }, WaveFault::None},
      {"8 kHz stereo 8-bit",
       [] {
         std::string f = SineWav(50, 8000);
         Put(f, kChannels, 2, 2);
         Put(f, kBlockAlign, 2, 2);
         Put(f, kBits, 8, 2);
         return f;
       },
       WaveFault::None},
      {"a chunk of size 0 ends the walk after the data",
       [] { return SineWav(50) + std::string("junk\0\0\0\0garbage", 15); }, WaveFault::None},
      {"a header cut short at the end", [] { return SineWav(50) + "LIS"; }, WaveFault::None},
      {"an unknown chunk passed over", [] { return WithChunks(Chunk("bext", "abc")); },
       WaveFault::None},
      {"a sampler chunk that holds its loops",
       [] { return WithChunks(Chunk("smpl", Sampler(2, 2))); }, WaveFault::None},
      {"an INFO list with a title",
       [] { return WithChunks(Chunk("LIST", std::string("INFOINAM\x04\0\0\0Tea\0", 16))); },
       WaveFault::None},
      {"another kind of list", [] { return WithChunks(Chunk("LIST", "adtlxxxx")); },
       WaveFault::None},

      {"0 channels",
       [] {
         std::string f = SineWav(50);
         Put(f, kChannels, 0, 2);
         return f;
       },
       WaveFault::NoChannels},
      {"256 channels, 0 to an 8-bit count",
       [] {
         std::string f = SineWav(50);
         // 256 is 0x0100, whose low byte is 0: a count narrowed to 8 bits before the check would
         // come out as no channels instead of too many.
         Put(f, kChannels, 256, 2);
         return f;
       },
       WaveFault::TooManyChannels},
      {"9 channels",
       [] {
         std::string f = SineWav(50);
         Put(f, kChannels, 9, 2);
         return f;
       },
       WaveFault::TooManyChannels},
      {"rate 0",
       [] {
         std::string f = SineWav(50);
         Put(f, kRate, 0, 4);
         return f;
       },
       WaveFault::RateOutOfRange},
      {"rate 1 Hz",
       [] {
         std::string f = SineWav(50);
         Put(f, kRate, 1, 4);
         return f;
       },
       WaveFault::RateOutOfRange},
      {"rate above the int range",
       [] {
         std::string f = SineWav(50);
         // 2^31, one more than a 32-bit int holds; converted to int it would turn negative.
         Put(f, kRate, 0x80000000u, 4);
         return f;
       },
       WaveFault::RateOutOfRange},
      {"block alignment 0",
       [] {
         std::string f = SineWav(50);
         Put(f, kBlockAlign, 0, 2);
         return f;
       },
       WaveFault::NoBlockAlign},
      {"0 bits",
       [] {
         std::string f = SineWav(50);
         Put(f, kBits, 0, 2);
         return f;
       },
       WaveFault::NoBits},
      {"data size past the file",
       [] {
         std::string f = SineWav(50);
         // 2^32 - 16: added to the data's start at 44 in 32 bits, the end would wrap round to 28
         // and seem to lie inside the file.
         Put(f, kDataSize, 0xFFFFFFF0u, 4);
         return f;
       },
       WaveFault::ChunkPastEnd},
      {"data cut one byte short",
       [] {
         std::string f = SineWav(50);
         f.pop_back();
         return f;
       },
       WaveFault::ChunkPastEnd},
      {"format size past the file",
       [] {
         std::string f = SineWav(50);
         Put(f, 16, 0x7FFFFFFF, 4);
         return f;
       },
       WaveFault::ChunkPastEnd},
      {"a format shorter than its fields",
       [] {
         std::string f = SineWav(50);
         // The format body now runs from 20 to 34. Cutting out the two bytes at kBits as well puts
         // the data id right behind it, so the walk stays in step and only the short format can be
         // at fault.
         Put(f, 16, 14, 4);
         f.erase(34, 2);
         return f;
       },
       WaveFault::FormatTooShort},
      {"an extensible format without its sub-format",
       [] {
         std::string f = SineWav(50);
         // The format body still has 16 bytes, which end before the place of the sub-format that
         // this tag calls for.
         Put(f, kFormatTag, 0xFFFE, 2);
         return f;
       },
       WaveFault::FormatTooShort},
      {"a metadata chunk past the limit",
       [] {
         std::string f = SineWav(50);
         // One byte over the limit. The list's form is xxxx, not INFO, and a small list of another
         // kind passes, so the size alone brings the fault.
         f.insert(kDataId, Chunk("LIST", std::string(kMaxWaveMetadataBytes + 1, 'x')));
         return f;
       },
       WaveFault::ChunkTooLarge},
      {"sampler loops past the chunk", [] { return WithChunks(Chunk("smpl", Sampler(3, 2))); },
       WaveFault::BadSampler},
      {"a sampler chunk shorter than its head",
       [] { return WithChunks(Chunk("smpl", std::string(20, '\0'))); }, WaveFault::BadSampler},
      {"a sampler after the data",
       [] { return SineWav(50) + Chunk("smpl", Sampler(0x10000000, 0)); }, WaveFault::BadSampler},
      {"a list of 2 bytes", [] { return WithChunks(Chunk("LIST", "IN")); }, WaveFault::BadInfoList},
      {"a title with no NUL in the list",
       [] { return WithChunks(Chunk("LIST", std::string("INFOINAM\x04\0\0\0Teas", 16))); },
       WaveFault::BadInfoList},
      {"a title tag at the list's end",
       [] { return WithChunks(Chunk("LIST", std::string("INFOxINAM\x04\0", 11))); },
       WaveFault::BadInfoList},
      {"an ID3 tag with a short title",
       [] {
         // The length is given because the text holds NULs, at the first of which a plain C string
         // would end.
         return WithChunks(Chunk("id3 ", std::string("ID3\x03\0\0\0\0\0\x0f"
                                                     "TIT2\0\0\0\x05\0\0\0Tea\0",
                                                     25)));
       },
       WaveFault::None},
      {"an ID3 title of 1,024 bytes",
       [] {
         // The tag size carries 7 bits in each byte: 8 * 128 + 10 = 1034, the frame header's 10
         // bytes plus 1024. The frame's own size is a plain 4 * 256 = 1024.
         return WithChunks(Chunk("id3 ", std::string("ID3\x03\0\0\0\0\x08\x0a"
                                                     "TIT2\0\0\x04\0\0\0",
                                                     20) +
                                             std::string(1024, 'a')));
       },
       WaveFault::BadId3Tag},
      {"an ID3 2.4 artist of a synch-safe 1,024 bytes",
       [] {
         // Here the frame size has 7 bits a byte too, so 08 00 is 8 * 128 = 1024; read as a plain
         // number it would be 2048, more than the tag holds.
         return WithChunks(Chunk("id3 ", std::string("ID3\x04\0\0\0\0\x08\x0a"
                                                     "TPE1\0\0\x08\0\0\0",
                                                     20) +
                                             std::string(1024, 'a')));
       },
       WaveFault::BadId3Tag},
      {"no format",
       [] {
         std::string f = SineWav(50);
         f[12] = 'g';
         return f;
       },
       WaveFault::NoFormat},
      {"no data",
       [] {
         std::string f = SineWav(50);
         f[kDataId] = 'b';
         return f;
       },
       WaveFault::NoData},
      {"the data behind a chunk of size 0",
       [] { return WithChunks(std::string("pad \0\0\0\0", 8)); }, WaveFault::NoData},
      {"no RIFF",
       [] {
         std::string f = SineWav(50);
         f[0] = 'X';
         return f;
       },
       WaveFault::NotWave},
      {"a RIFF of another form",
       [] {
         std::string f = SineWav(50);
         f[8] = 'A';
         return f;
       },
       WaveFault::NotWave},
      {"empty", [] { return std::string(); }, WaveFault::NotWave},
      {"the RIFF size ignored, as the loader does",
       [] {
         std::string f = SineWav(50);
         Put(f, kRiffSize, 3, 4);
         return f;
       },
       WaveFault::None},
  };
  return cases;
}

TEST(WaveHeaderTest, HeadersTheLoaderCannotTakeAreRefused) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    // Kept in a variable because bytes points into it and must stay valid through the check.
    const std::string file = c.make();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file.data());
    EXPECT_EQ(CheckWaveHeader({bytes, file.size()}), c.fault) << WaveFaultText(c.fault);
  }
}

TEST(WaveHeaderTest, AnOpenFileIsCheckedAsItsBytesAreAndKeepsItsOffset) {
  TempDir dir;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.File("sound.wav");
    WriteFile(path, c.make());
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // A check reading from the current position would miss the RIFF at byte 0, and one that
    // rewinds would leave 0 behind. Seeking past the end is allowed, so this works for the empty
    // file too.
    ASSERT_EQ(lseek(fd, 3, SEEK_SET), 3);
    EXPECT_EQ(CheckWaveFile(fd), c.fault);
    EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 3);
    close(fd);
  }
  // -1 is never an open descriptor, so this is a failed read, told apart from the empty file's
  // NotWave.
  EXPECT_EQ(CheckWaveFile(-1), WaveFault::Unreadable);
}

}  // namespace
}  // namespace orvalo::test
