/*
 * Turns a failure into text: the GError's message, or the fallback when the error or its message
 * is null.
 */
#include "host/glib/resources.h"

namespace host::glib {

std::string error_text(const GError* error, std::string_view fallback) {
  return error && error->message ? std::string(error->message) : std::string(fallback);
}

}  // namespace host::glib
