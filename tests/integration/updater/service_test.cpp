// The update service end to end against a loopback HTTPS server of the test's own: the feed, the
// transport's limits, the download's pieces and the detached start of a signed installer.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <thread>

#include "base/json.h"
#include "base/semver.h"
#include "host/updater/release_record.h"
#include "host/updater/update_service.h"
#include "scoped_env.h"
#include "updater_fixtures.h"

namespace {

using namespace updater_test;
using host::updater::UpdateOptions;
using host::updater::UpdateService;

class UpdateServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new TempFolder;
    server_ = new LoopbackHttpsServer(root_->path());
    key_ = new SigningKey(root_->path(), "release");
  }
  static void TearDownTestSuite() {
    delete key_;
    delete server_;
    delete root_;
  }

  // Puts `bytes` on the server as /files/<name> (and the server's other paths) and returns its name.
  static std::string serve(const std::string& name, std::string_view bytes) {
    write_bytes(root_->path() / name, bytes);
    return name;
  }

  static UpdateOptions test_options() {
    UpdateOptions o;
    o.ca_file = server_->certificate();
    // A transfer that must succeed gets a rate window far longer than a loopback transfer needs, even
    // on a loaded machine; the cases about stalls shorten it (stall_after_two_seconds) and use a server
    // that stalls outright or trickles, so no verdict depends on the machine's speed.
    o.min_rate_bytes = 64;
    o.rate_window = std::chrono::seconds(60);
    o.exit_process = [](int status) { exits().push_back(status); };
    return o;
  }

  // A window short enough that a stalled transfer ends within seconds: 128 bytes in 2 s.
  static void stall_after_two_seconds(UpdateOptions& o) { o.rate_window = std::chrono::seconds(2); }

  static std::vector<int>& exits() {
    static std::vector<int> recorded;
    return recorded;
  }

  static std::unique_ptr<UpdateService> service(std::vector<std::string> endpoints, UpdateOptions options) {
    host::UpdaterSettings settings{std::move(endpoints), key_->pubkey_setting(), "passive"};
    auto made = UpdateService::create(settings, *base::parse_version("1.6.6"), std::move(options));
    if (!made) throw std::runtime_error(made.error_text());
    return std::move(*made);
  }

  static std::string feed(const std::string& version, const std::string& package_url, const std::string& signature) {
    base::Json record = {
        {"version", version},
        {"notes", "fixes"},
        {"pub_date", "2026-01-01T00:00:00Z"},
        {"platforms",
         {{std::string(host::updater::kPlatformTarget), {{"url", package_url}, {"signature", signature}}},
          {"windows-x86_64", {{"url", "https://example.invalid/w.exe"}, {"signature", "x"}}}}}};
    return record.dump();
  }

  static host::Release release_at(const std::string& url) {
    host::Release r;
    r.version = *base::parse_version("1.7.0");
    r.url = url;
    return r;
  }

  static TempFolder* root_;
  static LoopbackHttpsServer* server_;
  static SigningKey* key_;
};

TempFolder* UpdateServiceTest::root_ = nullptr;
LoopbackHttpsServer* UpdateServiceTest::server_ = nullptr;
SigningKey* UpdateServiceTest::key_ = nullptr;

