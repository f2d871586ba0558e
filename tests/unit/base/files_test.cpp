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
#include "file_shapes.h"
#include "stdout_capture.h"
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

  fs::create_symlink("loop", dir / "loop");

  using base::ReadOutcome;
  struct Case {
    const char* name;
    fs::path path;
    std::size_t limit;
    const char* content;  // null: an error holding `error`
    const char* error;
    ReadOutcome outcome;
  } cases[] = {
      {"regular file", dir / "small", 100, "0123456789", nullptr, ReadOutcome::kRead},
      {"exactly the limit", dir / "small", 10, "0123456789", nullptr, ReadOutcome::kRead},
      {"empty file", dir / "empty", 0, "", nullptr, ReadOutcome::kRead},
      {"link to a regular file", dir / "link-to-small", 10, "0123456789", nullptr, ReadOutcome::kRead},
      {"one byte over the limit", dir / "small", 9, nullptr, "larger than the limit of 9 bytes",
       ReadOutcome::kUnusable},
      {"larger than the limit", dir / "huge", 1 << 20, nullptr, "larger than the limit of 1048576 bytes",
       ReadOutcome::kUnusable},
      // Its size says 0; only the read finds out how much there is.
      {"more than its size says", "/proc/self/status", 16, nullptr, "larger than the limit of 16 bytes",
       ReadOutcome::kUnusable},
      {"missing", dir / "missing", 100, nullptr, "No such file or directory", ReadOutcome::kMissing},
      {"folder", dir / "folder", 100, nullptr, "Is a directory", ReadOutcome::kUnusable},
      {"named pipe", dir / "fifo", 100, nullptr, "a named pipe, not a regular file", ReadOutcome::kUnusable},
      {"link to an endless device", dir / "zero", 100, nullptr, "a character device, not a regular file",
       ReadOutcome::kUnusable},
      {"socket", dir / "socket", 100, nullptr, "a socket, not a regular file", ReadOutcome::kUnusable},
      {"loop of links", dir / "loop", 100, nullptr, "Too many levels of symbolic links", ReadOutcome::kUnusable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto read = base::read_file_with_outcome(c.path, c.limit);
    EXPECT_EQ(read.outcome, c.outcome);
    if (c.content) {
      ASSERT_TRUE(read.content.ok()) << read.content.error_text();
      EXPECT_EQ(*read.content, c.content);
    } else {
      ASSERT_FALSE(read.content.ok());
      EXPECT_EQ(read.content.error_text(), "cannot read " + c.path.string() + ": " + c.error);
    }
    EXPECT_EQ(base::read_file(c.path, c.limit).ok(), c.content != nullptr);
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
}

// Whatever lies in the file's place, the save puts the file there. What a rename cannot take the
// place of, or should not (a folder, a loop of links), is kept whole under a name that says why,
// and a second such thing never takes the name of the first.
TEST_F(TempDir, AtomicReplaceTakesThePlaceOfAnythingThere) {
  const fs::path p = dir / "shortcuts.json";
  for (const obtest::FileShapeCase& c : obtest::kFileShapes) {
    SCOPED_TRACE(c.name);
    for (auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    for (const char* content : {"first", "second"}) {
      obtest::PlacedShape shape(p, c.shape);
      obtest::StdoutCapture log;  // the lines of what was moved aside: a test of their own reads them
      ASSERT_TRUE(base::replace_file_atomically(p, content).ok());
      EXPECT_EQ(*base::read_file(p, 100), content);
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(p)));
      fs::remove(p);
    }
    const fs::path first = dir / "shortcuts.json.damaged";
    const fs::path second = dir / "shortcuts.json.damaged-2";
    EXPECT_EQ(obtest::kept_whole(p, first, c.shape), c.moved_aside);
    EXPECT_EQ(obtest::kept_whole(p, second, c.shape), c.moved_aside);
    // Nothing else is left: no temporary file, nothing moved aside that needed not be.
    int entries = 0;
    for (auto& e : fs::directory_iterator(dir)) (void)e, ++entries;
    EXPECT_EQ(entries, c.moved_aside ? 2 : 0);
  }
}

// Where something is moved aside, a line says what and where to.
TEST_F(TempDir, AtomicReplaceSaysWhatItMovedAside) {
  const fs::path p = dir / "shortcuts.json";
  fs::create_directory(p);
  obtest::StdoutCapture log;
  ASSERT_TRUE(base::replace_file_atomically(p, "new").ok());
  EXPECT_EQ(log.messages(), std::vector<std::string>{p.string() + ": a folder was in its place, moved aside to " +
                                                     p.string() + ".damaged"});
}

// Once every name for things moved aside is taken, the save fails and leaves everything as it was.
TEST_F(TempDir, AtomicReplaceNeverMovesAsideOverAnEarlierThing) {
  const fs::path p = dir / "shortcuts.json";
  temp.write("shortcuts.json.damaged", "1");
  for (int i = 2; i <= 1000; ++i) temp.write("shortcuts.json.damaged-" + std::to_string(i), std::to_string(i));
  fs::create_directories(p / "child");
  auto r = base::replace_file_atomically(p, "x");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error_text(), "cannot write " + p.string() + ": a folder is in its place; cannot move aside " +
                                p.string() + ": 1000 earlier things moved aside hold every name");
  EXPECT_TRUE(fs::is_directory(p / "child"));
  EXPECT_EQ(*base::read_file(dir / "shortcuts.json.damaged", 10), "1");
  EXPECT_EQ(*base::read_file(dir / "shortcuts.json.damaged-1000", 10), "1000");
  int entries = 0;
  for (auto& e : fs::directory_iterator(dir)) (void)e, ++entries;
  EXPECT_EQ(entries, 1001);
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
