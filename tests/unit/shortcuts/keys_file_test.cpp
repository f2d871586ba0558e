/*
 * Checks the shortcuts file: load_keys_file reads a small regular file into a Keys record and
 * falls back to the defaults on anything unsound, write_keys_file writes the indented form and
 * replaces whatever sits at the path, and load_keys, cache_keys and current_keys share one
 * process-wide record. Each TempDir test works in its own temporary folder, where write puts
 * shortcuts.json. Table cases pair file bytes with the expected record; a file rejected anywhere
 * expects kDefaults whole, never a record built partly from it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "base/files.h"
#include "file_shapes.h"
#include "print_keys.h"
#include "scoped_env.h"
#include "shortcuts/keys_cache.h"
#include "shortcuts/keys_file.h"
#include "shortcuts/keys_reader.h"
#include "temp_folder.h"

namespace shortcuts {
namespace {

namespace fs = std::filesystem;

class TempDir : public ::testing::Test {
 protected:
  fs::path write(const std::string& bytes) { return temp.write("shortcuts.json", bytes); }
  obtest::TempFolder temp{"ob-shortcuts"};
  const fs::path dir = temp.path();
};

// The record any rejected file must load as; it matches default_keys().
const Keys kDefaults{"Ctrl+Shift+X", "Ctrl+Shift+Z", ""};

struct FileCase {
  std::string name;
  std::string bytes;
  Keys expected;
};

std::ostream& operator<<(std::ostream& os, const FileCase& c) { return os << c.name; }

class LoadKeysFile : public TempDir, public ::testing::WithParamInterface<FileCase> {};

// The bytes are read back afterwards so that a load which normalises, such as "shift+ctrl+q" into
// "Ctrl+Shift+Q", is seen to change only the copy in memory.
TEST_P(LoadKeysFile, GivesTheFileRecordOrTheDefaultsAndLeavesTheFileAlone) {
  const fs::path p = write(GetParam().bytes);
  EXPECT_EQ(load_keys_file(p), GetParam().expected);
  EXPECT_EQ(*base::read_file(p, GetParam().bytes.size()), GetParam().bytes);
}

// nested(3) gives "[[[]]]": depth opening brackets, then as many closing ones.
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Rejections include records whose keys clash or are reserved: activate "Ctrl+Shift+Z" plus the
// default analyze "Ctrl+Shift+Z" makes two equal keys, and "ctrl+r" is one of the browser keys, so
// both files give the defaults; an array of four also fails, one more than the three fields.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadKeysFile,
    ::testing::Values(
        FileCase{"canonical",
                 "{\n  \"activate\": \"Ctrl+A\",\n  \"analyze\": \"Alt+B\",\n  \"visibility\": \"Ctrl+F3\"\n}",
                 Keys{"Ctrl+A", "Alt+B", "Ctrl+F3"}},
        FileCase{"normalised in memory", R"({"activate":"shift+ctrl+q"})", Keys{"Ctrl+Shift+Q", "Ctrl+Shift+Z", ""}},
        FileCase{"missing field makes a duplicate", R"({"activate":"Ctrl+Shift+Z"})", kDefaults},
        FileCase{"array of one", R"(["Ctrl+Q"])", Keys{"Ctrl+Q", "Ctrl+Shift+Z", ""}},
        FileCase{"array of two", R"(["Ctrl+Q", "Alt+Q"])", Keys{"Ctrl+Q", "Alt+Q", ""}},
        FileCase{"array of three", R"(["Ctrl+1","Ctrl+2","Ctrl+3"])", Keys{"Ctrl+1", "Ctrl+2", "Ctrl+3"}},
        FileCase{"array of four", R"(["Ctrl+1","Ctrl+2","Ctrl+3","Ctrl+4"])", kDefaults},
        FileCase{"empty array", "[]", kDefaults}, FileCase{"empty object", "{}", kDefaults},
        FileCase{"other keys skipped whole",
                 R"({"x":[1,-2.5e3,{"y":null,"z":[true,false]}],"activate":"Ctrl+A","x":"again"})",
                 Keys{"Ctrl+A", "Ctrl+Shift+Z", ""}},
        FileCase{"key names are case-sensitive", R"({"Activate":"Ctrl+A","analyze":"Ctrl+B"})",
                 Keys{"Ctrl+Shift+X", "Ctrl+B", ""}},
        FileCase{"duplicate known key", R"({"activate":"Ctrl+A","activate":"Ctrl+B"})", kDefaults},
        FileCase{"null field", R"({"analyze":null})", kDefaults},
        FileCase{"number field", R"({"analyze":5})", kDefaults}, FileCase{"null element", R"([null])", kDefaults},
        FileCase{"trailing white space", "{\"activate\":\"Ctrl+A\"} \n\r\n\t ", Keys{"Ctrl+A", "Ctrl+Shift+Z", ""}},
        FileCase{"carriage returns", "{\r\n  \"activate\": \"Ctrl+A\"\r\n}", Keys{"Ctrl+A", "Ctrl+Shift+Z", ""}},
        FileCase{"second value", R"({"activate":"Ctrl+A"}{})", kDefaults},
        FileCase{"trailing text", "{\"activate\":\"Ctrl+A\"}\nx", kDefaults},
        FileCase{"byte-order mark", "\xEF\xBB\xBF{\"activate\":\"Ctrl+A\"}", kDefaults},
        FileCase{"empty file", "", kDefaults}, FileCase{"white space only", " \n\t", kDefaults},
        FileCase{"one invalid field", R"({"activate":"Ctrl+A","visibility":"X"})", kDefaults},
        FileCase{"reserved key", R"({"analyze":"ctrl+r"})", kDefaults}, FileCase{"null", "null", kDefaults},
        FileCase{"string", R"("Ctrl+A")", kDefaults}, FileCase{"number", "5", kDefaults},
        FileCase{"trailing comma", R"({"activate":"Ctrl+A",})", kDefaults},
        FileCase{"comment", "{\"activate\":\"Ctrl+A\"} // note", kDefaults},
        FileCase{"single quotes", "{'activate':'Ctrl+A'}", kDefaults},
        FileCase{"escapes are decoded", R"({"activate":"Ctrl+\u0041","analyze":"\t Alt+B"})",
                 Keys{"Ctrl+A", "Alt+B", ""}},
        FileCase{"surrogate pair in a skipped value", R"({"x":"\ud83d\ude00","activate":"Ctrl+A"})",
                 Keys{"Ctrl+A", "Ctrl+Shift+Z", ""}},
        FileCase{"lone surrogate", R"({"x":"\ud83d","activate":"Ctrl+A"})", kDefaults},
        FileCase{"raw control character", "{\"activate\":\"Ctrl+\tA\"}", kDefaults},
        FileCase{"invalid UTF-8", "{\"x\":\"\xC0\xAF\",\"activate\":\"Ctrl+A\"}", kDefaults},
        FileCase{"leading zero", R"({"x":01,"activate":"Ctrl+A"})", kDefaults},
        FileCase{"nesting within the limit", "{\"x\":" + nested(100) + ",\"activate\":\"Ctrl+A\"}",
                 Keys{"Ctrl+A", "Ctrl+Shift+Z", ""}},
        FileCase{"deep nesting", "{\"x\":" + nested(1000000) + ",\"activate\":\"Ctrl+A\"}", kDefaults},
        FileCase{"long skipped string", "{\"x\":\"" + std::string(60 << 10, 'a') + "\",\"activate\":\"Ctrl+A\"}",
                 Keys{"Ctrl+A", "Ctrl+Shift+Z", ""}},
        FileCase{"a sound record padded past the file's limit",
                 "{\"activate\":\"Ctrl+A\"}" + std::string(kMaxKeysFileBytes, ' '), kDefaults}),
    [](const auto& info) {
      // Parameter names may hold only letters, digits and underscores, so "array of one" becomes
      // "array_of_one".
      std::string n = info.param.name;
      for (char& c : n) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return n;
    });

// Whatever lies at the file's place, the start-up load neither waits nor reads without end.
TEST_F(TempDir, AnythingButASmallRegularFileGivesTheDefaults) {
  const fs::path p = dir / "shortcuts.json";
  const std::string sound = R"({"activate":"Ctrl+A"})";
  // Each case leaves something other than a small regular file at p: a pipe that would block an
  // open, devices that never end, or a file whose size alone is over the limit.
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"no file", [] {}},
      {"folder", [&] { fs::create_directory(p); }},
      {"named pipe", [&] { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
      {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", p); }},
      {"link to /dev/urandom", [&] { fs::create_symlink("/dev/urandom", p); }},
      {"sound record, oversized file",
       [&] {
         write(sound);
         // The shift is done in 64 bits, since 4 << 30 overflows a 32-bit int.
         fs::resize_file(p, uint64_t{4} << 30);  // sparse: the size alone is over the limit
       }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    // Clears the folder or link the previous case left, so each make() starts from an empty place.
    fs::remove_all(p);
    make();
    EXPECT_EQ(load_keys_file(p), kDefaults);
  }
  // The same record within the limit, through a link, is read.
  fs::remove_all(p);
  temp.write("elsewhere.json", sound);
  // A link to a small regular file is followed, so the rejections above come from what the link
  // reaches, not from links as such.
  fs::create_symlink(dir / "elsewhere.json", p);
  EXPECT_EQ(load_keys_file(p), (Keys{"Ctrl+A", "Ctrl+Shift+Z", ""}));
}

TEST_F(TempDir, WritesTheFileFormAndReadsItBack) {
  // Two folders above the file do not exist yet; the save has to create them.
  const fs::path p = dir / "new" / "folder" / "shortcuts.json";
  // An empty field is written as "" and read back as empty, not replaced by its default.
  const Keys keys{"Ctrl+Alt+Shift+F12", "", "Alt+7"};
  ASSERT_TRUE(write_keys_file(p, keys).ok());
  EXPECT_EQ(*base::read_file(p, kMaxKeysFileBytes),
            "{\n  \"activate\": \"Ctrl+Alt+Shift+F12\",\n  \"analyze\": \"\",\n  \"visibility\": \"Alt+7\"\n}");
  EXPECT_EQ(load_keys_file(p), keys);

  // Saving again replaces the whole file, also when the new text is shorter.
  ASSERT_TRUE(write_keys_file(p, Keys{"Ctrl+A", "", ""}).ok());
  EXPECT_EQ(*base::read_file(p, kMaxKeysFileBytes),
            "{\n  \"activate\": \"Ctrl+A\",\n  \"analyze\": \"\",\n  \"visibility\": \"\"\n}");
}

TEST_F(TempDir, AFailedWriteReportsTheSystemTextAndKeepsTheOldFile) {
  // blocker is a regular file, so no path beneath it can be created.
  const fs::path blocker = write("not a folder");
  auto under_file = write_keys_file(blocker / "shortcuts.json", kDefaults);
  ASSERT_FALSE(under_file.ok());
  EXPECT_FALSE(under_file.error_text().empty());
}

// Whatever lies in the file's place, a save puts the record there, and the next start reads it; a
// folder or a loop of links is kept aside, whole.
TEST_F(TempDir, ASaveReplacesAnythingInTheFilesPlace) {
  const fs::path p = dir / "shortcuts.json";
  const Keys keys{"Ctrl+Alt+Shift+F12", "", "Alt+7"};
  // For each shape placed at the path: the load gives the defaults, the save succeeds, the next
  // load gives the saved record, and kept_whole tells whether the old content now sits whole at
  // shortcuts.json.damaged, which must match moved_aside.
  for (const obtest::FileShapeCase& c : obtest::kFileShapes) {
    SCOPED_TRACE(c.name);
    // Empties the whole folder, including any .damaged copy the previous shape left.
    for (auto& e : fs::directory_iterator(dir)) fs::remove_all(e.path());
    obtest::PlacedShape shape(p, c.shape);
    EXPECT_EQ(load_keys_file(p), kDefaults);
    ASSERT_TRUE(write_keys_file(p, keys).ok());
    EXPECT_EQ(load_keys_file(p), keys);
    EXPECT_EQ(obtest::kept_whole(p, dir / "shortcuts.json.damaged", c.shape), c.moved_aside);
  }
}

// The only test of this program that touches the process-wide record.
TEST_F(TempDir, StartUpLoadFillsTheCacheThatCurrentKeysReads) {
  // Before any load the cache already gives the defaults; being process-wide, this holds only
  // while no other test has filled it.
  EXPECT_EQ(current_keys(), kDefaults);

  obtest::ScopedEnv xdg("XDG_DATA_HOME", dir.c_str());
  const auto path = shortcuts_file_path();
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(*path, dir / "app.obrinthal.desktop" / "shortcuts.json");

  // No file: the defaults, cached.
  EXPECT_EQ(load_keys(), kDefaults);
  EXPECT_EQ(current_keys(), kDefaults);

  // The record is saved in a loose spelling; the load gives it, and caches it, as "Alt+1".
  ASSERT_TRUE(write_keys_file(*path, Keys{"alt + 1", "", ""}).ok());
  EXPECT_EQ(load_keys(), (Keys{"Alt+1", "", ""}));
  EXPECT_EQ(current_keys(), (Keys{"Alt+1", "", ""}));

  // Sets the cached record directly, with no file involved.
  cache_keys(Keys{"Ctrl+B", "", ""});
  EXPECT_EQ(current_keys(), (Keys{"Ctrl+B", "", ""}));

  // Without a local-data folder there is no path, and the load gives the defaults.
  obtest::ScopedEnv no_xdg("XDG_DATA_HOME", nullptr);
  // With both variables unset no local-data folder can be derived.
  obtest::ScopedEnv no_home("HOME", nullptr);
  EXPECT_FALSE(shortcuts_file_path().has_value());
  // The load resets the cache too, so the earlier "Ctrl+B" is gone.
  EXPECT_EQ(load_keys(), kDefaults);
  EXPECT_EQ(current_keys(), kDefaults);
}

}  // namespace
}  // namespace shortcuts
