/*
 * Tests the decoding view over an embedded page table. It checks that each table mirrors the
 * folder it was built from, file by file and byte for byte, with per-page inline script hashes. It
 * also checks that lookups are exact string matches, and that the Brotli decoder handles very long
 * outputs and rejects damaged streams. Test-side helpers compress with the Brotli encoder and walk
 * the folders on disk, so the table is checked against data it did not produce.
 */
#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "context/embedded_assets.h"
#include "fixture_pages.h"
#include "html_scripts.h"

namespace {

namespace fs = std::filesystem;

// One-shot Brotli compression at quality 11 with a 22-bit window. The buffer is sized by
// BrotliEncoderMaxCompressedSize so the call has enough room; size goes in as the capacity and
// comes back as the bytes written, which the resize keeps. A failed encode is recorded as a test
// failure rather than thrown.
std::string compress(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()), '\0');
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(11, 22, BROTLI_MODE_GENERIC, bytes.size(),
                                    reinterpret_cast<const uint8_t*>(bytes.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// Every regular file under `root`, as the table names it: "/" and the path relative to root.
std::set<std::string> table_paths_of(const fs::path& root) {
  std::set<std::string> paths;
  // A missing root gives an empty set instead of an iterator error, so a table over an absent
  // folder must then list nothing.
  if (!fs::exists(root)) return paths;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // generic_string uses forward slashes on every platform, so nested/empty.txt becomes
    // "/nested/empty.txt", the same form as the table keys.
    if (entry.is_regular_file()) paths.insert("/" + fs::relative(entry.path(), root).generic_string());
  }
  return paths;
}

// The table holds exactly the folder's files, each decoding to the file byte for byte, listed with
// its stored length, with one hash per inline script recomputed from the decoded page.
void expect_table_mirrors_folder(const context::PageTable& table, const fs::path& root) {
  const context::EmbeddedAssets assets(table);
  const std::set<std::string> files = table_paths_of(root);

  std::set<std::string> listed;
  for (const auto& entry : assets.list()) {
    const std::string& path = entry.first;
    listed.insert(path);
    // Finds the raw entry for the listed path so the listed length can be compared with the stored
    // Brotli byte count, not the decoded size.
    const auto page = std::find_if(table.pages.begin(), table.pages.end(),
                                   [&](const context::EmbeddedPage& p) { return p.path == path; });
    ASSERT_NE(page, table.pages.end()) << path;
    EXPECT_EQ(entry.second, page->stored.size()) << path;
  }
  // Set equality catches both paths the table lists without a file and files the table lacks.
  EXPECT_EQ(listed, files) << root;

  for (const std::string& path : files) {
    const std::optional<std::string> decoded = assets.get(path);
    ASSERT_TRUE(decoded.has_value()) << path;
    // substr(1) drops the leading slash so the join stays under root; a path/ operand beginning
    // with "/" would replace root entirely.
    EXPECT_EQ(*decoded, fixture::read_bytes(root / path.substr(1))) << path;

    std::vector<std::string> recomputed;
    // Only .html pages are scanned. For any other file the expected list stays empty, so
    // script_hashes must return nothing for it.
    if (path.ends_with(".html")) {
      for (std::string_view script : tools::inline_script_texts(*decoded)) {
        recomputed.push_back(tools::csp_script_hash(script));
      }
    }
    EXPECT_EQ(assets.script_hashes(path), recomputed) << path;
  }
}

TEST(EmbeddedAssets, FixtureTableMirrorsItsFolder) {
  expect_table_mirrors_folder(fixture::pages(), OB_FIXTURE_PAGES_DIR);
}

TEST(EmbeddedAssets, ApplicationTableMirrorsTheUiFolder) {
  expect_table_mirrors_folder(context::embedded_pages(), OB_UI_DIR);
}

TEST(EmbeddedAssets, ScriptHashesFollowDocumentOrderAndSkipExternalScripts) {
  const context::EmbeddedAssets assets(fixture::pages());
  // Computed outside the program (openssl dgst -sha256 -binary | base64) from each script's text.
  const std::vector<std::string> expected = {
      "'sha256-qznLcsROx4GACP2dm0UCKCzCG+HiZ1guq6ZZDob/Tng='",  // alert('Hello, world.');
      "'sha256-IDFq7d/Hn/svROXRofEA5cHxyWcg990vr5oeTsS1xPQ='",  // the module script
      "'sha256-uOm5ugk+rtscJTsGYzraU4pdhfr48UR5G3pOqJ7aLfs='",  // window.tail = 1;
  };
  // The fixture index page's three inline scripts, in document order; its external script adds no
  // entry.
  EXPECT_EQ(assets.script_hashes("/index.html"), expected);
  // 53 characters: two quotes, the seven-character "sha256-" prefix, and 44 base64 characters for
  // a 32-byte digest.
  for (const std::string& h : expected) EXPECT_EQ(h.size(), 53u);
  // A page without inline scripts, non-HTML files and an absent path all give an empty list, not
  // an error.
  for (const char* path : {"/two-styles.html", "/logo.png", "/nested/empty.txt", "/missing.html"}) {
    EXPECT_TRUE(assets.script_hashes(path).empty()) << path;
  }
}

TEST(EmbeddedAssets, LooksPathsUpExactly) {
  const context::EmbeddedAssets assets(fixture::pages());
  ASSERT_TRUE(assets.get("/index.html").has_value());
  ASSERT_TRUE(assets.get("/nested/empty.txt").has_value());
  EXPECT_EQ(*assets.get("/nested/empty.txt"), "");
  // Near misses by case, leading slash, directory prefix, doubled slash, trailing space, fragment,
  // extension or folder. None is normalised, and neither "/" nor "" is an entry.
  for (const char* miss :
       {"/Index.html", "/INDEX.HTML", "index.html", "ui/index.html", "/ui/index.html", "//index.html", "/index.html ",
        "/index.html#dark", "/index.htm", "/", "", "/empty.txt", "nested/empty.txt"}) {
    EXPECT_FALSE(assets.get(miss).has_value()) << miss;
    EXPECT_TRUE(assets.script_hashes(miss).empty()) << miss;
  }
}

TEST(EmbeddedAssets, DecodesStreamsMuchLongerThanTheirStoredLength) {
  const std::string original(1 << 20, 'a');
  const std::string stored = compress(original);
  // One MiB of a single repeated byte compresses below a thousandth of its size. The assert
  // confirms that ratio, so the decoder must grow its output far beyond any small multiple of the
  // input length.
  ASSERT_LT(stored.size() * 1000, original.size());
  EXPECT_EQ(context::brotli_decode(stored), original);
}

TEST(EmbeddedAssets, CorruptStreamsGiveNothing) {
  const std::string original = "<!doctype html><p>" + std::string(3000, 'x') + "</p>";
  const std::string stored = compress(original);
  // The intact stream round-trips first, so each failure below comes from its damage alone.
  ASSERT_EQ(context::brotli_decode(stored), original);

  struct Case {
    const char* name;
    std::string stored;
  };
  // Truncation and a trailing byte are both rejected, so a stream decodes only when it is complete
  // and consumed exactly to its end.
  const Case cases[] = {
      {"empty", ""},
      {"cut in half", stored.substr(0, stored.size() / 2)},
      {"last byte missing", stored.substr(0, stored.size() - 1)},
      {"stray byte after the end", stored + "x"},
      {"reserved window bits", std::string("\x11\x00", 2)},
      {"not brotli", "<!doctype html>"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(context::brotli_decode(c.stored).has_value()) << c.name;

    // Each bad stream becomes a one-page table. get yields nothing, yet list still reports the
    // page with its stored length, so listing does not depend on decoding.
    const context::EmbeddedPage page{"/page.html", c.stored, {}};
    const context::EmbeddedAssets assets(context::PageTable{std::span(&page, 1)});
    EXPECT_FALSE(assets.get("/page.html").has_value()) << c.name;
    ASSERT_EQ(assets.list().size(), 1u);
    EXPECT_EQ(assets.list()[0].second, c.stored.size());
  }
}

}  // namespace
