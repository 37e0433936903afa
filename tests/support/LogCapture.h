#pragma once

// Records the lines written through Qt's logging while it lives, instead of
// printing them, so that a test can check what a failure left in the log.

#include <QtGlobal>
#include <string>
#include <vector>

namespace orvalo::test {

class LogCapture {
 public:
  struct Line {
    std::string category;
    std::string text;
  };

  LogCapture() {
    Current() = this;
    previous_ = qInstallMessageHandler(&LogCapture::Record);
  }
  ~LogCapture() {
    qInstallMessageHandler(previous_);
    Current() = nullptr;
  }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The lines of `category` ("orvalo.picture") recorded so far.
  std::vector<std::string> Of(const std::string& category) const {
    std::vector<std::string> texts;
    for (const Line& line : lines_) {
      if (line.category == category) {
        texts.push_back(line.text);
      }
    }
    return texts;
  }
  void Clear() { lines_.clear(); }

 private:
  static LogCapture*& Current() {
    static LogCapture* current = nullptr;
    return current;
  }
  static void Record(QtMsgType /*type*/, const QMessageLogContext& context,
                     const QString& message) {
    if (LogCapture* capture = Current()) {
      capture->lines_.push_back(
          {context.category != nullptr ? context.category : "", message.toStdString()});
    }
  }

  QtMessageHandler previous_ = nullptr;
  std::vector<Line> lines_;
};

}  // namespace orvalo::test
