#pragma once
// Diagnostic output: one timestamped line per event on standard output.

#include <cstdint>
#include <string>
#include <string_view>

namespace base {

// Writes "<ms since epoch>  <message>\n" to standard output in one locked, flushed write.
// Never fails towards the caller: with no standard output the line is dropped.
void log_line(std::string_view message);

// The line log_line writes for a wall-clock reading, given as seconds and nanoseconds since the
// epoch (negative seconds: before the epoch).
std::string format_log_line(int64_t seconds, uint32_t nanoseconds, std::string_view message);

// Raw output, each call one locked write, flushed.
void print_stdout(std::string_view text);
void print_stderr(std::string_view text);

// Ignore SIGPIPE so a closed output pipe never kills the program.
void ignore_sigpipe();

// Flush what is buffered, then end the process at once with the status (no static destructors,
// which could race the detached threads).
[[noreturn]] void exit_process(int status);

}  // namespace base
