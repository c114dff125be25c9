/*
 * Scans a picture once into rectangles one pixel high, then answers hit tests, area and cairo
 * conversion from that list without looking at the pixels again.
 */
#include "platform/gfx/region.h"

#include <cairo.h>

#include "platform/gfx/image.h"

namespace platform::gfx {

region region::from_key_colour(const image& picture, colour key) {
  std::vector<rect> rects;
  const int width = picture.width();
  const int height = picture.height();
  if (width <= 0 || height <= 0) return region();
  rects.reserve(static_cast<size_t>(height));
  // Pixels are premultiplied ARGB in native order; an opaque pixel holds its
  // colour as 0x00RRGGBB below the alpha byte.
  const std::uint32_t key_rgb = (red_of(key) << 16) | (green_of(key) << 8) | blue_of(key);
  for (int y = 0; y < height; ++y) {
    const std::uint32_t* row = picture.row(y);
    int x = 0;
    // Each pass skips key pixels and then takes the run after them. With K for key and P for
    // picture, the row K P P K P gives the spans 1 to 3 and 4 to 5, right edge exclusive.
    while (x < width) {
      while (x < width && image::is_key(row[x], key_rgb)) ++x;
      // Without this stop, a row ending in key pixels would add a rectangle of zero width.
      if (x == width) break;
      const int start = x;
      while (x < width && !image::is_key(row[x], key_rgb)) ++x;
      rects.push_back(rect{start, y, x, y + 1});
    }
  }
  return region(std::move(rects));
}

bool region::contains(int x, int y) const {
  for (const rect& r : rects_) {
    if (r.contains(x, y)) return true;
  }
  return false;
}

long long region::area() const {
  long long total = 0;
  for (const rect& r : rects_) total += static_cast<long long>(r.width()) * r.height();
  return total;
}

cairo_region_t* region::to_cairo() const {
  std::vector<cairo_rectangle_int_t> boxes;
  boxes.reserve(rects_.size());
  for (const rect& r : rects_) boxes.push_back(cairo_rectangle_int_t{r.left, r.top, r.width(), r.height()});
  return cairo_region_create_rectangles(boxes.data(), static_cast<int>(boxes.size()));
}

}  // namespace platform::gfx
