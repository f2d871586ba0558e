/*
 * Keeps one engine context per canonical data folder and hands out stable pointers to the Profile
 * objects that own them. profile_for creates the folder and resolves it to a map key. Only on the
 * first request for that key does it build a data manager, a context and a persistent cookie
 * store. install_extensions then attaches at most one extension runtime to a profile, keyed by its
 * canonical extensions folder.
 */
#include "host/gtk/profiles.h"

#include <system_error>

#include "host/gtk/downloads.h"
#include "host/gtk/own_scheme.h"

namespace host::gtk {
namespace {

// weakly_canonical resolves the existing part of the path and normalizes the rest, so spellings
// with a .. step or a symlink give one key.
Result<Path> canonical(const Path& folder, std::string_view what) {
  std::error_code ec;
  Path key = std::filesystem::weakly_canonical(folder, ec);
  if (ec) return Error{"cannot resolve the " + std::string(what) + " " + folder.string() + ": " + ec.message()};
  return key;
}

}  // namespace

Result<Profile*> Profiles::profile_for(const Path& folder) {
  base::require_main_thread(main_thread_, "making a profile");
  // The folder is created first, so canonicalizing it resolves symlinks against a path that
  // exists.
  if (auto made = base::create_dir_all(folder); !made) return made.error();
  auto key = canonical(folder, "data folder");
  if (!key) return key.error();
  if (auto found = profiles_.find(*key); found != profiles_.end()) return found->second.get();

  // The cache and the SQLite cookie file both sit under the data folder, keeping all of a
  // profile's storage in one place.
  auto data = glib::adopt(webkit_website_data_manager_new("base-data-directory", key->c_str(), "base-cache-directory",
                                                          (*key / "cache").c_str(), nullptr));
  auto web_context = glib::adopt(webkit_web_context_new_with_website_data_manager(data.get()));
  webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data.get()),
                                               (*key / "cookies.sqlite").c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  register_own_scheme(web_context.get(), context_);
  watch_downloads(web_context.get());
  auto profile = std::make_unique<Profile>();
  profile->folder = *key;
  profile->context = std::move(web_context);
  // The pointer stays valid across later insertions because the map holds each Profile through a
  // unique_ptr.
  Profile* raw = profile.get();
  profiles_.emplace(*key, std::move(profile));
  return raw;
}

Result<extensions::ExtensionRuntime*> Profiles::install_extensions(Profile& profile, const Path& extensions_folder,
                                                                   extensions::LoadedExtensions loaded) {
  base::require_main_thread(main_thread_, "installing extensions into a profile");
  auto key = canonical(extensions_folder, "extensions folder");
  if (!key) return key.error();
  if (profile.extensions) {
    // Both sides are canonical paths, so two spellings of one folder count as the same install.
    if (profile.extensions_folder == *key) return profile.extensions.get();
    return Error{"the profile " + profile.folder.string() + " already has the extensions of " +
                 profile.extensions_folder->string()};
  }
  profile.extensions = std::make_unique<extensions::ExtensionRuntime>(profile.context.get(),
                                                                      std::move(loaded.extensions), profile.folder);
  profile.extensions_folder = std::move(*key);
  return profile.extensions.get();
}

}  // namespace host::gtk
