// A set of pixels made of rectangles: window shapes and the key-colour cut
// of the skins.
// Not thread-safe; a region is a plain value.
#pragma once

#include <vector>

#include "platform/gfx/geometry.h"

typedef struct _cairo_region cairo_region_t;

namespace platform::gfx {

class image;

class region {
 public:
  region() = default;
  explicit region(std::vector<rect> rects) : rects_(std::move(rects)) {}

  // The pixels of `picture` whose colour is not `key`, one rectangle per run
  // of such pixels in each row, rows from the top down. Fully transparent
  // pixels count as key pixels. An empty picture gives an empty region.
  static region from_key_colour(const image& picture, colour key);

  const std::vector<rect>& rects() const { return rects_; }
  bool empty() const { return rects_.empty(); }
  bool contains(int x, int y) const;
  // The number of pixels covered (the rectangles never overlap).
  long long area() const;

  // A new cairo region of the same pixels; the caller destroys it.
  cairo_region_t* to_cairo() const;

 private:
  std::vector<rect> rects_;
};

}  // namespace platform::gfx
