// Fuzzes the bitmap reader: from memory, and from a file through the reader that
// reads rows straight into the image. Both must agree, in their pixels or in failing.

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/fs/Exception.h"
#include "platform/fs/FileBytes.h"
#include "platform/picture/BmpReader.h"

namespace {

// Small enough that each run stays quick; the size checks are the same at any limit.
constexpr orvalo::DecodeLimits kLimits{std::int64_t{1} << 22, 100};

bool DecodeFromMemory(const std::uint8_t* data, std::size_t size, QImage& image) {
  try {
    image = orvalo::DecodeBmp({data, size}, kLimits);
    return true;
  } catch (const orvalo::Exception&) {
    return false;
  }
}

bool DecodeFromFile(const std::uint8_t* data, std::size_t size, QImage& image) {
  const int fd = memfd_create("fuzz.bmp", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) std::abort();
  bool ok = false;
  try {
    orvalo::PictureFile file("/proc/self/fd/" + std::to_string(fd));
    image = orvalo::ReadBmp(file, kLimits);
    ok = true;
  } catch (const orvalo::Exception&) {
  }
  close(fd);
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QImage fromMemory;
  QImage fromFile;
  const bool memoryOk = DecodeFromMemory(data, size, fromMemory);
  const bool fileOk = DecodeFromFile(data, size, fromFile);
  if (memoryOk != fileOk || fromMemory != fromFile) std::abort();
  if (memoryOk && (fromMemory.isNull() || fromMemory.format() != QImage::Format_RGB888)) {
    std::abort();
  }
  return 0;
}
