#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace orvalo {

// Bytes read from a picture file. The memory may be kept from one read to the
// next, so that files of the same size or smaller need no new pages; it shrinks
// to what the last few reads needed once a large file has passed.
class FileBytes {
 public:
  FileBytes() = default;
  explicit FileBytes(std::size_t capacity);

  std::span<const std::uint8_t> Bytes() const { return {data_.get(), size_}; }
  std::uint8_t* Data() { return data_.get(); }
  std::size_t Capacity() const { return capacity_; }
  // Makes room for `capacity` bytes: new memory when what is held is smaller, or
  // far larger than any of the last kRecent reservations asked for (the largest
  // of them is then taken), the bytes held then being lost.
  void Reserve(std::size_t capacity);
  void SetSize(std::size_t size) { size_ = size; }

  static constexpr std::size_t kRecent = 4;

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::size_t recent_[kRecent] = {};
  std::size_t next_ = 0;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

// A file opened for reading so that nothing waits: the open does not block (a
// pipe or a device named like a file cannot hang the caller), and the open
// descriptor itself is checked to be a regular file, so the file read is the one
// checked even when the name is replaced meanwhile. Pictures, sound files and
// sound fonts are all opened this way, at every open.
class RegularFile {
 public:
  enum class Failure { None, Missing, System, Folder, Special };

  RegularFile() = default;
  // Opens `path`; on failure IsOpen() is false and Why() tells the reason.
  explicit RegularFile(const std::string& path);
  ~RegularFile();
  RegularFile(RegularFile&& other) noexcept;
  RegularFile& operator=(RegularFile&& other) noexcept;

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  // The size when opened.
  std::int64_t Size() const { return size_; }
  Failure Why() const { return failure_; }
  // The reason in words: the system's text for Missing and System, "Not a regular
  // file" for a folder or any other kind of file; empty when open.
  std::string Reason() const;
  // Gives the descriptor to the caller, who closes it.
  int Release();

 private:
  void Fail(Failure failure, int errorNumber);

  int fd_ = -1;
  std::int64_t size_ = 0;
  Failure failure_ = Failure::None;
  int errno_ = 0;
};

// The largest picture file read; a bitmap of 2^27 pixels (the largest picture the
// readers decode) with 32 bits per pixel fits.
inline constexpr std::int64_t kMaxPictureFileBytes = std::int64_t{640} << 20;

// A picture file open for reading. Opening a missing, unreadable or special file
// (a folder, a pipe, a device) or one above kMaxPictureFileBytes throws
// orvalo::Exception; nothing waits for anything but the file's own reads.
class PictureFile {
 public:
  explicit PictureFile(const std::string& path);
  ~PictureFile();
  PictureFile(const PictureFile&) = delete;
  PictureFile& operator=(const PictureFile&) = delete;

  // The size when opened.
  std::int64_t Size() const { return size_; }
  // Reads up to `bytes` bytes at `offset` into `into`; gives how many it read, fewer
  // only at the end of the file. Throws orvalo::Exception when the read fails.
  std::int64_t ReadAt(std::int64_t offset, std::uint8_t* into, std::int64_t bytes);
  // The whole file, as much as it holds now.
  FileBytes ReadAll();
  // Reads the whole file, as much as it holds now, into `into`, which grows only
  // when it is too small.
  void ReadAll(FileBytes& into);
  // The first `bytes` bytes of the file, or as many as it holds.
  FileBytes ReadHead(std::int64_t bytes);

 private:
  [[noreturn]] void FailOpen(const char* why);

  std::string path_;
  int fd_ = -1;
  std::int64_t size_ = 0;
};

}  // namespace orvalo
