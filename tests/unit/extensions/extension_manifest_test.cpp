/*
 * Tests parse_manifest, which turns manifest JSON into name, version, an optional key, commands,
 * content scripts and web-accessible entries, or else into an error. One test reads a full
 * manifest and checks command order, shortcut choice and script defaults. Another checks both
 * forms of web_accessible_resources, which manifest_version selects. A table lists rejected texts,
 * each with a part of the error text it must produce. That part names the offending field by a
 * dotted, indexed path such as content_scripts[0].js.
 */
#include <gtest/gtest.h>

#include "host/extensions/extension.h"

namespace host::extensions {
namespace {

TEST(ManifestTest, ReadsCommandsAndContentScripts) {
  auto manifest = parse_manifest(R"({
    "manifest_version": 3, "name": "Helper", "version": "1.2.0",
    "commands": {
      "run_analysis": {"description": "Analyze", "suggested_key": {"default": "Ctrl+Shift+Z", "linux": "Ctrl+Alt+Z"}},
      "_execute_action": {"suggested_key": {"default": "Ctrl+Shift+X", "mac": "Command+Shift+X"}},
      "cycle_visibility": {"description": "Cycle", "suggested_key": "Alt+V"},
      "no_key": {"description": "None"}
    },
    "content_scripts": [
      {"matches": ["<all_urls>"], "js": ["a.js", "b.js"], "css": ["a.css"], "run_at": "document_start", "all_frames": true},
      {"matches": ["https://*.example.com/*"], "exclude_matches": ["https://x.example.com/*"], "js": ["c.js"]}
    ]})");
  ASSERT_TRUE(manifest.ok()) << manifest.error_text();
  EXPECT_EQ(manifest->name, "Helper");
  EXPECT_EQ(manifest->version, "1.2.0");
  EXPECT_FALSE(manifest->key.has_value());

  struct Expected {
    const char* name;
    const char* description;
    const char* shortcut;
  } expected[] = {
      {"_execute_action", "", "Ctrl+Shift+X"},
      {"cycle_visibility", "Cycle", "Alt+V"},
      {"no_key", "None", ""},
      {"run_analysis", "Analyze", "Ctrl+Alt+Z"},  // the Linux key wins over the default
  };
  ASSERT_EQ(manifest->commands.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(manifest->commands[i].name, expected[i].name);
    EXPECT_EQ(manifest->commands[i].description, expected[i].description);
    EXPECT_EQ(manifest->commands[i].shortcut, expected[i].shortcut);
  }

  ASSERT_EQ(manifest->content_scripts.size(), 2u);
  const ContentScriptEntry& first = manifest->content_scripts[0];
  EXPECT_EQ(first.js, (std::vector<std::string>{"a.js", "b.js"}));
  EXPECT_EQ(first.css, (std::vector<std::string>{"a.css"}));
  EXPECT_EQ(first.run_at, RunAt::DocumentStart);
  EXPECT_TRUE(first.all_frames);
  const ContentScriptEntry& second = manifest->content_scripts[1];
  // Without run_at and all_frames, an entry gets DocumentIdle and all_frames false.
  EXPECT_EQ(second.run_at, RunAt::DocumentIdle);
  EXPECT_FALSE(second.all_frames);
  EXPECT_EQ(second.exclude_matches, (std::vector<std::string>{"https://x.example.com/*"}));
}

// In version 3, each object carries resources and matches. An object with extension_ids but no
// matches gets an empty matches list, which names no page.
TEST(ManifestTest, ReadsWebAccessibleResourcesInBothForms) {
  auto v3 = parse_manifest(R"({"manifest_version": 3, "name": "x", "version": "1",
    "web_accessible_resources": [{"resources": ["images/*.png", "page.html"], "matches": ["https://*.example.com/*"]},
                                 {"resources": ["other.js"], "extension_ids": ["pppppppppppppppppppppppppppppppp"]}]})");
  ASSERT_TRUE(v3.ok()) << v3.error_text();
  ASSERT_EQ(v3->web_accessible.size(), 2u);
  EXPECT_EQ(v3->web_accessible[0].resources, (std::vector<std::string>{"images/*.png", "page.html"}));
  EXPECT_EQ(v3->web_accessible[0].matches, (std::vector<std::string>{"https://*.example.com/*"}));
  EXPECT_EQ(v3->web_accessible[1].matches, std::vector<std::string>{});  // names no web page

