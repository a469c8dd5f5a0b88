/*
 * Forks a child that inserts messages into a MessagesFile without end, writing each id down a pipe
 * only after Insert succeeds. The parent collects at least 2000 ids, kills the child with SIGKILL,
 * and drains the pipe. It then checks the file with SQLite's integrity check and reads every
 * record back through MessagesFile, so that each reported id is there with the right text length.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <set>
#include <string>

#include "messenger/messages_file.h"
#include "support/temp_folder.h"

namespace messenger {
namespace {

// A writer killed in the middle of its work: the file opens again, passes the
// database's own check and holds every message whose insert had returned.
TEST(MessagesCrashTest, AKilledWriterLosesNoStoredMessageAndLeavesTheFileWhole) {
  testing_support::TempFolder folder;
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    MessagesFile messages;
    if (!messages.Open(folder.path()).ok()) ::_exit(2);
    for (std::int32_t id = 1;; ++id) {
      MessageRecord m;
      m.GUID1 = 1;
      m.MESSAGEID = id;
      m.RECEIVED = 1;
      m.RECEIVEDNOTREAD = 1;
      m.SENTDATE = 80000;
      m.SENTTIME = id;
      m.TEXT = std::string(static_cast<std::size_t>(id % 3000), 'x');
      if (!messages.Insert(m).ok()) ::_exit(3);
      // Reported only once stored.
      if (::write(pipe_fds[1], &id, sizeof id) != sizeof id) ::_exit(4);
    }
  }
  ::close(pipe_fds[1]);
  std::set<std::int32_t> stored;
  std::int32_t id = 0;
  // This stops at 2000 ids, or earlier if the pipe closes.
  while (stored.size() < 2000 && ::read(pipe_fds[0], &id, sizeof id) == sizeof id)
    stored.insert(id);
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  while (::read(pipe_fds[0], &id, sizeof id) == sizeof id) stored.insert(id);
  ::close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "writer stopped by itself with " << WEXITSTATUS(status);
  ASSERT_GE(stored.size(), 2000u);

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(MessagesFile::PathIn(folder.path()).c_str(), &db), SQLITE_OK);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
  sqlite3_finalize(st);
  sqlite3_close(db);

  MessagesFile messages;
  ASSERT_TRUE(messages.Open(folder.path()).ok());
  std::set<std::int32_t> found;
  MessageRecord m;
  messages.SetToStart(MessagesKey::ReceivedNotReadKey);
  while (messages.Next(m).ok()) {
    EXPECT_EQ(m.TEXT.size(), static_cast<std::size_t>(m.MESSAGEID % 3000));
    found.insert(m.MESSAGEID);
  }
  for (std::int32_t s : stored) EXPECT_TRUE(found.count(s)) << "message " << s << " lost";
  // At most the one insert under way when killed may have landed unreported.
  EXPECT_LE(found.size(), stored.size() + 1);
}

}  // namespace
}  // namespace messenger
