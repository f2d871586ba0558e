// The extension's display mode as the back end follows it: the probe's answers and the watcher.

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "shell_fixture.h"
#include "stdout_capture.h"

namespace shelltest {
namespace {

using namespace std::chrono_literals;

// One probe answer: the outcome handed to on_ext_mode_result, the mode expected afterwards, and
// whether a log line and a toolbar event should follow.
struct ResultCase {
  const char* name;
  host::ScriptOutcome outcome;
  const char* mode;  // afterwards
  bool announced;
};

class ModeResult : public ShellTest, public ::testing::WithParamInterface<ResultCase> {};

// Starting from normal, the mode changes only for a successful outcome whose result is a single
// JSON string naming sneaky, invisible or normal and differing from the current mode. White space
// around the string is allowed, as the Invisible case shows.
TEST_P(ModeResult, OnlyAnAcceptedChangeIsKeptLoggedAndAnnounced) {
  const ResultCase& c = GetParam();
  add_window_and_views();
  obtest::StdoutCapture log;
  shell::on_ext_mode_result(view("panel"), c.outcome);
  log.restore();
  EXPECT_EQ(shell::extension_mode(), c.mode);
  if (c.announced) {
    EXPECT_EQ(log.messages(), std::vector<std::string>{std::string("extension mode: ") + c.mode});
    EXPECT_EQ(events(), std::vector<std::string>{std::string("toolbar ext-mode \"") + c.mode + "\""});
  } else {
    EXPECT_TRUE(log.messages().empty());
    // A refused or unchanged answer asks nothing at all of the back end.
    EXPECT_TRUE(backend->ops().empty());
  }
}

// Each outcome is written as success flag, error text and result text. The refused cases cover a
// failed script, the in-between word pending, a wrong case, an unknown word, other JSON types,
// broken JSON, trailing text and an empty result.
INSTANTIATE_TEST_SUITE_P(Shell, ModeResult,
                         ::testing::Values(ResultCase{"Sneaky", {true, "", "\"sneaky\""}, "sneaky", true},
                                           ResultCase{"Invisible", {true, "", " \"invisible\"\n"}, "invisible", true},
                                           ResultCase{"SameAsBefore", {true, "", "\"normal\""}, "normal", false},
                                           ResultCase{
                                               "ErrorOutcome", {false, "script threw", "\"sneaky\""}, "normal", false},
                                           ResultCase{"Pending", {true, "", "\"pending\""}, "normal", false},
                                           ResultCase{"WrongCase", {true, "", "\"Sneaky\""}, "normal", false},
                                           ResultCase{"UnknownText", {true, "", "\"hidden\""}, "normal", false},
                                           ResultCase{"Number", {true, "", "2"}, "normal", false},
                                           ResultCase{"Null", {true, "", "null"}, "normal", false},
                                           ResultCase{"Array", {true, "", "[\"sneaky\"]"}, "normal", false},
                                           ResultCase{"Malformed", {true, "", "\"sneaky"}, "normal", false},
                                           ResultCase{"TrailingText", {true, "", "\"sneaky\" x"}, "normal", false},
                                           ResultCase{"Empty", {true, "", ""}, "normal", false}),
                         [](const ::testing::TestParamInfo<ResultCase>& info) { return std::string(info.param.name); });

// Five equal answers give one line. Then pending and Normal are refused and leave sneaky in place.
// The later changes to invisible and back to normal are each announced, which makes three lines
// and three events in all.
TEST_F(ShellTest, ARepeatedModeIsLoggedAndAnnouncedOnceAndAnIgnoredOneKeepsTheLast) {
  add_window_and_views();
  obtest::StdoutCapture log;
  for (int i = 0; i < 5; ++i) shell::on_ext_mode_result(view("panel"), {true, "", "\"sneaky\""});
  shell::on_ext_mode_result(view("panel"), {true, "", "\"pending\""});
  shell::on_ext_mode_result(view("panel"), {true, "", "\"Normal\""});
  EXPECT_EQ(shell::extension_mode(), "sneaky");
  shell::on_ext_mode_result(view("panel"), {true, "", "\"invisible\""});
  shell::on_ext_mode_result(view("panel"), {true, "", "\"normal\""});
  log.restore();
  EXPECT_EQ(log.messages(), (std::vector<std::string>{"extension mode: sneaky", "extension mode: invisible",
                                                      "extension mode: normal"}));
  EXPECT_EQ(events(), (std::vector<std::string>{"toolbar ext-mode \"sneaky\"", "toolbar ext-mode \"invisible\"",
                                                "toolbar ext-mode \"normal\""}));
}

TEST_F(ShellTest, AFailedAnnouncementStillKeepsTheMode) {
  add_window_and_views();
  // The mode is kept even though emit_to_view fails for the announcement.
  backend->fail_next("emit_to_view", "no listener");
  shell::on_ext_mode_result(view("panel"), {true, "", "\"invisible\""});
  EXPECT_EQ(shell::extension_mode(), "invisible");
}

// The watcher sleeps first, then asks the panel's page for the mode every 1.5 s without waiting
// for the answer; a request that cannot be delivered is dropped and the next one comes all the same.
TEST_F(ShellTest, TheWatcherProbesThePanelOnceEveryOneAndAHalfSeconds) {
  add_window_and_views();
  // The watch loop runs on a detached thread, and the fixture's fake clock decides when its sleeps
  // end, so the test steps it by advancing time.
  std::thread([panel = view("panel")] { shell::ext_mode_watch_loop(panel); }).detach();
  ASSERT_TRUE(clock.wait_for_sleepers(1));
  auto probes = [&] { return backend->ops_of({"native_execute_script"}).size(); };

  // This is one millisecond short of the first interval: no probe has been sent and the watcher is
  // still the one sleeper.
  clock.advance(1499ms);
  EXPECT_EQ(backend->queued(), 0u);
  EXPECT_EQ(clock.sleepers(), 1u);

  // The answer is queued before the probe runs so the back end can hand it back. pump_until then
  // runs the pending work until the mode shows it.
  backend->queue_script_outcome("panel", {true, "", "\"sneaky\""});
  clock.advance(1ms);
  ASSERT_TRUE(backend->pump_until([&] { return shell::extension_mode() == "sneaky"; }));
  EXPECT_EQ(probes(), 1u);
  EXPECT_EQ(backend->ops_of({"native_execute_script"}).front(),
            (Op{"native_execute_script", "panel", shell::mode_probe_script, ""}));

  // The next with_native_view fails, so round 2 sends no probe, yet the watcher goes back to sleep
  // as usual.
  backend->fail_next("with_native_view", "the main loop is busy");
  for (int round = 2; round <= 4; ++round) {
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    clock.advance(1500ms);
    ASSERT_TRUE(
        backend->pump_until([&] { return backend->ops_of({"with_native_view"}).size() == std::size_t(round); }));
  }
  // Round 2 was dropped; rounds 3 and 4 each ran the probe once.
  EXPECT_EQ(probes(), 3u);
  // Later rounds bring no new announcement, so the events still hold only the one from round 1.
  EXPECT_EQ(events(), std::vector<std::string>{"toolbar ext-mode \"sneaky\""});
  // The watcher is asleep again, which shows that the dropped request did not end the loop.
  ASSERT_TRUE(clock.wait_for_sleepers(1));
}

}  // namespace
}  // namespace shelltest
