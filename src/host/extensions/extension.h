#pragma once
// Unpacked extensions: what the runtime takes from each folder's manifest.json, and the loading of
// a folder of them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/paths.h"
#include "base/result.h"

namespace host::extensions {

// One keyboard command as chrome.commands.getAll reports it.
struct Command {
  std::string name;
  std::string description;
  std::string shortcut;  // the suggested key for this platform, or ""
};

enum class RunAt { DocumentStart, DocumentEnd, DocumentIdle };

// One entry of the manifest's `content_scripts`, as written there.
struct ContentScriptEntry {
  std::vector<std::string> matches;
  std::vector<std::string> exclude_matches;
  std::vector<std::string> js;  // paths relative to the extension's folder
  std::vector<std::string> css;
  RunAt run_at = RunAt::DocumentIdle;
  bool all_frames = false;
};

// One entry of the manifest's `web_accessible_resources`: files of the extension (paths relative to
// its folder, '*' standing for any run of characters) that web pages may load. In manifest version 3
// an entry names the pages by match patterns; in version 2 an entry is a plain path, open to every page.
struct WebAccessibleEntry {
  std::vector<std::string> resources;
  std::optional<std::vector<std::string>> matches;  // nothing: every page
};

struct Manifest {
  std::string name;
  std::string version;
  std::optional<std::string> key;
  std::vector<Command> commands;  // in the order of their names
  std::vector<ContentScriptEntry> content_scripts;
  std::vector<WebAccessibleEntry> web_accessible;
};

// A manifest is a page of settings; the largest in the browser's own store are a few kilobytes.
inline constexpr std::size_t kMaxManifestBytes = std::size_t{1024} * 1024;

// Reads manifest.json text. An error names the first member that is missing or of the wrong type.
base::Result<Manifest> parse_manifest(std::string_view text);

// A content script ready to install: engine URL patterns and the files' text.
struct ContentScript {
  std::vector<std::string> allow_patterns;
  std::vector<std::string> block_patterns;
  std::vector<std::string> js_sources;
  std::vector<std::string> css_sources;
  RunAt run_at = RunAt::DocumentIdle;
  bool all_frames = false;
};

struct Extension {
  std::string id;
  base::Path folder;  // absolute and canonical
  std::string name;
  std::string version;
  std::vector<Command> commands;
  std::vector<ContentScript> content_scripts;
  std::vector<WebAccessibleEntry> web_accessible;  // its match patterns known to be valid
};

// The identifier of the extension in `canonical_folder`: from the manifest's key when it has one,
// else the folder's name when that is itself an identifier, else from the folder's path.
base::Result<std::string> extension_id_for(const base::Path& canonical_folder, const Manifest& manifest);

// Loads the unpacked extension in one folder. An error says why it cannot be loaded.
base::Result<Extension> load_extension(const base::Path& folder);

struct SkippedExtension {
  base::Path folder;
  std::string reason;
};

struct LoadedExtensions {
  std::vector<Extension> extensions;  // in the order of their folders' names
  std::vector<SkippedExtension> skipped;
};

// Loads every entry of `folder` as one unpacked extension. The folder must be readable and hold
// folders only: anything else is an error, and nothing is loaded. A folder whose extension cannot be
// loaded (no manifest, a manifest that is not JSON or has members of the wrong type, a missing
// script, an identifier already taken) is skipped with its reason, and the others still load.
base::Result<LoadedExtensions> load_extensions(const base::Path& folder);

}  // namespace host::extensions
