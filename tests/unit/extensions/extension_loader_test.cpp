/*
 * Tests load_extensions, which reads each subfolder of a folder as one extension and reports both
 * the extensions it loaded and the ones it skipped, with a reason. Each test builds a tree in a
 * TempFolder, loads it, and checks identifiers, resolved folders, content scripts and the skip
 * list. A broken extension only lands in the skipped list. A missing or unreadable root, or an
 * entry that is not a folder, makes the whole result an error. The expected lists here follow
 * folder-name order.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>

#include "host/extensions/extension.h"
#include "host/extensions/identifier.h"
#include "host/extensions/resource.h"
#include "temp_folder.h"

namespace host::extensions {
namespace {

using obtest::TempFolder;

// This is the smallest manifest the loader accepts. It has no key, so the identifier comes from
// the folder name or the path.
constexpr const char* kPlainManifest = R"({"manifest_version": 3, "name": "Plain", "version": "1.0"})";

// Results come in folder-name order, and each folder shows one source of identifier: a path for
// b-not-an-id, a folder name that is already an identifier, and a key.
TEST(LoaderTest, IdentifierComesFromKeyThenFolderNameThenPath) {
  TempFolder root;
  root.write("hjbaemnkpcfgoildhjbaemnkpcfgoild/manifest.json", kPlainManifest);
  root.write("b-not-an-id/manifest.json", kPlainManifest);
  // The key wins over a folder name that is itself an identifier.
  root.write("pppppppppppppppppppppppppppppppp/manifest.json",
             R"({"name": "Keyed", "version": "1", "key": "AAECAw=="})");

  auto loaded = load_extensions(root.path());
  ASSERT_TRUE(loaded.ok()) << loaded.error_text();
  ASSERT_EQ(loaded->extensions.size(), 3u);
  EXPECT_TRUE(loaded->skipped.empty());
  // "b-not-an-id" is not in identifier form, so the identifier is computed from the folder's path.
  EXPECT_EQ(loaded->extensions[0].id, extension_id_from_path(root.path() / "b-not-an-id"));
  EXPECT_EQ(loaded->extensions[1].id, "hjbaemnkpcfgoildhjbaemnkpcfgoild");
  // This comes from the key, not from the folder name, which is also a valid identifier.
  EXPECT_EQ(loaded->extensions[2].id, "afeonombnacbbpgceponamlmkjnepjea");
  EXPECT_EQ(loaded->extensions[2].name, "Keyed");
  EXPECT_EQ(loaded->extensions[1].folder, root.path() / "hjbaemnkpcfgoildhjbaemnkpcfgoild");
}

TEST(LoaderTest, PathIdentifierUsesTheResolvedFolder) {
  TempFolder root;
  root.write("real/ext/manifest.json", kPlainManifest);
  std::filesystem::create_directory(root.path() / "exts");
  // The extension is reached through a symlink, yet its folder and identifier both come from the
  // target path, so one extension keeps one identifier however it is linked.
  std::filesystem::create_directory_symlink(root.path() / "real/ext", root.path() / "exts/link");
  auto loaded = load_extensions(root.path() / "exts");
  ASSERT_TRUE(loaded.ok()) << loaded.error_text();
  ASSERT_EQ(loaded->extensions.size(), 1u);
  EXPECT_EQ(loaded->extensions[0].folder, root.path() / "real/ext");
  EXPECT_EQ(loaded->extensions[0].id, extension_id_from_path(root.path() / "real/ext"));
}

TEST(LoaderTest, ContentScriptsAreReadWithTheirPatterns) {
  TempFolder root;
  root.write("ext/manifest.json", R"({"name": "C", "version": "1", "content_scripts": [
      {"matches": ["*://*/*"], "exclude_matches": ["https://skip.example/*"], "js": ["js/one.js", "two.js"], "css": ["s.css"]},
      {"matches": ["file:///*"], "js": ["two.js"]}]})");
  root.write("ext/js/one.js", "one();");
  root.write("ext/two.js", "two();");
  root.write("ext/s.css", "p {}");
  auto loaded = load_extensions(root.path());
  ASSERT_TRUE(loaded.ok()) << loaded.error_text();
  ASSERT_EQ(loaded->extensions.size(), 1u);
  // The script for files only never runs in a web view, and an empty allow list would mean every page.
  ASSERT_EQ(loaded->extensions[0].content_scripts.size(), 1u);
  const ContentScript& script = loaded->extensions[0].content_scripts[0];
  EXPECT_EQ(script.allow_patterns, (std::vector<std::string>{"http://*/*", "https://*/*"}));
  EXPECT_EQ(script.block_patterns, (std::vector<std::string>{"https://skip.example/*"}));
  // File contents are kept, not paths, in the order the manifest lists them.
  EXPECT_EQ(script.js_sources, (std::vector<std::string>{"one();", "two();"}));
  EXPECT_EQ(script.css_sources, (std::vector<std::string>{"p {}"}));
}

