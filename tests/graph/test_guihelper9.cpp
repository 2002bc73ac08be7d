// Control factory: the editor's whole window built at 820 x 570 and attached
// in order, captions, and the parameter services.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "fx/ibuttoncontrols.h"
#include "fx/icontrols.h"
#include "fx/param.h"
#include "fx/recording_graphics.h"
#include "graph/graphcontrol10.h"
#include "graph/guihelper9.h"
#include "graph/vumeter.h"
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
const Button kButtons[] = {{"Open...", 120, 714, 8, 9},      {"Save", 122, 714, 34, 10},
                           {"Save as...", 121, 714, 60, 11}, {"Save sel...", 144, 714, 86, 32},
                           {"Copy", 129, 530, 328, 18},      {"Paste", 130, 530, 354, 19},
                           {"Cut", 131, 530, 380, 20},       {"Gain", 132, 530, 406, 21},
                           {"Inpaint", 133, 530, 432, 22},   {"Undo", 134, 530, 458, 23}};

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
  f.CreateRadioButtons(&plug_, graphics_, 127, "resources/img/radiobutton.png", 2, 740, 348, 3, 58, 17, false, "SELECT",
                       105, "resources/img/radiobutton-diffuse.png", IText::kAlignNear, IText::kAlignNear, select, 3,
                       -5);
  const int sizes[4][5] = {
      {137, 543, 26, 820, 570}, {138, 571, 27, 1100, 650}, {139, 599, 28, 1400, 750}, {143, 627, 31, 2500, 1340}};
  for (const auto& s : sizes)
    f.CreateGUIResizeButton(&plug_, graphics_, s[0], "resources/img/small-gui-button.png", 3, s[1], 8, s[2], s[3], s[4],
                            (char*)"");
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
  f.CreateKnob3(&plug_, graphics_, 111, "resources/img/blue-knob-small.png", 180, 668, 142, 2, "BRIGHTNESS", 109, "",
                110, "", 113, "resources/img/textfield.png", GUIHelper9::SIZE_SMALL, nullptr, true, &caption, 0, false,
                1.0);
  ASSERT_NE(caption, nullptr);
  // Under the knob's frame, as wide as the text field, centred on the knob.
  EXPECT_EQ(*caption->GetRECT(), IRECT(668 + 20 - 25, 142 + 40 + 14, 668 + 20 + 25, 142 + 40 + 28));
  f.AddAllObjects(graphics_);
  caption->Draw(graphics_);
  EXPECT_STREQ(caption->GetTextFromPlug(), "3 dB");

  // Without a text field the caption has no width, on the knob's centre.
  GUIHelper9 g;
  ICaptionControl* bare = nullptr;
  g.CreateKnob3(&plug_, graphics_, 111, "resources/img/blue-knob-small.png", 180, 100, 100, 3, "X", -1, "", -1, "", -1,
                nullptr, GUIHelper9::SIZE_SMALL, nullptr, true, &bare, 0, false, 1.0);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->GetRECT()->W(), 0);
  EXPECT_EQ(bare->GetRECT()->L, 120);
  EXPECT_EQ(g.GetBitmaps().size(), 0u);
  g.AddAllObjects(graphics_);
}

TEST_F(FactoryTest, ResetParameterSetsTheDefaultWithoutTheChangeHandler) {
  GUIHelper9 f;
  IKnobMultiControl* knob =
      f.CreateKnob3(&plug_, graphics_, 112, "resources/img/blue-knob-small.png", 180, 748, 142, 3, "CONTRAST", 0, "", 0,
                    "", -1, nullptr, GUIHelper9::SIZE_SMALL, nullptr, false, nullptr, 0, false, 1.0);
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
  g.CreateRadioButtons(&plug_, graphics_, 127, "resources/img/radiobutton.png", 2, 10, 20, 1, 14, 17, false, "ONE", 105,
                       "", IText::kAlignNear, IText::kAlignNear, one, 1, -5);
  ASSERT_EQ(g.GetTexts().size(), 2u);
  EXPECT_EQ(g.GetTexts()[1]->GetRECT()->T, 20);
  g.AddAllObjects(graphics_);

  BASE_String path;
  EXPECT_FALSE(GUIHelper9::PromptForFile(&plug_, kFileOpen, &path, nullptr, (char*)"wav"));
  EXPECT_STREQ(path.Get(), "");
}

