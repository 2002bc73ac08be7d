// One full GUI frame of an 820 x 570 window with every control dirty: the
// controls paint into the software bitmap (a graph-sized background image,
// twelve 180-frame knobs with titles and value captions, three radio groups
// with their diffuse images, eight rollover buttons with linked texts, four
// size buttons, the animated logo and the help button), the bitmap goes up to
// the card and is composed on screen, and the buffers are swapped. The frame
// budget is 40 ms, and the graph needs most of it. Needs an X display with
// OpenGL (Xvfb and Mesa's software renderer will do).
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <cmath>
#include <memory>
#include <vector>

#include "fx/icontrols.h"
#include "fx/ifxstandalone.h"
#include "fx/igraphicslinux.h"
#include "fx/param.h"
#include "pix/circles.h"
#include "pix/lines.h"
#include "pix/rect.h"
#include "shim/glview.h"
#include "shim/gtk/gtk_platform.h"
#include "shim/timers.h"
#include "shim/winapi.h"

namespace {

// Parameters 0 to 11 belong to the knobs and KNOBS + g, that is 12 to 14, to the three radio
// groups, so PARAMS must stay at least KNOBS + 3.
const int W = 820, H = 570, KNOBS = 12, PARAMS = 16;

class BenchPlug : public IFxStandalone {
 public:
  BenchPlug()
      : IFxStandalone(IFxInstanceInfo(), PARAMS, "2-2-0", 1, "Bench", "", "Maker", 1, 0x42656E63, 0x4D6B7231, 0, false,
                      false, false) {
    for (int i = 0; i < PARAMS; ++i) GetParam(i)->InitDouble("Value", 0.3, 0.0, 1.0, 0.001, "dB");
  }
  void PreResizeGUI() override {}
};

// A strip of frames of w x h filled by draw(frame, top).
template <typename F>
std::unique_ptr<PIX_MemBitmap> Strip(int w, int h, int frames, F draw) {
  // Frames are stacked downwards, so frame f starts at row f * h: frame 2 of the 56-pixel knob
  // strip starts at row 112.
  std::unique_ptr<PIX_MemBitmap> b(new PIX_MemBitmap(w, h * frames, 4));
  // Some callbacks paint only part of a frame; the rest, such as a knob's corners, keeps this 0.
  PIX_FillRect(b.get(), 0, 0, w, h * frames, 0, 1.0f, 0);
  for (int f = 0; f < frames; ++f) draw(b.get(), f, f * h);
  return b;
}

// The destructor's body runs first and the members then go from last to first, so the window
// closes while the rasters still exist, and the rasters go before the plug.
struct Window {
  BenchPlug plug;
  IGraphicsLinux* graphics = nullptr;
  HWND frame = nullptr;
  std::vector<std::unique_ptr<PIX_MemBitmap>> rasters;

  // The IBitmap is built from the raw pointer, which rasters keeps valid; growth of the vector
  // moves the unique_ptrs, not the bitmaps. The height given is the whole strip's, 56 * 180 =
  // 10080 for the knobs.
  IBitmap Keep(std::unique_ptr<PIX_MemBitmap> r, int frames) {
    IBitmap b(r.get(), r->getWidth(), r->getHeight(), frames);
    rasters.push_back(std::move(r));
    return b;
  }

  // The controls are attached before the window opens. If OpenWindow fails, the destructor still
  // closes the frame; if ShimGtk_Init fails, frame stays null.
  bool Open() {
    if (!ShimGtk_Init(nullptr, nullptr)) return false;
    graphics = new IGraphicsLinux(&plug, W, H, 25);
    plug.AttachGraphics(graphics);
    Build();
    graphics->RefreshAllControlsValues();
    frame = ShimFrame_Create(50, 50, W, H, SHIM_FRAME_TITLED, nullptr);
    if (!graphics->OpenWindow(ShimFrame_Content(frame))) return false;
    ShowWindow(ShimFrame_Content(frame), SW_SHOW);
    // Gives the new window 300 ms of event loop, so that its opening is not part of the timed
    // frames.
    SHIM_RunRunLoop(300);
    return true;
  }

