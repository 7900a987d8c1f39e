// Parts of the web host on their own: the definition check made once per database and again
// only when the database has been written, and the component thread's task queue.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "serve/definition_check.h"
#include "serve/task_queue.h"
#include "testing/test_support.h"

namespace nimbo::app::serve {
namespace {

namespace fs = std::filesystem;

TEST(DefinitionCacheTest, ChecksEachDatabaseOnceUntilItIsWritten) {
  testing::TempDir dir;
  const std::string a = (dir / "a.db").string();
  const std::string b = (dir / "b.db").string();
  testing::WriteFile(a, "first");
  testing::WriteFile(b, "other");
  std::map<std::string, int> checks;
  DefinitionCache cache([&](const std::string& database) {
    ++checks[database];
    DefinitionCheck check;
    check.missing.push_back("checked " + std::to_string(checks[database]));
    return check;
  });

  EXPECT_EQ(cache.For(a).missing, std::vector<std::string>{"checked 1"});
  EXPECT_EQ(cache.For(a).missing, std::vector<std::string>{"checked 1"});
  EXPECT_EQ(cache.For(b).missing, std::vector<std::string>{"checked 1"});
  EXPECT_EQ(checks[a], 1);

  // The file written again (a time stamp of its own, whatever the clock's resolution).
  testing::WriteFile(a, "second, longer");
  fs::last_write_time(a, fs::last_write_time(a) + std::chrono::seconds(1));
  EXPECT_EQ(cache.For(a).missing, std::vector<std::string>{"checked 2"});
  EXPECT_EQ(cache.For(a).missing, std::vector<std::string>{"checked 2"});

  // A write-ahead log that appears beside it is a change of the database too.
  testing::WriteFile(a + "-wal", "log");
  EXPECT_EQ(cache.For(a).missing, std::vector<std::string>{"checked 3"});
  EXPECT_EQ(checks[a], 3);
  EXPECT_EQ(checks[b], 1);
}

TEST(DefinitionCacheTest, APostgresDatabaseIsCheckedOnce) {
  int checks = 0;
  DefinitionCache cache([&](const std::string&) {
    ++checks;
    return DefinitionCheck{};
  });
  cache.For("postgresql://localhost/shop");
  cache.For("postgresql://localhost/shop");
  EXPECT_EQ(checks, 1);
}

TEST(TaskQueueTest, RunsTasksInOrderOnItsThreadAndFinishesThemAtStop) {
  std::vector<int> ran;
  std::thread::id where;
  TaskQueue queue;
  for (int i = 0; i < 100; ++i) {
    queue.Post([&ran, &where, i] {
      ran.push_back(i);
      where = std::this_thread::get_id();
    });
  }
  queue.Stop();
  ASSERT_EQ(ran.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(ran[i], i);
  EXPECT_NE(where, std::this_thread::get_id());

  // After the stop a task is dropped, not run.
  queue.Post([&ran] { ran.push_back(-1); });
  queue.Stop();
  EXPECT_EQ(ran.size(), 100u);
}

TEST(TaskQueueTest, ATaskMayPostAnother) {
  std::promise<int> done;
  TaskQueue queue;
  queue.Post([&] { queue.Post([&] { done.set_value(7); }); });
  auto result = done.get_future();
  ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(result.get(), 7);
}

}  // namespace
}  // namespace nimbo::app::serve
