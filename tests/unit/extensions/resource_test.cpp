/*
 * Checks how a path is resolved within an extension's folder, with the outcome Found, NotFound or
 * Refused. Paths from a URL are percent-decoded once, while paths from the manifest are taken
 * literally. The fixture lays out files inside the folder and just outside it, plus symbolic links
 * leading in and out, so that every escape route is tried. content_type_for is checked by file
 * extension.
 */
#include "host/extensions/resource.h"

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace host::extensions {
namespace {

using obtest::TempFolder;

using Outcome = ResourceLookup::Outcome;

class ResourceTest : public ::testing::Test {
 protected:
  // secret.txt and ext-sibling lie next to the extension folder rather than inside it, so reaching
  // either one means an escape.
  void SetUp() override {
    folder.write("ext/popup/popup.html", "<p>popup</p>");
    folder.write("ext/a b.js", "space");
    folder.write("ext/%41.txt", "literal percent");
    folder.write("secret.txt", "outside");
    folder.write("ext-sibling/file.txt", "next door");
    // out-link points to a file outside by absolute path, sibling-link to a folder whose name
    // starts with the folder's own name, in-link to a file inside, and parent-link to the
    // temporary folder above.
    std::filesystem::create_symlink(folder.path() / "secret.txt", root() / "out-link");
    std::filesystem::create_symlink("../ext-sibling", root() / "sibling-link");
    std::filesystem::create_symlink("popup/popup.html", root() / "in-link");
    std::filesystem::create_directory_symlink(folder.path(), root() / "parent-link");
  }
  base::Path root() const { return folder.path() / "ext"; }

  TempFolder folder;
};

TEST_F(ResourceTest, AddressPathsResolveInsideTheFolderOnly) {
  struct Case {
    const char* path;
    Outcome outcome;
    const char* file;  // relative to the extension's folder, when found
  } cases[] = {
      {"/popup/popup.html", Outcome::Found, "popup/popup.html"},
      {"//popup//popup.html", Outcome::Found, "popup/popup.html"},
      {"/a%20b.js", Outcome::Found, "a b.js"},
      {"/%2541.txt", Outcome::Found, "%41.txt"},  // decoded once only
      {"/in-link", Outcome::Found, "popup/popup.html"},
      {"/missing.js", Outcome::NotFound, nullptr},
      {"/popup", Outcome::NotFound, nullptr},
      {"/", Outcome::NotFound, nullptr},
      {"", Outcome::NotFound, nullptr},
      {"/../secret.txt", Outcome::Refused, nullptr},
      {"/popup/../../secret.txt", Outcome::Refused, nullptr},
      {"/%2e%2e/secret.txt", Outcome::Refused, nullptr},
      {"/%2E%2E/secret.txt", Outcome::Refused, nullptr},
      {"/.%2e/secret.txt", Outcome::Refused, nullptr},
      {"/popup/%2e%2e%2f%2e%2e%2fsecret.txt", Outcome::Refused, nullptr},
      {"/..%5csecret.txt", Outcome::Refused, nullptr},
      {"/popup.html%00.js", Outcome::Refused, nullptr},
      {"/./popup/popup.html", Outcome::Refused, nullptr},
      {"/out-link", Outcome::Refused, nullptr},
      {"/sibling-link/file.txt", Outcome::Refused, nullptr},  // a shared name prefix is not inside
      {"/parent-link/secret.txt", Outcome::Refused, nullptr},
  };
  for (const Case& c : cases) {
    ResourceLookup found = resolve_url_path(root(), c.path);
    EXPECT_EQ(found.outcome, c.outcome) << c.path << ": " << found.reason;
    // The file is checked only when a case names one and the lookup found it, so a wrong outcome
    // is reported once, above.
    if (c.file && found.outcome == Outcome::Found) {
      EXPECT_EQ(found.file, root() / c.file) << c.path;
    }
  }
}

TEST_F(ResourceTest, ManifestPathsAreNotPercentDecoded) {
  // The literal name "%41.txt" is found, while "a%20b.js" is not decoded and so does not match "a
  // b.js"; a leading slash is accepted here too.
  EXPECT_EQ(resolve_manifest_path(root(), "%41.txt").outcome, Outcome::Found);
  EXPECT_EQ(resolve_manifest_path(root(), "a b.js").outcome, Outcome::Found);
  EXPECT_EQ(resolve_manifest_path(root(), "/popup/popup.html").outcome, Outcome::Found);
  EXPECT_EQ(resolve_manifest_path(root(), "a%20b.js").outcome, Outcome::NotFound);
  EXPECT_EQ(resolve_manifest_path(root(), "../secret.txt").outcome, Outcome::Refused);
  EXPECT_EQ(resolve_manifest_path(root(), "out-link").outcome, Outcome::Refused);
}

// The file extension is matched without regard to case, and only the last one counts, so ".gz"
// falls back to octet-stream; text types also carry a UTF-8 charset.
TEST(ContentTypeTest, ByFileExtension) {
  struct Case {
    const char* file;
    const char* type;
  } cases[] = {
      {"popup.html", "text/html; charset=utf-8"},
      {"POPUP.HTM", "text/html; charset=utf-8"},
      {"a.js", "text/javascript; charset=utf-8"},
      {"a.mjs", "text/javascript; charset=utf-8"},
      {"s.css", "text/css; charset=utf-8"},
      {"d.json", "application/json; charset=utf-8"},
      {"i.png", "image/png"},
      {"i.svg", "image/svg+xml"},
      {"i.jpeg", "image/jpeg"},
      {"f.woff2", "font/woff2"},
      {"noextension", "application/octet-stream"},
      {"archive.tar.gz", "application/octet-stream"},
  };
  for (const Case& c : cases) EXPECT_EQ(content_type_for(c.file), c.type) << c.file;
}

}  // namespace
}  // namespace host::extensions
