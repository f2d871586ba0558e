// The update check with its notice and the install with its progress, against the fake update
// service.

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/fake/fake_host.h"
#include "stdout_capture.h"
#include "updates/updates.h"

namespace {

using namespace std::chrono_literals;
using base::Json;
using host::fake::DownloadScript;
using host::fake::FakeBackend;
using host::fake::FakeClock;

// Builds a Context running the given version. value() means the text must be a valid version.
host::Context running(const char* version) {
  host::Context c;
  c.version = base::parse_version(version).value();
  return c;
}

// The url embeds the version, which the install test matches in the recorded download and install
// calls.
host::Release release(const char* version) {
  host::Release r;
  r.version = base::parse_version(version).value();
  r.url = "https://example.com/obrinthal-" + std::string(version) + ".run";
  r.signature = "c2lnbmF0dXJl";
  return r;
}

// A host running 1.6.6 with the toolbar that the update events go to.
std::shared_ptr<FakeBackend> host_with_toolbar() {
  auto backend = FakeBackend::create(running("1.6.6"));
  auto window = host::create_window(backend->app(), "main", "Obrinthal", {1280, 860});
  // The toolbar view gives update events a target labelled "toolbar", the only label that payloads
  // collects.
  EXPECT_TRUE(window && host::add_child_view(*window, host::new_view_builder("toolbar", std::string("index.html")),
                                             {0, 0}, {1280, 44}));
  return backend;
}

// The backend and app are member-initialised before SetUp runs. SetUp then installs the fake clock
// and resets the module's update state, so neither the in-progress flag nor a stored latest
// version carries over from an earlier test.
class Updates : public ::testing::Test {
 protected:
  FakeClock clock;
  std::shared_ptr<FakeBackend> backend = host_with_toolbar();
  host::App app = backend->app();

  void SetUp() override {
    clock.install();
    updates::reset_update_state_for_tests();
  }
  void TearDown() override { backend->shutdown(); }

