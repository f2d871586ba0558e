// Events: the host's emit reaches the listeners of one view, in the order sent.

#include <thread>

#include "fixture_pages.h"
#include "harness.h"

namespace hosttest {
namespace {

using host::Json;

class EventsTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    host::GrantTable grants;
    // Each event command is granted locally to views a and b only, so view c, loaded from the same
    // page, is refused every event call.
    for (auto command : {host::kEventListen, host::kEventUnlisten, host::kEventEmit, host::kEventEmitTo})
      grants[std::string(command)] = {host::CommandGrant{true, {}, {"a"}}, host::CommandGrant{true, {}, {"b"}}};
    start(fixture_context({{"/index.html", page("<p>events</p>")}}, grants));
    auto w = make_window();
    add_page(w, "a", "index.html");
    // The three views share one window: b sits 400 across and c sits 300 down.
    add_page(w, "b", "index.html", {400, 0});
    add_page(w, "c", "index.html", {0, 300});
    for (auto label : {"a", "b", "c"}) EXPECT_TRUE(wait_loaded(label, "obrinthal://app/index.html"));
  }

  // Subscribes the page to `event`; what arrives is kept in window.got[event].
  Json listen(const std::string& label, const std::string& event) {
    // Event names go through Json dump so they land as quoted JavaScript string literals. settle
    // gives {ok: listener id} or {err: text}.
    return settle(label, "window.__obDesktopHost.listen(" + Json(event).dump() +
                             ", e => { window.got = window.got || {}; (window.got[" + Json(event).dump() +
                             "] = window.got[" + Json(event).dump() + "] || []).push(e.payload); })");
  }
  Json got(const std::string& label, const std::string& event) {
    return js(label, "(window.got && window.got[" + Json(event).dump() + "]) || []");
  }
};

TEST_F(EventsTest, EmitToViewReachesOnlyThatViewsListenersInOrder) {
  ASSERT_TRUE(listen("a", "tick").contains("ok"));
  ASSERT_TRUE(listen("b", "tick").contains("ok"));
  Json expected = Json::array();
  for (int i = 0; i < 50; ++i) {
    // Payloads {n: 0} to {n: 49} are sent from the test thread, and the expected list is built in
    // the same order.
    ASSERT_TRUE(host::emit_to_view(app(), "a", "tick", Json({{"n", i}})).ok());
    expected.push_back({{"n", i}});
  }
  // From another thread the events are queued, and still arrive in order after the earlier ones.
  std::thread sender([&] {
    // The results are discarded; only arrival order is checked, and events 50 to 99 must still
    // follow 0 to 49.
    for (int i = 50; i < 100; ++i) (void)host::emit_to_view(app(), "a", "tick", Json({{"n", i}}));
  });
  for (int i = 50; i < 100; ++i) expected.push_back({{"n", i}});
  // Delivery of the sender's events depends on this pumping of the main loop. The streamed count
  // shows how far it got if the wait fails.
  ASSERT_TRUE(pump_until([&] { return got("a", "tick").size() == 100; })) << got("a", "tick").size();
  sender.join();
  EXPECT_EQ(got("a", "tick"), expected);
  // b also listens to tick, yet emit_to_view to a gives it nothing.
  EXPECT_EQ(got("b", "tick"), Json::array());
}

TEST_F(EventsTest, AnEventWithoutListenersIsLostAndAMissingViewIsAnError) {
  // The emit succeeds with no listener, but it is not kept: the wait below expects exactly [2], so
  // the 1 never appears.
  EXPECT_TRUE(host::emit_to_view(app(), "b", "tick", 1).ok());
  ASSERT_TRUE(listen("b", "tick").contains("ok"));
  ASSERT_TRUE(host::emit_to_view(app(), "b", "tick", 2).ok());
  ASSERT_TRUE(pump_until([&] { return got("b", "tick") == Json::array({2}); }));
  EXPECT_FALSE(host::emit_to_view(app(), "nowhere", "tick", 1).ok());
}

TEST_F(EventsTest, PagesEmitToAllViewsOrToOneAndCanStopListening) {
  // The listener id inside the ok value is needed later for unlisten.
  const Json id = listen("a", "note")["ok"];
  ASSERT_TRUE(id.is_number());
  ASSERT_TRUE(listen("b", "note").contains("ok"));

  // emit from a reaches every listening view, a itself included.
  EXPECT_EQ(settle("a", "window.__obDesktopHost.emit('note', 'everyone')"), Json({{"ok", nullptr}}));
  EXPECT_EQ(settle("a", "window.__obDesktopHost.emitTo('b', 'note', {only: 'b'})"), Json({{"ok", nullptr}}));
  ASSERT_TRUE(pump_until([&] { return got("b", "note").size() == 2; }));
  EXPECT_EQ(got("b", "note"), Json::array({"everyone", {{"only", "b"}}}));
  EXPECT_EQ(got("a", "note"), Json::array({"everyone"}));

  // After the unlisten, a stays at one entry. Waiting for b's third entry gives a's "after" time
  // to arrive if it were going to.
  EXPECT_EQ(settle("a", "window.__obDesktopHost.unlisten('note', " + id.dump() + ")"), Json({{"ok", nullptr}}));
  ASSERT_TRUE(host::emit_to_view(app(), "a", "note", "after").ok());
  ASSERT_TRUE(host::emit_to_view(app(), "b", "note", "after").ok());
  ASSERT_TRUE(pump_until([&] { return got("b", "note").size() == 3; }));
  EXPECT_EQ(got("a", "note"), Json::array({"everyone"}));

  // `c` holds no grant: it can neither listen nor emit.
  EXPECT_TRUE(listen("c", "note").contains("err"));
  // c is refused by the grants, while a is granted but still gets an error for a view that does
  // not exist.
  EXPECT_TRUE(settle("c", "window.__obDesktopHost.emitTo('b', 'note', 'forged')").contains("err"));
  EXPECT_TRUE(settle("a", "window.__obDesktopHost.emitTo('nowhere', 'note', 1)").contains("err"));
}

}  // namespace
}  // namespace hosttest
