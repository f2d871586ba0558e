// The fake's page responder and its scripted self-update service.

#include <stdexcept>
#include <utility>

#include "host/fake/fake_host.h"

namespace host::fake {

// ---------------------------------------------------------------------------------------------
// FakeResponder

void FakeResponder::resolve(const Json& value) {
  std::lock_guard lock(mutex_);
  // Answers pile up rather than replace each other, so a second resolve or reject is kept, and
  // answer() still gives the first.
  answers_.push_back(Answer{true, value, ""});
}

void FakeResponder::reject(const std::string& text) {
  std::lock_guard lock(mutex_);
  answers_.push_back(Answer{false, Json(), text});
}

bool FakeResponder::answered() const {
  std::lock_guard lock(mutex_);
  return !answers_.empty();
}

std::vector<FakeResponder::Answer> FakeResponder::answers() const {
  std::lock_guard lock(mutex_);
  return answers_;
}

FakeResponder::Answer FakeResponder::answer() const {
  std::lock_guard lock(mutex_);
  // Asking before any resolve or reject throws rather than making up an answer.
  if (answers_.empty()) throw std::logic_error("fake host: the call has no answer yet");
  return answers_.front();
}

// ---------------------------------------------------------------------------------------------
// FakeUpdates

void FakeUpdates::queue_check(Result<std::optional<Release>> outcome) {
  std::lock_guard lock(mutex_);
  // Outcomes are used oldest first, one per check() call.
  checks_.push_back(std::move(outcome));
}

void FakeUpdates::queue_download(DownloadScript script) {
  std::lock_guard lock(mutex_);
  downloads_.push_back(std::move(script));
}

void FakeUpdates::queue_install(Status outcome) {
  std::lock_guard lock(mutex_);
  installs_.push_back(std::move(outcome));
}

void FakeUpdates::throw_next(const std::string& call, std::exception_ptr e) {
  std::lock_guard lock(mutex_);
  // Keyed by the call's first word, as enter() looks it up; each queued exception is thrown by one
  // call only.
  throws_[call].push_back(std::move(e));
}

std::vector<std::string> FakeUpdates::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void FakeUpdates::hold() {
  std::lock_guard lock(mutex_);
  // While set, every call waits inside enter() until release().
  held_ = true;
}

void FakeUpdates::release() {
  {
    std::lock_guard lock(mutex_);
    held_ = false;
  }
  // Waiters are woken after the lock is dropped; enter()'s predicate rereads held_, so no wake-up
  // is lost.
  cv_.notify_all();
}

bool FakeUpdates::wait_for_calls(std::size_t n, std::chrono::milliseconds patience) const {
  std::unique_lock lock(mutex_);
  // Gives false if fewer than n calls were recorded in time; enter() notifies on each recorded
  // call.
  return cv_.wait_for(lock, patience, [&] { return calls_.size() >= n; });
}

void FakeUpdates::enter(std::string call) {
  std::unique_lock lock(mutex_);
  const std::string name = call.substr(0, call.find(' '));
  calls_.push_back(std::move(call));
  cv_.notify_all();
  // The call is recorded and announced before the hold is honoured, so a test can see it in flight
  // while it waits.
  cv_.wait(lock, [this] { return !held_; });
  if (auto it = throws_.find(name); it != throws_.end() && !it->second.empty()) {
    std::exception_ptr e = std::move(it->second.front());
    it->second.pop_front();
    lock.unlock();
    std::rethrow_exception(e);
  }
}

Result<std::optional<Release>> FakeUpdates::check() {
  // enter() runs first, so a hold or a scripted exception comes before any outcome is taken; a
  // thrown call leaves the queue as it was.
  enter("check");
  std::lock_guard lock(mutex_);
  // With nothing queued, a check succeeds and reports no release.
  if (checks_.empty()) return std::optional<Release>();
  Result<std::optional<Release>> out = std::move(checks_.front());
  checks_.pop_front();
  return out;
}

Result<std::string> FakeUpdates::download(const Release& r,
                                          const std::function<void(std::size_t, std::optional<uint64_t>)>& chunk) {
  enter("download " + r.url);
  std::optional<DownloadScript> script;
  {
    std::lock_guard lock(mutex_);
    if (!downloads_.empty()) {
      script = std::move(downloads_.front());
      downloads_.pop_front();
    }
  }
  // Unlike check(), an empty queue gives an error.
  if (!script) return Error{"fake updater: no download scripted"};
  // The pieces are reported outside the lock: the callback emits events and may take its own locks.
  for (std::size_t piece : script->chunks) chunk(piece, script->declared_length);
  return std::move(script->result);
}

Status FakeUpdates::install(const Release& r, const std::string& package) {
  enter("install " + r.url + " " + package);
  std::lock_guard lock(mutex_);
  // An install that nobody scripted also fails with an error.
  if (installs_.empty()) return Error{"fake updater: no install scripted"};
  Status out = std::move(installs_.front());
  installs_.pop_front();
  return out;
}

}  // namespace host::fake
