/*
 * Keeps a picture as a reference-counted Cairo surface, where a null surface stands for the empty
 * image. Files are decoded by GdkPixbuf and converted by from_pixbuf into premultiplied pixels;
 * pixel and save turn them back into plain colours. Code that touches the rows directly must flush
 * the surface before and mark it dirty after writing, since Cairo may hold drawing of its own.
 * Copies share one surface, so a change made through one is seen through the others.
 */
#include "platform/gfx/image.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <utility>

#include "platform/debug_output.h"
#include "platform/paths.h"

namespace platform::gfx {

image::~image() {
  if (surface_) cairo_surface_destroy(surface_);
}

image::image(const image& other) : surface_(other.surface_ ? cairo_surface_reference(other.surface_) : nullptr) {}

image& image::operator=(const image& other) {
  if (this != &other) {
    // The new reference is taken before the old one goes: after the swap, copy holds the old
    // surface and its destructor releases it.
    image copy(other);
    std::swap(surface_, copy.surface_);
  }
  return *this;
}

image::image(image&& other) noexcept : surface_(std::exchange(other.surface_, nullptr)) {}

image& image::operator=(image&& other) noexcept {
  // The old surface moves into other and is released when other is destroyed or assigned again.
  if (this != &other) std::swap(surface_, other.surface_);
  return *this;
}

image image::load(const std::string& path) {
  const std::string file = native_path(path);
  int width = 0, height = 0;
  // This reads only the file's header, so the size is checked before memory is spent on pixels. A
  // side of 8192 passes and 8193 is refused.
  if (!gdk_pixbuf_get_file_info(file.c_str(), &width, &height)) return image();
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
    debug_output("image::load: " + file + " declares " + std::to_string(width) + " x " + std::to_string(height) +
                 " pixels, more than a skin picture may have; not loaded");
    return image();
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
  if (!pixbuf) return image();
  image result = from_pixbuf(pixbuf);
  g_object_unref(pixbuf);
  return result;
}

image image::load(const std::wstring& path) { return load(native_path(path)); }

image image::blank(int width, int height, colour fill) {
  if (width <= 0 || height <= 0) return image();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  // On failure Cairo returns an error surface rather than null, and that too has to be destroyed.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return image();
  }
  cairo_t* cr = cairo_create(surface);
  // Setting a plain RGB source makes alpha full, so a fill of 0 gives opaque black, not
  // transparency.
  cairo_set_source_rgb(cr, red_of(fill) / 255.0, green_of(fill) / 255.0, blue_of(fill) / 255.0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  return image(surface);
}

image image::adopt(cairo_surface_t* surface) {
  if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return image();
  const cairo_format_t format = cairo_image_surface_get_format(surface);
  // Both accepted formats use 32 bits per pixel, which row() relies on.
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return image();
  return image(cairo_surface_reference(surface));
}

image image::from_pixbuf(GdkPixbuf* pixbuf) {
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool has_alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3) return image();
  image result = blank(width, height, 0);
  if (result.empty()) return result;
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
  cairo_surface_flush(result.surface_);
  for (int y = 0; y < height; ++y) {
    // Rows may be padded at the end, so each one is found by the stride and not by width times
    // channels.
    const guchar* in = pixels + static_cast<size_t>(y) * stride;
    std::uint32_t* out = result.row(y);
    for (int x = 0; x < width; ++x, in += channels) {
      const unsigned a = has_alpha ? in[3] : 0xFF;
      // Cairo expects colour already multiplied by alpha: red 200 at alpha 128 is stored as 200 *
      // 128 / 255 = 100.
      const unsigned r = in[0] * a / 255, g = in[1] * a / 255, b = in[2] * a / 255;
      out[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  cairo_surface_mark_dirty(result.surface_);
  return result;
}

int image::width() const { return surface_ ? cairo_image_surface_get_width(surface_) : 0; }
int image::height() const { return surface_ ? cairo_image_surface_get_height(surface_) : 0; }

image image::clone() const {
  if (!surface_) return image();
  image copy = blank(width(), height(), 0);
  cairo_t* cr = cairo_create(copy.surface_);
  // The blank copy starts as opaque black, so the pixels must be replaced; blending over it would
  // turn transparent parts black.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, surface_, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return copy;
}

// The stride counts bytes, so the offset is added before the cast. Nothing is checked here: the
// image must not be empty and y must lie within its height.
const std::uint32_t* image::row(int y) const {
  return reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface_) +
                                                static_cast<size_t>(y) * cairo_image_surface_get_stride(surface_));
}

std::uint32_t* image::row(int y) {
  return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(surface_) +
                                          static_cast<size_t>(y) * cairo_image_surface_get_stride(surface_));
}

