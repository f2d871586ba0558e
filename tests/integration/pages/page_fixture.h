#pragma once
// The product's own pages in the real engine: the context is built from the embedded page table,
// so each page runs with its real policy and the grants of the view label it is given. Commands
// reach a scripted handler that records every call and answers as the test says.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "harness.h"

namespace pagetest {

using host::Json;
using namespace std::chrono_literals;

struct Invocation {
  std::string command;
  Json args;
  std::string view;
};

class PageTest : public hosttest::HostTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // How the handler answers `command` from now on: with a value, with an error, or not yet (the
  // call is kept until resolve_held or reject_held). Unscripted commands answer null.
  void answer(const std::string& command, Json value);
  void refuse(const std::string& command, std::string error);
  void hold(const std::string& command);
  // Answers the calls of `command` kept so far.
  void resolve_held(const std::string& command, const Json& value);
  void reject_held(const std::string& command, const std::string& error);

  std::vector<Invocation> calls(const std::string& command) const;
  // The commands of every call so far, in the order the page sent them.
  std::vector<std::string> commands() const;
  // Clicks the element after `delay` of the page's own time. The page's timers run in the order of
  // their deadlines, so whatever a timer set before with a shorter delay sends comes first: the
  // click's command marks the point up to which such a command would have arrived, however slow
  // the machine.
  void click_later(const std::string& label, const std::string& element, std::chrono::milliseconds delay = 1s);
  int count(const std::string& command) const { return static_cast<int>(calls(command).size()); }
  bool wait_count(const std::string& command, int n);
  void forget_calls() { invocations_.clear(); }

  // Adds a view with an embedded page to the window `main` and waits until it has loaded.
  void open(const std::string& label, const std::string& page, host::LogicalPosition pos, host::LogicalSize size);
  // Reloads the view's page and waits until the fresh page has loaded.
  void reload(const std::string& label);
  // Sends a key-down to the element the script names (an expression), as the engine would for
  // a key press; answers whether the page cancelled its default action.
  bool press(const std::string& label, const std::string& target, const std::string& key, const std::string& code,
             const std::string& modifiers = "");
  // The text of a JS expression's value.
  std::string text(const std::string& label, const std::string& expression);
  // Whether the element is laid out (a hidden element has no boxes).
  bool shown(const std::string& label, const std::string& element_id);
  void emit(const std::string& label, const std::string& event, const Json& payload);

  std::optional<host::Window> window_;

 private:
  bool handle(host::Call& call);

  struct Answer {
    enum Kind { Value, Error, Hold } kind = Value;
    Json value;
    std::string error;
  };
  std::map<std::string, Answer> answers_;
  std::map<std::string, std::vector<host::Call>> held_;
  std::vector<Invocation> invocations_;
};

}  // namespace pagetest
