// The host contract over the fake host.

#include <memory>

#include "contract/host_contract.h"
#include "host/fake/fake_host.h"

namespace {

// A fixture that runs the HostContract typed test suite against the fake backend; the suite drives
// the host only through these members.
class FakeHost : public ::testing::Test {
 protected:
  void TearDown() override {
    // backend_ stays null when a test never started a host.
    if (backend_) backend_->shutdown();
  }

  // The grants go into the context before the backend is created, and the command handler is set
  // before the main window opens.
  void start_host(host::GrantTable grants, host::CommandHandler handler) {
    host::Context context;
    context.grants = std::move(grants);
    backend_ = host::fake::FakeBackend::create(std::move(context));
    backend_->set_command_handler(std::move(handler));
    // The ASSERT is inside a void method, so on failure it only returns from start_host; the
    // calling test goes on.
    ASSERT_TRUE(host::create_window(app(), "main", "main", {640, 480}).ok());
  }
  host::App app() { return backend_->app(); }
  bool pump_until(const std::function<bool()>& done) { return backend_->pump_until(done); }
  void wait_for_post() { ASSERT_TRUE(backend_->wait_for_posts(1)); }
  void end_loop() { backend_->shutdown(); }

  // The fake loads nothing: the view shows the address at once.
  bool show(const std::string& label, const std::string& address) {
    auto url = base::parse_url(address);
    // An address that does not parse gives false instead of a view.
    return url &&
           host::add_child_view(host::Window(app(), "main"), host::new_view_builder(label, *url), {}, {400, 300}).ok();
  }
  std::string web_page() { return "http://127.0.0.1:8000/web.html"; }

  // The engine would ask the host before the navigation starts; the fake asks it at once.
  void page_navigates(const std::string& label, hostcontract::PageNavigation how, const std::string& to) {
    // Script navigation maps to Other; the final return covers a value outside the enumerators.
    const auto cause = [how] {
      switch (how) {
        case hostcontract::PageNavigation::Link: return host::NavigationCause::Link;
        case hostcontract::PageNavigation::Script: return host::NavigationCause::Other;
        case hostcontract::PageNavigation::Form: return host::NavigationCause::Form;
        case hostcontract::PageNavigation::NewWindowLink: return host::NavigationCause::NewWindow;
      }
      return host::NavigationCause::Other;
    }();
    (void)backend_->page_navigates(label, cause, base::parse_url(to).value());
  }
  // The fake decides a page's navigation at once.
  static bool page_settled(const std::string&) { return true; }

  host::Json invoke(const std::string& label, const std::string& command, const host::Json& args) {
    auto page = backend_->invoke(label, command, args);
    // If pumping gives up before an answer comes, an error object is returned instead of waiting
    // forever.
    if (!pump_until([&] { return page->answered(); })) return {{"err", "did not settle"}};
    const auto answer = page->answer();
    // Each answer is wrapped as {"ok": value} or {"err": error}, so the suite can compare either
    // outcome as Json.
    return answer.ok ? host::Json{{"ok", answer.value}} : host::Json{{"err", answer.error}};
  }

 private:
  std::shared_ptr<host::fake::FakeBackend> backend_;
};

}  // namespace

namespace hostcontract {
// Instantiates the contract suite once, with FakeHost as its only type.
INSTANTIATE_TYPED_TEST_SUITE_P(Fake, HostContract, ::testing::Types<FakeHost>);
}  // namespace hostcontract
