// The window shape of a skinned frame, cut by its key colour: our row-run
// region builder against pixman's region from an a1 mask of the same
// picture, on the launcher's 954 x 684 frame, in one run.
//
// Pictures: "frame" is the skinned launcher frame (rounded magenta corners,
// solid inside); "lace" adds a key-colour pattern along the caption band
// (every fourth pixel of every other row), many short runs per row.
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <pixman.h>

#include <cstdio>
#include <cstdlib>

#include "platform/gfx/canvas.h"
#include "platform/gfx/image.h"
#include "platform/gfx/region.h"

namespace gfx = platform::gfx;

namespace {

constexpr int kWidth = 954;
constexpr int kHeight = 684;
constexpr int kRadius = 6;

gfx::image frame_picture(bool lace) {
  gfx::image im = gfx::image::blank(kWidth, kHeight, gfx::rgb(49, 168, 236));
  {
    gfx::canvas c(im);
    c.fill_rect(gfx::rect{3, 33, kWidth - 3, kHeight - 3}, gfx::rgb(0, 0, 0));
  }
  // Rounded corners: key colour outside the quarter circles.
  for (int y = 0; y < kRadius; ++y) {
    for (int x = 0; x < kRadius; ++x) {
      const int dx = kRadius - x, dy = kRadius - y;
      if (dx * dx + dy * dy <= kRadius * kRadius) continue;
      im.set_pixel(x, y, gfx::magenta);
      im.set_pixel(kWidth - 1 - x, y, gfx::magenta);
      im.set_pixel(x, kHeight - 1 - y, gfx::magenta);
      im.set_pixel(kWidth - 1 - x, kHeight - 1 - y, gfx::magenta);
    }
  }
  if (lace) {
    for (int y = 8; y < 30; y += 2) {
      for (int x = 10; x < kWidth - 10; x += 4) im.set_pixel(x, y, gfx::magenta);
    }
  }
  return im;
}

// The a1 mask pixman reads: a set bit for every pixel that stays.
pixman_image_t* a1_mask(const gfx::image& picture) {
  pixman_image_t* mask = pixman_image_create_bits(PIXMAN_a1, picture.width(), picture.height(), nullptr, 0);
  auto* bits = reinterpret_cast<std::uint8_t*>(pixman_image_get_data(mask));
  const int stride = pixman_image_get_stride(mask);
  const std::uint32_t key = 0xFF00FF;
  for (int y = 0; y < picture.height(); ++y) {
    const std::uint32_t* row = picture.row(y);
    auto* out = reinterpret_cast<std::uint32_t*>(bits + static_cast<size_t>(y) * stride);
    for (int x = 0; x < picture.width(); ++x) {
      if (gfx::image::is_key(row[x], key)) continue;
      // pixman's a1 bit order follows the machine's byte order.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      out[x >> 5] |= 1u << (x & 31);
#else
      out[x >> 5] |= 0x80000000u >> (x & 31);
#endif
    }
  }
  return mask;
}

// Both ways must give the same pixels, or the comparison means nothing.
void check_same(const gfx::image& picture) {
  const gfx::region ours = gfx::region::from_key_colour(picture, gfx::magenta);
  cairo_region_t* ours_cairo = ours.to_cairo();
  pixman_image_t* mask = a1_mask(picture);
  pixman_region32_t theirs;
  pixman_region32_init_from_image(&theirs, mask);
  long long their_area = 0;
  int count = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(&theirs, &count);
  for (int i = 0; i < count; ++i) {
    their_area += static_cast<long long>(boxes[i].x2 - boxes[i].x1) * (boxes[i].y2 - boxes[i].y1);
  }
  bool same = their_area == ours.area();
  for (int i = 0; same && i < count; ++i) {
    const cairo_rectangle_int_t box{boxes[i].x1, boxes[i].y1, boxes[i].x2 - boxes[i].x1, boxes[i].y2 - boxes[i].y1};
    same = cairo_region_contains_rectangle(ours_cairo, &box) == CAIRO_REGION_OVERLAP_IN;
  }
  pixman_region32_fini(&theirs);
  pixman_image_unref(mask);
  cairo_region_destroy(ours_cairo);
  if (!same) {
    std::fprintf(stderr, "key_region_bench: the two regions differ\n");
    std::abort();
  }
}

const gfx::image& picture(int lace) {
  static const gfx::image plain = frame_picture(false);
  static const gfx::image laced = frame_picture(true);
  static const bool checked = (check_same(plain), check_same(laced), true);
  (void)checked;
  return lace ? laced : plain;
}

// Ours: the row runs of non-key pixels.
void BM_ours_rect_list(benchmark::State& state) {
  const gfx::image& im = picture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    gfx::region r = gfx::region::from_key_colour(im, gfx::magenta);
    benchmark::DoNotOptimize(r.rects().data());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// Ours as a window shape is applied: the runs turned into a cairo (pixman)
// region.
void BM_ours_to_window_region(benchmark::State& state) {
  const gfx::image& im = picture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    cairo_region_t* r = gfx::region::from_key_colour(im, gfx::magenta).to_cairo();
    benchmark::DoNotOptimize(r);
    cairo_region_destroy(r);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// pixman: build the a1 mask from the picture, then the region from it.
void BM_pixman_mask_and_region(benchmark::State& state) {
  const gfx::image& im = picture(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    pixman_image_t* mask = a1_mask(im);
    pixman_region32_t r;
    pixman_region32_init_from_image(&r, mask);
    benchmark::DoNotOptimize(&r);
    pixman_region32_fini(&r);
    pixman_image_unref(mask);
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// pixman from a mask made beforehand (its region step alone).
void BM_pixman_region_from_ready_mask(benchmark::State& state) {
  const gfx::image& im = picture(static_cast<int>(state.range(0)));
  pixman_image_t* mask = a1_mask(im);
  for (auto _ : state) {
    pixman_region32_t r;
    pixman_region32_init_from_image(&r, mask);
    benchmark::DoNotOptimize(&r);
    pixman_region32_fini(&r);
  }
  pixman_image_unref(mask);
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

BENCHMARK(BM_ours_rect_list)->Arg(0)->Arg(1)->ArgName("lace");
BENCHMARK(BM_ours_to_window_region)->Arg(0)->Arg(1)->ArgName("lace");
BENCHMARK(BM_pixman_mask_and_region)->Arg(0)->Arg(1)->ArgName("lace");
BENCHMARK(BM_pixman_region_from_ready_mask)->Arg(0)->Arg(1)->ArgName("lace");

}  // namespace

BENCHMARK_MAIN();
