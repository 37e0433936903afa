#pragma once

#include <string>

namespace orvalo {

// What the sound libraries print on the standard error stream while a step runs:
// libmpg123 warns about a cut file there, libinstpatch about a font that is no
// font, each beside the one log line in which the program says what failed.
// Held round the step; Take() ends the capture and gives the text caught, each
// line joined to the next with "; " and no line end. The stream is the process's
// own, so a line another thread prints meanwhile is caught too: a caller that
// does not pass the text on writes it back (Release). Nothing is caught where the
// stream cannot be redirected.
class LibraryMessages final {
 public:
  LibraryMessages();
  ~LibraryMessages();
  LibraryMessages(const LibraryMessages&) = delete;
  LibraryMessages& operator=(const LibraryMessages&) = delete;

  // Ends the capture; the text caught.
  std::string Take();
  // Ends the capture, writing what was caught to the stream as it came.
  void Release();

 private:
  std::string Finish();

  int saved_ = -1;
  int capture_ = -1;
};

}  // namespace orvalo
