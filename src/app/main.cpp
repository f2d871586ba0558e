#include "app/startup.h"
#include "base/log.h"
#include "host/backend.h"
#include "host/platform/desktop.h"

// The composition root: the program runs the application on the desktop platform.
int main() {
  base::ignore_sigpipe();
  host::install_runtime(host::platform::desktop_runtime());
  return app::app_main();
}
