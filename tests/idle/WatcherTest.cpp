/*
 * Drives the choice of an idle source and the watcher with hand-operated fakes, so no real
 * session, timer or show process is involved. A test emits idle, resume, end or failure signals
 * through the fakes, sets the lock and inhibitor answers, and then checks the watcher's state, its
 * log and the start and terminate counts. The order of the emitted signals is what most tests are
 * about.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "idle/SourceChoice.h"
#include "idle/Watcher.h"

namespace orvalo::idle {
namespace {

// Start succeeds or refuses as the constructor was told. Idle and Resume emit the signals a real
// source would send, at the moment the test picks.
class FakeSource final : public IdleSource {
 public:
  FakeSource(std::string name, bool offered) : name_(std::move(name)), offered_(offered) {}
  bool Start(std::chrono::milliseconds timeout, std::string& whyNot) override {
    // Kept before the refusal check, and public, so that a test can read which timeout was passed
    // on.
    timeout_ = timeout;
    if (!offered_) {
      whyNot = "not here";
    }
    return offered_;
  }
  [[nodiscard]] std::string Name() const override { return name_; }
  void Idle() { idled.Emit(); }
  void Resume() { resumed.Emit(); }
  std::chrono::milliseconds timeout_{0};

 private:
  std::string name_;
  bool offered_;
};

// Only counts the requests. Terminate does not emit ended, so a test must call End itself, which
// lets it place other events between the request and the end.
class FakeShow final : public ShowRunner {
 public:
  void Start() override { ++starts; }
  void Terminate() override { ++terminations; }
  void End(int status, bool crashed) { ended.Emit(status, crashed); }
  void Fail() { failedToStart.Emit("no such file"); }
  int starts = 0;
  int terminations = 0;
};

TEST(SourceChoiceTest, TakesTheFirstSourceTheSessionOffers) {
  struct Case {
    const char* name;
    // One flag per source in order of preference; made is how many makers may run. A source after
    // the chosen one must not even be constructed.
    std::vector<bool> offered;
    std::string chosen;
    std::size_t made;
  };
  const Case cases[] = {
      {"first", {true, true, true}, "s0", 1},
      {"second", {false, true, true}, "s1", 2},
      {"last", {false, false, true}, "s2", 3},
      {"none", {false, false, false}, "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::size_t made = 0;
    std::vector<SourceMaker> makers;
    for (std::size_t i = 0; i < c.offered.size(); ++i) {
      // i and offered are copied because the maker runs after the loop has moved on; made is
      // captured by reference so that the calls are counted across all makers.
      makers.emplace_back([&made, i, offered = c.offered[i]] {
        ++made;
        return std::make_unique<FakeSource>("s" + std::to_string(i), offered);
      });
    }
    const SourceChoice choice = ChooseSource(makers, std::chrono::seconds(3));
    EXPECT_EQ(made, c.made);
    EXPECT_EQ(choice.source ? choice.source->Name() : std::string(), c.chosen);
    // One refusal for each source tried before the chosen one, naming it.
    EXPECT_EQ(choice.refusals.size(), c.made - (c.chosen.empty() ? 0 : 1));
    for (std::size_t i = 0; i < choice.refusals.size(); ++i) {
      EXPECT_EQ(choice.refusals[i], "s" + std::to_string(i) + ": not here");
    }
    if (choice.source) {
      EXPECT_EQ(static_cast<FakeSource&>(*choice.source).timeout_, std::chrono::seconds(3));
    }
  }
  EXPECT_NE(NoSourceMessage({"a: no bus", "b: no display"}).find("a: no bus\n  b: no display"),
            std::string::npos);
}

// The two checks read locked_ and inhibitor_ when they are called, so a test changes the answers
// by assigning to the fields. An empty inhibitor_ means that nothing holds idleness off.
class WatcherTest : public testing::Test {
 protected:
  WatcherTest() {
    session_.AddLockCheck([this] { return locked_; });
    session_.AddInhibitCheck([this] { return inhibitor_; });
  }
  FakeSource source_{"fake", true};
  FakeShow show_;
  SessionState session_;
  bool locked_ = false;
  std::string inhibitor_;
  std::vector<std::string> log_;
  // Declared last: the source, show, session and log exist before the watcher is built and are
  // destroyed after it.
  Watcher watcher_{source_, show_, session_,
                   [this](const std::string& line) { log_.push_back(line); }};
};

TEST_F(WatcherTest, IdleStartsOneShowAndItsEndStartsTheWatchAgain) {
  EXPECT_EQ(watcher_.State(), WatchState::Waiting);
  source_.Idle();
  EXPECT_EQ(show_.starts, 1);
  EXPECT_EQ(watcher_.State(), WatchState::ShowRunning);
  // Input ends the show; the source's resume and the show's end may come in
  // either order, and an idle period while the show runs starts no second one.
  source_.Idle();
  source_.Resume();
  EXPECT_EQ(show_.starts, 1);
  show_.End(0, false);
  EXPECT_EQ(watcher_.State(), WatchState::Waiting);
  // The show's end alone puts the watcher back to waiting; no further resume is needed before the
  // next idle counts.
  source_.Idle();
  EXPECT_EQ(show_.starts, 2);
}

TEST_F(WatcherTest, LogsHowTheShowEndedAndWatchesOn) {
  struct Case {
    int status;
    bool crashed;
    const char* logged;
  };
  const Case cases[] = {
      {0, false, "the show ended; watching again"},
      {3, false, "the show ended with status 3; watching again"},
      {11, true, "the show crashed (signal 11); watching again"},
  };
  int starts = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged);
    source_.Idle();
    // The expected count grows by one per round, so a show that was not started again after any
    // kind of end is caught here.
    EXPECT_EQ(show_.starts, ++starts);
    show_.End(c.status, c.crashed);
    EXPECT_EQ(log_.back(), c.logged);
    EXPECT_EQ(watcher_.State(), WatchState::Waiting);
  }
  source_.Idle();
  show_.Fail();
  EXPECT_TRUE(log_.back().starts_with("the show could not start: no such file"));
  source_.Idle();
  // The loop leaves starts at 3; the start that failed and the one after it make 5, so a failed
  // start does not stop the watch.
  EXPECT_EQ(show_.starts, starts + 2);
}

TEST_F(WatcherTest, NoShowWhileLockedOrInhibitedUntilInputAndIdleAgain) {
  struct Case {
    const char* name;
    bool locked;
    std::string inhibitor;
    // With both reasons present, the lock is the one reported.
    WatchState state;
  };
  const Case cases[] = {
      {"locked", true, "", WatchState::Locked},
      {"inhibited", false, "a video player", WatchState::Inhibited},
      {"both", true, "a video player", WatchState::Locked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    locked_ = c.locked;
    inhibitor_ = c.inhibitor;
    source_.Idle();
    EXPECT_EQ(show_.starts, 0);
    EXPECT_EQ(watcher_.State(), c.state);
    // The decision holds for the idle period: it is not asked again within it.
    locked_ = false;
    inhibitor_.clear();
    // Both reasons are gone by now, yet this second idle belongs to the same period, so it must
    // not start a show. Only the resume below opens a new one.
    source_.Idle();
    EXPECT_EQ(show_.starts, 0);
    source_.Resume();
    EXPECT_EQ(watcher_.State(), WatchState::Waiting);
  }
  EXPECT_NE(std::find(log_.begin(), log_.end(),
                      "idle, but idleness is held off (a video player): no show"),
            log_.end());
  source_.Idle();
  EXPECT_EQ(show_.starts, 1);
}

// Lock notices go through NoteLock and are separate from the lock check, which answers false
// throughout. A notice without a running show asks for nothing, and a repeated one does not ask
// twice.
TEST_F(WatcherTest, ALockEndsTheRunningShowOnly) {
  session_.NoteLock(true);
  EXPECT_EQ(show_.terminations, 0);
  session_.NoteLock(false);
  source_.Idle();
  session_.NoteLock(true);
  session_.NoteLock(true);
  EXPECT_EQ(show_.terminations, 1);
  // Ended by the lock's SIGTERM: no crash.
  show_.End(SIGTERM, true);
  EXPECT_EQ(log_.back(), "the show has ended for the lock; watching again");
  EXPECT_EQ(watcher_.State(), WatchState::Waiting);
}

}  // namespace
}  // namespace orvalo::idle
