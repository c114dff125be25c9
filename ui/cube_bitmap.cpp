/*
 * Holds one picture read from a .bmp or .jpg file and draws it whole, in part, clipped to a
 * rectangle or with a key colour left out. Loading replaces the picture that the drawing methods
 * share. Without a picture they draw nothing and still return 1, so their result does not tell
 * whether anything appeared.
 */
#include "ui/cube_bitmap.h"

#include <algorithm>
#include <cwctype>

namespace cube_ui {
namespace {

enum class picture_kind { none, bmp, jpg };

picture_kind kind_of(const std::wstring& path) {
  if (path.size() < 4) return picture_kind::none;
  // Only the last four characters count, in either case: "a.Jpg" is a jpg, while "a.jpeg" ends in
  // "JPEG" and is refused.
  std::wstring ending = path.substr(path.size() - 4);
  for (wchar_t& c : ending) c = static_cast<wchar_t>(std::towupper(c));
  if (ending == L".BMP") return picture_kind::bmp;
  if (ending == L".JPG") return picture_kind::jpg;
  return picture_kind::none;
}

}  // namespace

bool cube_bitmap::load(const std::wstring& path, long colour) {
  // The old picture goes first, so a failed load leaves the object empty. The colour matters only
  // for a jpg; a bmp is kept as loaded.
  picture_ = gfx::image();
  const picture_kind kind = kind_of(path);
  if (kind == picture_kind::none) return false;
  gfx::image loaded = gfx::image::load(path);
  if (loaded.empty()) return false;
  if (kind == picture_kind::jpg) {
    // The picture is rendered into a new bitmap that was filled with the
    // colour first.
    gfx::image rendered = gfx::image::blank(loaded.width(), loaded.height(),
                                            colour == kNoColour ? gfx::rgb(0, 0, 0) : static_cast<gfx::colour>(colour));
    {
      gfx::canvas c(rendered);
      c.draw_alpha(loaded, 0, 0);
    }
    loaded = rendered;
  }
  picture_ = loaded;
  return true;
}

bool cube_bitmap::reload(const std::wstring& path, long colour) {
  picture_ = gfx::image();
  return load(path, colour);
}

int cube_bitmap::draw(gfx::canvas& target, int x, int y, const std::optional<gfx::rect>& source) const {
  if (picture_.empty()) return 1;
  if (source) {
    target.blit(picture_, x, y, *source);
  } else {
    target.blit(picture_, x, y);
  }
  return 1;
}

int cube_bitmap::draw_to(gfx::canvas& target, const gfx::rect& dest) const {
  if (picture_.empty()) return 1;
  // Clips and never scales: a 32 x 32 picture in a 20 x 40 rectangle shows its top left 20 x 32
  // pixels.
  const gfx::rect source{0, 0, std::min(dest.width(), width()), std::min(dest.height(), height())};
  if (!source.empty()) target.blit(picture_, dest.left, dest.top, source);
  return 1;
}

int cube_bitmap::draw_keyed(gfx::canvas& target, int x, int y, const gfx::rect& source, gfx::colour key,
                            bool transparent) const {
  // Without transparency the key is ignored and the source part is copied as it is.
  if (!transparent) return draw(target, x, y, source);
  if (!picture_.empty()) target.blit_keyed(picture_, x, y, source, key);
  return 1;
}

gfx::region cube_bitmap::region(gfx::colour key) const { return gfx::region::from_key_colour(picture_, key); }

}  // namespace cube_ui
