// The skin as the controls show it: the generated radio-button images drawn
// by a radio group and its diffuse images through the GUI core, with the
// blend the layout gives diffuse images (multiply using source alpha), read
// back from the core's draw bitmap.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fx/icontrols.h"
#include "fx/recording_graphics.h"
#include "pix/png.h"

namespace {

std::string resourceDir() {
  const char* env = std::getenv("ZQ_VEXEL_RESOURCES");
  return env && *env ? env : ZQ_BUILD_RESOURCES;
}

// The sum of the colour channels over the ring between radii r0 and r1
// around (cx, cy).
long RingLight(IGraphics* g, int cx, int cy, double r0, double r1) {
  long sum = 0;
  for (int y = cy - (int)r1; y <= cy + (int)r1; ++y)
    for (int x = cx - (int)r1; x <= cx + (int)r1; ++x) {
      double d = std::hypot(x - cx + 0.5, y - cy + 0.5);
      if (d < r0 || d > r1) continue;
      IColor c = g->GetPoint(x, y);
      sum += c.R + c.G + c.B;
    }
  return sum;
}

TEST(SkinLook, RadioDiffuseDimsTheUnselectedButtonsAndLeavesTheSelectedOneLit) {
  std::unique_ptr<PIX_IBitmap> radioRaster(PIX_LoadPNG((resourceDir() + "/img/radiobutton.png").c_str(), nullptr));
  std::unique_ptr<PIX_IBitmap> glowRaster(
      PIX_LoadPNG((resourceDir() + "/img/radiobutton-diffuse.png").c_str(), nullptr));
  ASSERT_TRUE(radioRaster && glowRaster) << "the generated skin under " << resourceDir();
  IBitmap radio(radioRaster.get(), radioRaster->getWidth(), radioRaster->getHeight(), 2);
  IBitmap glow(glowRaster.get(), glowRaster->getWidth(), glowRaster->getHeight(), 2);

  RecordingGraphics g(nullptr, 120, 200);
  g.PrepDraw();
  IColor panel(255, 120, 124, 130);
  g.AttachPanelBackground(&panel);
  const int n = 3, x = 40, top = 20, gap = 30, rh = radio.FrameHeight(), gw = glow.mWidth, gh = glow.FrameHeight();
  auto* group =
      new IRadioButtonsControlExt(nullptr, IRECT(x, top, x + rh, top + n * rh + (n - 1) * gap), -1, n, &radio);
  std::vector<IBitmapControlExt*> diffuse;
  for (int i = 0; i < n; ++i) {
    int cy = top + i * (rh + gap) + rh / 2;
    diffuse.push_back(
        new IBitmapControlExt(nullptr, x + rh / 2 - gw / 2, cy - gh / 2, &glow, IChannelBlend::kBlendMultiply));
    g.AttachControl(diffuse.back());
  }
  group->SetDiffuseBitmapList(diffuse);
  g.AttachControl(group);
  group->SetValue(0.5);  // the middle button
  IRECT all(0, 0, 120, 200);
  for (int frame = 0; frame < 3; ++frame) g.Draw(&all);  // the images follow the group a frame later

  // The ring just outside the buttons, where only panel and diffuse show.
  double r0 = rh / 2.0 + 1, r1 = gw / 2.0 - 2;
  long plain = RingLight(&g, 100, 100, r0, r1);  // nothing drawn there but the panel
  long ring[n];
  for (int i = 0; i < n; ++i) ring[i] = RingLight(&g, x + rh / 2, top + i * (rh + gap) + rh / 2, r0, r1);
  EXPECT_EQ(ring[1], plain) << "the selected button's surroundings keep the panel's light";
  for (int i : {0, 2}) EXPECT_LT(ring[i], plain * 95 / 100) << "button " << i << " is dimmed";
}

}  // namespace
