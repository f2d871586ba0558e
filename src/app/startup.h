#pragma once
// The program's entry logic and the one-time setup of the window and its views.

#include "host/host.h"

namespace app {

// Configures the host, builds the application context on its own thread and runs the host.
// Returns the process status when the host returns; fatal start-up errors end the process (101).
int app_main();

// Creates the window `main` with its five views, starts the background threads and lays out.
base::Status setup_app(host::App& app);

// The side panel's start address: the bundled extension's popup page.
base::Url panel_start_address();

}  // namespace app