colour image::pixel(int x, int y) const {
  if (!surface_ || x < 0 || y < 0 || x >= width() || y >= height()) return 0;
  cairo_surface_flush(surface_);
  const std::uint32_t p = row(y)[x];
  const unsigned a = p >> 24;
  // This avoids a division by zero below. The result equals that of black, so only alpha() can
  // tell the two apart.
  if (a == 0) return 0;
  // Undoes the premultiplication, with rounding loss: a stored 100 at alpha 128 gives 100 * 255 /
  // 128 = 199, where 200 went in.
  const unsigned r = ((p >> 16) & 0xFF) * 255 / a, g = ((p >> 8) & 0xFF) * 255 / a, b = (p & 0xFF) * 255 / a;
  return rgb(r, g, b);
}

unsigned image::alpha(int x, int y) const {
  if (!surface_ || x < 0 || y < 0 || x >= width() || y >= height()) return 0;
  cairo_surface_flush(surface_);
  return row(y)[x] >> 24;
}

void image::set_pixel(int x, int y, colour c) {
  if (!surface_ || x < 0 || y < 0 || x >= width() || y >= height()) return;
  cairo_surface_flush(surface_);
  // The pixel becomes fully opaque whatever its alpha was, so the colour needs no premultiplying.
  row(y)[x] = 0xFF000000u | (red_of(c) << 16) | (green_of(c) << 8) | blue_of(c);
  cairo_surface_mark_dirty(surface_);
}

bool image::save(const std::string& path, const char* type) const {
  if (!surface_) return false;
  const std::string file = native_path(path);
  // Cairo's PNG writer undoes the premultiplication itself, so the surface can be passed as it is.
  if (std::string(type) == "png") return cairo_surface_write_to_png(surface_, file.c_str()) == CAIRO_STATUS_SUCCESS;
  // Other formats through GdkPixbuf, which wants unpremultiplied RGB(A).
  const bool keep_alpha = std::string(type) != "jpeg" && std::string(type) != "bmp";
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, keep_alpha, 8, width(), height());
  if (!pixbuf) return false;
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  guchar* pixels = gdk_pixbuf_get_pixels(pixbuf);
  for (int y = 0; y < height(); ++y) {
    guchar* out = pixels + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width(); ++x, out += channels) {
      // pixel() returns plain colour. For JPEG and BMP the alpha is then dropped without blending,
      // so fully transparent pixels come out black.
      const colour c = pixel(x, y);
      out[0] = red_of(c);
      out[1] = green_of(c);
      out[2] = blue_of(c);
      if (keep_alpha) out[3] = alpha(x, y);
    }
  }
  // Options are name and value pairs ended by a null; the quality option is passed for JPEG alone.
  const gboolean ok = std::string(type) == "jpeg"
                          ? gdk_pixbuf_save(pixbuf, file.c_str(), type, nullptr, "quality", "100", nullptr)
                          : gdk_pixbuf_save(pixbuf, file.c_str(), type, nullptr, nullptr);
  g_object_unref(pixbuf);
  return ok;
}

}  // namespace platform::gfx
