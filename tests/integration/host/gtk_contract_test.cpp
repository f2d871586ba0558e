// The host contract over the GTK host, in the real engine.

#include <glib.h>

#include "contract/host_contract.h"
#include "fixture_pages.h"
#include "harness.h"
#include "loopback_server.h"

namespace hosttest {
namespace {

class GtkHost : public HostTest {
 protected:
  void start_host(host::GrantTable grants, host::CommandHandler handler) {
    start(fixture_context({{"/index.html", page("<p>own</p>")}}, std::move(grants)), std::move(handler));
    make_window("main", {640, 480});
    // What the new window set going settles first, so that wait_for_post sees the post alone.
    const auto settled = std::chrono::steady_clock::now() + 2s;
    while (g_main_context_pending(nullptr) && std::chrono::steady_clock::now() < settled)
      g_main_context_iteration(nullptr, FALSE);
  }
  bool pump_until(const std::function<bool()>& done) { return hosttest::pump_until(done); }
  // Ends when the main loop has work waiting. The loop has no count of posts to read: work of the
  // engine's own can end the wait early, and then the post that follows finds the loop ended, which
  // the contract answers the same way.
  void wait_for_post() {
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (!g_main_context_pending(nullptr) && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(1ms);
  }
  void end_loop() { backend().shutdown(); }

  bool show(const std::string& label, const std::string& address) {
    auto url = base::parse_url(address);
    if (!url) return false;
    auto b = host::new_view_builder(label, *url);
    host::set_view_data_folder(b, temp_ / "profile");
    add_view(host::Window(app(), "main"), std::move(b));
    return wait_loaded(label, address);
  }
  // The page's own script, run by the engine as the page's (a click it makes counts as the user's).
  void page_navigates(const std::string& label, hostcontract::PageNavigation how, const std::string& to) {
    const std::string target = host::Json(to).dump();
    std::string script;
    switch (how) {
      case hostcontract::PageNavigation::Link:
        script = "const a = document.createElement('a'); a.href = " + target + "; document.body.append(a); a.click();";
        break;
      case hostcontract::PageNavigation::Script: script = "location.href = " + target + ";"; break;
      case hostcontract::PageNavigation::Form:
        script = "const f = document.createElement('form'); f.method = 'post'; f.action = " + target +
                 "; document.body.append(f); f.submit();";
        break;
      case hostcontract::PageNavigation::NewWindowLink:
        script = "const a = document.createElement('a'); a.href = " + target +
                 "; a.target = '_blank'; document.body.append(a); a.click();";
        break;
    }
    ASSERT_TRUE(host::eval_in_view(host::View(app(), label), "{" + script + "}").ok());
  }

  // Whether the page has run a timer set after its navigation began: the engine then has started the
  // navigation or refused it itself, and asked the host whatever it was going to ask. A page that
  // has left answers nothing, and then the address shows it.
  bool page_settled(const std::string& label) {
    return settle(label, "new Promise(r => setTimeout(r, 10))").contains("ok");
  }

  std::string web_page() {
    server_.serve("/web.html", "<!doctype html><p>web</p>");
    return server_.url("/web.html");
  }

 private:
  obtest::LoopbackServer server_;
};

}  // namespace
}  // namespace hosttest

namespace hostcontract {
INSTANTIATE_TYPED_TEST_SUITE_P(Gtk, HostContract, ::testing::Types<hosttest::GtkHost>);
}  // namespace hostcontract
