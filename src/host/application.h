#pragma once
// Building and running the application: its plug-ins, command handler and setup callback, the main
// loop, and work handed to the main thread.

#include <functional>
#include <vector>

#include "host/app_context.h"
#include "host/commands.h"
#include "host/handles.h"
#include "host/plugins.h"

namespace host {

using SetupCallback = std::function<Status(App&)>;

struct AppBuilder {
  std::vector<Plugin> plugins;
  CommandHandler command_handler;
  SetupCallback setup;
};

AppBuilder new_app_builder();
void add_plugin(AppBuilder& b, Plugin p);
void set_command_handler(AppBuilder& b, CommandHandler h);
void set_setup_callback(AppBuilder& b, SetupCallback s);

// Builds the application and runs the main loop on the calling thread. Returns an error only when
// the application cannot be built; once running it ends the process itself (status 0 when `main`
// closes, 101 for a setup failure or a fatal error in a callback).
Status run_app(AppBuilder builder, Context context);

Status run_on_main_thread(const App& app, std::function<void()> fn);

}  // namespace host