// The knob variants the editor does not use: where each puts its title, text
// field and caption (knob frames 40 x 40, field 50 x 16, knob at (100, 200),
// title size 1, value offset 10), which way it turns and whether a double
// click on its caption opens the value entry.
TEST_F(FactoryTest, KnobVariantsPlaceTheirCompanions) {
  using Maker =
      IKnobMultiControl* (GUIHelper9::*)(IFxStandalone*, IGraphics*, int, const char*, int, int, int, int, const char*,
                                         int, const char*, int, const char*, int, const char*, GUIHelper9::Size,
                                         IText**, bool, ICaptionControl**, int, bool, double);
  struct Case {
    const char* name;
    Maker make;  // null: CreateKnob3Ex with the caption 30 below y
    int titleT, titleB, fieldT, captionT;
    bool horizontal, prompts;
  };
  // Size 1: 13 pixels, offset -15 x 0.65; size 0: 20 pixels, offset -15.
  const Case cases[] = {
      {"3", &GUIHelper9::CreateKnob3, 177, 190, 255, 264, false, true},
      {"1", &GUIHelper9::CreateKnob, 177, 190, 255, 264, false, false},
      {"5", &GUIHelper9::CreateKnob5, 177, 190, 255, 264, false, true},
      {"enum", &GUIHelper9::CreateEnumKnob, 177, 190, 255, 264, false, false},
      {"2", &GUIHelper9::CreateKnob2, 215, 235, 235, 234, false, false},
      {"4", &GUIHelper9::CreateKnob4, 215, 235, 235, 234, false, true},
      {"3Ex", nullptr, 187, 200, 255, 284, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GUIHelper9 f;
    ICaptionControl* caption = nullptr;
    const char* knob = "resources/img/blue-knob-small.png";
    const char* field = "resources/img/textfield.png";
    IKnobMultiControl* k =
        c.make ? (f.*c.make)(&plug_, graphics_, 111, knob, 180, 100, 200, 2, "T", -1, "", -1, "", 113, field,
                             GUIHelper9::SIZE_SMALL, nullptr, true, &caption, 10, false, 1.0)
               : f.CreateKnob3Ex(&plug_, graphics_, 111, knob, 180, 100, 200, 2, "T", -1, "", -1, "", 113, field,
                                 GUIHelper9::SIZE_SMALL, nullptr, true, &caption, 10, false, 1.0, 30);
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(*k->GetRECT(), IRECT(100, 200, 140, 240));
    ASSERT_EQ(f.GetTexts().size(), 2u);
    const IRECT* title = f.GetTexts()[0]->GetRECT();
    EXPECT_EQ(title->T, c.titleT);
    EXPECT_EQ(title->B, c.titleB);
    ASSERT_EQ(f.GetBitmaps().size(), 1u);
    EXPECT_EQ(*f.GetBitmaps()[0]->GetRECT(), IRECT(95, c.fieldT, 145, c.fieldT + 16));
    EXPECT_EQ(*caption->GetRECT(), IRECT(95, c.captionT, 145, c.captionT + 14));
    f.AddAllObjects(graphics_);

    // A drag to the right turns only a horizontal knob; up turns only a
    // vertical one.
    plug_.GetParam(2)->InitDouble("p", 0.5, 0, 1, 0.01, "");
    k->SetValueFromPlug(0.5);
    IMouseMod none;
    k->OnMouseDrag(120, 220, 20, 0, &none);
    EXPECT_EQ(k->GetValue() != 0.5, c.horizontal);
    size_t entries = graphics_->mTextEntries.size();
    caption->OnMouseDblClick(110, c.captionT + 5, &none);
    EXPECT_EQ(graphics_->mTextEntries.size() > entries, c.prompts);
  }
}

// Shadows, images, diffuse images, free texts and the level meter: where
// they stand, how the diffuse ones blend and follow a radio group, and the
// order they are attached in (shadows under everything, diffuse images over
// the controls, texts over both).
TEST_F(FactoryTest, ImagesTextsAndTheMeterStandWhereTheySayAndAttachInLayers) {
  GUIHelper9 f;
  IBitmap knob = graphics_->LoadIBitmap(111, "resources/img/blue-knob-small.png", 180);
  IBitmapControl* shadow = f.CreateShadow(&plug_, graphics_, 109, "resources/img/textfield.png", 100, 200, &knob, 180);
  EXPECT_EQ(*shadow->GetRECT(), IRECT(95, 212, 145, 228));  // 50 x 16 centred on the 40 x 40 frame
  IBitmapControl* diffuse =
      f.CreateDiffuse(&plug_, graphics_, 110, "resources/img/textfield.png", 100, 200, &knob, 180);
  EXPECT_EQ(*diffuse->GetRECT(), *shadow->GetRECT());
  EXPECT_EQ(diffuse->GetBlend()->method, IChannelBlend::kBlendMultiply);
  EXPECT_EQ(shadow->GetBlend()->method, IChannelBlend::kBlendNone);

  const char* labels[] = {"A", "B", "C"};
  IRadioButtonsControlExt* group =
      f.CreateRadioButtons(&plug_, graphics_, 124, "resources/img/radiobutton.png", 2, 10, 20, 3, 58, 17, false, "G",
                           -1, "", IText::kAlignNear, IText::kAlignNear, labels, 3, -5);
  f.CreateMultiDiffuse(&plug_, graphics_, 105, "resources/img/radiobutton.png", 2, group);
  ASSERT_EQ(f.GetDiffuses().size(), 4u);
  BASE_TypedBuf<IRECT> rects;
  group->GetRects(&rects);
  for (int i = 0; i < 3; i++) {
    const IRECT* r = f.GetDiffuses()[size_t(1 + i)]->GetRECT();
    EXPECT_EQ(r->L + r->R, rects.Get()[i].L + rects.Get()[i].R) << i;
    EXPECT_EQ(r->T + r->B, rects.Get()[i].T + rects.Get()[i].B) << i;
  }

  IBitmapControl* image = f.CreateBitmap(&plug_, graphics_, 1, "resources/img/other.png", 30, 40);
  EXPECT_EQ(*image->GetRECT(), IRECT(30, 40, 130, 60));
  IBitmapControl* logo = f.CreateLogo(&plug_, graphics_, 2, "resources/img/other.png", GUIHelper9::BOTTOM);
  EXPECT_EQ(*logo->GetRECT(), IRECT(720, 549, 820, 569));

  ITextControl* value = f.CreateValueText(&plug_, graphics_, 50, 60, 40, 30, "1.0");
  EXPECT_EQ(*value->GetRECT(), IRECT(50, 93, 90, 107));
  ITextControl* right = f.CreateTitleText(&plug_, graphics_, "END", 300, 10, IText::kAlignFar, GUIHelper9::SIZE_BIG);
  EXPECT_EQ(right->GetRECT()->R, 300);
  EXPECT_EQ(right->GetRECT()->H(), 24);
  ITextControl* beside = f.AddTitleTextRight(&plug_, graphics_, &knob, 180, "ON", 100, 200, GUIHelper9::SIZE_SMALL);
  EXPECT_EQ(beside->GetRECT()->L, 146);
  EXPECT_EQ(beside->GetRECT()->T, 200 + 20 - 6);
  ITextControl* free = f.CreateText(&plug_, graphics_, "free", 400, 300, 12, IColor(255, 1, 2, 3), IText::kAlignCenter);
  EXPECT_EQ(free->GetRECT()->L + free->GetRECT()->R, 800);

  // Knob-sized meter frames: a caption of 5 characters ends at its right edge.
  VuMeterControl* meter =
      f.CreateVuMeter(&plug_, graphics_, 3, "resources/img/blue-knob-small.png", 180, 500, 100, 5, "LEVEL", true);
  EXPECT_EQ(*meter->GetRECT(), IRECT(500, 100, 540, 140));
  EXPECT_EQ(*f.GetTexts().back()->GetRECT(), IRECT(540 - 70, 140, 540, 160));

  std::vector<IControl*> expected;
  for (auto* list : {&f.GetShadows(), &f.GetBitmaps(), &f.GetControls(), &f.GetDiffuses(), &f.GetTexts()})
    expected.insert(expected.end(), list->begin(), list->end());
  f.AddAllObjects(graphics_);
  ASSERT_EQ(graphics_->NControls(), int(expected.size()));
  for (int i = 0; i < graphics_->NControls(); i++) EXPECT_EQ(graphics_->GetControl(i), expected[size_t(i)]) << i;
  EXPECT_EQ(graphics_->GetControl(0), shadow);

  // The third button selected: its diffuse image shows the second frame.
  group->SetValueFromPlug(1.0);
  group->Draw(graphics_);
  for (int i = 0; i < 3; i++)
    EXPECT_EQ(static_cast<IBitmapControlExt*>(f.GetDiffuses()[size_t(1 + i)])->GetState(), i == 2 ? 2 : 1) << i;
}

// Toggles, buttons and the file selector: their titles, the one-way toggle
// that a second press leaves on, and the selector under the rollover button
// that hands it its presses.
TEST_F(FactoryTest, ButtonsCarryTitlesAndTheFileSelectorSitsUnderItsButton) {
  GUIHelper9 f;
  const char* png = "resources/img/rollover-button.png";  // 80 x 20 frames
  IToggleButtonControl* toggle =
      f.CreateToggleButton(&plug_, graphics_, 120, png, 3, 100, 100, 5, "ON", GUIHelper9::SIZE_DEFAULT, false);
  IToggleButtonControl* oneWay =
      f.CreateToggleButtonEx(&plug_, graphics_, 120, png, 3, 100, 200, 6, "ONCE", GUIHelper9::SIZE_SMALL, true);
  IButtonControl* button = f.CreateButton(&plug_, graphics_, 120, png, 3, 100, 300, 7, "GO", GUIHelper9::SIZE_DEFAULT);
  IFileSelectorControl* selector =
      f.CreateFileSelector(&plug_, graphics_, 120, png, 3, 300, 100, 8, kFileOpen, "/tmp", "wav aif", "FILE");
  ASSERT_EQ(f.GetControls().size(), 5u);
  EXPECT_EQ(f.GetControls()[3], selector);
  auto* container = static_cast<IRolloverContainerControl*>(f.GetControls()[4]);
  EXPECT_EQ(container->GetContained(), selector);
  EXPECT_EQ(container->ParamIdx(), -1);
  EXPECT_EQ(*container->GetRECT(), *selector->GetRECT());
  EXPECT_EQ(button->ParamIdx(), 7);

  // Titles: above the toggle, centred (size 20, offset -15); right of the
  // one-way toggle's first frame (size 13, centred on its 20 rows).
  ASSERT_EQ(f.GetTexts().size(), 4u);
  const IRECT* above = f.GetTexts()[0]->GetRECT();
  EXPECT_EQ(above->B, 100 - 15);
  EXPECT_EQ(above->L + above->R, 2 * 140);
  const IRECT* right = f.GetTexts()[1]->GetRECT();
  EXPECT_EQ(right->L, 186);
  EXPECT_EQ(right->T, 200 + 10 - 6);
  f.AddAllObjects(graphics_);

  plug_.GetParam(6)->InitDouble("p", 0.0, 0, 1, 0.01, "");
  oneWay->SetValueFromPlug(0.0);
  IMouseMod left;
  left.L = true;
  oneWay->OnMouseDown(110, 205, &left);
  EXPECT_EQ(oneWay->GetValue(), 1.0);
  oneWay->OnMouseDown(110, 205, &left);
  EXPECT_EQ(oneWay->GetValue(), 1.0);
  toggle->OnMouseDown(110, 105, &left);
  EXPECT_TRUE(toggle->IsHigh());
}

// The frequency axis over the bins of a 2048-sample buffer: at 44.1 kHz from
// 20 Hz, at 96 kHz from 50 Hz, at 192 kHz from 100 Hz, the first tick
// without its label.
TEST_F(FactoryTest, FrequencyAxisStartsWhereTheRateLeavesRoom) {
  GraphControl10 graph(&plug_, graphics_, IRECT(0, 0, 488, 528), 0, 1, 64, "font.ttf");
  char* none[][2] = {{(char*)"0", (char*)"x"}};
  const int line[4] = {1, 2, 3, 4};
  graph.AddHAxis(none, 1, true, line, line, 0.1, nullptr, 1, nullptr);
  struct Rate {
    double rate;
    const char* first;
    const char* second;
    size_t ticks;
  };
  for (const Rate& r :
       {Rate{44100, "20.0", "50Hz", 10}, Rate{96000, "50.0", "100Hz", 9}, Rate{192000, "100.0", "200Hz", 8}}) {
    SCOPED_TRACE(r.rate);
    GUIHelper9::UpdateFrequencyAxis(&graph, 2048, r.rate, false);
    const GraphControl10::GraphAxis* axis = graph.GetHAxis();
    ASSERT_EQ(axis->mValues.size(), r.ticks);
    EXPECT_EQ(axis->mValues[0].mText, "");
    EXPECT_EQ(axis->mValues[1].mText, r.second);
    double lo = r.rate / 2048, hi = r.rate / 2;
    EXPECT_NEAR(axis->mValues[0].mT, (std::atof(r.first) - lo) / (hi - lo), 1e-12);
    EXPECT_NEAR(axis->mValues.back().mT, (20000.0 - lo) / (hi - lo), 1e-12);
  }
  graph.RemoveHAxis();
}

// A plug-in that resizes through the size-button helpers.
struct ResizingPlug : GraphTestPlug {
  ResizingPlug() : GraphTestPlug(33) {}
  void OnParamChange(int idx) override {
    static const int sizeParams[] = {26, 27, 28, 31};
    if (idx == 27) GUIHelper9::GUIResizeParamChange(this, idx, sizeParams, 4, 1100, 650);
  }
  void PreResizeGUI() override {
    mOldW = GetGUI()->Width(), mOldH = GetGUI()->Height();
    GUIHelper9::GUIResizePreResizeGUI(this, mGraph, &mButton, 1);
  }
  void OnWindowResize() override {
    GUIHelper9::GUIResizeOnWindowResizePre(mGraph, mOldW, mOldH, GetGUI()->Width(), GetGUI()->Height());
    GUIHelper9::GUIResizeOnWindowResizePost(this, mGraph);
  }
  GraphControl10* mGraph = nullptr;
  IControl* mButton = nullptr;
  int mOldW = 0, mOldH = 0;
};

// A real click on a size button: the other size parameters go back to their
// defaults, the window takes the button's size, the graph is kept through
// the resize, grows with the window and comes back attached.
TEST(FactoryResize, SizeButtonResizesAndTheGraphSurvivesIt) {
  ResizingPlug plug;
  for (int i = 0; i < 33; i++) plug.GetParam(i)->InitDouble("p", 0.25, 0, 1, 0.01, "");
  RecordingGraphics* graphics = new RecordingGraphics(&plug, 820, 570);
  graphics->mLoadBitmap = SkinBitmap;
  plug.AttachGraphics(graphics);
  GUIHelper9 f;
  plug.mGraph = f.CreateGraph10(&plug, graphics, 0, "Graph", 107, "resources/img/graph.png", 1, 0, 0, 1, 64, -1,
                                nullptr, nullptr, false);
  plug.mButton =
      f.CreateGUIResizeButton(&plug, graphics, 138, "resources/img/med-gui-button.png", 3, 571, 8, 27, 1100, 650, "");
  f.AddAllObjects(graphics);
  for (int p : {26, 28, 31}) plug.GetParam(p)->Set(1.0);

  IMouseMod left;
  left.L = true;
  graphics->OnMouseDown(580, 15, &left);
  EXPECT_EQ(graphics->Width(), 1100);
  EXPECT_EQ(graphics->Height(), 650);
  for (int p : {26, 28, 31}) EXPECT_EQ(plug.GetParam(p)->Value(), 0.25) << p;
  ASSERT_EQ(graphics->NControls(), 1);
  EXPECT_EQ(graphics->GetControl(0), plug.mGraph);
  EXPECT_EQ(*plug.mGraph->GetRECT(), IRECT(0, 0, 768, 608));  // 488 + 280, 528 + 80
}

}  // namespace
