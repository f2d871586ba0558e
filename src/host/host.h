#pragma once
// The desktop web-view application host: one native window with child web views addressed by label,
// page commands and events, a setup callback and the main loop. Application code reaches the
// platform only through the headers gathered here; `gtk/` implements them on GTK 3 and WebKitGTK,
// `fake/` for tests.
//
// Threads: any thread may call any operation. On the main thread an operation takes effect at once;
// from another thread a request is queued (first in, first out) to the main loop, and a query (size,
// scale, a view's address) waits for the main thread's answer. Whether a window exists and has the
// focus is answered at once, from the state the host keeps up to date from the window's own events.
// Posts made while setup runs wait until setup has returned; a post after the loop has ended fails,
// it never hangs.

#include "host/app_context.h"  // what the application tells the host: identity, pages, grants
#include "host/application.h"  // building and running the application, posts to the main thread
#include "host/commands.h"     // page commands and events
#include "host/handles.h"      // App, Window, View and their sizes
#include "host/hotkey.h"       // a hotkey and its key names
#include "host/plugins.h"      // the global-shortcut and self-update services
#include "host/views.h"        // web views
#include "host/windows.h"      // native windows
