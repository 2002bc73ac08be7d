// The raster layer's common operations on the GUI's 820 x 570 surface, each
// beside the same operation drawn by cairo on an image surface of that size.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_report.h"
#include "pix/blit.h"
#include "pix/combine.h"
#include "pix/lines.h"
#include "pix/rect.h"

namespace {

const int W = 820, H = 570;

// The fixed seed makes each call repeat one sequence. In the alpha blit, source and destination
// therefore share their colours and differ in alpha alone.
void noise(PIX_IBitmap* b, bool translucent) {
  std::srand(1);
  for (int y = 0; y < b->getHeight(); ++y)
    for (int x = 0; x < b->getWidth(); ++x) {
      // The unsigned product wraps modulo 2^32 and spreads the random bits into the top byte.
      // Where rand() yields 31 bits, alpha would otherwise stay below 128.
      PIX_pixel p = (PIX_pixel)std::rand() * 2654435761u;
      if (!translucent) p |= 0xFF000000;
      // Rows are addressed by the row span, which may be larger than the width.
      b->getBits()[y * b->getRowSpan() + x] = p;
    }
}

// Uses the seed and formula of noise(), so both libraries work on matching pixels. The caller owns
// the surface. The stride is in bytes, hence the offset is added before the cast to uint32_t.
cairo_surface_t* cairoNoise(int w, int h, bool translucent) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  unsigned char* data = cairo_image_surface_get_data(s);
  std::srand(1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t p = (uint32_t)std::rand() * 2654435761u;
      if (!translucent)
        p |= 0xFF000000;
      else {  // cairo stores premultiplied colour
        uint32_t a = p >> 24;
        // With a = 128 a channel of 200 becomes 200 * 128 / 255 = 100. Rounding down keeps every
        // channel at or below alpha, as premultiplied colour requires.
        p = (a << 24) | (((p >> 16 & 255) * a / 255) << 16) | (((p >> 8 & 255) * a / 255) << 8) | ((p & 255) * a / 255);
      }
      ((uint32_t*)(data + y * cairo_image_surface_get_stride(s)))[x] = p;
    }
  // Pixels written behind cairo's back must be announced before the surface is used again.
  cairo_surface_mark_dirty(s);
  return s;
}

struct Segment {
  int x1, y1, x2, y2;
};
// The fixed seed gives both line benchmarks the same 200 segments; the braces guarantee that the
// four rand() calls run from left to right.
std::vector<Segment> segments() {
  std::srand(7);
  std::vector<Segment> v;
  for (int i = 0; i < 200; ++i) v.push_back({std::rand() % W, std::rand() % H, std::rand() % W, std::rand() % H});
  return v;
}

// Paints src onto dest (scaled by sx, sy, with the given operator and filter)
// once per iteration.
void cairoPaintLoop(benchmark::State& st, cairo_surface_t* dest, cairo_surface_t* src, cairo_operator_t op,
                    double sx = 1.0, double sy = 1.0, cairo_filter_t filter = CAIRO_FILTER_GOOD) {
  // Takes over both surfaces and destroys them at the end, so callers can pass freshly created
  // ones.
  cairo_t* cr = cairo_create(dest);
  cairo_set_operator(cr, op);
  // The scale has to be set before the source, because cairo fixes a pattern to the user space in
  // effect when it is set.
  cairo_scale(cr, sx, sy);
  cairo_set_source_surface(cr, src, 0, 0);
  // Setting the source surface creates a new pattern, so the filter can only be chosen afterwards.
  cairo_pattern_set_filter(cairo_get_source(cr), filter);
  for (auto _ : st) {
    cairo_paint(cr);
    cairo_surface_flush(dest);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(src);
  cairo_surface_destroy(dest);
  st.SetItemsProcessed(st.iterations() * W * H);
}

// Runs op once per iteration.
template <class Op>
void pixLoop(benchmark::State& st, Op op) {
  for (auto _ : st) {
    op();
    // Keeps the compiler from dropping pixel writes that nothing reads.
    benchmark::ClobberMemory();
  }
  st.SetItemsProcessed(st.iterations() * W * H);
}

void BM_Fill_Pix(benchmark::State& st) {
  PIX_MemBitmap d(W, H, 4);
  pixLoop(st, [&] { PIX_FillRect(&d, 0, 0, W, H, 0xFF336699, 1.0f, 0); });
}
void BM_Fill_Cairo(benchmark::State& st) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
  cairo_t* cr = cairo_create(s);
  // The same colour as 0xFF336699 on the other side: 0x33 / 255 = 0.2, 0x66 / 255 = 0.4, 0x99 /
  // 255 = 0.6.
  cairo_set_source_rgba(cr, 0.2, 0.4, 0.6, 1.0);
  for (auto _ : st) {
    // cairo_fill clears the path, so the rectangle is added again each time.
    cairo_rectangle(cr, 0, 0, W, H);
    cairo_fill(cr);
    cairo_surface_flush(s);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  st.SetItemsProcessed(st.iterations() * W * H);
}

void BM_CopyBlit_Pix(benchmark::State& st) {
  PIX_MemBitmap d(W, H, 4), s(W, H, 4);
  noise(&s, false);
  pixLoop(st, [&] { PIX_Blit(&d, &s, 0, 0, nullptr, 1.0f, 0); });
}
void BM_CopyBlit_Cairo(benchmark::State& st) {
  cairoPaintLoop(st, cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H), cairoNoise(W, H, false),
                 CAIRO_OPERATOR_SOURCE);
}

