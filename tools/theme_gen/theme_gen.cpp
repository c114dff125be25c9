// Writes the skin themes the programs open: theme_gen OUTPUT_FOLDER
//
// The design leaves the artwork outside the system; the names, the frame
// rules and the sizes the code relies on are fixed. This tool draws simple
// pictures that keep them: frame pieces with magenta (0xFF00FF) corners that
// the key-colour region cuts away, image strips with as many equally wide
// frames as the code divides them into, and bars wide enough for the
// updater's 300-pixel progress. It writes the themes "kestin" (launcher)
// and "default" (updater and message box) with the same set of files.
#include <cairo.h>
#include <sys/stat.h>

#include <cstdio>
#include <cwchar>
#include <functional>
#include <string>
#include <vector>

#include "platform/gfx/canvas.h"
#include "platform/gfx/image.h"
#include "common/skin_theme.h"

using platform::gfx::canvas;
using platform::gfx::colour;
using platform::gfx::image;
using platform::gfx::magenta;
using platform::gfx::rect;
using platform::gfx::rgb;

namespace {

// The frame's fixed measures (the skin code reads them from the pictures).
constexpr int kTitleHeight = 28;
constexpr int kEdgeWidth = 4;
constexpr int kBottomHeight = 4;
constexpr int kCorner = 4;  // the cut-away triangle at each corner

const colour kDark = rgb(0x0C, 0x53, 0xA2);
const colour kLight = rgb(0xBE, 0xF7, 0xFD);
const colour kFace = rgb(0x2F, 0xA7, 0xEB);
const colour kEdge = rgb(0x53, 0xD2, 0xF5);

bool make_folders(const std::string& path) {
  for (size_t at = 1; at <= path.size(); ++at) {
    if (at == path.size() || path[at] == '/') {
      const std::string part = path.substr(0, at);
      if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
  }
  return true;
}

class theme_writer {
 public:
  explicit theme_writer(std::string root) : root_(std::move(root)) {}

  // Saves in the format the name's ending asks for.
  void write(const std::string& relative, const image& picture) {
    const std::string path = root_ + "/" + relative;
    make_folders(path.substr(0, path.rfind('/')));
    std::string ending = relative.substr(relative.rfind('.') + 1);
    for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const char* type = ending == "bmp" ? "bmp" : ending == "jpg" ? "jpeg" : "png";
    if (!picture.save(path, type)) {
      std::fprintf(stderr, "theme_gen: cannot write %s\n", path.c_str());
      failed_ = true;
    }
  }
  bool failed() const { return failed_; }

 private:
  std::string root_;
  bool failed_ = false;
};

image picture(int width, int height, colour fill, const std::function<void(image&, canvas&)>& draw = {}) {
  image result = image::blank(width, height, fill);
  if (draw) {
    canvas c(result);
    draw(result, c);
  }
  return result;
}

// Cuts a right-angled triangle of key colour into a corner: dx, dy give the
// direction from the corner into the picture.
void cut_corner(image& im, int corner_x, int corner_y, int dx, int dy) {
  for (int i = 0; i < kCorner; ++i) {
    for (int j = 0; j + i < kCorner; ++j) im.set_pixel(corner_x + dx * i, corner_y + dy * j, magenta);
  }
}

// The mark a strip button carries in each state.
enum class glyph { cross, bar, down_arrow, up_arrow };

// Draws `mark` centred on (cx, cy) in `colour`.
void draw_glyph(canvas& c, glyph mark, int cx, int cy, colour ink) {
  switch (mark) {
    case glyph::cross:  // a close mark
      for (int d = -3; d <= 3; ++d) {
        c.fill_rect(rect::from_size(cx + d, cy + d, 1, 1), ink);
        c.fill_rect(rect::from_size(cx + d, cy - d, 1, 1), ink);
      }
      break;
    case glyph::bar:  // minimise: a bar low in the face
      c.fill_rect(rect::from_size(cx - 4, cy + 2, 9, 2), ink);
      break;
    case glyph::down_arrow:  // a menu, or details to unfold: a triangle pointing down
      for (int row = 0; row < 4; ++row) c.fill_rect(rect::from_size(cx - 3 + row, cy - 1 + row, 7 - 2 * row, 1), ink);
      break;
    case glyph::up_arrow:  // details to fold away: a triangle pointing up
      for (int row = 0; row < 4; ++row) c.fill_rect(rect::from_size(cx - 3 + row, cy + 2 - row, 7 - 2 * row, 1), ink);
      break;
  }
}

// A strip of `frames` equally wide states side by side; `faces` gives each
// state's face, `mark` what every state shows.
image button_strip(int frame_width, int height, int frames, const std::vector<colour>& faces, colour ink,
                   bool keyed_background, glyph mark = glyph::cross) {
  return picture(frame_width * frames, height, keyed_background ? magenta : faces[0], [&](image&, canvas& c) {
    for (int f = 0; f < frames; ++f) {
      const rect face = rect::from_size(f * frame_width + 1, 1, frame_width - 2, height - 2);
      c.fill_rect(face, faces[static_cast<size_t>(f) % faces.size()]);
      c.frame_rect(face, kDark);
      draw_glyph(c, mark, f * frame_width + frame_width / 2, height / 2, ink);
    }
  });
}

// Icon 128, the programs' window icon, `side` pixels square: a sprout on a
// field under the frame's sky blue, in the frame's dark outline.
image program_icon(int side) {
  return picture(side, side, kFace, [side](image&, canvas& c) {
    cairo_t* cr = c.context();
    cairo_save(cr);
    cairo_scale(cr, side / 32.0, side / 32.0);
    cairo_set_source_rgb(cr, 0x8B / 255.0, 0x5A / 255.0, 0x2B / 255.0);  // the field
    cairo_rectangle(cr, 0, 22, 32, 10);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0x2E / 255.0, 0x9E / 255.0, 0x3A / 255.0);  // stem and leaves
    cairo_rectangle(cr, 15, 11, 2.5, 12);
    cairo_fill(cr);
    for (const double direction : {-1.0, 1.0}) {
      cairo_save(cr);
      cairo_translate(cr, 16 + direction * 6, 11);
      cairo_rotate(cr, direction * -0.5);
      cairo_scale(cr, 7, 3.5);
      cairo_arc(cr, 0, 0, 1, 0, 2 * 3.14159265358979);
      cairo_restore(cr);
      cairo_fill(cr);
    }
    cairo_set_source_rgb(cr, 0xFF / 255.0, 0xC0 / 255.0, 0x20 / 255.0);  // the sun
    cairo_arc(cr, 26, 6, 3, 0, 2 * 3.14159265358979);
    cairo_fill(cr);
    cairo_restore(cr);
    c.frame_rect(rect{0, 0, side, side}, kDark);
  });
}

void write_frame(theme_writer& out, const std::string& folder) {
  // title.bmp: column 0 is the repeated strip, the rest the right end.
  out.write(folder + "title.bmp", picture(60, kTitleHeight, kFace, [](image&, canvas& c) {
              c.fill_rect(rect{0, 0, 60, 1}, kDark);
              c.fill_rect(rect{0, 1, 60, 2}, kLight);
            }));
  // left.BMP and right.bmp: the top part (title height), one repeated row,
  // then the bottom part; the outer corners are key colour.
  const int edge_height = kTitleHeight + 1 + kBottomHeight;
  image left = picture(kEdgeWidth, edge_height, kFace, [&](image&, canvas& c) {
    c.fill_rect(rect{0, 0, 1, edge_height}, kDark);
    c.fill_rect(rect{1, 0, 2, edge_height}, kEdge);
    c.fill_rect(rect{0, 0, kEdgeWidth, 1}, kDark);
    c.fill_rect(rect{0, edge_height - 1, kEdgeWidth, edge_height}, kDark);
  });
  cut_corner(left, 0, 0, 1, 1);
  cut_corner(left, 0, edge_height - 1, 1, -1);
  out.write(folder + "left.BMP", left);
  image right = picture(kEdgeWidth, edge_height, kFace, [&](image&, canvas& c) {
    c.fill_rect(rect{kEdgeWidth - 1, 0, kEdgeWidth, edge_height}, kDark);
    c.fill_rect(rect{kEdgeWidth - 2, 0, kEdgeWidth - 1, edge_height}, kEdge);
    c.fill_rect(rect{0, 0, kEdgeWidth, 1}, kDark);
    c.fill_rect(rect{0, edge_height - 1, kEdgeWidth, edge_height}, kDark);
  });
  cut_corner(right, kEdgeWidth - 1, 0, -1, 1);
  cut_corner(right, kEdgeWidth - 1, edge_height - 1, -1, -1);
  out.write(folder + "right.bmp", right);
  out.write(folder + "bottom.BMP", picture(8, kBottomHeight, rgb(0x49, 0xCD, 0xF3), [](image&, canvas& c) {
              c.fill_rect(rect{0, kBottomHeight - 1, 8, kBottomHeight}, kDark);
            }));
  out.write(folder + "s_logo.BMP", picture(16, 16, kFace, [](image&, canvas& c) {
              c.fill_rect(rect{3, 3, 13, 13}, rgb(0xFF, 0xC0, 0x20));
              c.frame_rect(rect{3, 3, 13, 13}, kDark);
            }));
  out.write(folder + "close01.bmp",
            button_strip(16, 16, 3, {kFace, rgb(0xE0, 0x50, 0x40), rgb(0xA0, 0x20, 0x20)}, rgb(0xFF, 0xFF, 0xFF),
                         true));
}

void write_theme(theme_writer& out) {
  write_frame(out, "dialog_board/");
  write_frame(out, "dialog_board/base_dlg/");
  // The skinned text button: three states of 59 x 21.
  const image text_button =
      button_strip(59, 21, 3, {rgb(0xE8, 0xF4, 0xFC), rgb(0xD0, 0xEC, 0xFF), rgb(0xA8, 0xD4, 0xF0)}, rgb(0xE8, 0xF4, 0xFC),
                   true);
  out.write("text_btn_small.BMP", text_button);
  out.write("dialog_board/text_btn_small.BMP", text_button);

  // The updater's progress pictures: the bar spans 5 + 300 + 5 pixels.
  out.write("updata/updata_bg.BMP", picture(360, 120, rgb(0xF4, 0xFA, 0xFF), [](image&, canvas& c) {
              c.fill_rect(rect{0, 0, 360, 40}, rgb(0xD8, 0xEE, 0xFC));
            }));
  out.write("updata/background.BMP", picture(310, 12, rgb(0xDD, 0xDD, 0xDD), [](image&, canvas& c) {
              c.frame_rect(rect{0, 0, 310, 12}, rgb(0x99, 0x99, 0x99));
            }));
  image bar = picture(310, 12, rgb(0x2F, 0xA7, 0xEB));
  cut_corner(bar, 0, 0, 1, 1);
  cut_corner(bar, 309, 11, -1, -1);
  out.write("updata/foreground.BMP", bar);

  // The message box icons (JPG) and the detail toggle.
  const std::vector<std::pair<std::string, colour>> icons = {
      {"MessageBox/finish-icon.jpg", rgb(0x30, 0xB0, 0x40)},
      {"MessageBox/!-icon.jpg", rgb(0xF0, 0xA0, 0x20)},
      {"MessageBox/error-icon.jpg", rgb(0xD0, 0x30, 0x30)}};
  for (const auto& [name, face] : icons) {
    const colour fill = face;
    out.write(name, picture(32, 32, rgb(0xFF, 0xFF, 0xFF), [fill](image&, canvas& c) {
                c.fill_rect(rect{4, 4, 28, 28}, fill);
              }));
  }
  // The detail toggle must not read as a second close button: an arrow
  // down to unfold the details, up to fold them away.
  out.write("MessageBox/unfold.bmp", button_strip(16, 16, 1, {kEdge}, kDark, false, glyph::down_arrow));
  out.write("MessageBox/retracting.bmp", button_strip(16, 16, 1, {kFace}, kDark, false, glyph::up_arrow));

  // The launcher's strip buttons (three frames each, 33 apart), zone
  // pictures and tabs.
  const std::string browser = "dialog_board/game_browser/";
  const std::vector<colour> strip_faces = {rgb(0x31, 0xA8, 0xEC), rgb(0x5C, 0xC4, 0xF8), rgb(0x1A, 0x7C, 0xC8)};
  out.write(browser + "close.png", button_strip(33, 20, 3, strip_faces, rgb(0xFF, 0xFF, 0xFF), false));
  out.write(browser + "mini.png", button_strip(33, 20, 3, strip_faces, rgb(0xFF, 0xFF, 0xFF), false, glyph::bar));
  out.write(browser + "moreoption.png",
            button_strip(33, 20, 3, strip_faces, rgb(0xFF, 0xFF, 0xFF), false, glyph::down_arrow));
  out.write(browser + "bg_titlebar.bmp", picture(10, 33, rgb(0x31, 0xA8, 0xEC)));
  out.write(browser + "bg_bottom.bmp", picture(10, 3, rgb(0x31, 0xA8, 0xEC)));
  for (const char* state : {"tab_", "tab_selected_"}) {
    const bool selected = std::string(state) == "tab_selected_";
    const colour face = selected ? rgb(0xFF, 0xFF, 0xFF) : rgb(0x1E, 0x8C, 0xD8);
    out.write(browser + state + "l.png", picture(6, 25, face));
    out.write(browser + state + "m.png", picture(4, 25, face));
    out.write(browser + state + "r.png", picture(6, 25, face));
  }
  out.write(browser + "close_tab.png", button_strip(12, 12, 2, {rgb(0x1E, 0x8C, 0xD8), rgb(0xE0, 0x50, 0x40)},
                                                    rgb(0xFF, 0xFF, 0xFF), false));
  out.write(browser + "close_tab_selected.png",
            button_strip(12, 12, 2, {rgb(0xFF, 0xFF, 0xFF), rgb(0xE0, 0x50, 0x40)}, rgb(0x51, 0x51, 0x51), false));
  out.write(browser + "s_logo.png", picture(16, 16, rgb(0xFF, 0xC0, 0x20)));

  // Icon 128: the big and the small window icon of the programs.
  const auto narrow = [](const wchar_t* name) { return std::string(name, name + std::wcslen(name)); };
  out.write(narrow(cube_ui::skin_theme::icon_128_big), program_icon(32));
  out.write(narrow(cube_ui::skin_theme::icon_128_small), program_icon(16));

  // The reminder pop-up.
  out.write("dialog_board/Remind/background.png", picture(300, 105, rgb(0xF4, 0xFA, 0xFF), [](image&, canvas& c) {
              c.frame_rect(rect{0, 0, 300, 105}, kDark);
            }));
  out.write("dialog_board/Remind/icon.png", picture(64, 64, rgb(0x31, 0xA8, 0xEC)));
  out.write("dialog_board/Remind/close01.png", picture(16, 16, rgb(0xE0, 0x50, 0x40)));
  out.write("dialog_board/Remind/close02.png", picture(16, 16, rgb(0x99, 0x99, 0x99)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: theme_gen OUTPUT_FOLDER\n");
    return 2;
  }
  bool failed = false;
  for (const char* name : {"kestin", "default"}) {
    theme_writer out(std::string(argv[1]) + "/" + name);
    write_theme(out);
    failed = failed || out.failed();
  }
  return failed ? 1 : 0;
}
