/*
 * Makes and starts one source at a time, so a later maker runs only after the sources before it
 * have refused.
 */
#include "idle/SourceChoice.h"

namespace orvalo::idle {

SourceChoice ChooseSource(const std::vector<SourceMaker>& makers,
                          std::chrono::milliseconds timeout) {
  SourceChoice choice;
  for (const SourceMaker& make : makers) {
    std::unique_ptr<IdleSource> source = make();
    std::string whyNot;
    if (source->Start(timeout, whyNot)) {
      choice.source = std::move(source);
      return choice;
    }
    // The refused source is destroyed at the end of this round, before the next is made.
    choice.refusals.push_back(source->Name() + ": " + whyNot);
  }
  return choice;
}

std::string NoSourceMessage(const std::vector<std::string>& refusals) {
  std::string message = "this session offers no idle time to watch:";
  for (const std::string& refusal : refusals) {
    message += "\n  " + refusal;
  }
  return message;
}

}  // namespace orvalo::idle
