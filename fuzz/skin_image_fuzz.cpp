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
// image::load refuses pictures beyond its limit before decoding them; here
// a large one is decoded at a token size, which keeps the runs fast.
void limit_size(GdkPixbufLoader* loader, int width, int height, gpointer) {
  if (width > 512 || height > 512) gdk_pixbuf_loader_set_size(loader, 1, 1);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // GdkPixbuf's BMP reader reserves the info-header size and the pixel
  // offset a file declares (up to 4 GiB each) before anything can look at
  // them; such files only measure the sanitizer's shadow memory, not our code.
  if (size >= 18 && data[0] == 'B' && data[1] == 'M') {
    auto le32 = [data](std::size_t at) {
      return data[at] | (data[at + 1] << 8) | (data[at + 2] << 16) | (std::uint32_t(data[at + 3]) << 24);
    };
    if (le32(14) > 4096 || le32(10) > 65536) return 0;
  }
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  g_signal_connect(loader, "size-prepared", G_CALLBACK(limit_size), nullptr);
  const bool written = gdk_pixbuf_loader_write(loader, data, size, nullptr);
  const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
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
