/*
 * Runs the product's embedded pages in a real host and answers their commands from a script. SetUp
 * builds the app context from the embedded page table and sends every command to handle. handle
 * records each call in invocations_, then resolves, rejects or keeps it according to the Answer
 * that answer, refuse or hold stored under its name. Kept calls stay in held_ until resolve_held
 * or reject_held answers them all at once. The remaining helpers run script in a view and wait on
 * the recorded calls.
 */
#include "page_fixture.h"

#include "context/context.h"
#include "context/page_table.h"

namespace pagetest {

void PageTest::SetUp() {
  HostTest::SetUp();
  const context::AppContext app_context = context::build_app_context(context::embedded_pages());
  // The main window is made only after start, because make_window needs the running backend.
  start(host::Context(app_context), [this](host::Call& call) { return handle(call); });
  window_ = make_window("main", {1280, 800});
}

void PageTest::TearDown() {
  // Calls still kept answer nothing; their pages go with the backend.
  held_.clear();
  HostTest::TearDown();
}

bool PageTest::handle(host::Call& call) {
  // The call is recorded before it is answered, so calls, count and wait_count also see held and
  // refused commands.
  invocations_.push_back({call.command, call.args, call.view_label});
  auto scripted = answers_.find(call.command);
  if (scripted == answers_.end()) {
    // A command with no scripted answer resolves with JSON null.
    host::resolve_command(call, Json(nullptr));
    return true;
  }
  switch (scripted->second.kind) {
    case Answer::Value: host::resolve_command(call, scripted->second.value); break;
    case Answer::Error: host::reject_command(call, host::Error{scripted->second.error}); break;
    // A held call waits under its command name, in arrival order, until resolve_held or
    // reject_held answers it.
    case Answer::Hold: held_[call.command].push_back(call); break;
  }
  return true;
}

void PageTest::answer(const std::string& command, Json value) {
  // A later answer, refuse or hold for the same command replaces the earlier one.
  answers_[command] = Answer{Answer::Value, std::move(value), {}};
}

void PageTest::refuse(const std::string& command, std::string error) {
  answers_[command] = Answer{Answer::Error, nullptr, std::move(error)};
}

void PageTest::hold(const std::string& command) { answers_[command] = Answer{Answer::Hold, nullptr, {}}; }

void PageTest::resolve_held(const std::string& command, const Json& value) {
  // The list is moved out and its entry erased before any answer is sent, so calls arriving
  // afterwards start a new list.
  auto calls = std::move(held_[command]);
  held_.erase(command);
  for (auto& call : calls) host::resolve_command(call, value);
}

void PageTest::reject_held(const std::string& command, const std::string& error) {
  auto calls = std::move(held_[command]);
  held_.erase(command);
  for (auto& call : calls) host::reject_command(call, host::Error{error});
}

std::vector<Invocation> PageTest::calls(const std::string& command) const {
  std::vector<Invocation> out;
  for (const auto& i : invocations_)
    if (i.command == command) out.push_back(i);
  return out;
}

std::vector<std::string> PageTest::commands() const {
  std::vector<std::string> out;
  for (const auto& i : invocations_) out.push_back(i.command);
  return out;
}

void PageTest::click_later(const std::string& label, const std::string& element, std::chrono::milliseconds delay) {
  // The delay is passed in milliseconds to the page's own setTimeout.
  ASSERT_TRUE(run_js(label, "setTimeout(() => " + element + ".click(), " + std::to_string(delay.count()) + ")").ok);
}

bool PageTest::wait_count(const std::string& command, int n) {
  // Succeeds once at least n calls are recorded; more than n also counts.
  return hosttest::pump_until([&] { return count(command) >= n; });
}

void PageTest::open(const std::string& label, const std::string& page, host::LogicalPosition pos,
                    host::LogicalSize size) {
  add_page(*window_, label, page, pos, size);
  // Returns only after the view reports the page's app URL as loaded.
  ASSERT_TRUE(wait_loaded(label, "obrinthal://app/" + page));
}

void PageTest::reload(const std::string& label) {
  // The marker lives only in the old document, so the wait below passes only once a fresh page has
  // replaced it and finished loading.
  ASSERT_TRUE(run_js(label, "window.__stale = true").ok);
  ASSERT_TRUE(host::reload_view(*host::lookup_view(app(), label)).ok());
  ASSERT_TRUE(wait_js(label, "window.__stale === undefined && document.readyState === 'complete'"));
}

bool PageTest::press(const std::string& label, const std::string& target, const std::string& key,
                     const std::string& code, const std::string& modifiers) {
  // key and code go through JSON so quotes are escaped; modifiers are pasted in raw as more
  // KeyboardEvent fields, for example "ctrlKey: true".
  const std::string script = "(function(){ const e = new KeyboardEvent('keydown', {key: " + Json(key).dump() +
                             ", code: " + Json(code).dump() + ", bubbles: true, cancelable: true" +
                             (modifiers.empty() ? "" : ", " + modifiers) + "}); (" + target +
                             ").dispatchEvent(e); return e.defaultPrevented; })()";
  // Any result but true, including a script that failed, counts as not cancelled.
  return js(label, script) == Json(true);
}

std::string PageTest::text(const std::string& label, const std::string& expression) {
  // Wrapping in String() makes any value come back as text, so only a failed script yields a
  // non-string.
  Json value = js(label, "String(" + expression + ")");
  return value.is_string() ? value.get<std::string>() : "<script failed>";
}

bool PageTest::shown(const std::string& label, const std::string& element_id) {
  // A missing element makes the script throw, which reads as not shown.
  return js(label, "document.getElementById(" + Json(element_id).dump() + ").getClientRects().length > 0") ==
         Json(true);
}

void PageTest::emit(const std::string& label, const std::string& event, const Json& payload) {
  ASSERT_TRUE(host::emit_to_view(app(), label, event, payload).ok());
}

}  // namespace pagetest
