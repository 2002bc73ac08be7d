// Drawing 1,000 short labels: through the cached font (warm) against cairo's
// own text calls and the window layer's text drawing, into 800 x 600 pixels.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pix/sys/cachedfont.h"
#include "pix/sys/sysbitmap.h"
#include "shim/gdi.h"
#include "shim/text.h"

namespace {

// Each benchmark draws this many labels per iteration on the same grid of 80 x 15 pixel cells, so
// their items-per-second figures compare directly.
const int kLabels = 1000;

// The number before the point runs from -48 to 48 and the digit after it from 0 to 9: i = 150
// gives 53 - 48 = 5 and 0, "5.0 dB". The pair repeats after 970 labels, so the last 30 equal the
// first 30.
std::vector<std::string> labels() {
  std::vector<std::string> out;
  for (int i = 0; i < kLabels; ++i) {
    char buf[32];
    snprintf(buf, sizeof buf, "%d.%d dB", i % 97 - 48, i % 10);
    out.push_back(buf);
  }
  return out;
}

void BM_CachedFont(benchmark::State& state) {
  auto texts = labels();
  PIX_MemBitmap bm(800, 600, 4);
  PIX_CachedFont font;
  font.SetFromHFont(CreateFont(13, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Tahoma"), 0x600);
  font.SetTextColor(0xFFE0E0E0);
  for (auto _ : state) {
    for (int i = 0; i < kLabels; ++i) {
      // Ten columns by 40 rows fill the bitmap, and from label 400 on the cells are drawn over
      // again. Label 437 lands in column 7, row 3: x 560 to 640, y 45 to 60.
      RECT r{(i % 10) * 80, (i / 10 % 40) * 15, (i % 10) * 80 + 80, (i / 10 % 40) * 15 + 15};
      font.DrawText(&bm, texts[i].c_str(), -1, &r, 0x100 | 4);
    }
    benchmark::DoNotOptimize(bm.getBits());
  }
  state.SetItemsProcessed(state.iterations() * kLabels);
}

void BM_CairoText(benchmark::State& state) {
  auto texts = labels();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 800, 600);
  cairo_t* cr = cairo_create(s);
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 13);
  // About 0xE0 / 255, the grey of the other two benchmarks.
  cairo_set_source_rgb(cr, 0.88, 0.88, 0.88);
  for (auto _ : state) {
    for (int i = 0; i < kLabels; ++i) {
      cairo_text_extents_t ext;
      cairo_text_extents(cr, texts[i].c_str(), &ext);  // centred, as the labels above
      // Cairo places text by its baseline, here 12 pixels below the cell's top; an advance of 50
      // starts 15 pixels in.
      cairo_move_to(cr, (i % 10) * 80 + (80 - ext.x_advance) / 2, (i / 10 % 40) * 15 + 12);
      cairo_show_text(cr, texts[i].c_str());
    }
    cairo_surface_flush(s);
  }
  state.SetItemsProcessed(state.iterations() * kLabels);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
}

void BM_WindowLayerText(benchmark::State& state) {
  auto texts = labels();
  PIX_SysBitmap bm(800, 600);
  HDC dc = bm.getDC();
  HGDIOBJ f = CreateFont(13, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Tahoma");
  SelectObject(dc, f);
  SetTextColor(dc, 0xE0E0E0);
  for (auto _ : state) {
    for (int i = 0; i < kLabels; ++i) {
      RECT r{(i % 10) * 80, (i / 10 % 40) * 15, (i % 10) * 80 + 80, (i / 10 % 40) * 15 + 15};
      SHIM_DrawText(dc, texts[i].c_str(), -1, &r, SHIM_DT_NOCLIP | SHIM_DT_CENTER);
    }
  }
  state.SetItemsProcessed(state.iterations() * kLabels);
  // The font is selected out first, since GDI objects must not be deleted while a device context
  // holds them.
  SelectObject(dc, reinterpret_cast<HGDIOBJ>(3));
  DeleteObject(f);
}

}  // namespace

BENCHMARK(BM_CachedFont)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CairoText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowLayerText)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
