/*
 * Builds the fatal report "fatal error in where: what", writes it with base::print_stderr, then
 * calls base::exit_process(101).
 */
#include "host/glib/gobject.h"

#include <string>

#include "base/log.h"

namespace host::glib {

void die(std::string_view where, std::string_view what) {
  base::print_stderr("fatal error in " + std::string(where) + ": " + std::string(what) + "\n");
  base::exit_process(101);
}

}  // namespace host::glib
