/*
 * Checks a folder's manifest.json against the member types the runtime expects and turns each
 * unpacked extension into a ready Extension. parse_manifest reads the JSON text and hands it to
 * one helper per section. Each helper returns the first failure as an error naming the member's
 * dotted path. load_extension canonicalises the folder, reads and parses the manifest, derives the
 * identifier, turns content-script match patterns into engine patterns and reads the script files.
 * load_extensions runs load_extension over every folder in sorted order and records the ones it
 * skips.
 */
#include "host/extensions/extension.h"

#include <algorithm>
#include <set>
#include <system_error>

#include "base/files.h"
#include "base/json.h"
#include "host/extensions/identifier.h"
#include "host/extensions/match_pattern.h"
#include "host/extensions/resource.h"

namespace host::extensions {
namespace {

using base::Json;

// The message names the member by its full path, e.g. wrong_type("commands.open", "an object")
// gives: manifest.json: "commands.open" must be an object.
base::Error wrong_type(const std::string& member, std::string_view expected) {
  return base::error("manifest.json: \"" + member + "\" must be " + std::string(expected));
}

// A missing member and a member of the wrong type give the same message.
base::Result<std::string> required_string(const Json& object, const std::string& member) {
  auto it = object.find(member);
  if (it == object.end() || !it->is_string()) return wrong_type(member, "a string");
  return it->get<std::string>();
}

// An optional string member: "" when absent.
base::Result<std::string> optional_string(const Json& object, const std::string& member, const std::string& where) {
  auto it = object.find(member);
  if (it == object.end()) return std::string();
  if (!it->is_string()) return wrong_type(where, "a string");
  return it->get<std::string>();
}

// When `required` is false, an absent member gives an empty list. A present member must be an
// array whose elements are all strings; one non-string element refuses the whole list.
base::Result<std::vector<std::string>> string_list(const Json& object, const std::string& member,
                                                   const std::string& where, bool required) {
  auto it = object.find(member);
  if (it == object.end()) {
    if (required) return wrong_type(where, "a list of strings");
    return std::vector<std::string>{};
  }
  if (!it->is_array()) return wrong_type(where, "a list of strings");
  std::vector<std::string> out;
  for (const Json& item : *it) {
    if (!item.is_string()) return wrong_type(where, "a list of strings");
    out.push_back(item.get<std::string>());
  }
  return out;
}

// `suggested_key` is one key for every platform, or an object by platform; this is Linux.
base::Result<std::string> suggested_shortcut(const Json& command, const std::string& where) {
  auto it = command.find("suggested_key");
  if (it == command.end()) return std::string();
  if (it->is_string()) return it->get<std::string>();
  if (!it->is_object()) return wrong_type(where + ".suggested_key", "a string or an object");
  std::string chosen;
  // "linux" is read after "default", so it wins when both are present. For example,
  // {"default":"Ctrl+Shift+Y","linux":"Ctrl+Shift+U"} gives "Ctrl+Shift+U". An object that has
  // neither key gives "".
  for (const char* platform : {"default", "linux"}) {
    auto key = it->find(platform);
    if (key == it->end()) continue;
    // Each key that is present must be a string, even when the other key would replace it.
    if (!key->is_string()) return wrong_type(where + ".suggested_key." + platform, "a string");
    chosen = key->get<std::string>();
  }
  return chosen;
}

base::Result<std::vector<Command>> parse_commands(const Json& manifest) {
  std::vector<Command> commands;
  auto it = manifest.find("commands");
  if (it == manifest.end()) return commands;
  if (!it->is_object()) return wrong_type("commands", "an object");
  for (const auto& [name, body] : it->items()) {
    const std::string where = "commands." + name;
    if (!body.is_object()) return wrong_type(where, "an object");
    auto description = optional_string(body, "description", where + ".description");
    if (!description) return description.error();
    auto shortcut = suggested_shortcut(body, where);
    if (!shortcut) return shortcut.error();
    // A command without a description or a suggested key keeps "" in that field.
    commands.push_back({name, *description, *shortcut});
  }
  return commands;
}

base::Result<std::vector<ContentScriptEntry>> parse_content_scripts(const Json& manifest) {
  std::vector<ContentScriptEntry> entries;
  auto it = manifest.find("content_scripts");
  if (it == manifest.end()) return entries;
  if (!it->is_array()) return wrong_type("content_scripts", "a list");
  for (std::size_t i = 0; i < it->size(); ++i) {
    const Json& body = (*it)[i];
    // The index goes into the path, so an error reads like content_scripts[2].js.
    const std::string where = "content_scripts[" + std::to_string(i) + "]";
    if (!body.is_object()) return wrong_type(where, "an object");
    ContentScriptEntry entry;
    auto matches = string_list(body, "matches", where + ".matches", true);
    if (!matches) return matches.error();
    auto excludes = string_list(body, "exclude_matches", where + ".exclude_matches", false);
    if (!excludes) return excludes.error();
    auto js = string_list(body, "js", where + ".js", false);
    if (!js) return js.error();
    auto css = string_list(body, "css", where + ".css", false);
    if (!css) return css.error();
    entry.matches = std::move(*matches);
    entry.exclude_matches = std::move(*excludes);
    entry.js = std::move(*js);
    entry.css = std::move(*css);
    if (auto run_at = body.find("run_at"); run_at != body.end()) {
      // A run_at that is not a string matches none of the three names and is refused. When run_at
      // is absent, the entry keeps the DocumentIdle default.
      if (*run_at == "document_start")
        entry.run_at = RunAt::DocumentStart;
      else if (*run_at == "document_end")
        entry.run_at = RunAt::DocumentEnd;
      else if (*run_at == "document_idle")
        entry.run_at = RunAt::DocumentIdle;
      else
        return wrong_type(where + ".run_at", "\"document_start\", \"document_end\" or \"document_idle\"");
    }
    if (auto all_frames = body.find("all_frames"); all_frames != body.end()) {
      if (!all_frames->is_boolean()) return wrong_type(where + ".all_frames", "true or false");
      entry.all_frames = all_frames->get<bool>();
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Version 3 lists objects with `resources` and `matches`; version 2 (the default) lists paths.
base::Result<std::vector<WebAccessibleEntry>> parse_web_accessible(const Json& manifest, int version) {
  std::vector<WebAccessibleEntry> entries;
  auto it = manifest.find("web_accessible_resources");
  if (it == manifest.end()) return entries;
  if (!it->is_array()) return wrong_type("web_accessible_resources", "a list");
  for (std::size_t i = 0; i < it->size(); ++i) {
    const Json& body = (*it)[i];
    const std::string where = "web_accessible_resources[" + std::to_string(i) + "]";
    // In version 2, each path becomes an entry with one resource and no match list, which means
    // every page.
    if (version < 3) {
      if (!body.is_string()) return wrong_type(where, "a string");
      entries.push_back({{body.get<std::string>()}, std::nullopt});
      continue;
    }
    if (!body.is_object()) return wrong_type(where, "an object");
    auto resources = string_list(body, "resources", where + ".resources", true);
    if (!resources) return resources.error();
    // An entry that names other extensions only (`extension_ids`) opens nothing to web pages.
    auto matches = string_list(body, "matches", where + ".matches", false);
    if (!matches) return matches.error();
    // An absent `matches` here gives an empty list, not std::nullopt. So this entry differs from a
    // version 2 entry, which is open to every page.
    entries.push_back({std::move(*resources), std::move(*matches)});
  }
  return entries;
}

base::Result<std::vector<std::string>> engine_patterns(const std::vector<std::string>& patterns) {
  std::vector<std::string> out;
  for (const std::string& pattern : patterns) {
    auto converted = engine_patterns_for(pattern);
    if (!converted) return converted.error();
    out.insert(out.end(), converted->begin(), converted->end());
  }
  return out;
}

// Each path is resolved inside `root` and read with a limit of kMaxResourceBytes. The first path
// that cannot be resolved or read fails the whole list. Texts keep the order of `paths`.
base::Result<std::vector<std::string>> read_files(const base::Path& root, const std::vector<std::string>& paths) {
  std::vector<std::string> sources;
  for (const std::string& path : paths) {
    ResourceLookup found = resolve_manifest_path(root, path);
    if (found.outcome != ResourceLookup::Outcome::Found) {
      return base::error("cannot load content script \"" + path + "\": " + found.reason);
    }
    auto text = base::read_file(found.file, kMaxResourceBytes);
    if (!text) return text.error();
    sources.push_back(std::move(*text));
  }
  return sources;
}

}  // namespace

// Members are checked in a fixed order: name, version, manifest_version, key, commands,
// content_scripts, web_accessible_resources. The error returned is for the first failing member in
// that order.
base::Result<Manifest> parse_manifest(std::string_view text) {
  auto parsed = base::json_parse(text);
  if (!parsed) return base::error("manifest.json is not valid JSON: " + parsed.error_text());
  const Json& json = *parsed;
  if (!json.is_object()) return base::error("manifest.json must hold an object");

  Manifest manifest;
  auto name = required_string(json, "name");
  if (!name) return name.error();
  auto version = required_string(json, "version");
  if (!version) return version.error();
  manifest.name = std::move(*name);
  manifest.version = std::move(*version);
  // An absent manifest_version means 2. Only the whole numbers 2 and 3 are accepted.
  int manifest_version = 2;
  if (auto mv = json.find("manifest_version"); mv != json.end()) {
    if (!mv->is_number_integer() || (*mv != 2 && *mv != 3)) return wrong_type("manifest_version", "2 or 3");
    manifest_version = mv->get<int>();
  }
  if (auto key = json.find("key"); key != json.end()) {
    if (!key->is_string()) return wrong_type("key", "a string");
    manifest.key = key->get<std::string>();
  }
  auto commands = parse_commands(json);
  if (!commands) return commands.error();
  manifest.commands = std::move(*commands);
  auto scripts = parse_content_scripts(json);
  if (!scripts) return scripts.error();
  manifest.content_scripts = std::move(*scripts);
  auto accessible = parse_web_accessible(json, manifest_version);
  if (!accessible) return accessible.error();
  manifest.web_accessible = std::move(*accessible);
  return manifest;
}

// A bad key is returned as an error. The function does not fall back to the folder's name or path
// in that case.
base::Result<std::string> extension_id_for(const base::Path& canonical_folder, const Manifest& manifest) {
  if (manifest.key) return extension_id_from_key(*manifest.key);
  const std::string folder_name = canonical_folder.filename().string();
  if (is_extension_id(folder_name)) return folder_name;
  return extension_id_from_path(canonical_folder);
}

base::Result<Extension> load_extension(const base::Path& folder) {
  std::error_code ec;
  // Canonicalising resolves symbolic links and relative parts. So extension_id_from_path sees the
  // same bytes for the same folder, however it was reached.
  const base::Path root = std::filesystem::canonical(folder, ec);
  if (ec) return base::error("cannot resolve " + folder.string() + ": " + ec.message());
  auto text = base::read_file(root / "manifest.json", kMaxManifestBytes);
  if (!text) return text.error();
  auto manifest = parse_manifest(*text);
  if (!manifest) return manifest.error();
  auto id = extension_id_for(root, *manifest);
  if (!id) return id.error();

  // Only version 3 entries carry match patterns. Converting them here, and discarding the result,
  // makes an invalid pattern fail the load.
  for (const WebAccessibleEntry& entry : manifest->web_accessible) {
    if (!entry.matches) continue;
    if (auto valid = engine_patterns(*entry.matches); !valid) return valid.error();
  }
  Extension extension{*id, root, manifest->name, manifest->version, manifest->commands, {}, manifest->web_accessible};
  for (const ContentScriptEntry& entry : manifest->content_scripts) {
    ContentScript script;
    auto allow = engine_patterns(entry.matches);
    if (!allow) return allow.error();
    auto block = engine_patterns(entry.exclude_matches);
    if (!block) return block.error();
    // Script files are read before the empty-allow check. So a missing file fails the load even
    // for a script that would be dropped.
    auto js = read_files(root, entry.js);
    if (!js) return js.error();
    auto css = read_files(root, entry.css);
    if (!css) return css.error();
    // No web pattern left (a pattern for files only, say): the script never runs here. An empty
    // allow list would mean "every page" to the engine, so such a script is dropped instead.
    if (allow->empty()) continue;
    script.allow_patterns = std::move(*allow);
    script.block_patterns = std::move(*block);
    script.js_sources = std::move(*js);
    script.css_sources = std::move(*css);
    script.run_at = entry.run_at;
    script.all_frames = entry.all_frames;
    extension.content_scripts.push_back(std::move(script));
  }
  return extension;
}

base::Result<LoadedExtensions> load_extensions(const base::Path& folder) {
  std::error_code ec;
  std::vector<base::Path> entries;
  // Every entry is collected before any is checked. A read error ends the loop and is reported
  // below.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    entries.push_back(it->path());
  }
  if (ec) return base::error("cannot read the extensions folder " + folder.string() + ": " + ec.message());
  // Sorting fixes the loading order. When two extensions share an identifier, this order decides
  // which one keeps it.
  std::sort(entries.begin(), entries.end());

  for (const base::Path& entry : entries) {
    // Every entry is checked before any is loaded. is_directory also returns false when it fails
    // with an error, so an entry that cannot be examined stops the whole load.
    if (!std::filesystem::is_directory(entry, ec)) {
      return base::error("cannot install " + entry.string() + " as an extension: it is not a folder");
    }
  }

  LoadedExtensions loaded;
  std::set<std::string> taken;
  for (const base::Path& entry : entries) {
    auto extension = load_extension(entry);
    if (!extension) {
      loaded.skipped.push_back({entry, extension.error_text()});
    } else if (!taken.insert(extension->id).second) {
      loaded.skipped.push_back({entry, "another extension already has the identifier " + extension->id});
    } else {
      loaded.extensions.push_back(std::move(*extension));
    }
  }
  return loaded;
}

}  // namespace host::extensions
