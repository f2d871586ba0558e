#include "base/log.h"

// Until the application shell is in place, the program only says it started.
int main() {
  base::ignore_sigpipe();
  base::log_line("obrinthal desktop: starting");
  return 0;
}