// b to h each break one rule; f's script path leaves its own folder, so it is refused even though
// the target exists. i and j share a key: the first in name order loads and the second is skipped.
TEST(LoaderTest, BrokenExtensionsAreSkippedAndTheOthersLoad) {
  TempFolder root;
  root.write("a-good/manifest.json", kPlainManifest);
  std::filesystem::create_directory(root.path() / "b-no-manifest");
  root.write("c-not-json/manifest.json", "{ this is not json");
  root.write("d-wrong-types/manifest.json", R"({"name": ["x"], "version": "1"})");
  root.write("e-missing-script/manifest.json",
             R"({"name": "x", "version": "1", "content_scripts": [{"matches": ["<all_urls>"], "js": ["gone.js"]}]})");
  root.write(
      "f-escaping-script/manifest.json",
      R"({"name": "x", "version": "1", "content_scripts": [{"matches": ["<all_urls>"], "js": ["../a-good/manifest.json"]}]})");
  root.write("g-bad-pattern/manifest.json",
             R"({"name": "x", "version": "1", "content_scripts": [{"matches": ["http://*foo/*"], "js": []}]})");
  root.write("gb-bad-accessible-pattern/manifest.json",
             R"({"name": "x", "version": "1", "manifest_version": 3,
                 "web_accessible_resources": [{"resources": ["a.png"], "matches": ["http://*foo/*"]}]})");
  root.write("h-bad-key/manifest.json", R"({"name": "x", "version": "1", "key": "%%%"})");
  root.write("i-same-key-1/manifest.json", R"({"name": "x", "version": "1", "key": "AAECAw=="})");
  root.write("j-same-key-2/manifest.json", R"({"name": "y", "version": "1", "key": "AAECAw=="})");

  auto loaded = load_extensions(root.path());
  ASSERT_TRUE(loaded.ok()) << loaded.error_text();
  ASSERT_EQ(loaded->extensions.size(), 2u);
  EXPECT_EQ(loaded->extensions[0].folder.filename(), "a-good");
  EXPECT_EQ(loaded->extensions[1].folder.filename(), "i-same-key-1");

  std::vector<std::string> skipped;
  for (const SkippedExtension& s : loaded->skipped) {
    skipped.push_back(s.folder.filename().string());
    // Every skipped extension must carry a reason.
    EXPECT_FALSE(s.reason.empty()) << s.folder;
  }
  EXPECT_EQ(skipped, (std::vector<std::string>{"b-no-manifest", "c-not-json", "d-wrong-types", "e-missing-script",
                                               "f-escaping-script", "g-bad-pattern", "gb-bad-accessible-pattern",
                                               "h-bad-key", "j-same-key-2"}));
}

