// SIGTERM and SIGINT reach the program as a call on its own thread, and the
// handlers that were there before come back afterwards.
#include "platform/termination_signals.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <csignal>
#include <stdexcept>

namespace {

// Serves events until `done` holds, at most 10 s.
template <class Done>
bool ServeUntil(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

TEST(TerminationSignals, EachSignalCallsBackOnThisThread) {
  for (int signal : {SIGTERM, SIGINT}) {
    int calls = 0;
    platform::TerminationSignals handlers([&] {
      EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
      ++calls;
    });
    ASSERT_EQ(::raise(signal), 0);
    EXPECT_EQ(calls, 0) << "not from inside the handler";
    EXPECT_TRUE(ServeUntil([&] { return calls > 0; })) << signal;
    EXPECT_EQ(calls, 1);
  }
}

TEST(TerminationSignals, PreviousHandlersComeBack) {
  ASSERT_NE(::signal(SIGTERM, SIG_IGN), SIG_ERR);
  {
    platform::TerminationSignals handlers([] {});
    EXPECT_THROW(platform::TerminationSignals([] {}), std::logic_error);
  }
  struct sigaction now {};
  ASSERT_EQ(::sigaction(SIGTERM, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  // Ignored again: raising it does nothing.
  EXPECT_EQ(::raise(SIGTERM), 0);
  ::signal(SIGTERM, SIG_DFL);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
