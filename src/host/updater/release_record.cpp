/*
 * Reads one JSON release record from the update feed and decides whether it offers a newer release
 * for the given platform. The members are checked in a fixed order: version, notes, pub_date,
 * platforms, then this platform's url and signature. The first problem met is the one reported,
 * prefixed "update feed: " and naming the member by its dotted path.
 */
#include "host/updater/release_record.h"

#include <string>

#include "base/json.h"

namespace host::updater {
namespace {

base::Error feed_error(const std::string& what) { return base::error("update feed: " + what); }

base::Error wrong_type(const std::string& name, const char* expected, const base::Json& value) {
  return feed_error("\"" + name + "\" must be " + expected + ", not " + base::json_type_name(value));
}

// A required string member.
base::Result<std::string> required_string(const base::Json& object, const std::string& key, const std::string& name) {
  auto it = object.find(key);
  // `key` is what is looked up and `name` is what messages show, so nested members read as
  // "platforms.<platform>.url".
  if (it == object.end()) return feed_error("\"" + name + "\" is missing");
  if (!it->is_string()) return wrong_type(name, "a string", *it);
  return it->get<std::string>();
}

// An optional string member; null counts as absent.
base::Result<std::string> optional_string(const base::Json& object, const std::string& key) {
  auto it = object.find(key);
  // A missing or null member both give the empty string.
  if (it == object.end() || it->is_null()) return std::string();
  if (!it->is_string()) return wrong_type(key, "a string", *it);
  return it->get<std::string>();
}

}  // namespace

base::Result<std::optional<Release>> newer_release(std::string_view feed_text, std::string_view platform,
                                                   const base::Version& running) {
  auto parsed = base::json_parse(feed_text);
  if (!parsed) return feed_error("not valid JSON: " + parsed.error_text());
  const base::Json& record = *parsed;
  if (!record.is_object())
    return feed_error("the release record must be an object, not " + std::string(base::json_type_name(record)));

  Release release;
  auto version_text = required_string(record, "version", "version");
  if (!version_text) return version_text.error();
  auto version = base::parse_version(*version_text);
  if (!version) return feed_error("\"version\" is not a valid version: " + version.error_text());
  release.version = std::move(*version);

  auto notes = optional_string(record, "notes");
  if (!notes) return notes.error();
  release.notes = std::move(*notes);
  auto pub_date = optional_string(record, "pub_date");
  if (!pub_date) return pub_date.error();
  release.pub_date = std::move(*pub_date);

  auto platforms = record.find("platforms");
  if (platforms == record.end()) return feed_error("\"platforms\" is missing");
  if (!platforms->is_object()) return wrong_type("platforms", "an object", *platforms);

  // Only this platform's entry is read: the others may take forms this program does not know.
  const std::string key(platform);
  auto entry = platforms->find(key);
  // A missing entry for this platform is no error: the rest of the record has still been checked,
  // and the result is no release.
  if (entry != platforms->end()) {
    const std::string name = "platforms." + key;
    if (!entry->is_object()) return wrong_type(name, "an object", *entry);
    auto url = required_string(*entry, "url", name + ".url");
    if (!url) return url.error();
    auto signature = required_string(*entry, "signature", name + ".signature");
    if (!signature) return signature.error();
    release.url = std::move(*url);
    release.signature = std::move(*signature);
  }

  // No release unless this platform has an entry and the feed's version takes precedence over the
  // running one; equal versions such as 1.2.0 against 1.2.0 compare as 0 and give none.
  if (entry == platforms->end() || base::compare_precedence(release.version, running) <= 0) {
    return std::optional<Release>();
  }
  return std::optional<Release>(std::move(release));
}

}  // namespace host::updater
