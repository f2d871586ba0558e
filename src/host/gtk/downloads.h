#pragma once
// Downloads of the browser area, saved the way a browser saves them: into the user's download
// folder, under a safe name taken from the response that never replaces a file already there.
// A download is written under a temporary name beside its final one and takes that name only once
// it is complete, so a cut transfer leaves nothing behind. The program's own pages and the side
// panel never download: their downloads are cancelled.

#include <webkit2/webkit2.h>

#include <functional>

namespace host::gtk {

// From now on the downloads that `view` starts are saved: the browser area and its pop-ups.
void save_downloads_of(WebKitWebView* view);
bool saves_downloads(WebKitWebView* view);

// From now on `started` runs once each download that `view` starts has been saved or refused.
void on_download_started(WebKitWebView* view, std::function<void()> started);

// Handles the downloads of every view of `context`.
void watch_downloads(WebKitWebContext* context);

}  // namespace host::gtk
