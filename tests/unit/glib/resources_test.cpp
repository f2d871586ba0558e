// A failure's text is read one way everywhere, and an error that a call sets is freed with its
// owner (the sanitizer build's leak check sees one that is not).

#include "host/glib/resources.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "glib_complaints.h"

namespace glib = host::glib;

namespace {

// A call in GLib's style: sets `error` when it fails.
gboolean fails_with(const char* message, GError** error) {
  g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, message);
  return FALSE;
}

TEST(ErrorText, IsTheMessageOrTheFallback) {
  glib::OwnedError with_message(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such page"));
  glib::OwnedError empty_message(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, ""));
  EXPECT_EQ(glib::error_text(with_message.get(), "the script failed"), "no such page");
  EXPECT_EQ(glib::error_text(empty_message.get(), "the script failed"), "");
  EXPECT_EQ(glib::error_text(nullptr, "the script failed"), "the script failed");
  EXPECT_EQ(glib::error_text(nullptr), "unknown error");
}

TEST(ErrorOut, HoldsWhatTheCallSetAndTakesTheNextCallsOwnError) {
  glib::ErrorOut error;
  EXPECT_FALSE(error);
  EXPECT_FALSE(fails_with("first", error.out()));
  ASSERT_TRUE(error);
  EXPECT_EQ(glib::error_text(error.get()), "first");
  // GLib refuses to overwrite a set error; the slot is cleared for each call.
  EXPECT_FALSE(fails_with("second", error.out()));
  EXPECT_EQ(glib::error_text(error.get()), "second");
}

void run_pending() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// An idle source that counts its runs in `runs` and then ends, telling its owner first when it has one.
struct Idle {
  int runs = 0;
  glib::SourceId* owner = nullptr;
};

guint add_idle(Idle& idle) {
  return g_idle_add(
      [](gpointer data) -> gboolean {
        auto& self = *static_cast<Idle*>(data);
        ++self.runs;
        if (self.owner) self.owner->ended();
        return G_SOURCE_REMOVE;
      },
      &idle);
}

TEST(SourceId, RemovesTheSourceItHoldsOnceAndNothingThatHasEnded) {
  struct Case {
    const char* name;
    // Works with the two idle sources; the loop runs after it.
    std::function<void(Idle&, Idle&)> run;
    int first_runs;
    int second_runs;
  };
  const Case cases[] = {
      {"the owner goes before the loop runs", [](Idle& first, Idle&) { const glib::SourceId owner(add_idle(first)); },
       0, 0},
      {"the owner takes another source",
       [](Idle& first, Idle& second) {
         glib::SourceId owner(add_idle(first));
         owner.reset(add_idle(second));
         second.owner = &owner;
         run_pending();
         EXPECT_FALSE(owner);
       },
       0, 1},
      {"moved to a second owner, the first one gone",
       [](Idle& first, Idle&) {
         glib::SourceId second;
         {
           glib::SourceId owner(add_idle(first));
           second = std::move(owner);
           EXPECT_FALSE(owner);  // NOLINT(bugprone-use-after-move): a moved-from owner holds nothing
         }
         EXPECT_TRUE(second);
       },
       0, 0},
      {"the source ends itself before its owner goes",
       [](Idle& first, Idle&) {
         glib::SourceId owner(add_idle(first));
         first.owner = &owner;
         EXPECT_TRUE(owner);
         run_pending();
         EXPECT_FALSE(owner);
       },
       1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GLibComplaints complaints("GLib");
    Idle first, second;
    c.run(first, second);
    run_pending();
    EXPECT_EQ(first.runs, c.first_runs);
    EXPECT_EQ(second.runs, c.second_runs);
    EXPECT_EQ(complaints.count(), 0);
  }
}

TEST(List, FreesItsCellsAndLeavesWhatTheyPointTo) {
  auto first = glib::Bytes(g_bytes_new_static("a", 1));
  auto second = glib::Bytes(g_bytes_new_static("b", 1));
  glib::List list;
  for (GBytes* bytes : {first.get(), second.get()}) list.reset(g_list_append(list.release(), bytes));
  ASSERT_EQ(g_list_length(list.get()), 2U);
  EXPECT_EQ(list.get()->data, first.get());
  EXPECT_EQ(list.get()->next->data, second.get());
  list.reset();
  EXPECT_EQ(g_bytes_get_size(first.get()), 1U);
  EXPECT_EQ(g_bytes_get_size(second.get()), 1U);
}

}  // namespace
