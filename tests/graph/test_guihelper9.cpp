// Control factory: the editor's whole window built at 820 x 570 and attached
// in order, captions, and the parameter services.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fx/icontrols.h"
#include "fx/param.h"
#include "fx/recording_graphics.h"
#include "graph/graphcontrol10.h"
#include "graph/guihelper9.h"
#include "pix/bitmap.h"
#include "support_graphplug.h"

namespace {

// Skin bitmaps of plausible sizes: frames of 40 x 40 (knobs), 80 x 20
// (buttons), 14 x 14 (radio buttons), the graph 488 x 528.
PIX_IBitmap* SkinBitmap(int, const char* name) {
  std::string n = name ? name : "";
  auto has = [&](const char* part) { return n.find(part) != std::string::npos; };
  if (has("graph.png")) return new PIX_MemBitmap(488, 528, 4);
  if (has("knob-small")) return new PIX_MemBitmap(40, 40 * 180, 4);
  if (has("textfield")) return new PIX_MemBitmap(50, 16, 4);
  if (has("radiobutton")) return new PIX_MemBitmap(14, 28, 4);
  if (has("help")) return new PIX_MemBitmap(100, 20, 4);
  if (has("gui-button")) return new PIX_MemBitmap(24, 3 * 20, 4);
  if (has("button")) return new PIX_MemBitmap(80, 3 * 20, 4);
  if (has("logo")) return new PIX_MemBitmap(60, 31 * 30, 4);
  return new PIX_MemBitmap(100, 20, 4);
}

struct Trigger : ITriggerControl {
  Trigger(IFxBase* plug) : ITriggerControl(plug, IRECT(), 12) {}
};

class FactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < 33; i++) plug_.GetParam(i)->InitDouble("p", 0.5, 0, 1, 0.01, "");
    plug_.GetParam(2)->InitInt("Range", 3, 0, 10, "dB");
    graphics_ = new RecordingGraphics(&plug_, 820, 570);
    graphics_->mLoadBitmap = SkinBitmap;
    plug_.AttachGraphics(graphics_);  // the plug-in owns it
  }
  GraphTestPlug plug_{33};
  RecordingGraphics* graphics_ = nullptr;
};

struct Knob {
  const char* title;
  int id, x, y, param;
};
const Knob kKnobs[] = {{"BRIGHTNESS", 111, 668, 142, 2}, {"CONTRAST", 112, 748, 142, 3},
                       {"OUT GAIN", 123, 750, 452, 13},  {"SPEC/WAV", 125, 668, 237, 15},
                       {"WAV SCALE", 126, 748, 237, 16}, {"GAIN", 135, 650, 350, 24}};
struct Button {
  const char* caption;
  int id, x, y, param;
};
const Button kButtons[] = {{"Open...", 120, 714, 8, 9},    {"Save", 122, 714, 34, 10}, {"Save as...", 121, 714, 60, 11},
                           {"Save sel...", 144, 714, 86, 32}, {"Copy", 129, 530, 328, 18}, {"Paste", 130, 530, 354, 19},
                           {"Cut", 131, 530, 380, 20},     {"Gain", 132, 530, 406, 21}, {"Inpaint", 133, 530, 432, 22},
                           {"Undo", 134, 530, 458, 23}};

