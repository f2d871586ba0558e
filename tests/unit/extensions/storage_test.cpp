#include "host/extensions/storage.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

#include "base/files.h"
#include "file_shapes.h"
#include "host/extensions/bounded_json.h"
#include "host/extensions/request.h"
#include "stdout_capture.h"
#include "temp_folder.h"

namespace host::extensions {
namespace {

using obtest::TempFolder;

using base::Json;

class StorageTest : public ::testing::Test {
 protected:
  base::Path file() const { return folder.path() / "extension-storage" / "id.json"; }
  // The log lines that say the file is damaged, for the reason that starts with `reason`.
  std::ptrdiff_t damage_lines(const obtest::StdoutCapture& log, const std::string& reason) const {
    const std::string start = "extension storage " + file().string() + " is damaged (" + reason;
    const std::vector<std::string> lines = log.messages();
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& m) {
      return m.starts_with(start) && m.ends_with("): it starts empty, and the next change replaces it");
    });
  }
  TempFolder folder;
};

TEST_F(StorageTest, GetInItsFourForms) {
  StorageArea area(file());
  ASSERT_TRUE(area.set(Json{{"mode", "sneaky"}, {"count", 3}, {"nested", {{"a", {1, 2}}}}}).ok());
  struct Case {
    const char* name;
    StorageQuery query;
    Json expected;
  } cases[] = {
      {"everything", std::monostate{}, Json{{"mode", "sneaky"}, {"count", 3}, {"nested", {{"a", {1, 2}}}}}},
      {"one key", std::string("mode"), Json{{"mode", "sneaky"}}},
      {"one missing key", std::string("absent"), Json::object()},
      {"a list", std::vector<std::string>{"count", "absent", "mode"}, Json{{"count", 3}, {"mode", "sneaky"}}},
      {"an empty list", std::vector<std::string>{}, Json::object()},
      {"defaults", Json{{"mode", "normal"}, {"absent", false}}, Json{{"mode", "sneaky"}, {"absent", false}}},
  };
  for (const Case& c : cases) {
    auto got = area.get(c.query);
    ASSERT_TRUE(got.ok()) << c.name;
    EXPECT_EQ(*got, c.expected) << c.name;
  }
}

TEST_F(StorageTest, ChangesReportOnlyWhatChanged) {
  StorageArea area(file());
  auto first = area.set(Json{{"a", 1}, {"b", "x"}});
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(*first, (Json{{"a", {{"newValue", 1}}}, {"b", {{"newValue", "x"}}}}));

  auto second = area.set(Json{{"a", 1}, {"b", "y"}});
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(*second, (Json{{"b", {{"oldValue", "x"}, {"newValue", "y"}}}}));

  auto same = area.set(Json{{"a", 1}});
  ASSERT_TRUE(same.ok());
  EXPECT_TRUE(same->empty());

  auto removed = area.remove({"a", "never-there"});
  ASSERT_TRUE(removed.ok());
  EXPECT_EQ(*removed, (Json{{"a", {{"oldValue", 1}}}}));

  area.set(Json{{"c", true}}).value();
  auto cleared = area.clear();
  ASSERT_TRUE(cleared.ok());
  EXPECT_EQ(*cleared, (Json{{"b", {{"oldValue", "y"}}}, {"c", {{"oldValue", true}}}}));
  EXPECT_EQ(area.get(std::monostate{}).value(), Json::object());
  EXPECT_TRUE(area.clear()->empty());
}

TEST_F(StorageTest, ContentOutlivesTheArea) {
  StorageArea(file()).set(Json{{"visibilityMode", "invisible"}, {"n", 2}}).value();
  StorageArea(file()).remove({"n"}).value();
  EXPECT_EQ(StorageArea(file()).get(std::monostate{}).value(), (Json{{"visibilityMode", "invisible"}}));
  EXPECT_EQ(base::json_parse(base::read_file(file(), kMaxStorageBytes).value()).value(),
            (Json{{"visibilityMode", "invisible"}}));
}

