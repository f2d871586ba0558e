#include "host/gtk/profiles.h"

#include <system_error>

#include "host/gtk/own_scheme.h"

namespace host::gtk {

Result<WebKitWebContext*> Profiles::context_for(const Path& folder) {
  if (auto made = base::create_dir_all(folder); !made) return made.error();
  std::error_code ec;
  Path key = std::filesystem::weakly_canonical(folder, ec);
  if (ec) return Error{"cannot resolve the data folder " + folder.string() + ": " + ec.message()};
  if (auto found = contexts_.find(key); found != contexts_.end()) return found->second.get();

  auto data = adopt(webkit_website_data_manager_new("base-data-directory", key.c_str(), "base-cache-directory",
                                                     (key / "cache").c_str(), nullptr));
  auto web_context = adopt(webkit_web_context_new_with_website_data_manager(data.get()));
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data.get()),
                                               (key / "cookies.sqlite").c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  register_own_scheme(web_context.get(), context_);
  WebKitWebContext* raw = web_context.get();
  contexts_.emplace(std::move(key), std::move(web_context));
  return raw;
}

}  // namespace host::gtk