  // The payloads of one event sent to the toolbar.
  std::vector<Json> payloads(const std::string& event) const {
    // Collects payloads in emission order, skipping other events and other views.
    std::vector<Json> out;
    for (const auto& e : backend->emitted())
      if (e.label == "toolbar" && e.event == event) out.push_back(e.payload);
    return out;
  }
};

// ---------------------------------------------------------------------------------------------
// The check.

struct Check {
  std::optional<std::string> newer = {};  // the version the feed offers
  std::string failure = {};               // or the service's failure
  bool updater_fails = false;             // or no updater at all
};

// lines are the expected stdout lines in order, events are the payloads of all "update" events,
// and latest is the stored latest version after the last check.
struct CheckCase {
  const char* name;
  std::vector<Check> checks;
  std::vector<std::string> lines;
  std::vector<Json> events;
  Json latest;
};

class UpdateCheck : public Updates, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(UpdateCheck, LogsStoresAndAnnouncesEachAnswer) {
  const CheckCase& c = GetParam();
  // Before any check, latest is null, which shows the reset in SetUp took effect.
  EXPECT_EQ(updates::update_info(app), (Json{{"current", "1.6.6"}, {"latest", nullptr}}));
  obtest::StdoutCapture log;
  // Each Check is read in this precedence: updater_fails, then failure, then newer. A Check with
  // all three empty makes the service answer with nothing newer.
  for (const Check& check : c.checks) {
    if (check.updater_fails) {
      // The next updater construction fails with this text, so update_check never reaches the
      // service.
      backend->fail_next("make_updater", check.failure);
    } else if (!check.failure.empty()) {
      backend->updates().queue_check(base::Error{check.failure});
    } else if (check.newer) {
      backend->updates().queue_check(std::optional<host::Release>(release(check.newer->c_str())));
    } else {
      backend->updates().queue_check(std::optional<host::Release>());
    }
    updates::update_check(app);
  }
  log.restore();
  EXPECT_EQ(log.messages(), c.lines);
  EXPECT_EQ(payloads("update"), c.events);
  const Json info = updates::update_info(app);
  EXPECT_EQ(info, (Json{{"current", "1.6.6"}, {"latest", c.latest}}));
  // Comparing the dump also pins the key order and that latest serialises as JSON null or as a
  // string.
  EXPECT_EQ(info.dump(), "{\"current\":\"1.6.6\",\"latest\":" + c.latest.dump() + "}");
}

// The log lines for a check that finds nothing newer and for one offered 1.7.0, with the version
// quoted the way newer_text formats it.
const char* const kNone = "update check: current 1.6.6, newer: None";
const char* const kSome = "update check: current 1.6.6, newer: Some(\"1.7.0\")";

// A check with nothing newer emits a null "update" event and clears latest. A failure logs its
// text, emits no event and leaves latest as it was, so NewerThenFailure keeps 1.7.0. The same
// answer twice is announced twice, and pre-release and build parts are kept in every output.
INSTANTIATE_TEST_SUITE_P(
    Updates, UpdateCheck,
    ::testing::Values(
        CheckCase{"NothingNewer", {{}}, {kNone}, {nullptr}, nullptr},
        CheckCase{"Newer", {{"1.7.0"}}, {kSome}, {"1.7.0"}, "1.7.0"},
        CheckCase{"NewerThenNothing", {{"1.7.0"}, {}}, {kSome, kNone}, {"1.7.0", nullptr}, nullptr},
        CheckCase{"NewerThenFailure",
                  {{"1.7.0"}, {std::nullopt, "feed unreachable"}},
                  {kSome, "update check: feed unreachable"},
                  {"1.7.0"},
                  "1.7.0"},
        CheckCase{"SameAnswerTwice", {{"1.7.0"}, {"1.7.0"}}, {kSome, kSome}, {"1.7.0", "1.7.0"}, "1.7.0"},
        CheckCase{"Failure", {{std::nullopt, "feed answered 503"}}, {"update check: feed answered 503"}, {}, nullptr},
        CheckCase{"NoUpdater",
                  {{std::nullopt, "updater settings missing", true}},
                  {"update check: updater settings missing"},
                  {},
                  nullptr},
        CheckCase{"PreReleaseAndBuild",
                  {{"2.0.0-rc.1+build.7"}},
                  {"update check: current 1.6.6, newer: Some(\"2.0.0-rc.1+build.7\")"},
                  {"2.0.0-rc.1+build.7"},
                  "2.0.0-rc.1+build.7"}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return std::string(info.param.name); });

// A failed updater construction leaves the service with no recorded calls, not even "check".
TEST_F(Updates, AnUnbuildableUpdaterMakesNoRequest) {
  backend->fail_next("make_updater", "no settings");
  updates::update_check(app);
  EXPECT_TRUE(backend->updates().calls().empty());
}

// Backslash, double quote, newline and tab are escaped inside the quotes: a"b\c becomes
// Some("a\"b\\c"), so the log stays one line.
TEST(UpdateCheckLine, QuotesTheVersionAsADebugFormWould) {
  EXPECT_EQ(updates::newer_text(std::nullopt), "None");
  EXPECT_EQ(updates::newer_text("1.7.0"), "Some(\"1.7.0\")");
  EXPECT_EQ(updates::newer_text("a\"b\\c"), "Some(\"a\\\"b\\\\c\")");
  EXPECT_EQ(updates::newer_text("x\ny\tz"), "Some(\"x\\ny\\tz\")");
}

// The loop checks at once, then again 21,600 s after each check has ended.
TEST_F(Updates, TheLoopChecksAtOnceThenSixHoursAfterEachCheckEnded) {
  // Holding the service keeps the first check from returning until release, so the clock can move
  // while that check runs.
  backend->updates().hold();
  // The loop thread is detached, not joined; the test observes it only through the service's calls
  // and the clock's sleepers.
  std::thread([app = app] { updates::update_check_loop(app); }).detach();
  ASSERT_TRUE(backend->updates().wait_for_calls(1));
  // The first check takes five minutes.
  clock.advance(5min);
  backend->updates().release();
  // Once the check returns, the loop goes to sleep, and the wait below is counted from this point.
  ASSERT_TRUE(clock.wait_for_sleepers(1));

  // 21,599 s after the check ended there is still only one call, so the five minutes spent inside
  // the check did not count toward the interval.
  clock.advance(21599s);
  EXPECT_EQ(backend->updates().calls().size(), 1u);
  ASSERT_EQ(clock.sleepers(), 1u);
  // This last second completes 21,600 s and wakes the loop for its second check.
  clock.advance(1s);
  ASSERT_TRUE(backend->updates().wait_for_calls(2));
  ASSERT_TRUE(clock.wait_for_sleepers(1));
  // The third check comes a full interval after the second one ended, so the spacing holds check
  // after check.
  clock.advance(21600s);
  ASSERT_TRUE(backend->updates().wait_for_calls(3));
  ASSERT_TRUE(clock.wait_for_sleepers(1));
  EXPECT_EQ(backend->updates().calls().size(), 3u);
}

// ---------------------------------------------------------------------------------------------
// The install.

struct ProgressCase {
  const char* name;
  // The length the download declares; nullopt means it declares none.
  std::optional<uint64_t> declared;
  std::vector<std::size_t> pieces;
  std::vector<Json> events;
};

class InstallProgress : public Updates, public ::testing::WithParamInterface<ProgressCase> {};

// Every row ends in the same install failure, so the test isolates the progress events sent while
// the whole download ran.
TEST_P(InstallProgress, ReportsZeroThenThePercentAfterEveryPiece) {
  const ProgressCase& c = GetParam();
  backend->updates().queue_check(std::optional<host::Release>(release("1.7.0")));
  // The download delivers "PKG" in the given pieces, and the install call below must receive
  // exactly those bytes.
  backend->updates().queue_download(DownloadScript{c.pieces, c.declared, std::string("PKG")});
  backend->updates().queue_install(base::Error{"signature does not match"});

  obtest::StdoutCapture log;
  auto installed = updates::install_update(app);
  log.restore();

  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error_text(), "signature does not match");
  EXPECT_EQ(payloads("update-progress"), c.events);
  // An install emits no "update" event, only "update-progress" ones.
  EXPECT_TRUE(payloads("update").empty());
  // The recorded calls fix the order check, download, install, and show that install gets the
  // release url and the downloaded bytes.
  EXPECT_EQ(backend->updates().calls(),
            (std::vector<std::string>{"check", "download https://example.com/obrinthal-1.7.0.run",
                                      "install https://example.com/obrinthal-1.7.0.run PKG"}));
  EXPECT_EQ(log.messages(),
            (std::vector<std::string>{"update: installing 1.7.0", "update failed: signature does not match"}));
  // The in-progress flag is cleared after the failure.
  EXPECT_FALSE(updates::update_in_progress.load());
}

