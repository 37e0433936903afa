// The worker channel: posts delivered on the GUI thread, guarded, in batches;
// a channel destroyed stops its worker and delivers nothing after.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/app/WorkerChannel.h"
#include "platform/fs/Exception.h"

namespace orvalo {
namespace {

using namespace std::chrono_literals;

// What the test sees of its worker from outside the channel, on any thread.
struct WorkerWatch {
  std::mutex mutex;
  std::condition_variable changed;
  int posts = 0;
  bool ended = false;

  // Waits up to ten seconds for `done`; false when it never held.
  template <class Done>
  bool WaitFor(Done done) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, done);
  }
  void Update(const std::function<void()>& step) {
    {
      const std::lock_guard lock(mutex);
      step();
    }
    changed.notify_all();
  }
};

// The channel's state: rounds of work asked for, and posts left for the GUI side.
struct Rounds {
  int asked = 0;
  int done = 0;
  int untaken = 0;
  // Each round posts this many times, each under a lock of its own.
  int postsPerRound = 1;
};
using RoundsChannel = WorkerChannel<Rounds>;

// Does each round asked for until abandoned, then says it has ended.
std::function<void(RoundsChannel::Shared&)> RoundWorker(std::shared_ptr<WorkerWatch> watch) {
  return [watch](RoundsChannel::Shared& shared) {
    Rounds& rounds = shared.state;
    for (;;) {
      int posts = 0;
      {
        std::unique_lock lock(shared.mutex);
        if (!shared.WaitFor(lock, [&] { return rounds.asked > rounds.done; })) {
          break;
        }
        ++rounds.done;
        posts = rounds.postsPerRound;
      }
      for (int i = 0; i < posts; ++i) {
        {
          const std::lock_guard lock(shared.mutex);
          ++rounds.untaken;
          shared.Post();
        }
        watch->Update([&] { ++watch->posts; });
      }
    }
    watch->Update([&] { watch->ended = true; });
  };
}

TEST(WorkerChannelTest, DestroyingTheChannelStopsTheWorkerAndNothingArrivesAfter) {
  const auto watch = std::make_shared<WorkerWatch>();
  int arrivals = 0;
  auto channel = std::make_unique<RoundsChannel>("orvalo-test", Rounds{}, RoundWorker(watch),
                                                 [&] { ++arrivals; });
  channel->Give([](Rounds& rounds) { ++rounds.asked; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return arrivals == 1; }, 10000)) << "the first post never came";
  // A second round is asked for and the channel goes at once: whether or not the
  // worker gets to post it, nothing of it arrives.
  channel->Give([](Rounds& rounds) { ++rounds.asked; });
  channel.reset();
  ASSERT_TRUE(watch->WaitFor([&] { return watch->ended; }))
      << "the worker never saw that it was abandoned";
  // Any post came before the worker ended, and a pending one would be delivered
  // by the next pass of the event loop.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(arrivals, 1);
}

TEST(WorkerChannelTest, PostsMadeWhileTheGuiThreadIsBusyArriveAsOneOnTheGuiThread) {
  const auto watch = std::make_shared<WorkerWatch>();
  std::vector<int> taken;
  bool onGuiThread = false;
  RoundsChannel* reach = nullptr;
  RoundsChannel channel("orvalo-test", Rounds{0, 0, 0, 5}, RoundWorker(watch), [&] {
    onGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    taken.push_back(reach->With([](Rounds& rounds) { return std::exchange(rounds.untaken, 0); }));
  });
  reach = &channel;
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    channel.Give([](Rounds& rounds) { ++rounds.asked; });
    // The GUI thread is busy until the worker has posted all five.
    ASSERT_TRUE(watch->WaitFor([&] { return watch->posts == 5 * round; }))
        << "the worker never posted";
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return taken.size() == static_cast<std::size_t>(round); }, 10000))
        << "the posts never arrived";
    EXPECT_TRUE(onGuiThread);
  }
  EXPECT_EQ(taken, (std::vector<int>{5, 5}));
}

TEST(WorkerChannelTest, AnErrorWhereAPostArrivesIsShownOnceWhereTheErrorsGoAndPostsGoOn) {
  const auto watch = std::make_shared<WorkerWatch>();
  std::vector<std::string> shown;
  int arrivals = 0;
  RoundsChannel channel(
      "orvalo-test", Rounds{}, RoundWorker(watch),
      [&] {
        ++arrivals;
        throw Exception("The delivery failed");
      },
      [&](const QString&, const QString& text) { shown.push_back(text.toStdString()); });
  for (int round = 1; round <= 2; ++round) {
    channel.Give([](Rounds& rounds) { ++rounds.asked; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrivals == round; }, 10000))
        << "post " << round << " never arrived";
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"The delivery failed.", "The delivery failed."}));
}

}  // namespace
}  // namespace orvalo
