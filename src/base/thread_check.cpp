/*
 * Flushes standard error before abort, so the naming line is not lost.
 */
#include "base/thread_check.h"

#include <cstdio>
#include <cstdlib>

namespace base {

void off_main_thread(std::string_view what) {
  std::fprintf(stderr, "%.*s belongs on the main thread\n", static_cast<int>(what.size()), what.data());
  std::fflush(stderr);
  std::abort();
}

}  // namespace base