void BM_AlphaBlit_Pix(benchmark::State& st) {
  PIX_MemBitmap d(W, H, 4), s(W, H, 4);
  noise(&d, false);
  noise(&s, true);
  pixLoop(st, [&] { PIX_Blit(&d, &s, 0, 0, nullptr, 1.0f, PIX_COMBINE_SRCALPHA); });
}
void BM_AlphaBlit_Cairo(benchmark::State& st) {
  cairoPaintLoop(st, cairoNoise(W, H, false), cairoNoise(W, H, true), CAIRO_OPERATOR_OVER);
}

// A skin bitmap scaled up to fill the surface by 1.34, as from the 820 x 570
// window to the 1100 x 650 one.
const int SW = 611, SH = 425;
void BM_BilinearScaledBlit_Pix(benchmark::State& st) {
  PIX_MemBitmap d(W, H, 4), s(SW, SH, 4);
  noise(&s, false);
  pixLoop(st, [&] { PIX_ScaledBlit(&d, &s, 0, 0, W, H, 0, 0, SW, SH, 1.0f, PIX_FILTER_BILINEAR); });
}
void BM_BilinearScaledBlit_Cairo(benchmark::State& st) {
  // The casts avoid integer division, which would turn 820 / 611 = 1.34 into 1.
  cairoPaintLoop(st, cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H), cairoNoise(SW, SH, false),
                 CAIRO_OPERATOR_SOURCE, (double)W / SW, (double)H / SH, CAIRO_FILTER_BILINEAR);
}

// 200 antialiased one-pixel lines across the surface.
void BM_AALines_Pix(benchmark::State& st) {
  PIX_MemBitmap d(W, H, 4);
  PIX_Clear(&d, 0xFF000000);
  std::vector<Segment> v = segments();
  for (auto _ : st) {
    for (const Segment& s : v) PIX_Line(&d, s.x1, s.y1, s.x2, s.y2, 0xFFFFCC00, 1.0f, 0, true);
    benchmark::ClobberMemory();
  }
  // Items are lines here, 200 per iteration, not pixels as in the other benchmarks.
  st.SetItemsProcessed(st.iterations() * v.size());
}
void BM_AALines_Cairo(benchmark::State& st) {
  cairo_surface_t* d = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, W, H);
  cairo_t* cr = cairo_create(d);
  cairo_set_source_rgb(cr, 1.0, 0.8, 0.0);
  cairo_set_line_width(cr, 1.0);
  std::vector<Segment> v = segments();
  for (auto _ : st) {
    for (const Segment& s : v) {
      // Whole coordinates lie on pixel corners in cairo; the half moves the ends to pixel centres.
      cairo_move_to(cr, s.x1 + 0.5, s.y1 + 0.5);
      cairo_line_to(cr, s.x2 + 0.5, s.y2 + 0.5);
      cairo_stroke(cr);
    }
    cairo_surface_flush(d);
  }
  cairo_destroy(cr);
  cairo_surface_destroy(d);
  st.SetItemsProcessed(st.iterations() * v.size());
}

}  // namespace

// main builds these names from the operation and the suffix _Pix or _Cairo, so a renamed function
// loses its ratio.
BENCHMARK(BM_Fill_Pix);
BENCHMARK(BM_Fill_Cairo);
BENCHMARK(BM_CopyBlit_Pix);
BENCHMARK(BM_CopyBlit_Cairo);
BENCHMARK(BM_AlphaBlit_Pix);
BENCHMARK(BM_AlphaBlit_Cairo);
BENCHMARK(BM_BilinearScaledBlit_Pix);
BENCHMARK(BM_BilinearScaledBlit_Cairo);
BENCHMARK(BM_AALines_Pix);
BENCHMARK(BM_AALines_Cairo);

int main(int argc, char** argv) {
  RecordingReporter reporter;
  RunBenchmarks(&argc, argv, &reporter);
  for (const char* op : {"Fill", "CopyBlit", "AlphaBlit", "BilinearScaledBlit", "AALines"}) {
    double ours = reporter.Time(std::string("BM_") + op + "_Pix");
    double theirs = reporter.Time(std::string("BM_") + op + "_Cairo");
    // Time is negative for a benchmark that did not run, so a filtered run prints ratios for
    // complete pairs only. Below 1 ours is faster.
    if (ours > 0 && theirs > 0) printf("%s %d x %d: ours / cairo = %.2f\n", op, W, H, ours / theirs);
  }
  benchmark::Shutdown();
  return 0;
}
