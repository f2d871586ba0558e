// A failure's text is read one way everywhere, and an error that a call sets is freed with its
// owner (the sanitizer build's leak check sees one that is not).

#include "host/glib/resources.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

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

}  // namespace
