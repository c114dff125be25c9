// The skins' pictures are files anyone can replace: whatever bytes stand in
// a theme file, reading them (through GdkPixbuf, as image::load does), taking
// the picture over and cutting its key-colour region must not go wrong.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstddef>
#include <cstdint>

#include "platform/gfx/canvas.h"
#include "platform/gfx/image.h"
#include "platform/gfx/region.h"

namespace gfx = platform::gfx;

namespace {
// The formats the themes ship (BMP, PNG, JPEG), told by their signature.
// GdkPixbuf guesses some other format for most random bytes (TGA has no
// signature at all); those outside readers are not what this target is
// about, and they reserve whatever sizes their headers declare.
const char* theme_format(const std::uint8_t* data, std::size_t size) {
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return "bmp";
  if (size >= 8 && data[0] == 0x89 && data[1] == 'P' && data[2] == 'N' && data[3] == 'G') return "png";
  if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return "jpeg";
  return nullptr;
}
}  // namespace

namespace {
// image::load refuses pictures beyond its limit before decoding them; here
// a large one is asked for at a token size and, as not every reader honours
// that (the BMP reader does not), left alone once read, so our code never
// walks millions of rows the real loader would have refused.
void limit_size(GdkPixbufLoader* loader, int width, int height, gpointer too_large) {
  if (width > 512 || height > 512) {
    *static_cast<bool*>(too_large) = true;
    gdk_pixbuf_loader_set_size(loader, 1, 1);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // GdkPixbuf's BMP reader reserves the info-header size, the pixel offset
  // and the palette a file declares (up to 4 GiB each) before anything can
  // look at them; such files only measure the sanitizer's shadow memory, not
  // our code. A palette has at most 256 colours.
  if (size >= 18 && data[0] == 'B' && data[1] == 'M') {
    auto le32 = [data](std::size_t at) {
      return data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) | (std::uint32_t(data[at + 3]) << 24);
    };
    if (le32(14) > 4096 || le32(10) > 65536) return 0;
    if (le32(14) >= 40 && size >= 50 && le32(46) > 256) return 0;
  }
  const char* format = theme_format(data, size);
  if (!format) return 0;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(format, nullptr);
  if (!loader) return 0;
  bool too_large = false;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(limit_size), &too_large);
  const bool written = gdk_pixbuf_loader_write(loader, data, size, nullptr);
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = written && closed && !too_large ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf) {
    const gfx::image picture = gfx::image::from_pixbuf(pixbuf);
    const gfx::region shape = gfx::region::from_key_colour(picture, gfx::magenta);
    for (const gfx::rect& r : shape.rects()) {
      if (r.empty() || r.left < 0 || r.right > picture.width()) __builtin_trap();
    }
    gfx::image target = gfx::image::blank(64, 64, 0);
    gfx::canvas c(target);
    c.blit_keyed(picture, 3, 3, gfx::rect{0, 0, picture.width(), picture.height()}, gfx::magenta);
  }
  g_object_unref(loader);
  return 0;
}