TEST_F(UpdateServiceTest, CheckReadsTheFeedOverHttpsWithinItsLimits) {
  const std::string newer = serve("newer.json", feed("1.7.0", server_->url("/files/pkg"), "c2ln"));
  const std::string same = serve("same.json", feed("1.6.6", server_->url("/files/pkg"), "c2ln"));
  const std::string big = serve("big.json", feed("1.7.0", "https://x.invalid/" + std::string(5000, 'a'), "c2ln"));
  const std::string garbage = serve("garbage.json", "<html>maintenance</html>");
  const std::string http_target = "http://127.0.0.1:" + std::to_string(server_->port()) + "/files/" + newer;

  struct Case {
    const char* name;
    std::vector<std::string> endpoints;
    std::function<void(UpdateOptions&)> adjust;
    std::string outcome;  // "none", a version, or the start of the error text
  };
  const auto keep = [](UpdateOptions&) {};
  const std::vector<Case> cases = {
      {"newer release", {server_->url("/files/" + newer)}, keep, "1.7.0"},
      {"same version", {server_->url("/files/" + same)}, keep, "none"},
      {"no feed there", {server_->url("/status/404")}, keep, "update feed: HTTP 404"},
      {"server error", {server_->url("/status/503")}, keep, "update feed: HTTP 503"},
      {"not JSON", {server_->url("/files/" + garbage)}, keep, "update feed: not valid JSON"},
      {"redirect to https", {server_->url("/redirect?to=" + server_->url("/files/" + newer))}, keep, "1.7.0"},
      {"redirect to http",
       {server_->url("/redirect?to=" + http_target)},
       keep,
       "update feed: only https addresses are allowed"},
      {"plain http address", {http_target}, keep, "update feed: only https addresses are allowed"},
      {"redirect loop", {server_->url("/loop")}, keep, "update feed: too many redirects"},
      {"certificate not trusted",
       {server_->url("/files/" + newer)},
       [](UpdateOptions& o) { o.ca_file.reset(); },
       "update feed: the server's certificate is not trusted"},
      {"declared length over the cap",
       {server_->url("/files/" + big)},
       [](UpdateOptions& o) { o.feed_size_cap = 4096; },
       "update feed: larger than the limit of 4096 bytes"},
      {"undeclared length over the cap",
       {server_->url("/chunked/" + big)},
       [](UpdateOptions& o) { o.feed_size_cap = 4096; },
       "update feed: larger than the limit of 4096 bytes"},
      {"body cut short, closed cleanly",
       {server_->url("/truncated/" + newer)},
       keep,
       "update feed: the transfer ended early"},
      {"body cut short, no TLS close", {server_->url("/cut/" + newer)}, keep, "update feed: the transfer ended early"},
      {"server goes silent",
       {server_->url("/stall")},
       stall_after_two_seconds,
       "update feed: too slow: fewer than 128 bytes in 2 s"},
      // Two bytes a second is a stall, not a transfer: without a floor it would go on for hours.
      {"feed trickles",
       {server_->url("/trickle/" + newer)},
       stall_after_two_seconds,
       "update feed: too slow: fewer than 128 bytes in 2 s"},
      {"feed trickles, no minimum rate: the feed's own time runs out",
       {server_->url("/trickle/" + newer)},
       [](UpdateOptions& o) {
         o.min_rate_bytes = 0;
         o.feed_time_limit = std::chrono::seconds(2);
       },
       "update feed: timed out"},
      // The window is both the first address's stall and the second's whole transfer: long enough for
      // any loaded machine to fetch the feed, so the first address costs that long.
      {"first address stalls, second answers",
       {server_->url("/stall"), server_->url("/files/" + newer)},
       [](UpdateOptions& o) { o.rate_window = std::chrono::seconds(20); },
       "1.7.0"},
      {"first address fails, second answers",
       {server_->url("/status/404"), server_->url("/files/" + newer)},
       keep,
       "1.7.0"},
      {"both addresses fail",
       {server_->url("/files/" + garbage), server_->url("/status/410")},
       keep,
       "update feed: HTTP 410"},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateOptions options = test_options();
    c.adjust(options);
    auto outcome = service(c.endpoints, std::move(options))->check();
    if (!outcome.ok()) {
      EXPECT_TRUE(outcome.error_text().starts_with(c.outcome)) << outcome.error_text();
      EXPECT_NE(c.outcome, "none");
    } else if (!outcome->has_value()) {
      EXPECT_EQ(c.outcome, "none");
    } else {
      EXPECT_EQ(base::version_text((*outcome)->version), c.outcome);
      EXPECT_EQ((*outcome)->url, server_->url("/files/pkg"));
      EXPECT_EQ((*outcome)->signature, "c2ln");
      EXPECT_EQ((*outcome)->notes, "fixes");
      EXPECT_EQ((*outcome)->pub_date, "2026-01-01T00:00:00Z");
    }
  }
}

