/*
 * Points the standard error descriptor at an in-memory file while a library step runs, then puts
 * the old stream back and reads out what was written. Take and Release both end the capture
 * through Finish, so the first call gets the text and a later one, the destructor's included,
 * finds none. A negative capture_ means that no capture is running.
 */
#include "platform/media/LibraryMessages.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace orvalo {

LibraryMessages::LibraryMessages() {
  // Text still buffered from before goes out first, or it would land in the capture.
  static_cast<void>(std::fflush(stderr));
  capture_ = memfd_create("orvalo-library-messages", MFD_CLOEXEC);
  if (capture_ < 0) {
    return;
  }
  saved_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (saved_ < 0 || dup2(capture_, STDERR_FILENO) < 0) {
    if (saved_ >= 0) {
      close(saved_);
      saved_ = -1;
    }
    close(capture_);
    capture_ = -1;
  }
}

LibraryMessages::~LibraryMessages() {
  Release();
}

std::string LibraryMessages::Finish() {
  if (capture_ < 0) {
    return {};
  }
  static_cast<void>(std::fflush(stderr));
  dup2(saved_, STDERR_FILENO);
  close(saved_);
  saved_ = -1;
  std::string text;
  char buffer[4096];
  off_t at = 0;
  // The descriptors made by dup2 share one file offset, which the writes left at the end; pread
  // reads from 0 regardless.
  for (ssize_t got = 0; (got = pread(capture_, buffer, sizeof buffer, at)) > 0; at += got) {
    text.append(buffer, static_cast<std::size_t>(got));
  }
  close(capture_);
  capture_ = -1;
  return text;
}

std::string LibraryMessages::Take() {
  const std::string text = Finish();
  std::string joined;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    std::string_view line = std::string_view(text).substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
      line.remove_suffix(1);
    }
    // Blank lines add no separator: "a\r\n\nb" gives "a; b".
    if (!line.empty()) {
      joined += (joined.empty() ? "" : "; ") + std::string(line);
    }
    start = end + 1;
  }
  return joined;
}

void LibraryMessages::Release() {
  const std::string text = Finish();
  // One write may take only part of the text.
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t put = write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (put <= 0) {
      break;
    }
    done += static_cast<std::size_t>(put);
  }
}

}  // namespace orvalo
