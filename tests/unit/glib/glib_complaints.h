#pragma once
// Counts what GLib reports of its own misuse (a warning or a critical of one log domain) while it
// lives: disconnecting a handler that is gone, or removing a source that has ended, shows up here.

#include <glib.h>

class GLibComplaints {
 public:
  explicit GLibComplaints(const char* domain)
      : domain_(domain),
        id_(g_log_set_handler(domain, GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL), &count_one,
                              &count_)) {}
  ~GLibComplaints() { g_log_remove_handler(domain_, id_); }
  GLibComplaints(const GLibComplaints&) = delete;
  GLibComplaints& operator=(const GLibComplaints&) = delete;
  int count() const { return count_; }

 private:
  static void count_one(const gchar*, GLogLevelFlags, const gchar*, gpointer data) { ++*static_cast<int*>(data); }
  const char* domain_;
  int count_ = 0;
  guint id_;
};
