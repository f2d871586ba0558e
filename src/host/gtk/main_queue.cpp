#include "host/gtk/main_queue.h"

#include <utility>

#include "host/glib/gobject.h"

namespace host::gtk {

std::shared_ptr<MainQueue> MainQueue::create(GMainContext* context) {
  return std::shared_ptr<MainQueue>(new MainQueue(context));
}

MainQueue::MainQueue(GMainContext* context)
    : context_(context ? g_main_context_ref(context) : g_main_context_ref(g_main_context_default())) {}

MainQueue::~MainQueue() { g_main_context_unref(context_); }

base::Status MainQueue::post(std::function<void()> work) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return base::Error{kEndedText};
    pending_.push_back(std::move(work));
    if (!wake_scheduled_) wake = wake_scheduled_ = true;
  }
  if (wake) {
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, &MainQueue::drain, new std::shared_ptr<MainQueue>(shared_from_this()),
                          [](gpointer p) { delete static_cast<std::shared_ptr<MainQueue>*>(p); });
    g_source_attach(source, context_);
    g_source_unref(source);
  }
  return base::ok();
}

// Runs what was queued when the batch began, one item at a time and in order, so a steady stream
// of posts cannot keep the loop from its other sources.
gboolean MainQueue::drain(gpointer data) {
  auto& self = **static_cast<std::shared_ptr<MainQueue>*>(data);
  std::size_t batch;
  {
    std::lock_guard lock(self.mutex_);
    batch = self.pending_.size();
  }
  for (std::size_t i = 0; i < batch; ++i) {
    std::function<void()> work;
    {
      std::lock_guard lock(self.mutex_);
      if (self.pending_.empty()) break;  // closed meanwhile
      work = std::move(self.pending_.front());
      self.pending_.pop_front();
    }
    glib::guarded("work queued for the main thread", work);
  }
  std::lock_guard lock(self.mutex_);
  if (!self.pending_.empty() && !self.closed_) return G_SOURCE_CONTINUE;
  self.wake_scheduled_ = false;
  return G_SOURCE_REMOVE;
}

void MainQueue::close() {
  base::require_main_thread(main_thread_, "closing the main queue");
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    dropped.swap(pending_);
  }
  // `dropped` goes here, on the main thread, releasing any waiting query.
}

bool MainQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

}  // namespace host::gtk
