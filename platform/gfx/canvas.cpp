/*
 * Draws fills, pictures and text through a Cairo context that is either borrowed or created over
 * an image. The constructor saves the context's state and the destructor restores it, and each
 * drawing method brackets its own clip, source and operator the same way, so one call does not
 * disturb the next. Only clip and translate change the state for the calls that follow. Opaque
 * copies replace target pixels, while text and alpha drawing blend over them.
 */
#include "platform/gfx/canvas.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include "platform/text.h"

namespace platform::gfx {
namespace {

void set_colour(cairo_t* cr, colour c) {
  cairo_set_source_rgb(cr, red_of(c) / 255.0, green_of(c) / 255.0, blue_of(c) / 255.0);
}

// The caller owns the returned layout and must release it with g_object_unref. Drawing and
// measuring both build their layouts here, so they agree on font and size.
PangoLayout* make_layout(cairo_t* cr, const std::string& utf8, const font& f) {
  PangoLayout* layout = pango_cairo_create_layout(cr);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, font_family_for(f.face).c_str());
  // The design gives cell heights in pixels; Pango wants the em size, which
  // for these faces is close to the cell height.
  pango_font_description_set_absolute_size(desc, f.height_px * PANGO_SCALE);
  pango_font_description_set_weight(desc, static_cast<PangoWeight>(f.weight));
  pango_layout_set_font_description(layout, desc);
  // The layout keeps its own copy of the description, so this one can be freed at once.
  pango_font_description_free(desc);
  pango_layout_set_text(layout, utf8.c_str(), -1);
  return layout;
}

// Layouts for measuring need a context but no target.
cairo_t* measuring_context() {
  // One tiny surface serves all measuring calls and is kept for the life of the program; the
  // context made over it is new each time and the caller must destroy it.
  static cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  return cairo_create(surface);
}

}  // namespace

// The added reference is dropped by cairo_destroy in the destructor, so a borrowed context stays
// valid for its owner.
canvas::canvas(cairo_t* context) : cr_(cairo_reference(context)), owned_(false) { cairo_save(cr_); }

canvas::canvas(image& target) : cr_(cairo_create(target.surface())), owned_(true) { cairo_save(cr_); }

canvas::~canvas() {
  cairo_restore(cr_);
  // Pending drawing must reach the image's memory before anyone reads its rows directly.
  if (owned_) cairo_surface_flush(cairo_get_target(cr_));
  cairo_destroy(cr_);
}

void canvas::fill_rect(const rect& area, colour c) {
  if (area.empty()) return;
  cairo_save(cr_);
  set_colour(cr_, c);
  cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  cairo_rectangle(cr_, area.left, area.top, area.width(), area.height());
  cairo_fill(cr_);
  cairo_restore(cr_);
}

void canvas::frame_rect(const rect& area, colour c) {
  if (area.empty()) return;
  // Right and bottom lie outside the area, hence the minus one: for {0, 0, 10, 5} the bottom line
  // is row 4 and the right line is column 9.
  fill_rect(rect{area.left, area.top, area.right, area.top + 1}, c);
  fill_rect(rect{area.left, area.bottom - 1, area.right, area.bottom}, c);
  fill_rect(rect{area.left, area.top, area.left + 1, area.bottom}, c);
  fill_rect(rect{area.right - 1, area.top, area.right, area.bottom}, c);
}

void canvas::blit(const image& picture, int x, int y) {
  blit(picture, x, y, rect{0, 0, picture.width(), picture.height()});
}

void canvas::blit(const image& picture, int x, int y, const rect& source) {
  if (picture.empty() || source.empty()) return;
  cairo_save(cr_);
  cairo_rectangle(cr_, x, y, source.width(), source.height());
  cairo_clip(cr_);
  cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  // The whole picture is shifted so that the wanted part falls on (x, y), and the clip hides the
  // rest. With source.left 20 and x 100 the picture starts at 80, which puts its column 20 at 100.
  cairo_set_source_surface(cr_, picture.surface(), x - source.left, y - source.top);
  cairo_paint(cr_);
  cairo_restore(cr_);
}

void canvas::stretch(const image& picture, const rect& target, const rect& source) {
  if (picture.empty() || target.empty()) return;
  const rect src = source.empty() ? rect{0, 0, picture.width(), picture.height()} : source;
  cairo_save(cr_);
  cairo_rectangle(cr_, target.left, target.top, target.width(), target.height());
  cairo_clip(cr_);
  // The clip above is in target pixels, so it has to be set before the scale. After it, one unit
  // is one source pixel: a part 10 wide on a target 20 wide gives a factor of 2, and the offset by
  // -src.left is counted in source pixels.
  cairo_translate(cr_, target.left, target.top);
  cairo_scale(cr_, static_cast<double>(target.width()) / src.width(),
              static_cast<double>(target.height()) / src.height());
  cairo_set_source_surface(cr_, picture.surface(), -src.left, -src.top);
  // Filter and extend belong to the pattern that cairo_set_source_surface has just created, so
  // they must follow it. Padding repeats the border pixels where sampling goes past the picture,
  // instead of bringing in transparency.
  cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
  cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
  cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr_);
  cairo_restore(cr_);
}