TEST_F(UpdateServiceTest, DownloadReportsEveryPieceWithTheDeclaredLength) {
  std::string package;
  for (int i = 0; package.size() < 300'000; ++i) package += "piece " + std::to_string(i) + "\n";
  const std::string name = serve("package.bin", package);

  struct Case {
    const char* name;
    std::string path;
    uint64_t cap;
    std::optional<uint64_t> declared;  // what every piece must report
    std::string error;                 // empty: the whole package arrives
    bool stalls = false;               // the server trickles: a short rate window ends it
  };
  const std::vector<Case> cases = {
      {"declared length", "/files/" + name, 512u << 20, package.size(), ""},
      {"no declared length", "/chunked/" + name, 512u << 20, std::nullopt, ""},
      // The redirect's own Content-Length says nothing about the package.
      {"redirect, then no declared length", "/redirect?to=/chunked/" + name, 512u << 20, std::nullopt, ""},
      {"declared length over the cap", "/files/" + name, 1000, std::nullopt,
       "update download: larger than the limit of 1000 bytes"},
      {"undeclared length over the cap", "/chunked/" + name, 1000, std::nullopt,
       "update download: larger than the limit of 1000 bytes"},
      {"missing package", "/status/404", 512u << 20, std::nullopt, "update download: HTTP 404"},
      {"trickling package", "/trickle/" + name, 512u << 20, package.size(),
       "update download: too slow: fewer than 128 bytes in 2 s", true},
      {"cut short", "/truncated/" + name, 512u << 20, package.size(),
       "update download: the transfer ended early: received " + std::to_string(package.size() / 2) + " of " +
           std::to_string(package.size()) + " bytes"},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UpdateOptions options = test_options();
    options.package_size_cap = c.cap;
    if (c.stalls) stall_after_two_seconds(options);
    std::vector<std::pair<size_t, std::optional<uint64_t>>> pieces;
    auto bytes = service({server_->url("/status/404")}, std::move(options))
                     ->download(release_at(server_->url(c.path)),
                                [&](size_t n, std::optional<uint64_t> declared) { pieces.emplace_back(n, declared); });
    uint64_t total = 0;
    for (const auto& [n, declared] : pieces) {
      total += n;
      EXPECT_EQ(declared, c.declared);
    }
    if (c.error.empty()) {
      ASSERT_TRUE(bytes.ok()) << bytes.error_text();
      EXPECT_EQ(*bytes, package);
      EXPECT_EQ(total, package.size());
      EXPECT_GT(pieces.size(), 1u);
    } else {
      ASSERT_FALSE(bytes.ok());
      EXPECT_EQ(bytes.error_text(), c.error);
      EXPECT_LE(total, c.cap);
    }
  }
}

TEST_F(UpdateServiceTest, RequestsAskForNoContentEncoding) {
  // With a compressed body the pieces would count other bytes than the declared length.
  auto bytes = service({server_->url("/status/404")}, test_options())
                   ->download(release_at(server_->url("/headers")), [](size_t, std::optional<uint64_t>) {});
  ASSERT_TRUE(bytes.ok()) << bytes.error_text();
  auto headers = *base::json_parse(*bytes);
  EXPECT_FALSE(headers.contains("accept-encoding")) << headers.dump();
}

TEST_F(UpdateServiceTest, SettingsThatCannotWorkAreRefusedUpFront) {
  struct Case {
    const char* name;
    host::UpdaterSettings settings;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"no feed address", {{}, key_->pubkey_setting(), "passive"}, "updater: no update feed address is configured"},
      {"unreadable key", {{"https://127.0.0.1/feed"}, "@@", "passive"}, "updater: public key: not valid base64"},
      {"unknown install mode",
       {{"https://127.0.0.1/feed"}, key_->pubkey_setting(), "quiet"},
       "updater: unknown install mode \"quiet\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto made = UpdateService::create(c.settings, *base::parse_version("1.6.6"), test_options());
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error_text(), c.error);
  }
}

// Installs run with TMPDIR pointing at a folder of the test, so what an install leaves is visible.
class InstallTest : public UpdateServiceTest {
 protected:
  void SetUp() override {
    exits().clear();
    tmp_ = std::make_unique<TempFolder>();
    tmpdir_.emplace("TMPDIR", tmp_->path().c_str());
  }

  // Publishes `package` signed for `version` and runs check, download and install as the
  // application does.
  base::Status publish_and_install(const std::string& package, const std::string& signature) {
    const std::string name = serve("installer-" + std::to_string(++published_), package);
    const std::string record = serve(name + ".json", feed("1.7.0", server_->url("/files/" + name), signature));
    auto updater = service({server_->url("/files/" + record)}, test_options());
    auto release = updater->check();
    if (!release) return release.error();
    if (!*release) return base::error("no release offered");
    auto bytes = updater->download(**release, [](size_t, std::optional<uint64_t>) {});
    if (!bytes) return bytes.error();
    return updater->install(**release, *bytes);
  }

  std::vector<fs::path> left_in_tmp() const {
    std::vector<fs::path> entries;
    for (const auto& e : fs::directory_iterator(tmp_->path())) entries.push_back(e.path());
    return entries;
  }

  std::unique_ptr<TempFolder> tmp_;
  std::optional<obtest::ScopedEnv> tmpdir_;
  int published_ = 0;
};

