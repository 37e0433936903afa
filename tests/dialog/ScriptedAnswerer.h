#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "platform/dialogs/DialogAnswerer.h"

namespace orvalo::test {

// Answers the dialogs from a script, in order, and records what each showed. A
// dialog the script does not expect fails the test and is cancelled, so no test
// ever waits for a person.
class ScriptedAnswerer final : public DialogAnswerer {
 public:
  // The next message box is closed with `result`.
  void ExpectMessage(ModalResult result) { script_.push_back(result); }
  // The next file dialog confirms `path`, or is cancelled for nullopt.
  void ExpectOpenFile(std::optional<QString> path) {
    script_.push_back(
        FileAnswer{path ? std::optional<QStringList>(QStringList{*path}) : std::nullopt});
  }
  // The next file dialog confirms `entries`, in that order.
  void ExpectOpenFiles(QStringList entries) { script_.push_back(FileAnswer{std::move(entries)}); }

  ModalResult AnswerMessage(const MessageRequest& request) override {
    messages.push_back(request);
    if (script_.empty() || !std::holds_alternative<ModalResult>(script_.front())) {
      ADD_FAILURE() << "unexpected message box: " << request.text.toStdString();
      return ModalResult::mrCancel;
    }
    const ModalResult result = std::get<ModalResult>(script_.front());
    script_.pop_front();
    return result;
  }

  std::optional<QStringList> AnswerOpenFile(const OpenFileRequest& request) override {
    files.push_back(request);
    if (script_.empty() || !std::holds_alternative<FileAnswer>(script_.front())) {
      ADD_FAILURE() << "unexpected file dialog";
      return std::nullopt;
    }
    const FileAnswer answer = std::get<FileAnswer>(script_.front());
    script_.pop_front();
    return answer.entries;
  }

  bool ScriptDone() const { return script_.empty(); }

  std::vector<MessageRequest> messages;
  std::vector<OpenFileRequest> files;

 private:
  struct FileAnswer {
    std::optional<QStringList> entries;
  };
  std::deque<std::variant<ModalResult, FileAnswer>> script_;
};

}  // namespace orvalo::test
