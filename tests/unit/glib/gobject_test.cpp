/*
 * Tests the GObject helpers by driving a GSimpleAction's "activate" signal and GTask completions.
 * connect stores the C++ callable in the handler's closure, so the closure and everything it
 * captures are freed when the handler is disconnected or the object is finalized. guarded and
 * async_callback end the process with status 101 and a report when their callable throws. retain,
 * WeakRef and release_later manage references, and release_later defers its drop to the main loop.
 * Connection owns a handler id and disconnects it when its last owner goes; it raises no GLib
 * warning if the handler is already gone.
 */
#include "host/glib/gobject.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "glib_complaints.h"

namespace glib = host::glib;

namespace {

// Iterates the default context without blocking until no source is ready, so every idle callback
// and task completion queued so far has run before the test checks its effects.
void run_pending() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// adopt takes over the reference the constructor returns, so resetting the Owned frees the action;
// the parameter type is string, so every activation passes a string variant.
glib::Owned<GSimpleAction> new_action() { return glib::adopt(g_simple_action_new("act", G_VARIANT_TYPE_STRING)); }

}  // namespace

TEST(Connect, HandlerGetsTheTypedParametersAndLivesAsLongAsTheConnection) {
  auto action = new_action();
  auto seen = std::make_shared<std::string>();
  // The callable's parameters are the activate signal's own, typed: the action itself and the
  // string parameter, so this records "act:one".
  glib::connect(action.get(), "activate", [seen](GSimpleAction* self, GVariant* parameter) {
    *seen = std::string(g_action_get_name(G_ACTION(self))) + ":" + g_variant_get_string(parameter, nullptr);
  });
  g_action_activate(G_ACTION(action.get()), g_variant_new_string("one"));
  EXPECT_EQ(*seen, "act:one");
  // Two owners: the test's pointer and the copy captured in the handler's closure.
  EXPECT_EQ(seen.use_count(), 2);
  action.reset();
  // Freeing the action freed the closure, and the captured copy went with it.
  EXPECT_EQ(seen.use_count(), 1);
}

TEST(Connect, DisconnectedHandlerIsReleased) {
  auto action = new_action();
  auto seen = std::make_shared<int>(0);
  const gulong id = glib::connect(action.get(), "activate", [seen](GSimpleAction*, GVariant*) { ++*seen; });
  // A disconnect made through plain GLib also frees the closure, so the count below is back to the
  // test's own pointer.
  g_signal_handler_disconnect(action.get(), id);
  g_action_activate(G_ACTION(action.get()), g_variant_new_string("ignored"));
  EXPECT_EQ(*seen, 0);
  EXPECT_EQ(seen.use_count(), 1);
}

// guarded passes the arguments after the body to it and returns what it returns: 2 + 3 gives 5.
TEST(Guarded, ReturnsTheBodysValue) {
  EXPECT_EQ(glib::guarded(
                "a test", [](int a, int b) { return a + b; }, 2, 3),
            5);
}