// The window of the editor at 820 x 570 (offset 0).
TEST_F(FactoryTest, BuildsTheEditorWindowAndAttachesItInLayers) {
  GUIHelper9 f;
  GraphControl10* graph = f.CreateGraph10(&plug_, graphics_, 0, "Graph", 107, "resources/img/graph.png", 1, 0, 0, 4,
                                          2048, 108, "resources/img/graph-shadows.png", nullptr, false);
  EXPECT_STREQ(plug_.GetParam(0)->GetNameForHost(), "Graph");
  EXPECT_EQ(plug_.GetParam(0)->GetMax(), 1.0);
  for (const Knob& k : kKnobs)
    f.CreateKnob3(&plug_, graphics_, k.id, "resources/img/blue-knob-small.png", 180, k.x, k.y, k.param, k.title, 109,
                  "resources/img/knob-shadow-small.png", 110, "resources/img/blue-knob-diffuse-small.png", 113,
                  "resources/img/textfield.png", GUIHelper9::SIZE_SMALL, nullptr, true, nullptr, 0, false, 1.0);
  for (const Button& b : kButtons)
    f.CreateRolloverButton(&plug_, graphics_, b.id, "resources/img/rollover-button.png", 3, b.x, b.y, b.param,
                           (char*)b.caption, true);
  f.CreateRolloverButton(&plug_, graphics_, 140, "resources/img/play-button.png", 3, 530, 496, 29, (char*)"", true);
  const char* maps[] = {"BLUE", "GREEN", "GRAY", "SWEET", "RD & GN", "RAINBOW", "SWEET2", "WASP", "SKY", "DAWN"};
  const char* select[] = {"RECT.", "HORIZ.", "VERT."};
  f.CreateRadioButtons(&plug_, graphics_, 124, "resources/img/radiobutton.png", 2, 606, 140, 10, 165, 14, false,
                       "COLORMAP", 105, "resources/img/radiobutton-diffuse.png", IText::kAlignFar, IText::kAlignFar,
                       maps, 10, -5);
  f.CreateRadioButtons(&plug_, graphics_, 127, "resources/img/radiobutton.png", 2, 740, 348, 3, 58, 17, false,
                       "SELECT", 105, "resources/img/radiobutton-diffuse.png", IText::kAlignNear, IText::kAlignNear,
                       select, 3, -5);
  const int sizes[4][5] = {{137, 543, 26, 820, 570}, {138, 571, 27, 1100, 650}, {139, 599, 28, 1400, 750},
                           {143, 627, 31, 2500, 1340}};
  for (const auto& s : sizes)
    f.CreateGUIResizeButton(&plug_, graphics_, s[0], "resources/img/small-gui-button.png", 3, s[1], 8, s[2], s[3],
                            s[4], (char*)"");
  Trigger* trigger = new Trigger(&plug_);
  f.AddTrigger(trigger);
  ITextControl* version = f.CreateVersion(&plug_, graphics_, "5.9.6", GUIHelper9::BOTTOM);
  EXPECT_EQ(f.CreateShadows(&plug_, graphics_, 101, "resources/img/shadows.png"), nullptr);
  IControl* logo = f.CreateLogoAnim(&plug_, graphics_, 103, "resources/img/logo-anim.png", GUIHelper9::BOTTOM);
  IControl* name = f.CreatePlugName(&plug_, graphics_, 102, "resources/img/plugname.png", GUIHelper9::BOTTOM);
  IControl* help = f.CreateHelpButton(&plug_, graphics_, 106, "resources/img/help-button.png", 0,
                                      "manual/Zq-Vexel_manual-EN.pdf", GUIHelper9::BOTTOM);

  std::vector<IControl*> expected;
  for (auto* list : {&f.GetBitmaps(), &f.GetControls(), &f.GetTexts(), &f.GetTriggers()})
    expected.insert(expected.end(), list->begin(), list->end());
  f.AddAllObjects(graphics_);
  ASSERT_EQ(graphics_->NControls(), int(expected.size()));
  for (int i = 0; i < graphics_->NControls(); i++) ASSERT_EQ(graphics_->GetControl(i), expected[size_t(i)]) << i;

  // Images first (six text fields, logo, name, help), then the graph, the
  // knobs, buttons, radio groups and size buttons, then the texts, then the
  // trigger last.
  ASSERT_EQ(f.GetBitmaps().size(), 9u);
  EXPECT_EQ(graphics_->GetControl(6), logo);
  EXPECT_EQ(graphics_->GetControl(7), name);
  EXPECT_EQ(graphics_->GetControl(8), help);
  EXPECT_EQ(graphics_->GetControl(9), graph);
  EXPECT_EQ(graphics_->GetControl(graphics_->NControls() - 1), trigger);
  ASSERT_EQ(f.GetControls().size(), 1u + 6 + 11 + 2 + 4);

  EXPECT_EQ(*graph->GetRECT(), IRECT(0, 0, 488, 528));
  for (int i = 0; i < 6; i++) {
    IControl* knob = f.GetControls()[size_t(1 + i)];
    EXPECT_EQ(*knob->GetRECT(), IRECT(kKnobs[i].x, kKnobs[i].y, kKnobs[i].x + 40, kKnobs[i].y + 40)) << i;
    EXPECT_EQ(knob->ParamIdx(), kKnobs[i].param);
  }
  for (int i = 0; i < 10; i++) {
    IControl* button = f.GetControls()[size_t(7 + i)];
    EXPECT_EQ(*button->GetRECT(), IRECT(kButtons[i].x, kButtons[i].y, kButtons[i].x + 80, kButtons[i].y + 20)) << i;
  }
  IControl* colormap = f.GetControls()[18];
  EXPECT_EQ(*colormap->GetRECT(), IRECT(606, 140, 620, 305));
  IControl* huge = f.GetControls()[23];
  EXPECT_EQ(*huge->GetRECT(), IRECT(627, 8, 651, 28));
  EXPECT_EQ(static_cast<IGUIResizeButtonControl2*>(huge)->ParamIdx(), 31);
  EXPECT_EQ(*logo->GetRECT(), IRECT(760, 570 - 30 - 1, 820, 570 - 1));
  EXPECT_EQ(*name->GetRECT(), IRECT(5, 570 - 20 - 13, 105, 570 - 13));
  EXPECT_EQ(*help->GetRECT(), IRECT(820 - 100 - 44, 570 - 20 - 4, 820 - 44, 570 - 4));

  // The first knob's title: size 13 with the offset -15 x 0.65, centred on
  // the knob: rows 119 to 132.
  ITextControl* title = static_cast<ITextControl*>(f.GetTexts()[0]);
  EXPECT_STREQ(title->GetTextFromPlug(), "BRIGHTNESS");
  EXPECT_EQ(title->GetRECT()->T, 119);
  EXPECT_EQ(title->GetRECT()->B, 132);
  EXPECT_EQ((title->GetRECT()->L + title->GetRECT()->R) / 2, 668 + 20);

  // The version text is centred at the bottom, tall enough for its text.
  EXPECT_STREQ(version->GetTextFromPlug(), "v5.9.6");
  EXPECT_EQ(version->GetRECT()->T, 570 - 15);
  EXPECT_GE(version->GetRECT()->H(), 12);
}