// What lies in the extensions folder is read without waiting and within each file's limit; an
// extension whose manifest or content script is anything else is skipped, and the others load.
TEST(LoaderTest, FilesThatAreNotRegularOrTooLargeSkipTheirExtension) {
  TempFolder root;
  root.write("a-good/manifest.json", kPlainManifest);
  namespace fs = std::filesystem;
  fs::create_directories(root.path() / "b-manifest-pipe");
  // A named pipe would block a reader waiting for a writer, so it must be refused without being
  // opened for reading.
  ASSERT_EQ(::mkfifo((root.path() / "b-manifest-pipe/manifest.json").c_str(), 0600), 0);
  fs::create_directories(root.path() / "c-manifest-zero");
  // /dev/zero never ends, so only a file-type check keeps the read finite.
  fs::create_symlink("/dev/zero", root.path() / "c-manifest-zero/manifest.json");
  fs::create_directories(root.path() / "d-manifest-folder/manifest.json");
  root.write("e-manifest-huge/manifest.json", kPlainManifest);
  // resize_file pads the manifest to one byte over the limit.
  fs::resize_file(root.path() / "e-manifest-huge/manifest.json", kMaxManifestBytes + 1);
  root.write("f-script-huge/manifest.json",
             R"({"name": "x", "version": "1", "content_scripts": [{"matches": ["<all_urls>"], "js": ["big.js"]}]})");
  root.write("f-script-huge/big.js", "");
  fs::resize_file(root.path() / "f-script-huge/big.js", kMaxResourceBytes + 1);

  auto loaded = load_extensions(root.path());
  ASSERT_TRUE(loaded.ok()) << loaded.error_text();
  ASSERT_EQ(loaded->extensions.size(), 1u);
  EXPECT_EQ(loaded->extensions[0].folder.filename(), "a-good");
  std::map<std::string, std::string> reasons;
  for (const SkippedExtension& s : loaded->skipped) reasons[s.folder.filename().string()] = s.reason;
  const std::map<std::string, std::string> expected = {
      {"b-manifest-pipe", "a named pipe, not a regular file"},
      {"c-manifest-zero", "a character device, not a regular file"},
      {"d-manifest-folder", "Is a directory"},
      {"e-manifest-huge", "larger than the limit of " + std::to_string(kMaxManifestBytes) + " bytes"},
      {"f-script-huge", "larger than the limit of " + std::to_string(kMaxResourceBytes) + " bytes"},
  };
  ASSERT_EQ(reasons.size(), expected.size());
  for (const auto& [folder, reason] : expected) {
    // Only the ending of each reason is checked, so any text the loader puts before it is
    // accepted.
    EXPECT_TRUE(reasons[folder].ends_with(reason)) << folder << ": " << reasons[folder];
  }
}

// One stray file among the extension folders fails the whole load, and the error names the entry.
TEST(LoaderTest, EntryThatIsNotAFolderFailsTheWholeLoad) {
  TempFolder root;
  root.write("a-good/manifest.json", kPlainManifest);
  root.write("stray.txt", "not an extension");
  auto loaded = load_extensions(root.path());
  ASSERT_FALSE(loaded.ok());
  EXPECT_NE(loaded.error_text().find("stray.txt"), std::string::npos) << loaded.error_text();
  EXPECT_NE(loaded.error_text().find("not a folder"), std::string::npos) << loaded.error_text();
}

TEST(LoaderTest, UnreadableFolderIsAnError) {
  TempFolder root;
  // A missing path and a path that is a plain file both fail.
  EXPECT_FALSE(load_extensions(root.path() / "missing").ok());
  root.write("file", "x");
  EXPECT_FALSE(load_extensions(root.path() / "file").ok());
}

TEST(LoaderTest, EmptyFolderLoadsNothing) {
  TempFolder root;
  // An empty folder is not an error: the load succeeds with both lists empty.
  auto loaded = load_extensions(root.path());
  ASSERT_TRUE(loaded.ok());
  EXPECT_TRUE(loaded->extensions.empty());
  EXPECT_TRUE(loaded->skipped.empty());
}

}  // namespace
}  // namespace host::extensions
