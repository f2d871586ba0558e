#include "host/extensions/storage.h"

#include "base/files.h"
#include "base/log.h"
#include "host/extensions/bounded_json.h"

namespace host::extensions {

using base::Json;

base::Status StorageArea::load() {
  if (items_) return base::ok();
  auto read = base::read_file_with_outcome(file_, kMaxStorageBytes);
  switch (read.outcome) {
    case base::ReadOutcome::kMissing: items_ = Json::object(); return base::ok();
    case base::ReadOutcome::kFailed:
      // It may pass: the next call reads again, and until then nothing replaces the file.
      return base::error("cannot read the extension's storage: " + read.content.error_text());
    case base::ReadOutcome::kUnusable: start_empty(read.content.error_text()); return base::ok();
    case base::ReadOutcome::kRead: break;
  }
  // The values go back to pages through the same channel as their messages, and are copied,
  // compared and written out by walking them, so a file nested deeper than a message may be counts
  // as damaged too.
  auto parsed = base::json_parse(*read.content, kMaxJsonDepth);
  if (!parsed) {
    start_empty(parsed.error_text());
  } else if (!parsed->is_object()) {
    start_empty(std::string("it holds ") + base::json_type_name(*parsed) + ", not an object");
  } else {
    items_ = std::move(*parsed);
  }
  return base::ok();
}

// A damaged file cannot be repaired, and while it stays the extension could keep nothing: the area
// starts empty and the next change replaces the file, whatever lies in its place.
void StorageArea::start_empty(const std::string& reason) {
  base::log_line("extension storage " + file_.string() + " is damaged (" + reason +
                 "): it starts empty, and the next change replaces it");
  items_ = Json::object();
}

base::Result<Json> StorageArea::get(const StorageQuery& query) {
  if (auto loaded = load(); !loaded) return loaded.error();
  const Json& items = *items_;
  Json out = Json::object();
  if (std::holds_alternative<std::monostate>(query)) {
    out = items;
  } else if (const auto* key = std::get_if<std::string>(&query)) {
    if (auto it = items.find(*key); it != items.end()) out[*key] = *it;
  } else if (const auto* keys = std::get_if<std::vector<std::string>>(&query)) {
    for (const std::string& k : *keys) {
      if (auto it = items.find(k); it != items.end()) out[k] = *it;
    }
  } else {
    for (const auto& [k, fallback] : std::get<Json>(query).items()) {
      auto it = items.find(k);
      out[k] = it != items.end() ? *it : fallback;
    }
  }
  return out;
}

base::Result<Json> StorageArea::set(const Json& values) {
  if (auto loaded = load(); !loaded) return loaded.error();
  Json next = *items_;
  Json changes = Json::object();
  for (const auto& [k, value] : values.items()) {
    auto it = items_->find(k);
    if (it != items_->end() && *it == value) continue;
    Json change = Json::object();
    if (it != items_->end()) change["oldValue"] = *it;
    change["newValue"] = value;
    changes[k] = std::move(change);
    next[k] = value;
  }
  return commit(std::move(next), std::move(changes));
}

base::Result<Json> StorageArea::remove(const std::vector<std::string>& keys) {
  if (auto loaded = load(); !loaded) return loaded.error();
  Json next = *items_;
  Json changes = Json::object();
  for (const std::string& k : keys) {
    auto it = next.find(k);
    if (it == next.end()) continue;
    changes[k] = Json{{"oldValue", *it}};
    next.erase(it);
  }
  return commit(std::move(next), std::move(changes));
}

base::Result<Json> StorageArea::clear() {
  if (auto loaded = load(); !loaded) return loaded.error();
  Json changes = Json::object();
  for (const auto& [k, value] : items_->items()) changes[k] = Json{{"oldValue", value}};
  return commit(Json::object(), std::move(changes));
}

base::Result<Json> StorageArea::commit(Json next, Json changes) {
  if (changes.empty()) return changes;
  const std::string text = base::json_dump(next);
  if (text.size() > kMaxStorageBytes) {
    return base::error("cannot write the extension's storage: it would be larger than the limit of " +
                       std::to_string(kMaxStorageBytes) + " bytes");
  }
  if (auto made = base::create_dir_all(file_.parent_path()); !made) {
    return base::error("cannot write the extension's storage: " + made.error_text());
  }
  if (auto written = base::replace_file_atomically(file_, text); !written) {
    return base::error("cannot write the extension's storage: " + written.error_text());
  }
  items_ = std::move(next);
  return changes;
}

}  // namespace host::extensions
