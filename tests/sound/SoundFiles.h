#pragma once

// Sound files made in memory for the sound tests, and the helpers that wait on the
// event loop and read what SDL's disk driver wrote.

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <string>

#include "tests/support/TempDir.h"

namespace orvalo::test {

namespace detail {

inline void PutLittle(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
}

inline void PutBig(std::string& out, std::uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
}

}  // namespace detail

// A 16-bit mono PCM WAV file of a 440 Hz sine at half of full scale.
inline std::string SineWav(int lengthMs, int rateHz = 22050) {
  const std::uint32_t frames = static_cast<std::uint32_t>(std::int64_t{rateHz} * lengthMs / 1000);
  const std::uint32_t dataBytes = frames * 2;
  std::string out = "RIFF";
  detail::PutLittle(out, 36 + dataBytes, 4);
  out += "WAVEfmt ";
  detail::PutLittle(out, 16, 4);
  detail::PutLittle(out, 1, 2);  // PCM
  detail::PutLittle(out, 1, 2);  // mono
  detail::PutLittle(out, static_cast<std::uint32_t>(rateHz), 4);
  detail::PutLittle(out, static_cast<std::uint32_t>(rateHz) * 2, 4);
  detail::PutLittle(out, 2, 2);
  detail::PutLittle(out, 16, 2);
  out += "data";
  detail::PutLittle(out, dataBytes, 4);
  for (std::uint32_t i = 0; i < frames; ++i) {
    const double value = 16384.0 * std::sin(2 * std::numbers::pi * 440.0 * i / rateHz);
    detail::PutLittle(out, static_cast<std::uint32_t>(static_cast<std::int16_t>(value)), 2);
  }
  return out;
}

// A format 0 MIDI file that holds one piano note (middle C) for `noteMs`. The
// synthesiser's release tail makes the sound end about 3 s after the note.
inline std::string OneNoteMidi(int noteMs) {
  std::string track;
  // Delta times are variable-length numbers of ticks; one tick is 1 ms here.
  auto delta = [&track](std::uint32_t ticks) {
    std::string bytes(1, static_cast<char>(ticks & 0x7F));
    while ((ticks >>= 7) != 0) {
      bytes.insert(bytes.begin(), static_cast<char>(0x80 | (ticks & 0x7F)));
    }
    track += bytes;
  };
  delta(0);
  track += std::string("\xFF\x51\x03\x0F\x42\x40", 6);  // tempo: 1,000,000 us per quarter
  delta(0);
  track += std::string("\xC0\x00", 2);  // program: acoustic grand piano
  delta(0);
  track += std::string("\x90\x3C\x64", 3);  // note on, velocity 100
  delta(static_cast<std::uint32_t>(noteMs));
  track += std::string("\x80\x3C\x40", 3);  // note off
  delta(0);
  track += std::string("\xFF\x2F\x00", 3);  // end of track
  std::string out = "MThd";
  detail::PutBig(out, 6, 4);
  detail::PutBig(out, 0, 2);     // format 0
  detail::PutBig(out, 1, 2);     // one track
  detail::PutBig(out, 1000, 2);  // ticks per quarter
  out += "MTrk";
  detail::PutBig(out, static_cast<std::uint32_t>(track.size()), 4);
  return out + track;
}

// Processes events until `done` holds or `timeoutMs` passes; whether `done` held.
inline bool SpinUntil(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

inline void SpinFor(int ms) {
  SpinUntil([] { return false; }, ms);
}

// The largest absolute sample in `bytes` of 16-bit samples from `fromByte` on.
inline int PeakSample(const std::string& bytes, std::size_t fromByte = 0) {
  int peak = 0;
  for (std::size_t i = fromByte & ~std::size_t{1}; i + 1 < bytes.size(); i += 2) {
    const auto sample = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                  (static_cast<unsigned char>(bytes[i + 1]) << 8));
    peak = std::max(peak, std::abs(static_cast<int>(sample)));
  }
  return peak;
}

// SDL's disk driver writes 16-bit stereo at 44.1 kHz: bytes per millisecond.
constexpr std::size_t kDiskBytesPerMs = 44100 * 4 / 1000;

}  // namespace orvalo::test