// Twenty 1-byte pieces of a declared 1000 give percent k*100/1000 truncated, which is k/10. That
// makes an opening 0, then nine 0s, ten 1s and one 2, since an event goes out after every piece
// even when the percent is unchanged.
std::vector<Json> one_byte_pieces_of_1000() {
  std::vector<Json> events = {0};
  for (int received = 1; received <= 20; ++received) events.push_back(received / 10);
  return events;
}

// Percent is received*100/declared, truncated: 1 of 3 gives 33 and 2 of 3 gives 66. With no length
// or a length of zero, only the opening 0 is sent. A download larger than declared, 150 of 100,
// reports 150.
INSTANTIATE_TEST_SUITE_P(Updates, InstallProgress,
                         ::testing::Values(ProgressCase{"NoLength", std::nullopt, {300, 300, 400}, {0}},
                                           ProgressCase{"LengthZero", 0, {300, 300, 400}, {0}},
                                           ProgressCase{"Thousand", 1000, {300, 300, 400}, {0, 30, 60, 100}},
                                           ProgressCase{"ThreeTruncates", 3, {1, 1, 1}, {0, 33, 66, 100}},
                                           ProgressCase{"EveryPieceEvenUnchanged", 1000,
                                                        std::vector<std::size_t>(20, 1), one_byte_pieces_of_1000()},
                                           ProgressCase{"MoreThanDeclaredIsNotClamped", 100, {50, 100}, {0, 50, 150}}),
                         [](const ::testing::TestParamInfo<ProgressCase>& info) {
                           return std::string(info.param.name);
                         });

