#include "host/gtk/downloads.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <system_error>

#include "base/log.h"
#include "base/paths.h"
#include "base/result.h"
#include "host/download_names.h"
#include "host/glib/gobject.h"
#include "host/glib/resources.h"

namespace host::gtk {
namespace {

constexpr const char* kSavesDownloads = "ob-saves-downloads";
constexpr const char* kOnDownloadStarted = "ob-on-download-started";
// How many numbered names a download tries before it gives up on the folder.
constexpr unsigned kMaxNumberedNames = 1000;

struct Transfer {
  std::string address;
  std::string name;  // the safe name it is saved under, before any number
  base::Path folder;
  base::Path partial;   // where the engine writes it until it is complete
  std::string refused;  // why the program stopped it, when it did
  bool failed = false;
};

// The user's download folder (XDG user directories), or ~/Downloads where none is configured.
base::Path download_folder() {
  if (const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); configured && *configured)
    return configured;
  return base::Path(g_get_home_dir()) / "Downloads";
}

// A name in the folder that nothing has: hidden, marked as partial, with a random part.
base::Path partial_path(const base::Path& folder, const std::string& name) {
  std::random_device random;
  const uint64_t nonce = (static_cast<uint64_t>(random()) << 32) | random();
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(nonce));
  return folder / ("." + name + "." + hex + ".part");
}

// Moves the complete file to the first free name of "name", "name (1)", …; never replaces a file.
base::Result<base::Path> move_into_place(const Transfer& t) {
  for (unsigned n = 0; n < kMaxNumberedNames; ++n) {
    const base::Path target = t.folder / numbered_download_name(t.name, n);
    if (::renameat2(AT_FDCWD, t.partial.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return target;
    int err = errno;
    if (err == EINVAL || err == ENOSYS) {
      // A file system that cannot rename without replacing: a new link fails on a taken name too.
      if (::link(t.partial.c_str(), target.c_str()) == 0) {
        ::unlink(t.partial.c_str());
        return target;
      }
      err = errno;
    }
    if (err != EEXIST)
      return base::error("cannot save " + target.string() + ": " + std::generic_category().message(err));
  }
  return base::error("no free name for " + t.name + " in " + t.folder.string());
}

void remove_partial(const Transfer& t) {
  if (!t.partial.empty()) ::unlink(t.partial.c_str());
}

void decide_destination(Transfer& t, WebKitDownload* download, const char* suggested) {
  t.folder = download_folder();
  if (auto made = base::create_dir_all(t.folder); !made) {
    t.refused = made.error_text();
    webkit_download_cancel(download);
    return;
  }
  t.name = safe_download_name(suggested ? suggested : "");
  t.partial = partial_path(t.folder, t.name);
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, t.partial.c_str());
}

void fail(Transfer& t, const std::string& reason) {
  t.failed = true;
  remove_partial(t);
  base::log_line("download failed: " + t.address + ": " + reason);
}

void finish(Transfer& t) {
  if (t.failed) return;
  auto saved = move_into_place(t);
  if (!saved) return fail(t, saved.error_text());
  base::log_line("download saved: " + saved->string());
}

// What the view that started a download asked to hear of it; it may close the view.
void tell_started(WebKitWebView* view) {
  if (!view) return;
  if (auto* started = static_cast<std::function<void()>*>(g_object_get_data(G_OBJECT(view), kOnDownloadStarted)))
    (*started)();
}

void start(WebKitDownload* download) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  if (!view || !saves_downloads(view)) {
    webkit_download_cancel(download);
    tell_started(view);
    return;
  }
  auto t = std::make_shared<Transfer>();
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  t->address = uri ? uri : "";
  base::log_line("download started: " + t->address);
  glib::connect(download, "decide-destination", [t](WebKitDownload* d, const char* suggested) -> gboolean {
    decide_destination(*t, d, suggested);
    return TRUE;
  });
  glib::connect(download, "failed", [t](WebKitDownload*, GError* error) {
    fail(*t, !t->refused.empty() ? t->refused : glib::error_text(error));
  });
  glib::connect(download, "finished", [t](WebKitDownload*) { finish(*t); });
  tell_started(view);
}

}  // namespace

void save_downloads_of(WebKitWebView* view) { g_object_set_data(G_OBJECT(view), kSavesDownloads, GINT_TO_POINTER(1)); }

bool saves_downloads(WebKitWebView* view) { return g_object_get_data(G_OBJECT(view), kSavesDownloads) != nullptr; }

void on_download_started(WebKitWebView* view, std::function<void()> started) {
  g_object_set_data_full(G_OBJECT(view), kOnDownloadStarted, new std::function<void()>(std::move(started)),
                         [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

void watch_downloads(WebKitWebContext* context) {
  glib::connect(context, "download-started", [](WebKitWebContext*, WebKitDownload* download) { start(download); });
}

}  // namespace host::gtk
