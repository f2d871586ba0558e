#include "host/gtk/own_scheme.h"

#include <string>

#include "host/glib/gobject.h"
#include "host/glib/resources.h"
#include "host/own_pages.h"

namespace host::gtk {
namespace {

void fail_not_found(WebKitURISchemeRequest* request) {
  glib::OwnedError error(
      g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", webkit_uri_scheme_request_get_uri(request)));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void answer(WebKitURISchemeRequest* request, const Context& context) {
  auto address = base::parse_url(webkit_uri_scheme_request_get_uri(request));
  if (!address || address->hostname() != kOwnHost) return fail_not_found(request);
  auto page = serve_own_page(context, address->pathname());
  if (!page) return fail_not_found(request);

  const gsize length = page->body.size();
  glib::Bytes bytes(g_bytes_new_take(g_memdup2(page->body.data(), length), length));
  auto stream = glib::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = glib::adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(length)));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), page->content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (!page->csp.empty()) soup_message_headers_append(headers, "Content-Security-Policy", page->csp.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_own_scheme(WebKitWebContext* web_context, std::shared_ptr<const Context> context) {
  auto* data = new std::shared_ptr<const Context>(std::move(context));
  webkit_web_context_register_uri_scheme(
      web_context, std::string(kOwnScheme).c_str(),
      [](WebKitURISchemeRequest* request, gpointer d) {
        auto& ctx = **static_cast<std::shared_ptr<const Context>*>(d);
        auto body = [&] { answer(request, ctx); };
        glib::guarded("the own-page scheme", body);
      },
      data, [](gpointer d) { delete static_cast<std::shared_ptr<const Context>*>(d); });

  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  const std::string scheme(kOwnScheme);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  // Only documents of the own scheme may load or frame its addresses: the engine refuses every other
  // page (web pages, extension pages) before a request is made, as a browser keeps its internal pages
  // from the web. Registering the scheme as local would do that too, but would also let the own pages
  // load file: addresses.
  webkit_security_manager_register_uri_scheme_as_display_isolated(security, scheme.c_str());
}

}  // namespace host::gtk