  // Version 2, or no version at all, lists plain paths. Each path becomes its own entry with
  // matches left unset, which means every page.
  for (const char* text :
       {R"({"manifest_version": 2, "name": "x", "version": "1",
                               "web_accessible_resources": ["images/*.png", "page.html"]})",
        R"({"name": "x", "version": "1", "web_accessible_resources": ["images/*.png", "page.html"]})"}) {
    auto v2 = parse_manifest(text);
    ASSERT_TRUE(v2.ok()) << v2.error_text();
    ASSERT_EQ(v2->web_accessible.size(), 2u);
    EXPECT_EQ(v2->web_accessible[1].resources, (std::vector<std::string>{"page.html"}));
    EXPECT_FALSE(v2->web_accessible[1].matches.has_value());  // every page
  }
  // A manifest without the list gets no entries.
  EXPECT_TRUE(parse_manifest(R"({"name": "x", "version": "1"})")->web_accessible.empty());
}

// Each text must fail: broken JSON, a top level that is not an object, or a required field that is
// missing or has the wrong type. So must a manifest_version given as a string or as 4, and any
// nested field of the wrong shape. In every case the error quotes the field's path.
TEST(ManifestTest, RefusesTextThatIsNotAManifest) {
  struct Case {
    const char* text;
    const char* says;  // part of the error
  } cases[] = {
      {"", "not valid JSON"},
      {"{\"name\": \"x\", ", "not valid JSON"},
      {"[]", "must hold an object"},
      {R"({"version": "1"})", "\"name\""},
      {R"({"name": 5, "version": "1"})", "\"name\""},
      {R"({"name": "x"})", "\"version\""},
      {R"({"name": "x", "version": 1})", "\"version\""},
      {R"({"name": "x", "version": "1", "manifest_version": "3"})", "\"manifest_version\""},
      {R"({"name": "x", "version": "1", "manifest_version": 4})", "\"manifest_version\""},
      {R"({"name": "x", "version": "1", "key": 12})", "\"key\""},
      {R"({"name": "x", "version": "1", "commands": []})", "\"commands\""},
      {R"({"name": "x", "version": "1", "commands": {"a": 1}})", "\"commands.a\""},
      {R"({"name": "x", "version": "1", "commands": {"a": {"description": 2}}})", "\"commands.a.description\""},
      {R"({"name": "x", "version": "1", "commands": {"a": {"suggested_key": 2}}})", "\"commands.a.suggested_key\""},
      {R"({"name": "x", "version": "1", "commands": {"a": {"suggested_key": {"linux": true}}}})",
       "\"commands.a.suggested_key.linux\""},
      {R"({"name": "x", "version": "1", "content_scripts": {}})", "\"content_scripts\""},
      {R"({"name": "x", "version": "1", "content_scripts": [1]})", "\"content_scripts[0]\""},
      {R"({"name": "x", "version": "1", "content_scripts": [{"js": ["a.js"]}]})", "\"content_scripts[0].matches\""},
      {R"({"name": "x", "version": "1", "content_scripts": [{"matches": "<all_urls>"}]})",
       "\"content_scripts[0].matches\""},
      {R"({"name": "x", "version": "1", "content_scripts": [{"matches": [], "js": [1]}]})",
       "\"content_scripts[0].js\""},
      {R"({"name": "x", "version": "1", "content_scripts": [{"matches": [], "css": "a.css"}]})",
       "\"content_scripts[0].css\""},
      {R"({"name": "x", "version": "1", "content_scripts": [{"matches": [], "run_at": "later"}]})",
       "\"content_scripts[0].run_at\""},
      {R"({"name": "x", "version": "1", "content_scripts": [{"matches": [], "all_frames": "yes"}]})",
       "\"content_scripts[0].all_frames\""},
      {R"({"name": "x", "version": "1", "web_accessible_resources": "a.png"})", "\"web_accessible_resources\""},
      // Version 2 lists paths, version 3 objects; each refuses the other's form.
      {R"({"name": "x", "version": "1", "web_accessible_resources": [{"resources": ["a.png"]}]})",
       "\"web_accessible_resources[0]\""},
      {R"({"name": "x", "version": "1", "manifest_version": 3, "web_accessible_resources": ["a.png"]})",
       "\"web_accessible_resources[0]\""},
      {R"({"name": "x", "version": "1", "manifest_version": 3, "web_accessible_resources": [{"matches": []}]})",
       "\"web_accessible_resources[0].resources\""},
      {R"({"name": "x", "version": "1", "manifest_version": 3,
           "web_accessible_resources": [{"resources": ["a.png"], "matches": "<all_urls>"}]})",
       "\"web_accessible_resources[0].matches\""},
  };
  for (const Case& c : cases) {
    auto manifest = parse_manifest(c.text);
    ASSERT_FALSE(manifest.ok()) << c.text;
    // Only a part of the error text is checked, so the wording around the quoted field may change.
    EXPECT_NE(manifest.error_text().find(c.says), std::string::npos) << c.text << " -> " << manifest.error_text();
  }
}

}  // namespace
}  // namespace host::extensions
