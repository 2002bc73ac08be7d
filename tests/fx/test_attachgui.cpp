// The plug-in base with a GUI core attached: what the base hands the core (the
// core itself runs headless, on the recording platform).
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "fx/plugutils.h"
#include "support_plug.h"

namespace {

std::unique_ptr<TestPlug> Plug() { return std::unique_ptr<TestPlug>(MakeTestPlug("1-1-0 2-2-0")); }

TEST(FxBase, AttachGraphicsPushesEveryNormalisedValueInOrder) {
  std::unique_ptr<TestPlug> plug(MakeTestPlug("1-1-0 2-2-0", 4));
  for (int i = 0; i < 4; i++) {
    plug->GetParam(i)->InitDouble("p", 0.0, 0.0, 10.0, 0.1);
    // Gives 0, 2, 4 and 6 on a range of 0 to 10, so the normalised pushes below are 0, 0.2, 0.4
    // and 0.6.
    plug->GetParam(i)->Set(2.0 * i);
  }
  bool firstDeleted = false;
  FakeGraphics* gui = new FakeGraphics(plug.get(), 820, 570, &firstDeleted);
  plug->AttachGraphics(gui);
  EXPECT_EQ(plug->GetGUI(), gui);
  ASSERT_EQ(gui->mPushes.size(), 4u);
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(gui->mPushes[i].idx, i);
    EXPECT_DOUBLE_EQ(gui->mPushes[i].value, 0.2 * i);
    EXPECT_TRUE(gui->mPushes[i].normalized);
  }
  EXPECT_EQ(gui->mPrepDraws, 1);

  // Attaching has filled the list already; emptied here, it shows only what RedrawParamControls
  // sends.
  gui->mPushes.clear();
  plug->RedrawParamControls();  // plain values
  ASSERT_EQ(gui->mPushes.size(), 4u);
  EXPECT_DOUBLE_EQ(gui->mPushes[3].value, 6.0);
  EXPECT_FALSE(gui->mPushes[3].normalized);

  // Attaching a second core deletes the first, whose destructor sets the flag. From here on gui
  // dangles and must not be used.
  plug->AttachGraphics(new FakeGraphics(plug.get(), 10, 10));
  EXPECT_TRUE(firstDeleted);  // the plug-in owns its GUI core
}

TEST(FxBase, ResizeFitsTheMainWindowToTheGuiSize) {
  TestPlugConfig config;
  std::vector<std::pair<int, int>> windowSizes;
  // Has to be set before the plug-in is built, because the constructor hands config.info to the
  // base. The lambda refers to windowSizes, which is declared before the plug-in and so outlives
  // it.
  config.info.mResizeMainWindow = [&](int w, int h) { windowSizes.push_back({w, h}); };
  TestPlug plug(config);
  FakeGraphics* gui = new FakeGraphics(&plug, 820, 570);
  plug.AttachGraphics(gui);

  plug.ResizeGUI(820, 570);  // same size: nothing
  EXPECT_EQ(plug.mPreResizes, 0);
  EXPECT_EQ(gui->mResizes, 0);

  plug.ResizeGUI(1100, 650);
  EXPECT_EQ(plug.mPreResizes, 1);
  EXPECT_EQ(gui->mResizes, 1);
  ASSERT_EQ(windowSizes.size(), 1u);
  EXPECT_EQ(windowSizes[0], std::make_pair(1100, 650));  // client area = GUI size, no title bar
  EXPECT_EQ(plug.mWindowResizes, 1);

  // The window is asked for 1100 x 650 again, the size the core was given above, and not for 1 x
  // 1.
  plug.ResizeGraphics(1, 1);  // the core's own size counts, not the arguments
  EXPECT_EQ(windowSizes.back(), std::make_pair(1100, 650));
}

TEST(PlugUtils, TouchingAParameterReachesGuiAndHost) {
  std::unique_ptr<TestPlug> plug = Plug();
  plug->GetParam(1)->InitDouble("p", 0.0, 0.0, 10.0, 0.1);
  plug->GetParam(1)->Set(2.5);
  FakeGraphics* gui = new FakeGraphics(plug.get(), 100, 100);
  plug->AttachGraphics(gui);
  gui->mPushes.clear();
  PlugUtils::TouchPlugParam(plug.get(), 1);
  ASSERT_EQ(gui->mPushes.size(), 1u);
  EXPECT_EQ(gui->mPushes[0].idx, 1);
  // 2.5 on a range of 0 to 10 is 0.25 normalised.
  EXPECT_DOUBLE_EQ(gui->mPushes[0].value, 0.25);
  EXPECT_TRUE(gui->mPushes[0].normalized);
  PlugUtils::TouchPlugParam(plug.get(), 99);  // no such parameter: nothing
  EXPECT_EQ(gui->mPushes.size(), 1u);
}

TEST(FxBase, RestoringAPresetShowsTheValuesInTheGui) {
  std::unique_ptr<TestPlug> plug(MakeTestPlug("1-1-0 2-2-0", 33));
  // These defaults, 0 to 320 in steps of 10, are what the preset made next captures.
  for (int i = 0; i < 33; i++) plug->GetParam(i)->InitDouble("p", 10.0 * i, 0.0, 1000.0, 0.5);
  plug->MakeDefaultPreset("-", 1);
  // Each of these values ends in .5 while the captured ones are whole, so no parameter already
  // holds its preset value when RestorePreset runs.
  for (int i = 0; i < 33; i++) plug->GetParam(i)->Set(99.5 - i);
  FakeGraphics* gui = new FakeGraphics(plug.get(), 100, 100);
  plug->AttachGraphics(gui);
  gui->mPushes.clear();
  EXPECT_TRUE(plug->RestorePreset(0));
  // One push for each parameter. Only the number is checked here, not the values.
  EXPECT_EQ(gui->mPushes.size(), 33u);  // the controls show the restored values
}

}  // namespace
