#pragma once
// Plug-ins: the global-shortcut service and the self-update service, as the application configures
// them and reaches them through the host.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "base/semver.h"
#include "host/handles.h"
#include "host/hotkey.h"

namespace host {

using HotkeyHandler = std::function<void(const App&, const Hotkey&, HotkeyState)>;

struct HotkeyPlugin {
  std::vector<Hotkey> shortcuts;
  HotkeyHandler handler;
};
struct UpdaterPlugin {};
using Plugin = std::variant<UpdaterPlugin, HotkeyPlugin>;

UpdaterPlugin new_updater_plugin();
HotkeyPlugin new_hotkey_plugin(std::vector<Hotkey> shortcuts, HotkeyHandler handler);

// Performed on the main thread; the caller waits for the answer.
Status register_hotkey(const App& app, const Hotkey& hotkey);
Status unregister_all_hotkeys(const App& app);
// Whether the global-shortcut service can take hotkeys at all in this session; the error says why
// not. Fixed for the life of the process.
Status hotkeys_available(const App& app);

// The global-shortcut service a platform plugs in: system-wide hotkeys, each reported with the one
// handler the service was made with. Called on the main thread only; the handler runs there too.
class HotkeyService {
 public:
  virtual ~HotkeyService() = default;
  // Takes the combination system-wide; an error when another client holds it.
  virtual Status register_hotkey(const Hotkey& hotkey) = 0;
  // Releases every combination this service holds.
  virtual Status unregister_all() = 0;
};

struct Release {
  base::Version version;
  std::string notes;
  std::string pub_date;
  std::string url;        // the package's download address
  std::string signature;  // base64 of a minisign signature file
};

class Updater {
 public:
  virtual ~Updater() = default;
  // The release the feed offers when it is newer than the running version, or none.
  virtual Result<std::optional<Release>> check() = 0;
  // Calls `chunk(piece_length, declared_length)` after every received piece.
  virtual Result<std::string> download(const Release& r,
                                       const std::function<void(std::size_t, std::optional<uint64_t>)>& chunk) = 0;
  // Verifies, then installs; on success the process ends and this does not return.
  virtual Status install(const Release& r, const std::string& package) = 0;
};

Result<std::unique_ptr<Updater>> updater_from_state(const App& app);

}  // namespace host
