#include "host/gtk/host_view.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>

namespace host::gtk {

namespace {

// The colour of most of the pixels of a picture read back from a window (RGB, 8 bits a channel).
std::optional<GdkRGBA> most_common_colour(GdkPixbuf& picture) {
  if (gdk_pixbuf_get_colorspace(&picture) != GDK_COLORSPACE_RGB || gdk_pixbuf_get_bits_per_sample(&picture) != 8)
    return std::nullopt;
  const int channels = gdk_pixbuf_get_n_channels(&picture);
  const int stride = gdk_pixbuf_get_rowstride(&picture);
  const guchar* pixels = gdk_pixbuf_read_pixels(&picture);
  std::map<uint32_t, int> counts;
  for (int y = 0; y < gdk_pixbuf_get_height(&picture); ++y) {
    for (int x = 0; x < gdk_pixbuf_get_width(&picture); ++x) {
      const guchar* p = pixels + static_cast<ptrdiff_t>(y) * stride + static_cast<ptrdiff_t>(x) * channels;
      ++counts[(uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2]];
    }
  }
  if (counts.empty()) return std::nullopt;
  const auto most =
      std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  return GdkRGBA{((most->first >> 16) & 0xff) / 255.0, ((most->first >> 8) & 0xff) / 255.0,
                 (most->first & 0xff) / 255.0, 1.0};
}

}  // namespace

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
  // arrives. For a short while after each growth the grown part is filled beneath the engine's
  // frame. Only that part and only then: a draw that comes without a new frame (under XWayland each
  // time a caret blinks) would show the fill alone.
  // The fill takes the page's own colour: the one that most of its old right edge showed, read back
  // from the window as the view grows wider, so a dark page is not followed by a white strip. Where
  // the edge cannot be read (a view painted into its window's surface, as under Wayland), and below an
  // old height, it takes the engine's background colour.
  track(view_.get(), glib::connect(view_.get(), "size-allocate", [this](GtkWidget* widget, GdkRectangle* allocation) {
          if (allocation->width > last_width_ || allocation->height > last_height_) {
            // A side that did not grow adds nothing: its strip starts where the view ends.
            grown_ = GdkRectangle{std::min(last_width_, allocation->width), std::min(last_height_, allocation->height),
                                  allocation->width, allocation->height};
            grew_at_ = g_get_monotonic_time();
            edge_colour_.reset();
            GdkWindow* window = gtk_widget_get_window(widget);
            // Only a window of its own keeps what it showed where the display server can read it.
            if (grown_.x > 0 && grown_.x < allocation->width && last_height_ > 0 && window != nullptr &&
                gdk_window_has_native(window)) {
              const auto edge = glib::adopt(
                  gdk_pixbuf_get_from_window(window, grown_.x - 1, 0, 1, std::min(last_height_, allocation->height)));
              if (edge) edge_colour_ = most_common_colour(*edge);
            }
          }
          last_width_ = allocation->width;
          last_height_ = allocation->height;
        }));
  track(view_.get(), glib::connect(view_.get(), "draw", [this](GtkWidget* widget, cairo_t* cr) -> gboolean {
          if (grew_at_ == 0 || g_get_monotonic_time() - grew_at_ > kGrownFillMicroseconds) return FALSE;
          GdkRGBA background;
          webkit_web_view_get_background_color(WEBKIT_WEB_VIEW(widget), &background);
          gdk_cairo_set_source_rgba(cr, &background);
          cairo_rectangle(cr, 0, grown_.y, grown_.width, grown_.height - grown_.y);
          if (edge_colour_) {
            cairo_fill(cr);
            gdk_cairo_set_source_rgba(cr, &*edge_colour_);
          }
          cairo_rectangle(cr, grown_.x, 0, grown_.width - grown_.x, grown_.height);
          cairo_fill(cr);
          return FALSE;
        }));
}

}  // namespace host::gtk