  void Build() {
    IColor dark(255, 27, 30, 36), light(255, 220, 224, 230);
    graphics->AttachPanelBackground(&dark);
    IBitmap graph = Keep(Strip(640, 500, 1,
                               [](PIX_IBitmap* b, int, int) {
                                 for (int y = 0; y < 500; y += 2) PIX_Line(b, 0, y, 639, y, 0xFF20242C, 1, 0, false);
                               }),
                         1);
    graphics->AttachControl(new IBitmapControl(&plug, 10, 40, -1, &graph));
    IBitmap knob = Keep(Strip(56, 56, 180,
                              [](PIX_IBitmap* b, int f, int top) {
                                // The pointer sweeps 270 degrees with 0 pointing up: frame 0 is at
                                // -135 degrees and ends at (14, top + 42), frame 179 is at +135
                                // degrees and ends at (42, top + 42).
                                double a = -0.75 * M_PI + f / 179.0 * 1.5 * M_PI;
                                PIX_FillCircle(b, 28, top + 28.0f, 25, 0xFF2A2F38, 1, 0, true);
                                PIX_Line(b, 28, top + 28, 28 + (int)(std::sin(a) * 20),
                                         top + 28 - (int)(std::cos(a) * 20), 0xFFE8EAED, 1, 0, true);
                              }),
                        180);
    IBitmap button = Keep(Strip(70, 22, 3,
                                [](PIX_IBitmap* b, int f, int top) {
                                  // Each frame adds 16 to red, green and blue: 30343C, 40444C,
                                  // 50545C. No channel carries into the next with three frames.
                                  PIX_FillRect(b, 0, top, 70, 22, 0xFF30343C + 0x101010 * (unsigned)f, 1, 0);
                                }),
                          3);
    IBitmap radio = Keep(Strip(16, 16, 2,
                               [](PIX_IBitmap* b, int f, int top) {
                                 PIX_FillCircle(b, 8, top + 8.0f, 7, f ? 0xFF4FC3F7 : 0xFF30343C, 1, 0, true);
                               }),
                         2);
    IBitmap glow = Keep(Strip(60, 8, 2,
                              [](PIX_IBitmap* b, int f, int top) {
                                PIX_FillRect(b, 0, top, 60, 8, f ? 0x804FC3F7 : 0x20FFFFFF, 1, 0);
                              }),
                        2);
    // The bar moves 3 pixels a frame; in frame 30 it covers x 90 to 97, still inside the 120-pixel
    // width.
    IBitmap logo =
        Keep(Strip(120, 24, 31,
                   [](PIX_IBitmap* b, int f, int top) { PIX_FillRect(b, f * 3, top + 2, 8, 20, 0xFFFFB74D, 1, 0); }),
             31);
    IText title(12, &light, "DejaVu Sans"), value(11, &light, "DejaVu Sans");
    for (int i = 0; i < KNOBS; ++i) {
      // Two columns and six rows: knob 11 lands at x = 740, y = 440.
      int x = 665 + (i % 2) * 75, y = 40 + (i / 2) * 80;
      graphics->AttachControl(new IKnobMultiControl(&plug, x, y, i, &knob));
      graphics->AttachControl(new ITextControl(&plug, IRECT(x - 10, y - 16, x + 66, y), &title, "Knob"));
      graphics->AttachControl(new ICaptionControl(&plug, IRECT(x - 10, y + 56, x + 66, y + 70), i, &value, true));
    }
    for (int g = 0; g < 3; ++g) {
      // The height of 64 holds three 16-pixel buttons with gaps of 8, a pitch of 24. The 8-pixel
      // glows use the same pitch, and their offset of 4 centres them on the buttons.
      int x = 20 + g * 110, y = 548 - 3 * 16 - 16;
      auto* group = new IRadioButtonsControlExt(&plug, IRECT(x, y, x + 16, y + 3 * 16 + 16), KNOBS + g, 3, &radio);
      std::vector<IBitmapControlExt*> diffuse;
      for (int i = 0; i < 3; ++i) {
        diffuse.push_back(new IBitmapControlExt(&plug, x + 22, y + 4 + 24 * i, &glow));
        graphics->AttachControl(diffuse.back());
      }
      group->SetDiffuseBitmapList(diffuse);
      graphics->AttachControl(group);
    }
    for (int i = 0; i < 8; ++i) {
      int x = 360 + (i % 4) * 75, y = 552 - (i / 4) * 26;
      // The text is made first because the button links to it, but attached after the button, so
      // it comes later in the control order.
      auto* text = new ITextControl(&plug, IRECT(x, y - 18, x + 70, y - 4), &value, "Command");
      auto* b = new IRolloverButtonControl(&plug, x, y - 18, -1, &button, true);
      b->LinkText(text, light, light);
      graphics->AttachControl(b);
      graphics->AttachControl(text);
    }
    // All four buttons are given the window's present size, W x H.
    for (int i = 0; i < 4; ++i)
      graphics->AttachControl(new IGUIResizeButtonControl2(&plug, 10 + i * 75, 8, -1, &button, W, H));
    graphics->AttachControl(new IBitmapControlAnim2(&plug, 690, 8, &logo, 0.5, true, true));
    graphics->AttachControl(new IHelpButtonControl(&plug, 790, 8, &radio, "manual.pdf"));
  }

  ~Window() {
    if (frame) DestroyWindow(frame);
  }
};

void BM_FullGuiFrame(benchmark::State& state) {
  Window window;
  if (!window.Open()) {
    state.SkipWithError("no X display or no OpenGL 2 view");
    return;
  }
  for (auto _ : state) {
    window.graphics->SetAllControlsDirty();
    window.graphics->RunFrame(true);
    // Waits until OpenGL has finished the frame; without it an iteration could end with drawing
    // commands still queued.
    glFinish();
  }
  state.counters["controls"] = window.graphics->NControls();
}
BENCHMARK(BM_FullGuiFrame)->Unit(benchmark::kMillisecond);

// The peer: the same frame with all three passes, the cached picture and the
// controls' OpenGL bitmaps composed first although the frame covers them.
void BM_FullGuiFrameThreePasses(benchmark::State& state) {
  Window window;
  if (!window.Open()) {
    state.SkipWithError("no X display or no OpenGL 2 view");
    return;
  }
  IGraphicsLinux* g = window.graphics;
  for (auto _ : state) {
    g->SetAllControlsDirty();
    // IsDirty fills r, which Draw takes below, so it has to follow SetAllControlsDirty.
    IRECT r;
    g->IsDirty(&r);
    // Held to the end of the iteration, so the swap and glFinish also run under the lock.
    BASE_MutexLock lock(g->GetMutex());
    // The view's context must be current before the passes below issue OpenGL calls.
    SHIM_SetGLContextToView((HWND)g->GetWindow());
    g->DrawScreenGL(nullptr, false);
    g->DrawGL(nullptr, false);
    g->Draw(&r);
    SHIM_SwapViewGL((HWND)g->GetWindow());
    glFinish();
  }
}
BENCHMARK(BM_FullGuiFrameThreePasses)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
