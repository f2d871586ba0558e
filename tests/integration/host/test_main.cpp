// The host's integration tests run on the main thread of a GTK process, one backend per test.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (!gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "these tests need an X display\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