TEST_F(FactoryTest, CaptionShowsTheParametersTextAndLabel) {
  GUIHelper9 f;
  ICaptionControl* caption = nullptr;
  f.CreateKnob3(&plug_, graphics_, 111, "resources/img/blue-knob-small.png", 180, 668, 142, 2, "BRIGHTNESS", 109,
                "", 110, "", 113, "resources/img/textfield.png", GUIHelper9::SIZE_SMALL, nullptr, true, &caption, 0,
                false, 1.0);
  ASSERT_NE(caption, nullptr);
  // Under the knob's frame, as wide as the text field, centred on the knob.
  EXPECT_EQ(*caption->GetRECT(), IRECT(668 + 20 - 25, 142 + 40 + 14, 668 + 20 + 25, 142 + 40 + 28));
  f.AddAllObjects(graphics_);
  caption->Draw(graphics_);
  EXPECT_STREQ(caption->GetTextFromPlug(), "3 dB");

  // Without a text field the caption has no width, on the knob's centre.
  GUIHelper9 g;
  ICaptionControl* bare = nullptr;
  g.CreateKnob3(&plug_, graphics_, 111, "resources/img/blue-knob-small.png", 180, 100, 100, 3, "X", -1, "", -1, "",
                -1, nullptr, GUIHelper9::SIZE_SMALL, nullptr, true, &bare, 0, false, 1.0);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->GetRECT()->W(), 0);
  EXPECT_EQ(bare->GetRECT()->L, 120);
  EXPECT_EQ(g.GetBitmaps().size(), 0u);
  g.AddAllObjects(graphics_);
}

TEST_F(FactoryTest, ResetParameterSetsTheDefaultWithoutTheChangeHandler) {
  GUIHelper9 f;
  IKnobMultiControl* knob = f.CreateKnob3(&plug_, graphics_, 112, "resources/img/blue-knob-small.png", 180, 748, 142,
                                          3, "CONTRAST", 0, "", 0, "", -1, nullptr, GUIHelper9::SIZE_SMALL, nullptr,
                                          false, nullptr, 0, false, 1.0);
  f.AddAllObjects(graphics_);
  plug_.GetParam(3)->Set(0.9);
  GUIHelper9::UpdateText(&plug_, 3);
  EXPECT_NEAR(knob->GetValue(), 0.9, 1e-9);
  GUIHelper9::ResetParameter(&plug_, 3);
  EXPECT_NEAR(plug_.GetParam(3)->Value(), 0.5, 1e-9);
  EXPECT_NEAR(knob->GetValue(), 0.5, 1e-9);
  EXPECT_TRUE(plug_.mParamChanges.empty());

  // A group of one button does not divide by zero.
  const char* one[] = {"ONLY"};
  GUIHelper9 g;
  g.CreateRadioButtons(&plug_, graphics_, 127, "resources/img/radiobutton.png", 2, 10, 20, 1, 14, 17, false, "ONE",
                       105, "", IText::kAlignNear, IText::kAlignNear, one, 1, -5);
  ASSERT_EQ(g.GetTexts().size(), 2u);
  EXPECT_EQ(g.GetTexts()[1]->GetRECT()->T, 20);
  g.AddAllObjects(graphics_);

  BASE_String path;
  EXPECT_FALSE(GUIHelper9::PromptForFile(&plug_, kFileOpen, &path, nullptr, (char*)"wav"));
  EXPECT_STREQ(path.Get(), "");
}

}  // namespace
