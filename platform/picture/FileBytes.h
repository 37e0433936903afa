#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace orvalo {

// The whole contents of one file, read at once.
class FileBytes {
 public:
  std::span<const std::uint8_t> Bytes() const { return {data_.get(), size_}; }

  // Reads the regular file at `path` whole. A missing, unreadable or special file
  // (a folder, a pipe, a device) or one above kMaxPictureFileBytes throws
  // orvalo::Exception. Never blocks on anything but the file's own reads.
  static FileBytes Read(const std::string& path);

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t size_ = 0;
};

}  // namespace orvalo