TEST_F(InstallTest, SignedInstallerStartsDetachedWithPassiveThenTheProcessEnds) {
  const fs::path marker = root_->path() / "installer-ran";
  fs::remove(marker);
  // The installer records the modes of its folder and file and its arguments, then publishes them.
  const std::string installer =
      "#!/bin/sh\n"
      "{ stat -c %a \"$(dirname \"$0\")\"; stat -c %a \"$0\"; printf '%s\\n' \"$@\"; } > '" +
      marker.string() + ".tmp'\nmv '" + marker.string() + ".tmp' '" + marker.string() + "'\n";

  base::Status installed = publish_and_install(installer, key_->sign(installer, "version:1.7.0"));
  ASSERT_TRUE(installed.ok()) << installed.error_text();
  EXPECT_EQ(exits(), std::vector<int>{0});

  for (int i = 0; i < 600 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(marker));
  EXPECT_EQ(read_bytes(marker), "700\n700\n--passive\n");
  ASSERT_EQ(left_in_tmp().size(), 1u);
  EXPECT_TRUE(left_in_tmp()[0].filename().string().starts_with("obrinthal-update-"));
}

// The installer outlives this process and owes it nothing: it starts with standard input, output
// and error only, whatever this process had open when it started it.
TEST_F(InstallTest, TheInstallerInheritsOnlyStandardInputOutputAndError) {
  const fs::path listing = root_->path() / "installer-descriptors";
  fs::remove(listing);
  // Descriptors a process like this one holds without close-on-exec: files, a pipe.
  std::vector<int> open_here;
  for (const char* path : {"/dev/urandom", "/proc/meminfo", "/dev/null"}) open_here.push_back(::open(path, O_RDONLY));
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  open_here.insert(open_here.end(), pipe_ends, pipe_ends + 2);
  for (int fd : open_here) ASSERT_GE(fd, 3);

  // `ls` lists its own descriptors, which are the installer's plus the one it reads the list with.
  const std::string installer = "#!/bin/sh\nls -l /proc/self/fd > '" + listing.string() + ".tmp'\nmv '" +
                                listing.string() + ".tmp' '" + listing.string() + "'\n";
  base::Status installed = publish_and_install(installer, key_->sign(installer, "version:1.7.0"));
  for (int fd : open_here) ::close(fd);
  ASSERT_TRUE(installed.ok()) << installed.error_text();

  for (int i = 0; i < 600 && !fs::exists(listing); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(fs::exists(listing));
  // Each line ends "<fd> -> <target>".
  std::istringstream lines(read_bytes(listing));
  std::map<int, std::string> inherited;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::vector<std::string> w{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
    if (w.size() < 3 || w[w.size() - 2] != "->") continue;  // the "total" line
    const std::string& target = w.back();
    if (target.starts_with("/proc/") && target.ends_with("/fd")) continue;  // ls's own listing
    inherited[std::stoi(w[w.size() - 3])] = target;
  }
  std::vector<int> fds;
  for (const auto& [fd, target] : inherited) fds.push_back(fd);
  EXPECT_EQ(fds, (std::vector<int>{0, 1, 2})) << read_bytes(listing);
}

TEST_F(InstallTest, NothingIsStartedOrLeftWhenTheInstallFails) {
  const std::string script = "#!/bin/sh\ntouch '" + (root_->path() / "must-not-run").string() + "'\n";
  const std::string not_a_program = std::string(
                                        "\x7f"
                                        "ELF",
                                        4) +
                                    std::string(64, '\0');
  struct Case {
    const char* name;
    std::string package;
    std::string signature;
    const char* tmpdir;  // null: the test's folder
    std::string error;
  };
  const std::vector<Case> cases = {
      {"signature from the feed does not match", script, key_->sign(script + " ", "version:1.7.0"), nullptr,
       "signature: the package does not match its signature"},
      {"signed for an older version", script, key_->sign(script, "version:1.6.0"), nullptr,
       "signature: signed for version 1.6.0, but the release is 1.7.0"},
      {"signed bytes that cannot run", not_a_program, key_->sign(not_a_program, "version:1.7.0"), nullptr,
       "install: cannot start the installer: Exec format error"},
      {"no temporary folder", script, key_->sign(script, "version:1.7.0"), "/nonexistent-ob-tmp",
       "install: no temporary folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.tmpdir) setenv("TMPDIR", c.tmpdir, 1);
    base::Status installed = publish_and_install(c.package, c.signature);
    setenv("TMPDIR", tmp_->path().c_str(), 1);
    ASSERT_FALSE(installed.ok());
    EXPECT_TRUE(installed.error_text().starts_with(c.error)) << installed.error_text();
    EXPECT_TRUE(exits().empty());
    EXPECT_TRUE(left_in_tmp().empty());
  }
  EXPECT_FALSE(fs::exists(root_->path() / "must-not-run"));
}

}  // namespace
