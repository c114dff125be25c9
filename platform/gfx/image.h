// A picture in memory: 32-bit premultiplied ARGB pixels (a Cairo image
// surface). Loads BMP, PNG and JPG through GdkPixbuf and writes PNG, BMP and
// JPG. A file that is missing or unreadable gives an empty image (size 0),
// which draws nothing: the designed skins treat a missing image as no error.
// Copies share the pixels (drawing into one shows in all); clone() copies.
// Not thread-safe; an image is used by one thread at a time.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gfx/geometry.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _GdkPixbuf GdkPixbuf;

namespace platform::gfx {

class image {
 public:
  image() = default;
  ~image();
  image(const image& other);
  image& operator=(const image& other);
  image(image&& other) noexcept;
  image& operator=(image&& other) noexcept;

  // The largest width or height a picture file may declare: a skin file
  // that claims more is refused before it is decoded, so that a damaged or
  // hostile theme cannot make the program allocate gigabytes.
  static constexpr int kMaxSide = 8192;

  // Reads the file (any format GdkPixbuf knows: BMP, PNG, JPG, ...). The
  // path goes through native_path first. Empty on any failure, and for a
  // picture wider or higher than kMaxSide.
  static image load(const std::string& path);
  static image load(const std::wstring& path);
  // A new picture of the given size filled with `fill` (opaque).
  static image blank(int width, int height, colour fill);
  // Takes one reference of an existing ARGB32 or RGB24 surface.
  static image adopt(cairo_surface_t* surface);
  // Converts a GdkPixbuf (the caller keeps its reference).
  static image from_pixbuf(GdkPixbuf* pixbuf);

  bool empty() const { return surface_ == nullptr; }
  int width() const;
  int height() const;
  gfx::size dimensions() const { return {width(), height()}; }
  image clone() const;

  // The colour at (x, y), alpha ignored; 0 outside the picture.
  colour pixel(int x, int y) const;
  // The alpha at (x, y); 0 outside the picture.
  unsigned alpha(int x, int y) const;
  void set_pixel(int x, int y, colour c);

  // Writes the picture; the format follows `type`: "png", "bmp" or "jpeg".
  // Returns false when the file cannot be written.
  bool save(const std::string& path, const char* type = "png") const;
  bool write_png(const std::string& path) const { return save(path, "png"); }

  // Raw access for the region builder and the canvas.
  cairo_surface_t* surface() const { return surface_; }
  const std::uint32_t* row(int y) const;
  std::uint32_t* row(int y);
  // Whether a raw pixel is the key colour (0x00RRGGBB) or fully transparent.
  static bool is_key(std::uint32_t pixel, std::uint32_t key_rgb) {
    return (pixel >> 24) == 0 || ((pixel >> 24) == 0xFF && (pixel & 0xFFFFFF) == key_rgb);
  }

 private:
  explicit image(cairo_surface_t* surface) : surface_(surface) {}
  cairo_surface_t* surface_ = nullptr;
};

}  // namespace platform::gfx