TEST_F(StorageTest, DamagedFileStartsEmptyAndIsReplacedOnChange) {
  const std::pair<const char*, const char*> cases[] = {
      {"{ not json", "[json.exception.parse_error"},
      {"[1, 2]", "it holds array, not an object"},
      {"\"text\"", "it holds string, not an object"},
      {"", "[json.exception.parse_error"},
  };
  for (const auto& [damaged, reason] : cases) {
    folder.write("extension-storage/id.json", damaged);
    obtest::StdoutCapture log;
    StorageArea area(file());
    EXPECT_EQ(area.get(std::monostate{}).value(), Json::object()) << damaged;
    area.get(std::string("k")).value();
    EXPECT_EQ(damage_lines(log, reason), 1) << log.text();
    area.set(Json{{"k", 1}}).value();
    EXPECT_EQ(StorageArea(file()).get(std::monostate{}).value(), (Json{{"k", 1}})) << damaged;
  }
}

// Each change copies, compares and writes out the values by walking them, which on a file nested
// far deeper than any page could send would run out of stack. Such a file is damaged like any
// other: the area starts empty, and the first change replaces the file with a sound one.
TEST_F(StorageTest, FileNestedTooDeeplyStartsEmptyAndIsRepairedByTheNextChange) {
  const int depth = 100000;
  folder.write("extension-storage/id.json",
               "{\"deep\":" + std::string(depth, '[') + std::string(depth, ']') + ",\"mode\":\"sneaky\"}");
  obtest::StdoutCapture log;
  StorageArea area(file());
  EXPECT_EQ(area.get(std::monostate{}).value(), Json::object());
  EXPECT_EQ(damage_lines(log, "nested too deeply"), 1) << log.text();
  ASSERT_TRUE(area.set(Json{{"mode", "invisible"}}).ok());
  EXPECT_EQ(StorageArea(file()).get(std::monostate{}).value(), (Json{{"mode", "invisible"}}));

  // A value as deep as a page's message can carry ({"op", "items": {"nested": ...}}) is kept and
  // read back.
  Json nested = Json::array();
  for (int i = 0; i < kMaxJsonDepth - 3; ++i) nested = Json::array({std::move(nested)});
  ASSERT_TRUE(area.set(Json{{"nested", nested}}).ok());
  EXPECT_EQ(StorageArea(file()).get(std::string("nested")).value(), (Json{{"nested", nested}}));
}

// Whatever lies in the file's place, a call answers at once: the area is empty, one line says the
// file is damaged, and the first change puts a sound file there that the next start reads. A folder
// or a loop of links is kept aside, whole.
TEST_F(StorageTest, AnythingInTheFilesPlaceIsDamagedAndReplacedByTheFirstChange) {
  const base::Path p = file();
  for (const obtest::FileShapeCase& c : obtest::kFileShapes) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(p.parent_path());
    std::filesystem::create_directories(p.parent_path());
    obtest::PlacedShape shape(p, c.shape);
    obtest::StdoutCapture log;
    StorageArea area(p);
    EXPECT_EQ(area.get(std::monostate{}).value(), Json::object());
    EXPECT_EQ(area.get(std::string("mode")).value(), Json::object());
    EXPECT_EQ(damage_lines(log, "cannot read " + p.string() + ": "), 1) << log.text();

    ASSERT_TRUE(area.set(Json{{"mode", "sneaky"}}).ok());
    EXPECT_EQ(area.get(std::string("mode")).value(), (Json{{"mode", "sneaky"}}));
    EXPECT_EQ(StorageArea(p).get(std::monostate{}).value(), (Json{{"mode", "sneaky"}}));
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(p)));
    const base::Path aside = base::Path(p) += ".damaged";
    EXPECT_EQ(obtest::kept_whole(p, aside, c.shape), c.moved_aside);
  }
}

// A read that fails for a reason that may pass is no sign of damage: the call fails, nothing
// replaces the file, and the next call reads it.
TEST_F(StorageTest, AReadThatMayPassLeavesTheFileForTheNextCall) {
  StorageArea(file()).set(Json{{"mode", "sneaky"}}).value();
  StorageArea area(file());
  {
    // Every descriptor taken: the next open fails with "Too many open files".
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowest_free = ::dup(0);
    ASSERT_GE(lowest_free, 0);
    ::close(lowest_free);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowest_free);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
    auto got = area.get(std::monostate{});
    auto set = area.set(Json{{"mode", "invisible"}});
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    ASSERT_FALSE(got.ok());
    EXPECT_NE(got.error_text().find("Too many open files"), std::string::npos) << got.error_text();
    EXPECT_FALSE(set.ok());
  }
  EXPECT_EQ(area.get(std::monostate{}).value(), (Json{{"mode", "sneaky"}}));
  EXPECT_EQ(StorageArea(file()).get(std::monostate{}).value(), (Json{{"mode", "sneaky"}}));
}

