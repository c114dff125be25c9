// One skin picture: loaded from a BMP or JPG file of a theme, drawn opaque or
// with a transparent key colour, and turned into a window outline.
// Not thread-safe; the skins use their pictures on the GUI thread only.
#pragma once

#include <optional>
#include <string>

#include "platform/gfx/canvas.h"
#include "platform/gfx/image.h"
#include "platform/gfx/region.h"

namespace cube_ui {

namespace gfx = platform::gfx;

// Holds at most one picture; empty when nothing is loaded.
class cube_bitmap_base {
 public:
  cube_bitmap_base() = default;
  virtual ~cube_bitmap_base() = default;

  bool empty() const { return picture_.empty(); }
  // The picture itself (empty when none is held); valid while held.
  const gfx::image& picture() const { return picture_; }

 protected:
  gfx::image picture_;
};

class cube_bitmap : public cube_bitmap_base {
 public:
  // The "no fill" colour: a JPG is drawn over nothing.
  static constexpr long kNoColour = -1;

  // Frees what is held, then loads `path` by its ending (the last four
  // characters, any case): ".BMP" as it is, ".JPG" drawn over `colour`
  // (0x00BBGGRR; kNoColour for none). Any other ending loads nothing.
  // Returns whether a picture is now held; a missing or unreadable file is
  // no error, just false.
  bool load(const std::wstring& path, long colour);
  // The same after an explicit free of the held picture.
  bool reload(const std::wstring& path, long colour);

  int width() const { return picture_.width(); }
  int height() const { return picture_.height(); }

  // Copies the whole picture, or its part `source`, to (x, y). Returns 1.
  int draw(gfx::canvas& target, int x, int y, const std::optional<gfx::rect>& source = std::nullopt) const;
  // Copies from the picture's origin to the top-left corner of `dest`, as
  // much as fits in `dest` (no stretching). Returns 1.
  int draw_to(gfx::canvas& target, const gfx::rect& dest) const;
  // With `transparent`, the key-colour pixels of `source` leave the target
  // as it was; without, the plain draw. Returns 1.
  int draw_keyed(gfx::canvas& target, int x, int y, const gfx::rect& source, gfx::colour key, bool transparent) const;
  // Every pixel that is not `key`, row by row from the top, one rectangle
  // per run; empty for an empty picture. The caller owns the result.
  gfx::region region(gfx::colour key) const;
};

namespace del {
// The deleter of a shared memory canvas (the designed memory DC holder).
struct hdc_deletedc {
  void operator()(gfx::canvas* memory) const { delete memory; }
};
}  // namespace del

}  // namespace cube_ui
