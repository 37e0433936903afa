// The choice among the idle sources: the first of a list that starts.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "idle/IdleSource.h"

namespace orvalo::idle {

// Makes one source; the source finds out in Start whether the session offers it.
using SourceMaker = std::function<std::unique_ptr<IdleSource>()>;

struct SourceChoice {
  // The first source that started, or null when none did.
  std::unique_ptr<IdleSource> source;
  // Why each source before it (each source, when none did) could not start.
  std::vector<std::string> refusals;
};

// Starts the sources in the order given, keeping the first that starts and
// making none after it.
SourceChoice ChooseSource(const std::vector<SourceMaker>& makers,
                          std::chrono::milliseconds timeout);

// The message for a session that offers no source, naming what each lacks.
std::string NoSourceMessage(const std::vector<std::string>& refusals);

}  // namespace orvalo::idle
