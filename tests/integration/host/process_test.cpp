// The whole process on the real host: setup once on the main thread before queued work, the exit
// status of each ending, and storage that outlives the process.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "harness.h"

extern char** environ;

namespace hosttest {
namespace {

struct Finished {
  int status = -1;  // exit status; -1 when it did not end by itself
  std::string out, err;
  std::string log;  // the host's own log lines, which share the helper's output
};

// The host logs on standard output, a line at a time, each starting with its time in milliseconds
// and two spaces; what the engine reports of a slow web process on a loaded machine shows there, in
// between what the helper prints.
bool is_log_line(const std::string& line) {
  const std::size_t digits = line.find_first_not_of("0123456789");
  return digits != 0 && digits != std::string::npos && line.compare(digits, 2, "  ") == 0;
}

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ProcessTest : public HostTest {
 protected:
  Finished helper(const std::vector<std::string>& args, const std::vector<std::string>& extra_env = {}) {
    const auto out = temp_ / "out.txt", err = temp_ / "err.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> argv_text = {HOST_HELPER_PATH};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_text = extra_env;
    for (char** e = environ; *e; ++e) env_text.emplace_back(*e);
    std::vector<char*> env;
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);

    pid_t pid = 0;
    Finished run;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.data()) != 0) return run;
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    const bool ended = pump_until([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 120s);
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
    } else if (WIFEXITED(status)) {
      run.status = WEXITSTATUS(status);
    }
    std::istringstream lines(slurp(out));
    for (std::string line; std::getline(lines, line);) (is_log_line(line) ? run.log : run.out) += line + "\n";
    run.err = slurp(err);
    return run;
  }
};

TEST_F(ProcessTest, SetupRunsOnceOnTheMainThreadAndQueuedWorkWaitsForIt) {
  const Finished run = helper({"setup-order"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "setup run 1 on the main thread\n"
            "setup returns\n"
            "posted work ran\n"
            "query answered ok\n");
}

TEST_F(ProcessTest, EachEndingHasItsStatus) {
  std::filesystem::create_directories(temp_ / "extensions-with-a-file");
  std::ofstream(temp_ / "extensions-with-a-file" / "stray.txt") << "x";
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string stderr_part;
  };
  const std::vector<Case> cases = {
      {{"setup-fails"}, 101, "the web runtime is missing"},
      {{"extensions", (temp_ / "no-such-folder").string()}, 101, "No such file or directory"},
      {{"extensions", (temp_ / "extensions-with-a-file").string()}, 101, "stray.txt"},
      {{"throw"}, 101, "boom in main-thread work"},
      {{"close-with-popup"}, 0, ""},
  };
  for (const auto& c : cases) {
    const Finished run = helper(c.args);
    EXPECT_EQ(run.status, c.status) << c.args[0] << ": " << run.err;
    EXPECT_NE(run.err.find(c.stderr_part), std::string::npos) << c.args[0] << ": " << run.err;
  }
  EXPECT_NE(helper({"close-with-popup"}).out.find("pop-up open"), std::string::npos);
}

TEST_F(ProcessTest, LocalStorageOutlivesTheProcess) {
  const std::string folder = (temp_ / "profile").string();
  const Finished first = helper({"storage-write", folder});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "storage \"written\"\n");
  const Finished second = helper({"storage-read", folder});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, "storage \"across runs\"\n");
}

TEST_F(ProcessTest, TheInnerSizeIsInPhysicalPixels) {
  const Finished run = helper({"scale"}, {"GDK_SCALE=2"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "inner 600x400 scale 2\n");
}

}  // namespace
}  // namespace hosttest