void canvas::blit_keyed(const image& picture, int x, int y, const rect& source, colour key) {
  if (picture.empty() || source.empty()) return;
  // A copy of the part with the key pixels made transparent, then drawn over.
  image part = image::blank(source.width(), source.height(), 0);
  {
    // The inner scope ends this canvas, and so flushes its drawing, before the pixels are read
    // below.
    canvas copy(part);
    copy.blit(picture, 0, 0, source);
  }
  // A colour holds red in its low byte but a pixel holds blue there, so the key is reordered:
  // rgb(0x0C, 0x53, 0xA2) is 0xA2530C as a colour and 0x0C53A2 here.
  const std::uint32_t key_rgb = (red_of(key) << 16) | (green_of(key) << 8) | blue_of(key);
  cairo_surface_flush(part.surface());
  for (int row = 0; row < part.height(); ++row) {
    std::uint32_t* pixels = part.row(row);
    for (int col = 0; col < part.width(); ++col) {
      // The whole pixel is cleared, not just its alpha, because premultiplied colour left behind
      // would still be added to the target.
      if (image::is_key(pixels[col], key_rgb)) pixels[col] = 0;
    }
  }
  cairo_surface_mark_dirty(part.surface());
  draw_alpha(part, x, y, 255);
}

void canvas::draw_alpha(const image& picture, int x, int y, unsigned alpha) {
  if (picture.empty()) return;
  cairo_save(cr_);
  cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
  cairo_set_source_surface(cr_, picture.surface(), x, y);
  cairo_paint_with_alpha(cr_, alpha / 255.0);
  cairo_restore(cr_);
}

void canvas::draw_text(const std::wstring& text, const rect& box, const font& f, colour c, unsigned flags) {
  draw_text(wide_to_utf8(text), box, f, c, flags);
}

void canvas::draw_text(const std::string& utf8, const rect& box, const font& f, colour c, unsigned flags) {
  if (utf8.empty()) return;
  cairo_save(cr_);
  PangoLayout* layout = make_layout(cr_, utf8, f);
  // Wrapping needs a positive width, and the ellipsis applies only to wrapped text in a box with a
  // height; single-line text is simply cut by the clip.
  if (!(flags & text_single_line) && box.width() > 0) {
    pango_layout_set_width(layout, box.width() * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    if ((flags & text_end_ellipsis) && box.height() > 0) {
      pango_layout_set_height(layout, box.height() * PANGO_SCALE);
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }
  }
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  double x = box.left, y = box.top;
  // Text 41 wide in a box 100 wide at left 10 gets x = 39.5, which the cast below turns into 39 so
  // that it starts on a whole pixel. When both flags are set, text_right wins over text_center.
  if (flags & text_center) x = box.left + (box.width() - width) / 2.0;
  if (flags & text_right) x = box.right - width;
  if (flags & text_vcenter) y = box.top + (box.height() - height) / 2.0;
  cairo_rectangle(cr_, box.left, box.top, box.width(), box.height());
  cairo_clip(cr_);
  set_colour(cr_, c);
  cairo_move_to(cr_, static_cast<int>(x), static_cast<int>(y));
  pango_cairo_show_layout(cr_, layout);
  g_object_unref(layout);
  cairo_restore(cr_);
}

size canvas::measure_text(const std::wstring& text, const font& f) {
  cairo_t* cr = measuring_context();
  PangoLayout* layout = make_layout(cr, wide_to_utf8(text), f);
  int width = 0, height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  cairo_destroy(cr);
  return size{width, height};
}

int canvas::missing_glyphs(const std::wstring& text, const font& f) {
  cairo_t* cr = measuring_context();
  PangoLayout* layout = make_layout(cr, wide_to_utf8(text), f);
  const int missing = pango_layout_get_unknown_glyphs_count(layout);
  g_object_unref(layout);
  cairo_destroy(cr);
  return missing;
}

// There is no save here, so the narrowed area lasts until the canvas is destroyed.
void canvas::clip(const rect& area) {
  cairo_rectangle(cr_, area.left, area.top, area.width(), area.height());
  cairo_clip(cr_);
}

void canvas::translate(int dx, int dy) { cairo_translate(cr_, dx, dy); }

}  // namespace platform::gfx
