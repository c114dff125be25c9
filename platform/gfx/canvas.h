// Drawing on a picture or a window: the operations the skins use (fills,
// frames, opaque and keyed copies, stretches, alpha drawing, text) over a
// Cairo context. A canvas over a window is handed to paint handlers already
// clipped to the area that needs painting.
// Not thread-safe; a canvas lives on the thread that paints.
#pragma once

#include <string>

#include "platform/gfx/font.h"
#include "platform/gfx/geometry.h"
#include "platform/gfx/image.h"

typedef struct _cairo cairo_t;

namespace platform::gfx {

// Text placement, a subset of what DrawText and GDI+ string formats offer.
enum text_flags : unsigned {
  text_left = 0,
  text_center = 1,    // horizontally centred in the box
  text_right = 2,
  text_vcenter = 4,   // vertically centred in the box
  text_single_line = 8,
  text_end_ellipsis = 16,  // wrapped text cut at the box's last whole line, ending in "…"
};

class canvas {
 public:
  // Borrows a context (a window's paint context); the canvas saves its state
  // and restores it when destroyed.
  explicit canvas(cairo_t* context);
  // Draws into `target`, which must outlive the canvas.
  explicit canvas(image& target);
  ~canvas();
  canvas(const canvas&) = delete;
  canvas& operator=(const canvas&) = delete;

  cairo_t* context() const { return cr_; }

  void fill_rect(const rect& area, colour c);
  // A one-pixel frame along the inside of `area`.
  void frame_rect(const rect& area, colour c);
  // Copies the whole picture (or its part `source`) to (x, y), pixels
  // replaced as they are (alpha included).
  void blit(const image& picture, int x, int y);
  void blit(const image& picture, int x, int y, const rect& source);
  // Scales `source` of the picture (the whole picture when empty) onto
  // `target`.
  void stretch(const image& picture, const rect& target, const rect& source = rect{});
  // Like blit, but the key-colour pixels of the picture leave the target as
  // it was.
  void blit_keyed(const image& picture, int x, int y, const rect& source, colour key);
  // Draws the picture blended by its own alpha, further scaled by `alpha`
  // (0 invisible, 255 as is).
  void draw_alpha(const image& picture, int x, int y, unsigned alpha = 255);

  // Draws UTF-16-era wide text (UTF-32 here) or UTF-8 text in `box`.
  void draw_text(const std::wstring& text, const rect& box, const font& f, colour c, unsigned flags = text_left);
  void draw_text(const std::string& utf8, const rect& box, const font& f, colour c, unsigned flags = text_left);
  // The ink-free logical size of the text laid out on one line.
  static size measure_text(const std::wstring& text, const font& f);
  // How many characters of the text the font could not show (drawn as
  // boxes); 0 when every glyph exists.
  static int missing_glyphs(const std::wstring& text, const font& f);

  // Narrows drawing to `area` (intersected with what is already allowed).
  void clip(const rect& area);
  // Moves the origin by (dx, dy).
  void translate(int dx, int dy);

 private:
  cairo_t* cr_;
  bool owned_;
};

}  // namespace platform::gfx
