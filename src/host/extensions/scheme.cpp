#include "host/extensions/scheme.h"

#include <gio/gio.h>

#include "base/files.h"
#include "host/extensions/resource.h"
#include "host/glib/gobject.h"
#include "host/glib/resources.h"

namespace host::extensions {
namespace {

void fail_request(WebKitURISchemeRequest* request, GIOErrorEnum code, const std::string& text) {
  glib::OwnedError error(g_error_new_literal(G_IO_ERROR, code, text.c_str()));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void answer(WebKitURISchemeRequest* request, const SchemeSource& source) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  auto address = split_extension_address(uri ? uri : "");
  const Extension* extension = address ? source.extension(address->id) : nullptr;
  if (!extension) {
    fail_request(request, G_IO_ERROR_NOT_FOUND, "no such extension");
    return;
  }
  ResourceLookup found = resolve_url_path(extension->folder, address->path);
  if (found.outcome == ResourceLookup::Outcome::Refused) {
    fail_request(request, G_IO_ERROR_PERMISSION_DENIED, found.reason);
    return;
  }
  if (found.outcome == ResourceLookup::Outcome::NotFound) {
    fail_request(request, G_IO_ERROR_NOT_FOUND, found.reason);
    return;
  }
  // A file the asker may not load answers as one that is not there, so that a page learns nothing
  // of what the extension holds.
  if (!may_load(*extension, found.file.lexically_relative(extension->folder).generic_string(),
                source.requester(request))) {
    fail_request(request, G_IO_ERROR_NOT_FOUND, "no such file");
    return;
  }
  auto bytes = base::read_file(found.file, kMaxResourceBytes);
  if (!bytes) {
    fail_request(request, G_IO_ERROR_FAILED, bytes.error_text());
    return;
  }
  glib::Bytes data(g_bytes_new(bytes->data(), bytes->size()));
  auto stream = glib::adopt(g_memory_input_stream_new_from_bytes(data.get()));
  auto response = glib::adopt(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(bytes->size())));
  const std::string type = content_type_for(found.file);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  // The type is the engine's; scripts that read the response's headers see it only among them.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  // Only an asker that may_load allowed gets here, and a cross-origin request names its origin, so
  // it was judged exactly: a web page that reaches a web-accessible file may also read it by fetch.
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", "*");
  // Whether a file may be had depends on who asks, so the engine may not hand a copy it keeps to
  // another page: an image a matching page loaded would otherwise reach the next page from memory.
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

std::optional<ExtensionAddress> split_extension_address(std::string_view address) {
  constexpr std::string_view prefix = "chrome-extension://";
  if (address.size() < prefix.size()) return std::nullopt;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (g_ascii_tolower(address[i]) != prefix[i]) return std::nullopt;
  }
  std::string_view rest = address.substr(prefix.size());
  rest = rest.substr(0, rest.find_first_of("?#"));
  const std::size_t slash = rest.find('/');
  ExtensionAddress out;
  out.id = std::string(rest.substr(0, slash));
  out.path = slash == std::string_view::npos ? "" : std::string(rest.substr(slash));
  return out;
}

void register_extension_scheme(WebKitWebContext* context, SchemeSource source) {
  const std::string scheme(kExtensionScheme);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  webkit_web_context_register_uri_scheme(
      context, scheme.c_str(),
      [](WebKitURISchemeRequest* request, gpointer data) {
        glib::guarded("the extension runtime", [&] { answer(request, *static_cast<const SchemeSource*>(data)); });
      },
      new SchemeSource(std::move(source)), [](gpointer data) { delete static_cast<SchemeSource*>(data); });
}

}  // namespace host::extensions