// Each case runs in a child process; the exit code must be 101 and the report is matched against
// what the child wrote to stderr.
TEST(GuardedDeathTest, AnExceptionEndsTheProcessWithStatus101AndAReport) {
  struct Case {
    const char* name;
    std::function<void()> run;
    const char* report;
  };
  const Case cases[] = {
      {"signal handler",
       [] {
         auto action = new_action();
         glib::connect(action.get(), "activate", [](GSimpleAction*, GVariant*) { throw std::runtime_error("boom"); });
         g_action_activate(G_ACTION(action.get()), g_variant_new_string("x"));
       },
       "fatal error in a signal handler: boom"},
      {"guarded body", [] { glib::guarded("the test body", [] { throw 7; }); },
       "fatal error in the test body: unknown exception"},
      {"async completion",
       [] {
         // async_callback yields the C callback and data pointer that GTask expects; the
         // completion is delivered from the loop, so the throw only happens inside run_pending.
         auto [callback, data] =
             glib::async_callback([](GObject*, GAsyncResult*) { throw std::runtime_error("late"); });
         GTask* task = g_task_new(nullptr, nullptr, callback, data);
         g_task_return_boolean(task, TRUE);
         g_object_unref(task);
         run_pending();
       },
       "fatal error in an asynchronous call's completion: late"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(c.run(), testing::ExitedWithCode(101), c.report);
  }
}

// get hands back a strong owner while the object lives, and null once the last reference is
// dropped.
TEST(References, WeakRefFollowsTheObjectsLife) {
  auto action = new_action();
  glib::WeakRef<GSimpleAction> weak(action.get());
  EXPECT_EQ(weak.get().get(), action.get());
  action.reset();
  EXPECT_EQ(weak.get(), nullptr);
}

// retain adds a reference of its own, so resetting the first owner leaves the action alive;
// release_later does not drop that reference at once, only when the loop runs.
TEST(References, RetainAddsAnOwnerAndReleaseLaterDropsItOnlyFromTheLoop) {
  auto action = new_action();
  glib::WeakRef<GSimpleAction> weak(action.get());
  auto second = glib::retain(action.get());
  action.reset();
  ASSERT_NE(weak.get(), nullptr);
  glib::release_later(std::move(second));
  EXPECT_NE(weak.get(), nullptr);
  run_pending();
  EXPECT_EQ(weak.get(), nullptr);
}

// The completion gets the task's source object as its first argument; after it has run once, the
// callable and its captured pointer are freed, leaving one owner of calls.
TEST(AsyncCallback, RunsOnceWithTheSourceAndFreesItsBody) {
  auto source = new_action();
  auto calls = std::make_shared<int>(0);
  auto [callback, data] = glib::async_callback([calls, expected = source.get()](GObject* from, GAsyncResult* result) {
    ++*calls;
    EXPECT_EQ(from, G_OBJECT(expected));
    EXPECT_TRUE(g_task_propagate_boolean(G_TASK(result), nullptr));
  });
  GTask* task = g_task_new(source.get(), nullptr, callback, data);
  g_task_return_boolean(task, TRUE);
  // Dropping the test's reference here does not cancel the completion, which still arrives during
  // run_pending.
  g_object_unref(task);
  run_pending();
  EXPECT_EQ(*calls, 1);
  EXPECT_EQ(calls.use_count(), 1);
}

TEST(Connection, DisconnectsWhenItsLastOwnerGoesAndOnlyThen) {
  struct Case {
    const char* name;
    // Connects through owners, activates the action once while the connection should hold, and
    // ends with every owner gone.
    std::function<void(GSimpleAction*, const std::function<gulong()>&)> run;
  };
  // Each case holds the connection a different way while activating once; after run returns, the
  // loop below checks the handler ran once and no longer runs.
  const Case cases[] = {
      {"one owner",
       [](GSimpleAction* action, const std::function<gulong()>& connect) {
         const glib::Connection owner(action, connect());
         g_action_activate(G_ACTION(action), g_variant_new_string("x"));
       }},
      {"moved to a second owner, the first one gone",
       [](GSimpleAction* action, const std::function<gulong()>& connect) {
         glib::Connection second;
         {
           glib::Connection first(action, connect());
           second = std::move(first);
         }
         g_action_activate(G_ACTION(action), g_variant_new_string("x"));
       }},
      {"moved into a vector that grows",
       [](GSimpleAction* action, const std::function<gulong()>& connect) {
         std::vector<glib::Connection> owners;
         owners.emplace_back(action, connect());
         // Eight more empty owners grow the vector; the first owner is moved whenever storage is
         // reallocated, and a moved-from owner must not disconnect.
         for (int i = 0; i < 8; ++i) owners.emplace_back();
         g_action_activate(G_ACTION(action), g_variant_new_string("x"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto action = new_action();
    auto calls = std::make_shared<int>(0);
    c.run(action.get(),
          [&] { return glib::connect(action.get(), "activate", [calls](GSimpleAction*, GVariant*) { ++*calls; }); });
    EXPECT_EQ(*calls, 1);
    // The handler is gone with its closure, and the action is still there.
    EXPECT_EQ(calls.use_count(), 1);
    // With every owner gone, this activation must not reach the handler.
    g_action_activate(G_ACTION(action.get()), g_variant_new_string("after"));
    EXPECT_EQ(*calls, 1);
  }
}

TEST(Connection, AnOwnerGivenAnotherHandlerDropsTheOneItHad) {
  auto action = new_action();
  auto first = std::make_shared<int>(0);
  auto second = std::make_shared<int>(0);
  glib::Connection owner(action.get(),
                         glib::connect(action.get(), "activate", [first](GSimpleAction*, GVariant*) { ++*first; }));
  // Assigning a new Connection disconnects the old handler first: the first closure is freed
  // without ever having run.
  owner = glib::Connection(action.get(),
                           glib::connect(action.get(), "activate", [second](GSimpleAction*, GVariant*) { ++*second; }));
  g_action_activate(G_ACTION(action.get()), g_variant_new_string("x"));
  EXPECT_EQ(*first, 0);
  EXPECT_EQ(first.use_count(), 1);
  EXPECT_EQ(*second, 1);
}

TEST(Connection, LeavesAloneAHandlerItsInstanceHasDroppedAlready) {
  struct Case {
    const char* name;
    std::function<void(GSimpleAction*, gulong)> drop;
  };
  const Case cases[] = {
      {"disconnected by hand", [](GSimpleAction* action, gulong id) { g_signal_handler_disconnect(action, id); }},
      // As a widget's dispose does when it is destroyed.
      {"every handler dropped by the object's dispose",
       [](GSimpleAction* action, gulong) { g_object_run_dispose(G_OBJECT(action)); }},
      {"disconnected by an owner already",
       [](GSimpleAction* action, gulong id) { glib::Connection(action, id).disconnect(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto action = new_action();
    // A warning or critical from GLib-GObject, such as one for disconnecting an id that is gone,
    // would raise this count.
    const GLibComplaints complaints("GLib-GObject");
    {
      glib::Connection owner(action.get(), glib::connect(action.get(), "activate", [](GSimpleAction*, GVariant*) {}));
      // The owner's id, read back through GLib, is what is dropped.
      const gulong id =
          g_signal_handler_find(action.get(), G_SIGNAL_MATCH_ID, g_signal_lookup("activate", G_TYPE_SIMPLE_ACTION), 0,
                                nullptr, nullptr, nullptr);
      ASSERT_NE(id, 0UL);
      // The handler is dropped while the owner still holds it; the owner's destructor at the
      // closing brace must then leave it alone.
      c.drop(action.get(), id);
    }
    EXPECT_EQ(complaints.count(), 0);
  }
}
