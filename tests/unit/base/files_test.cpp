#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>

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
  EXPECT_EQ(*base::read_file(p, 7), "{\"x\":1}");

  auto into_missing_dir = base::write_file(dir / "no" / "such" / "file", "x");
  EXPECT_FALSE(into_missing_dir.ok());
}

// Anything can lie where the program expects one of its files. A read must neither wait (a named
// pipe without a writer) nor go on without end (a device), nor take in more than the file can be.
TEST_F(TempDir, ReadsOnlyRegularFilesWithinTheirLimit) {
  temp.write("small", "0123456789");
  temp.write("empty", "");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "zero");
  fs::create_symlink(dir / "small", dir / "link-to-small");
  fs::create_directory(dir / "folder");
  // A sparse file: its size is all that matters, and it costs no disk space.
  { std::ofstream(dir / "huge"); }
  fs::resize_file(dir / "huge", uint64_t{8} << 30);
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, (dir / "socket").c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

  struct Case {
    const char* name;
    fs::path path;
    std::size_t limit;
    const char* content;  // null: an error holding `error`
    const char* error;
  } cases[] = {
      {"regular file", dir / "small", 100, "0123456789", nullptr},
      {"exactly the limit", dir / "small", 10, "0123456789", nullptr},
      {"empty file", dir / "empty", 0, "", nullptr},
      {"link to a regular file", dir / "link-to-small", 10, "0123456789", nullptr},
      {"one byte over the limit", dir / "small", 9, nullptr, "larger than the limit of 9 bytes"},
      {"larger than the limit", dir / "huge", 1 << 20, nullptr, "larger than the limit of 1048576 bytes"},
      // Its size says 0; only the read finds out how much there is.
      {"more than its size says", "/proc/self/status", 16, nullptr, "larger than the limit of 16 bytes"},
      {"missing", dir / "missing", 100, nullptr, "No such file or directory"},
      {"folder", dir / "folder", 100, nullptr, "Is a directory"},
      {"named pipe", dir / "fifo", 100, nullptr, "a named pipe, not a regular file"},
      {"link to an endless device", dir / "zero", 100, nullptr, "a character device, not a regular file"},
      {"socket", dir / "socket", 100, nullptr, "a socket, not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = base::read_file(c.path, c.limit);
    if (c.content) {
      ASSERT_TRUE(read.ok()) << read.error_text();
      EXPECT_EQ(*read, c.content);
    } else {
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error_text(), "cannot read " + c.path.string() + ": " + c.error);
    }
  }
  ::close(sock);
}

TEST_F(TempDir, AtomicReplaceLeavesOnlyTheNewContent) {
  auto p = dir / "shortcuts.json";
  ASSERT_TRUE(base::write_file(p, "old content that is longer than the new").ok());
  ASSERT_TRUE(base::replace_file_atomically(p, "new").ok());
  EXPECT_EQ(*base::read_file(p, 3), "new");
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

// A save killed before its rename leaves its temporary file; later saves of the same file clear
// those away, and nothing else: not another file's, not anything that is not a plain file, and not
// one so recent that another instance may be writing it right now.
TEST_F(TempDir, AtomicReplaceRemovesItsOwnStaleTemporaryFiles) {
  const auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  struct Leftover {
    const char* name;
    enum Kind { File, Folder, Link } kind;
    bool old;
    bool removed;
  } leftovers[] = {
      {".shortcuts.json.tmp-123", Leftover::File, true, true},
      {".shortcuts.json.tmp-4294967295", Leftover::File, true, true},
      {".shortcuts.json.tmp-456", Leftover::File, false, false},
      {".shortcuts.json.tmp-789", Leftover::Folder, true, false},
      {".shortcuts.json.tmp-55", Leftover::Link, true, false},
      {".other.json.tmp-1", Leftover::File, true, false},
      {".shortcuts.json.tmp-12x", Leftover::File, true, false},
      {".shortcuts.json.tmp-", Leftover::File, true, false},
      {"shortcuts.json.tmp-1", Leftover::File, true, false},
  };
  temp.write("link-target", "kept");
  for (const Leftover& l : leftovers) {
    const fs::path p = dir / l.name;
    if (l.kind == Leftover::File) temp.write(l.name, "{\"from\": \"a killed save\"}");
    if (l.kind == Leftover::Folder) fs::create_directory(p);
    if (l.kind == Leftover::Link) fs::create_symlink(dir / "link-target", p);
    if (!l.old) continue;
    // The link's own time, not its target's.
    const timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << l.name;
  }
  fs::last_write_time(dir / "link-target", an_hour_ago);

  ASSERT_TRUE(base::replace_file_atomically(dir / "shortcuts.json", "new").ok());
  for (const Leftover& l : leftovers) {
    EXPECT_EQ(fs::exists(fs::symlink_status(dir / l.name)), !l.removed) << l.name;
  }
  EXPECT_TRUE(fs::exists(dir / "link-target"));
  EXPECT_EQ(*base::read_file(dir / "shortcuts.json", 3), "new");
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