// What is written must be readable at the next start, so a change that would make the file larger
// than a read takes is refused, and the area keeps what it had.
TEST_F(StorageTest, AChangePastTheLimitIsRefused) {
  StorageArea area(file());
  const std::string half(kMaxStorageBytes / 2, 'x');
  ASSERT_TRUE(area.set(Json{{"a", half}}).ok());
  auto refused = area.set(Json{{"b", half}});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error_text(),
            "cannot write the extension's storage: it would be larger than the limit of 10485760 bytes");
  EXPECT_EQ(StorageArea(file()).get(std::monostate{}).value(), (Json{{"a", half}}));
  EXPECT_EQ(area.get(std::monostate{}).value(), (Json{{"a", half}}));
  ASSERT_TRUE(area.set(Json{{"a", "small"}, {"b", "small"}}).ok());
}

// A set whose items fit the quota passes the channel as the page spells it and is kept; one byte
// more is refused by the quota, not by the channel.
TEST_F(StorageTest, ASetThatFitsTheQuotaPassesTheChannelAndIsKept) {
  const std::size_t around = std::string_view(R"({"k":""})").size();
  std::string escaped;
  for (std::size_t i = 0; i < (kMaxStorageBytes - around) / 2; ++i) escaped += "\\\"";
  // The file keeps N numbers 1e20 as {"k":[1e+20,...]}, 6N + 7 bytes; the page writes each in full,
  // 21 digits, so its text is more than three times as long.
  std::string spelled_in_full = "[";
  for (std::size_t i = 0; i < (kMaxStorageBytes - 7) / 6; ++i) {
    spelled_in_full += i ? ",100000000000000000000" : "100000000000000000000";
  }
  spelled_in_full += "]";
  struct Case {
    const char* name;
    std::string value;  // as the page's JSON.stringify writes it
    bool kept;
  } cases[] = {
      {"one string as large as the quota allows", '"' + std::string(kMaxStorageBytes - around, 'x') + '"', true},
      {"a string of escaped characters", '"' + escaped + '"', true},
      {"numbers the page writes longer than the file", spelled_in_full, true},
      {"one byte past the quota", '"' + std::string(kMaxStorageBytes - around + 1, 'x') + '"', false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(file().parent_path());
    auto request = parse_request(R"({"op":"storage.set","items":{"k":)" + c.value + "}}");
    ASSERT_TRUE(request.ok()) << request.error_text();
    const Json& items = std::get<StorageSet>(*request).items;
    auto set = StorageArea(file()).set(items);
    if (c.kept) {
      ASSERT_TRUE(set.ok()) << set.error_text();
      EXPECT_EQ(StorageArea(file()).get(std::monostate{}).value(), items);
    } else {
      ASSERT_FALSE(set.ok());
      EXPECT_EQ(set.error_text(),
                "cannot write the extension's storage: it would be larger than the limit of 10485760 bytes");
    }
  }
}

TEST_F(StorageTest, FailedWriteKeepsTheOldContent) {
  StorageArea area(file());
  area.set(Json{{"k", 1}}).value();
  // A file where the storage folder should be: no write can succeed, whoever runs the test.
  std::filesystem::rename(file().parent_path(), folder.path() / "moved-away");
  folder.write("extension-storage", "in the way");
  auto failed = area.set(Json{{"k", 2}});
  ASSERT_FALSE(failed.ok());
  EXPECT_NE(failed.error_text().find("cannot write"), std::string::npos) << failed.error_text();
  EXPECT_EQ(area.get(std::string("k")).value(), (Json{{"k", 1}}));
  EXPECT_FALSE(area.clear().ok());
  EXPECT_EQ(area.get(std::monostate{}).value(), (Json{{"k", 1}}));
}

}  // namespace
}  // namespace host::extensions
