#pragma once
// run_app on GTK: builds the backend, runs the setup callback once on the main thread when the loop
// has started, then runs the loop until the last window closes.

#include "host/backend.h"
#include "host/gtk/services.h"

namespace host::gtk {

class GtkRuntime final : public Runtime {
 public:
  explicit GtkRuntime(Services services = {}) : services_(std::move(services)) {}
  // Returns only when the application cannot be built (no display). Otherwise it ends the process:
  // status 0 when the last window closes, 101 when setup fails.
  Status run(AppBuilder builder, Context context) override;

 private:
  Services services_;
};

}  // namespace host::gtk
