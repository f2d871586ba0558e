#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "base/files.h"
#include "base/json.h"
#include "base/paths.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

class TempDir : public ::testing::Test {
 protected:
  obtest::TempFolder temp{"ob-files"};
  const fs::path dir = temp.path();
};

TEST_F(TempDir, ReadAndWriteRoundTripAndErrorsCarryTheSystemText) {
  auto p = dir / "a.json";
  ASSERT_TRUE(base::write_file(p, "{\"x\":1}").ok());
  EXPECT_EQ(*base::read_file(p), "{\"x\":1}");

  auto missing = base::read_file(dir / "missing");
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error_text().find("No such file or directory"), std::string::npos) << missing.error_text();

  auto folder = base::read_file(dir);
  ASSERT_FALSE(folder.ok());
  EXPECT_NE(folder.error_text().find("Is a directory"), std::string::npos) << folder.error_text();

  auto into_missing_dir = base::write_file(dir / "no" / "such" / "file", "x");
  EXPECT_FALSE(into_missing_dir.ok());
}

TEST_F(TempDir, AtomicReplaceLeavesOnlyTheNewContent) {
  auto p = dir / "shortcuts.json";
  ASSERT_TRUE(base::write_file(p, "old content that is longer than the new").ok());
  ASSERT_TRUE(base::replace_file_atomically(p, "new").ok());
  EXPECT_EQ(*base::read_file(p), "new");
  // No temporary file is left behind.
  int entries = 0;
  for (auto& e : fs::directory_iterator(dir)) (void)e, ++entries;
  EXPECT_EQ(entries, 1);

  // A folder in the file's place: the error is reported and the folder is untouched.
  fs::create_directory(dir / "taken");
  auto r = base::replace_file_atomically(dir / "taken", "x");
  EXPECT_FALSE(r.ok());
  EXPECT_TRUE(fs::is_directory(dir / "taken"));
}

TEST_F(TempDir, LocalDataFolderFollowsXdgThenHome) {
  const char* old_home = std::getenv("HOME");
  const char* old_xdg = std::getenv("XDG_DATA_HOME");
  std::string saved_home = old_home ? old_home : "", saved_xdg = old_xdg ? old_xdg : "";

  setenv("XDG_DATA_HOME", (dir / "xdg").c_str(), 1);
  EXPECT_EQ(*base::app_local_data_dir(), dir / "xdg" / "app.obrinthal.desktop");

  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  setenv("HOME", dir.c_str(), 1);
  EXPECT_EQ(*base::app_local_data_dir(), dir / ".local/share/app.obrinthal.desktop");

  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  auto none = base::app_local_data_dir();
  ASSERT_FALSE(none.ok());
  EXPECT_NE(none.error_text().find("HOME"), std::string::npos);

  if (old_home) setenv("HOME", saved_home.c_str(), 1);
  if (old_xdg) setenv("XDG_DATA_HOME", saved_xdg.c_str(), 1);
}

TEST(Paths, ResourceDirIsTheExecutablesFolder) {
  auto dir = base::resource_dir();
  ASSERT_TRUE(dir.ok());
  EXPECT_TRUE(fs::exists(*dir / "base_tests"));
}

TEST(Json, ParseRejectsTrailingTextAndReportsTheParserMessage) {
  EXPECT_TRUE(base::json_parse(" {\"a\": [1, 2]} \n").ok());
  auto bad = base::json_parse("{\"a\": 1} x");
  ASSERT_FALSE(bad.ok());
  EXPECT_FALSE(bad.error_text().empty());
  EXPECT_FALSE(base::json_parse("").ok());
  // Deep nesting is an ordinary value, not a crash.
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  EXPECT_TRUE(base::json_parse(deep).ok());
}

}  // namespace
