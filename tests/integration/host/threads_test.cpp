// The queue to the main thread: order per sending thread, queries that wait for the main thread,
// inline work on the main thread, and no hang once the loop has ended.

#include <atomic>
#include <future>
#include <thread>

#include "fixture_pages.h"
#include "harness.h"

namespace hosttest {
namespace {

class ThreadsTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    start(fixture_context({}, {}));
    window_ = make_window("main", {640, 480});
  }
  std::optional<host::Window> window_;
};

TEST_F(ThreadsTest, PostsFromManyThreadsKeepEachThreadsOrder) {
  constexpr int kThreads = 8, kPosts = 500;
  std::vector<std::vector<int>> seen(kThreads);  // touched on the main thread only
  std::atomic<int> failed{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < kPosts; ++i) {
        if (!host::run_on_main_thread(app(), [&seen, t, i] { seen[t].push_back(i); }).ok()) ++failed;
      }
    });
  }
  ASSERT_TRUE(pump_until([&] {
    std::size_t total = 0;
    for (auto& s : seen) total += s.size();
    return total == kThreads * kPosts;
  }));
  for (auto& s : senders) s.join();
  EXPECT_EQ(failed, 0);
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), std::size_t{kPosts});
    for (int i = 0; i < kPosts; ++i) ASSERT_EQ(seen[t][i], i) << "thread " << t;
  }
}

TEST_F(ThreadsTest, AQueryFromAnotherThreadWaitsForTheMainThreadsAnswer) {
  auto page = host::add_child_view(*window_, host::new_view_builder("page", "index.html"), {}, {100, 100});
  ASSERT_TRUE(page.ok());
  const host::Url target = base::parse_url("obrinthal://app/next.html").value();
  auto asked = std::async(std::launch::async, [&] {
    // Queued behind the request, so the answer already reflects it.
    (void)host::navigate_view(*page, target);
    return std::make_pair(host::view_url(*page), host::window_inner_size(*window_));
  });
  ASSERT_TRUE(pump_until([&] { return asked.wait_for(0s) == std::future_status::ready; }));
  auto [address, size] = asked.get();
  ASSERT_TRUE(address.ok());
  EXPECT_EQ(address->href(), target.href());
  ASSERT_TRUE(size.ok());
  EXPECT_EQ(size->width, 640u);
}

TEST_F(ThreadsTest, OnTheMainThreadWorkRunsAtOnce) {
  bool ran = false;
  ASSERT_TRUE(host::run_on_main_thread(app(), [&] {
                // A query inside main-thread work answers inline instead of waiting on itself.
                ran = host::window_inner_size(*window_).ok() && host::window_is_focused(*window_).ok();
              }).ok());
  EXPECT_TRUE(ran);
}

TEST_F(ThreadsTest, OnceTheLoopHasEndedPostsFailAndWaitingQueriesReturn) {
  // The main thread is busy (not pumping) while the query is queued; closing answers it.
  std::promise<void> queued;
  auto asked = std::async(std::launch::async, [&] {
    queued.set_value();
    return host::window_inner_size(*window_);
  });
  queued.get_future().wait();
  std::this_thread::sleep_for(50ms);
  backend().shutdown();
  auto answer = asked.get();
  EXPECT_FALSE(answer.ok());

  auto later = std::async(std::launch::async, [&] {
    return std::make_pair(host::run_on_main_thread(app(), [] {}).ok(), host::window_scale_factor(*window_).ok());
  });
  EXPECT_EQ(later.get(), std::make_pair(false, false));
}

}  // namespace
}  // namespace hosttest