struct FailureCase {
  const char* name;
  std::function<void(FakeBackend&)> arrange;
  std::string error;
  std::vector<Json> events;
};

// The state reset runs only once, in SetUp, so the flag check in each case shows that the failure
// path itself clears the flag.
TEST_F(Updates, EveryFailureIsLoggedAnsweredAndClearsTheFlag) {
  const FailureCase cases[] = {
      {"no updater",
       [](FakeBackend& b) { b.fail_next("make_updater", "updater settings missing"); },
       "updater settings missing",
       {}},
      {"check fails",
       [](FakeBackend& b) { b.updates().queue_check(base::Error{"feed unreachable"}); },
       "feed unreachable",
       {}},
      {"nothing newer",
       [](FakeBackend& b) { b.updates().queue_check(std::optional<host::Release>()); },
       "no update available",
       {}},
      {"download fails",
       [](FakeBackend& b) {
         b.updates().queue_check(std::optional<host::Release>(release("1.7.0")));
         b.updates().queue_download(DownloadScript{{100}, 1000, base::Error{"connection reset"}});
       },
       "connection reset",
       {0, 10}},
      {"check throws",
       [](FakeBackend& b) {
         b.updates().throw_next("check", std::make_exception_ptr(std::runtime_error("feed parser crashed")));
       },
       "feed parser crashed",
       {}},
      {"download throws something else",
       [](FakeBackend& b) {
         b.updates().queue_check(std::optional<host::Release>(release("1.7.0")));
         // A thrown value that is not a std::exception is reported with the fixed text below,
         // while the runtime_error in the case above reports its own message.
         b.updates().throw_next("download", std::make_exception_ptr(42));
       },
       "update failed unexpectedly",
       {0}},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh backend and app per case keep one case's queued answers and emitted events away from
    // the next.
    backend = host_with_toolbar();
    app = backend->app();
    c.arrange(*backend);
    obtest::StdoutCapture log;
    auto installed = updates::install_update(app);
    log.restore();
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error_text(), c.error);
    EXPECT_FALSE(updates::update_in_progress.load());
    EXPECT_EQ(payloads("update-progress"), c.events);
    ASSERT_FALSE(log.messages().empty());
    // Whatever else was logged, the last line is always the failure line with the same text the
    // call returned.
    EXPECT_EQ(log.messages().back(), "update failed: " + c.error);
    backend->shutdown();
  }
}

// A second install while one runs is refused at once and disturbs nothing; once the first has
// failed, the next call runs the whole sequence again.
TEST_F(Updates, ASecondInstallWhileOneRunsIsRefused) {
  // With the service held, the first install stops inside its check and keeps the in-progress flag
  // set while the second call is made.
  backend->updates().hold();
  std::optional<base::Status> first;
  std::thread running_install([&] { first = updates::install_update(app); });
  ASSERT_TRUE(backend->updates().wait_for_calls(1));

  obtest::StdoutCapture log;
  // The second call is refused at once, adds no log line and no service call, and leaves the flag
  // set for the first install.
  auto second = updates::install_update(app);
  const auto refusal_lines = log.messages();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error_text(), "update already in progress");
  EXPECT_TRUE(refusal_lines.empty());
  EXPECT_EQ(backend->updates().calls(), std::vector<std::string>{"check"});
  EXPECT_TRUE(updates::update_in_progress.load());

  backend->updates().release();
  running_install.join();
  log.restore();
  ASSERT_TRUE(first && !*first);
  EXPECT_EQ(first->error_text(), "no update available");
  EXPECT_EQ(log.messages(), std::vector<std::string>{"update failed: no update available"});
  EXPECT_FALSE(updates::update_in_progress.load());
  // After all queued work is pumped, neither install has emitted anything, since neither got past
  // the check.
  backend->pump_all();
  EXPECT_TRUE(backend->emitted().empty());

  // With the flag cleared, a third call runs the sequence again from a fresh check.
  backend->updates().queue_check(base::Error{"feed unreachable"});
  auto third = updates::install_update(app);
  ASSERT_FALSE(third);
  EXPECT_EQ(third.error_text(), "feed unreachable");
  EXPECT_EQ(backend->updates().calls(), (std::vector<std::string>{"check", "check"}));
}

}  // namespace
