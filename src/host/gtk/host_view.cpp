#include "host/gtk/host_view.h"

namespace host::gtk {

HostView::HostView(std::string label, std::string window_label, glib::Owned<WebKitWebView> view,
                   glib::Owned<WebKitUserContentManager> content, LogicalPosition position)
    : label_(std::move(label)),
      window_label_(std::move(window_label)),
      view_(std::move(view)),
      content_(std::move(content)),
      position_(position) {
  // Until the engine has a frame at the view's new size, just after the view grew, it leaves the
  // grown part unpainted and whatever the screen showed there before stays: a panel sliding away over
  // a browser area that has just been widened would seem to stand still until the page's new frame
  // arrives. For a short while after each growth the grown part is filled with the engine's
  // background colour beneath the engine's frame. Only that part and only then: a draw that comes
  // without a new frame (under XWayland each time a caret blinks) would show the fill alone.
  track(view_.get(), glib::connect(view_.get(), "size-allocate", [this](GtkWidget*, GdkRectangle* allocation) {
          if (allocation->width > last_width_ || allocation->height > last_height_) {
            grown_ = GdkRectangle{allocation->width > last_width_ ? last_width_ : 0,
                                  allocation->height > last_height_ ? last_height_ : 0, allocation->width,
                                  allocation->height};
            grew_at_ = g_get_monotonic_time();
          }
          last_width_ = allocation->width;
          last_height_ = allocation->height;
        }));
  track(view_.get(), glib::connect(view_.get(), "draw", [this](GtkWidget* widget, cairo_t* cr) -> gboolean {
          if (grew_at_ == 0 || g_get_monotonic_time() - grew_at_ > kGrownFillMicroseconds) return FALSE;
          GdkRGBA background;
          webkit_web_view_get_background_color(WEBKIT_WEB_VIEW(widget), &background);
          gdk_cairo_set_source_rgba(cr, &background);
          // Both strips beyond the old size: right of the old width and below the old height.
          cairo_rectangle(cr, grown_.x, 0, grown_.width - grown_.x, grown_.height);
          cairo_rectangle(cr, 0, grown_.y, grown_.width, grown_.height - grown_.y);
          cairo_fill(cr);
          return FALSE;
        }));
}

}  // namespace host::gtk
