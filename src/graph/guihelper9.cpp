/*
 * Builds the controls of a plug-in window and keeps their displays in step with the parameters.
 * The Create and Add functions load a bitmap, work out rectangles from it, allocate the controls
 * and push the raw pointers onto per-layer lists; nothing reaches the window until AddAllObjects
 * attaches those lists in a fixed layer order. The builders therefore have to run before
 * AddAllObjects, and nothing here deletes a control. Many builders are thin: the knob variants
 * fill a KnobPlacement and share CreateKnobInternal, and titles, fields and captions come from
 * common helpers. The functions from UpdateFrequencyAxis on leave the lists alone: they set up a
 * graph's frequency axis and handle the steps around a window resize.
 */
#include "graph/guihelper9.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "dsp/utils.h"
#include "fx/ibuttoncontrols.h"
#include "fx/icontrols.h"
#include "fx/ifxbase.h"
#include "fx/ifxstandalone.h"
#include "fx/param.h"
#include "graph/graphcontrol10.h"
#include "graph/vumeter.h"

const IColor GUIHelper9::mValueTextColor(255, 240, 240, 255);

namespace {
// Text height in pixels, with the factor AddTitleText applies to a title's vertical offset. The
// factor is textSize / 20, so the gap shrinks and grows with the text: 13 / 20 = 0.65, 24 / 20 =
// 1.2. Keep the two in proportion when adding a size.
struct SizeStyle {
  int textSize;
  double offsetFactor;
};
// Indexed by the integer value of GUIHelper9::Size, so the rows must stay in the order of that
// enum. Row 0 is also the fallback for an unknown value.
const SizeStyle kSizes[] = {{20, 1.0}, {13, 0.65}, {11, 0.55}, {24, 1.2}};

// A value outside the table gets row 0 instead of reading past the array; the literal 4 must
// follow the number of rows in kSizes.
const SizeStyle& StyleOf(GUIHelper9::Size size) {
  int i = int(size);
  return kSizes[i >= 0 && i < 4 ? i : 0];
}

// Frequency ticks: value and label.
const int kNumFreqTicks = 10;
// The value is text too, because the graph's axis takes pairs of strings. An empty label leaves
// the tick without a caption, as at both ends of the range. The rows must stay in ascending order:
// UpdateFrequencyAxis drops ticks from the front.
const char* const kFreqTicks[kNumFreqTicks][2] = {
    {"20.0", ""},       {"50.0", "50Hz"},   {"100.0", "100Hz"}, {"200.0", "200Hz"},   {"500.0", "500Hz"},
    {"1000.0", "1KHz"}, {"2000.0", "2KHz"}, {"5000.0", "5KHz"}, {"10000.0", "10KHz"}, {"20000.0", ""}};

// Frames are stacked vertically in one bitmap, so 310 pixels with 31 frames give 10 per frame. A
// frame count of zero or less means the whole height, which also avoids a division by zero.
int FrameHeight(const IBitmap& bitmap) {
  return bitmap.mFrameCount > 0 ? bitmap.mHeight / bitmap.mFrameCount : bitmap.mHeight;
}
}  // namespace

GUIHelper9::GUIHelper9() = default;

IText GUIHelper9::TextStyle(int size, const IColor& color, IText::EStyle style, IText::EAlign align) const {
  return IText(size, &color, "Tahoma", style, align, 0, IText::kQualityDefault);
}

// Turns the parameter into an integer switch of 0..1 starting at 0, then sizes the graph from the
// bitmap and leaves the rest to the overload below. The parameter is re-initialised here, so a
// value set earlier is lost. An index without a parameter skips only that step.
GraphControl10* GUIHelper9::CreateGraph10(IFxStandalone* plug, IGraphics* graphics, int paramIdx, const char* paramName,
                                          int bmpId, const char* bmpName, int nFrames, int x, int y, int numCurves,
                                          int numCurveValues, int, const char*, IBitmap** outBitmap,
                                          bool useBackground) {
  if (IParam* param = plug->GetParam(paramIdx)) param->InitInt(paramName, 0, 0, 1, "", "");
  IBitmap bitmap = graphics->LoadIBitmap(bmpId, bmpName, nFrames);
  // outBitmap points to a pointer to an IBitmap the caller already has: the bitmap is copied into
  // that object, and no new one is allocated. Either level may be null.
  if (outBitmap && *outBitmap) **outBitmap = bitmap;
  // The address of the local bitmap is good only during this call; the overload reads mRaster from
  // it and does not keep the pointer.
  return CreateGraph10(plug, graphics, paramIdx, x, y, bitmap.mWidth, bitmap.mHeight, numCurves, numCurveValues,
                       useBackground ? &bitmap : nullptr);
}

// Takes a position and a size, which become the corner coordinates of the graph's rectangle. The
// graph also gets the path of font.ttf, looked up among the resources. A null background leaves
// the graph without an image.
GraphControl10* GUIHelper9::CreateGraph10(IFxStandalone* plug, IGraphics* graphics, int paramIdx, int x, int y, int w,
                                          int h, int numCurves, int numCurveValues, IBitmap* background) {
  BASE_String fontPath;
  graphics->ResourcePath(&fontPath, "font.ttf");
  GraphControl10* graph = new GraphControl10(plug, graphics, IRECT(x, y, x + w, y + h), paramIdx, numCurves,
                                             numCurveValues, fontPath.Get());
  if (background) graph->SetBackgroundImage(background->mRaster);
  mControls.push_back(graph);
  return graph;
}

// Where a knob's companions go: y values handed to the title, the text
// field and the value caption builders.
struct GUIHelper9::KnobPlacement {
  // Passed to the knob control unchanged; of the builders here only CreateKnob3Ex asks for
  // kHorizontal.
  EDirection direction;
  // Not the title's top: AddTitleText puts the bottom of the text above this value, by 15 pixels
  // scaled to the title size.
  int titleY;
  Size titleSize;
  // Reference for CreateTextField, which adds the knob's frame height and the field's own height
  // to it.
  int fieldY;
  // Reference for AddValueText, which places the caption 14 pixels below one knob frame counted
  // from here.
  int captionY;
  bool prompt;  // the caption opens the value entry on a click
};

// Common body of the knob builders: knob, title, text field and value caption, in that order. The
// field has to precede the caption, because the caption takes its width from the field's bitmap.
// The variants differ only in the KnobPlacement they pass, so a change here reaches all of them.
IKnobMultiControl* GUIHelper9::CreateKnobInternal(IFxStandalone* plug, IGraphics* graphics, int bmpId,
                                                  const char* bmpName, int nFrames, int x, int y, int paramIdx,
                                                  const char* title, int textFieldId, const char* textFieldName,
                                                  bool addValueText, ICaptionControl** outCaption, bool secondTextField,
                                                  double gearing, const KnobPlacement& place) {
  IBitmap bitmap = graphics->LoadIBitmap(bmpId, bmpName, nFrames);
  IKnobMultiControl* knob = new IKnobMultiControl(plug, x, y, paramIdx, &bitmap, place.direction, 4.0 * gearing);
  mControls.push_back(knob);
  AddTitleText(plug, graphics, &bitmap, title, x, place.titleY, IText::kAlignCenter, place.titleSize, -15);

  // Filled in by CreateTextField only when a field is really made. With a negative id or a null
  // name it stays as constructed, and AddValueText reads its width from that.
  IBitmap field;
  // The second field is tried only when the first one exists; it uses the same bitmap 20 pixels
  // lower and returns no bitmap, since the caption follows the first.
  if (CreateTextField(plug, graphics, textFieldId, textFieldName, x, place.fieldY, &bitmap, nFrames, &field) &&
      secondTextField)
    CreateTextField(plug, graphics, textFieldId, textFieldName, x, place.fieldY, &bitmap, nFrames, nullptr, true);

  if (addValueText) {
    ICaptionControl* caption;
    // Both branches draw the same bold 14 pixel text. The prompting one also needs colours for the
    // entry box that opens on a click, hence the longer constructor and the background set
    // separately.
    if (place.prompt) {
      IText style(14, &mValueTextColor, "Tahoma", IText::kStyleBold, IText::kAlignCenter, 0, IText::kQualityDefault,
                  nullptr, &mValueTextColor);
      style.mTextEntryBGColor = IColor(255, 0, 0, 0);
      caption = AddValueText3(plug, graphics, &bitmap, &style, x, place.captionY, paramIdx, &field);
    } else {
      IText style = TextStyle(14, mValueTextColor, IText::kStyleBold, IText::kAlignCenter);
      caption = AddValueText(plug, graphics, &bitmap, &style, x, place.captionY, paramIdx, &field);
    }
    // Written only when a caption was requested. With addValueText false the caller's pointer is
    // left as it was, so it should be initialised before the call.
    if (outCaption) *outCaption = caption;
  }
  return knob;
}

// Vertical knob with its title above and a caption that can be clicked to type a value. The
// unnamed arguments keep the signature in line with the other knob builders and have no effect
// here.
IKnobMultiControl* GUIHelper9::CreateKnob3(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName,
                                           int nFrames, int x, int y, int paramIdx, const char* title, int, const char*,
                                           int, const char*, int textFieldId, const char* textFieldName, Size titleSize,
                                           IText**, bool addValueText, ICaptionControl** outCaption, int valueYOffset,
                                           bool secondTextField, double gearing) {
  // Only the caption moves with valueYOffset; title and field stay tied to y. For y = 100 and an
  // offset of 10 the caption is placed from 110, the other two from 100.
  KnobPlacement place{kVertical, y, titleSize, y, y + valueYOffset, true};
  return CreateKnobInternal(plug, graphics, bmpId, bmpName, nFrames, x, y, paramIdx, title, textFieldId, textFieldName,
                            addValueText, outCaption, secondTextField, gearing, place);
}

// Creates the title, the optional labels and then the group itself. Labels are made only for a
// vertical group, and labels must hold at least nLabels entries. The length is the group's extent
// along its direction, from the start of the first button to the end of the last.
IRadioButtonsControlExt* GUIHelper9::CreateRadioButtons(IFxStandalone* plug, IGraphics* graphics, int bmpId,
                                                        const char* bmpName, int nFrames, int x, int y, int nButtons,
                                                        int length, int paramIdx, bool horizontal, const char* title,
                                                        int, const char*, IText::EAlign labelAlign,
                                                        IText::EAlign titleAlign, const char** labels, int nLabels,
                                                        double titleOffset) {
  IBitmap bitmap = graphics->LoadIBitmap(bmpId, bmpName, nFrames);
  AddTitleText(plug, graphics, &bitmap, title, x, y, titleAlign, SIZE_DEFAULT, titleOffset);

  // h is the height of the whole strip. The label spacing below takes h / 2 as the height of one
  // button, that is, a bitmap of two frames. With length 100, three buttons and h = 40 the step is
  // (100 - 60) / 2 + 20 = 40, so the labels start at y, y + 40 and y + 80.
  int w = bitmap.mWidth, h = bitmap.mHeight;
  if (!horizontal && labels) {
    IText style = TextStyle(15, mRadioLabelColor, IText::kStyleBold, labelAlign);
    // A group of one button has no spacing to spread.
    int step = nButtons > 1 ? (length - nButtons * h / 2) / (nButtons - 1) + h / 2 : 0;
    // Near labels start 6 pixels right of the buttons. For far ones AddRadioLabelText adds w minus
    // the text width, so starting from x - w - 6 the text ends at x - 6, just left of the buttons.
    // Any other alignment starts at x.
    int lx = labelAlign == IText::kAlignNear ? x + w + 6 : labelAlign == IText::kAlignFar ? x - w - 6 : x;
    for (int i = 0; i < nLabels; i++)
      AddRadioLabelText(plug, graphics, &bitmap, &style, labels[i], lx, y + i * step, labelAlign);
  }
  IRECT rect = horizontal ? IRECT(x, y, x + length, y + h) : IRECT(x, y, x + w, y + length);
  IRadioButtonsControlExt* group =
      new IRadioButtonsControlExt(plug, rect, paramIdx, nButtons, &bitmap, horizontal ? kHorizontal : kVertical, false);
  mControls.push_back(group);
  return group;
}

// Makes the button and a text label over it, then links the two so that the button holds the label
// along with its normal and highlight colours. The label has to exist before LinkText is called.
IRolloverButtonControl* GUIHelper9::CreateRolloverButton(IFxStandalone* plug, IGraphics* graphics, int bmpId,
                                                         const char* bmpName, int nFrames, int x, int y, int paramIdx,
                                                         const char* label, bool toggle) {
  IBitmap bitmap = graphics->LoadIBitmap(bmpId, bmpName, nFrames);
  IRolloverButtonControl* button = new IRolloverButtonControl(plug, x, y, paramIdx, &bitmap, toggle);
  mControls.push_back(button);
  // One and a half frame heights plus 3 below y, as AddTitleText moves the text up again from the
  // position it is given. A strip of 60 pixels with 3 frames gives y + 33. The frame count is
  // checked to avoid dividing by zero.
  int ly = int(bitmap.mHeight * 1.5 / (nFrames > 0 ? nFrames : 1) + y + 3);
  ITextControl* text = AddTitleText(plug, graphics, &bitmap, label, x + 3, ly, IText::kAlignNear, SIZE_DEFAULT, -15);
  button->LinkText(text, mTitleTextColor, mHilightTextColor);
  return button;
}

// Places its label exactly as CreateRolloverButton does, but does not link it to the button, so
// the label keeps one colour. guiWidth and guiHeight are handed to the button as the window size
// it stands for.
IGUIResizeButtonControl2* GUIHelper9::CreateGUIResizeButton(IFxStandalone* plug, IGraphics* graphics, int bmpId,
                                                            const char* bmpName, int nFrames, int x, int y,
                                                            int paramIdx, int guiWidth, int guiHeight,
                                                            const char* label) {
  IBitmap bitmap = graphics->LoadIBitmap(bmpId, bmpName, nFrames);
  IGUIResizeButtonControl2* button = new IGUIResizeButtonControl2(plug, x, y, paramIdx, &bitmap, guiWidth, guiHeight);
  mControls.push_back(button);
  int ly = int(bitmap.mHeight * 1.5 / (nFrames > 0 ? nFrames : 1) + y + 3);
  AddTitleText(plug, graphics, &bitmap, label, x + 3, ly, IText::kAlignNear, SIZE_DEFAULT, -15);
  return button;
}

// Shows the version with a "v" in front, at most 255 characters; a null version leaves the "v"
// alone.
ITextControl* GUIHelper9::CreateVersion(IFxStandalone* plug, IGraphics* graphics, const char* version, Position pos) {
  BASE_String text;
  text.SetFormatted(255, "v%s", version ? version : "");
  int w = graphics->Width(), h = graphics->Height();
  IText::EAlign align = pos == BOTTOM ? IText::kAlignCenter : IText::kAlignNear;
  // A position not handled below stays at the top left corner. At the lower right the text width
  // is estimated at 6 pixels a character, not measured: "v1.0.0" has 6 characters, so x = w - 36 +
  // 9 = w - 27.
  int x = 0, y = 0;
  if (pos == BOTTOM)
    x = w / 2, y = h - 15;
  else if (pos == LOWER_RIGHT)
    x = w - (text.GetLength() * 12) / 2 + 9, y = h - 15;
  else if (pos == LOWER_LEFT)
    y = h - 15;
  IText style = TextStyle(12, mVersionTextColor, IText::kStyleNormal, align);
  // Tall enough for its text (a rectangle of no height shows nothing).
  ITextControl* control = new ITextControl(plug, IRECT(x - 6, y, x + 6, y + style.mSize), &style, text.Get());
  mTexts.push_back(control);
  return control;
}

// Expects a strip of 31 frames. TOP means the top right corner and BOTTOM the bottom right, one
// pixel above the edge; another position leaves the logo at the top left. The mouse is disabled
// for it, so it is decoration only.
IBitmapControlAnim2* GUIHelper9::CreateLogoAnim(IFxStandalone* plug, IGraphics* graphics, int bmpId,
                                                const char* bmpName, Position pos) {
  IBitmap bitmap = graphics->LoadIBitmap(bmpId, bmpName, 31);
  int w = graphics->Width(), h = graphics->Height();
  // The vertical position must use one frame's height: with the whole strip the logo would end up
  // far above the bottom edge.
  int frameH = FrameHeight(bitmap);
  int x = 0, y = 0;
  if (pos == TOP)
    x = w - bitmap.mWidth;
  else if (pos == BOTTOM)
    x = w - bitmap.mWidth, y = h - frameH - 1;
  IBitmapControlAnim2* logo = new IBitmapControlAnim2(plug, x, y, &bitmap, 0.5, true, true);
  logo->SetInteractionDisabled(true);
  mBitmaps.push_back(logo);
  return logo;
}

// A still image at the left side, 5 pixels in, either 6 pixels from the top or 13 above the
// bottom. The parameter index -1 ties it to no parameter, and it takes no mouse input.
IControl* GUIHelper9::CreatePlugName(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName,
                                     Position pos) {
  IBitmap bitmap = graphics->LoadIBitmap(bmpId, bmpName, 1);
  int x = 0, y = 0;
  if (pos == BOTTOM)
    x = 5, y = graphics->Height() - bitmap.mHeight - 13;
  else if (pos == TOP)
    x = 5, y = 6;
  IBitmapControl* name = new IBitmapControl(plug, x, y, -1, &bitmap);
  name->SetInteractionDisabled(true);
  mBitmaps.push_back(name);
  return name;
}

// Button that is given the path of the manual. Only the file name part of manualPath counts: its
// folder is dropped and replaced by the resource folder, so the manual has to lie there. Only
// BOTTOM has a position of its own; others give the top left corner.
IControl* GUIHelper9::CreateHelpButton(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName, int,
                                       const char* manualPath, Position pos) {
  IBitmap bitmap = graphics->LoadIBitmap(bmpId, bmpName, 1);
  int x = 0, y = 0;
  if (pos == BOTTOM) x = graphics->Width() - bitmap.mWidth - 44, y = graphics->Height() - bitmap.mHeight - 4;
  BASE_String dir, path;
  graphics->GetResourceDir(&dir);
  // Both a null manualPath and a null result end as an empty name, which leaves the path as the
  // folder alone.
  const char* file = manualPath ? Utils::GetFileName(manualPath) : "";
  // (The resource folder ends with its separator.)
  path.SetFormatted(1023, "%s%s", dir.Get(), file ? file : "");
  IHelpButtonControl* button = new IHelpButtonControl(plug, x, y, &bitmap, path.Get());
  mBitmaps.push_back(button);
  return button;
}

IControl* GUIHelper9::CreateShadows(IFxStandalone*, IGraphics*, int, const char*) { return nullptr; }

// The list order is the attach order: shadows come before the controls they belong to, diffuse
// images and texts after them. Within a list the order of creation counts, which
// CreateRolloverButtonContainer relies on. The lists are not emptied, so a second call would
// attach the same controls again; call it once, after the last builder.
void GUIHelper9::AddAllObjects(IGraphics* graphics) {
  for (const std::vector<IControl*>* list : {&mShadows, &mBitmaps, &mControls, &mDiffuses, &mTexts, &mTriggers})
    for (IControl* c : *list) graphics->AttachControl(c);
}

// Sends the parameter's current value to the window so that the controls bound to it show it. Does
// nothing without a plug-in, an open window or such a parameter.
void GUIHelper9::UpdateText(IFxBase* plug, int paramIdx) {
  IGraphics* gui = plug ? plug->GetGUI() : nullptr;
  IParam* param = plug ? plug->GetParam(paramIdx) : nullptr;
  if (gui && param) gui->SetParameterFromPlug(paramIdx, param->Value(), false);
}

// Puts the parameter back to its default and shows it through UpdateText. Without a window it
// returns before the Set, so the parameter then keeps its value too.
void GUIHelper9::ResetParameter(IFxBase* plug, int paramIdx) {
  IGraphics* gui = plug ? plug->GetGUI() : nullptr;
  IParam* param = plug ? plug->GetParam(paramIdx) : nullptr;
  if (!gui || !param) return;
  param->Set(param->GetDefault());
  UpdateText(plug, paramIdx);
}

// Asks the user for a file and returns true when a path was chosen. outPath must not be null and
// is overwritten in all cases; it is empty when the result is false.
bool GUIHelper9::PromptForFile(IFxBase* plug, EFileAction action, BASE_String* outPath, const char* dir,
                               const char* extensions) {
  IGraphics* gui = plug ? plug->GetGUI() : nullptr;
  if (!gui) {
    outPath->Set("");
    return false;
  }
  // The prompt works on local strings and outPath is written only at the end, so dir may point
  // into the text outPath already holds.
  BASE_String path, dirString;
  if (dir) dirString.Set(dir);
  gui->PromptForFile(&path, action, &dirString, extensions);
  outPath->Set(path.Get());
  return outPath->GetLength() > 0;
}

// Puts a text above the point y, aligned horizontally to the bitmap that starts at x. The measured
// width makes the rectangle fit the text, and the mouse is disabled so that the title does not
// catch clicks meant for its control. Null text counts as empty. The control is returned for
// callers that link it, as CreateRolloverButton does.
ITextControl* GUIHelper9::AddTitleText(IFxStandalone* plug, IGraphics* graphics, IBitmap* bitmap, const char* text,
                                       int x, int y, IText::EAlign align, Size size, double offset) {
  const SizeStyle& s = StyleOf(size);
  // Scales the gap with the text size: an offset of -15 becomes -9.75 for the 13 pixel style.
  offset *= s.offsetFactor;
  IText style = TextStyle(s.textSize, mTitleTextColor, IText::kStyleBold, align);
  IRECT measured;
  graphics->MeasureIText(&style, text ? text : "", &measured);
  int tw = measured.W();
  // For a bitmap 50 wide and a text 30 wide, far gives 20, centre 25 - 15 = 10 and near 0. A text
  // wider than the bitmap gets a negative shift and sticks out on the left or on both sides.
  int dx = align == IText::kAlignFar      ? bitmap->mWidth - tw
           : align == IText::kAlignCenter ? bitmap->mWidth / 2 - tw / 2
                                          : 0;
  // y + offset is the bottom edge, not the top. With y = 100, offset -9.75 and size 13 the text
  // runs from int(77.25) = 77 to int(90.25) = 90.
  IRECT rect(x + dx, int(y + offset - s.textSize), x + dx + tw, int(y + offset));
  ITextControl* control = new ITextControl(plug, rect, &style, text ? text : "");
  control->SetInteractionDisabled(true);
  mTexts.push_back(control);
  return control;
}

// Unlike AddTitleText, y is the top of the text here and no offset applies. Far alignment ends the
// text at x plus the bitmap's width; the others start at x. align sets the rectangle and the
// style's own alignment the drawing, so the two should agree.
ITextControl* GUIHelper9::AddRadioLabelText(IFxStandalone* plug, IGraphics* graphics, IBitmap* bitmap, IText* style,
                                            const char* text, int x, int y, IText::EAlign align) {
  IRECT measured;
  graphics->MeasureIText(style, text ? text : "", &measured);
  int tw = measured.W();
  int dx = align == IText::kAlignFar ? bitmap->mWidth - tw : 0;
  ITextControl* control =
      new ITextControl(plug, IRECT(x + dx, y, x + dx + tw, y + style->mSize), style, text ? text : "");
  mTexts.push_back(control);
  return control;
}

// Adds the background image for a knob's value, centred below the knob. A negative id or a null
// name means no field: the result is null and outBitmap is untouched, which CreateKnobInternal
// uses to skip the second field.
IControl* GUIHelper9::CreateTextField(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName, int x,
                                      int y, IBitmap* knobBitmap, int knobFrames, IBitmap* outBitmap, bool second) {
  if (bmpId < 0 || !bmpName) return nullptr;
  IBitmap field = graphics->LoadIBitmap(bmpId, bmpName, 1);
  int knobFrameH = knobFrames > 0 ? knobBitmap->mHeight / knobFrames : knobBitmap->mHeight;
  int left = x + knobBitmap->mWidth / 2 - field.mWidth / 2;
  // Halving and doubling rounds an odd frame height down to an even one. With y = 100, a knob
  // frame of 41 and a field 20 high the top is 100 + 40 + 20 - 1 = 159, and 179 for the second
  // field.
  int top = y + 2 * (knobFrameH / 2) + field.mHeight - 1 + (second ? 20 : 0);
  IBitmapControl* control = new IBitmapControl(plug, left, top, -1, &field);
  control->SetInteractionDisabled(true);
  mBitmaps.push_back(control);
  if (outBitmap) *outBitmap = field;
  return control;
}

// The same caption as AddValueText, with the value prompt switched on afterwards, since
// AddValueText itself does not enable it.
ICaptionControl* GUIHelper9::AddValueText3(IFxStandalone* plug, IGraphics* graphics, IBitmap* knobBitmap, IText* style,
                                           int x, int y, int paramIdx, IBitmap* textFieldBitmap) {
  ICaptionControl* caption = AddValueText(plug, graphics, knobBitmap, style, x, y, paramIdx, textFieldBitmap);
  caption->DisablePrompt(false);
  return caption;
}

// Creates the caption bound to paramIdx, as wide as the text field and centred under the knob.
// Without a field bitmap its rectangle has no width.
ICaptionControl* GUIHelper9::AddValueText(IFxStandalone* plug, IGraphics*, IBitmap* knobBitmap, IText* style, int x,
                                          int y, int paramIdx, IBitmap* textFieldBitmap) {
  int knobFrameH = FrameHeight(*knobBitmap);
  int tfW = textFieldBitmap ? textFieldBitmap->mWidth : 0;
  int left = x + knobBitmap->mWidth / 2 - tfW / 2;
  // 14 pixels high to match the 14 pixel text of the knob captions. For y = 100 and a knob frame
  // of 40 it covers 154 to 168.
  IRECT rect(left, y + knobFrameH + 14, left + tfW, y + knobFrameH + 28);
  ICaptionControl* caption = new ICaptionControl(plug, rect, paramIdx, style, true);
  mTexts.push_back(caption);
  return caption;
}

// ---- Builders the editor does not call.

IKnobMultiControl* GUIHelper9::CreateKnob(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName,
                                          int nFrames, int x, int y, int paramIdx, const char* title, int, const char*,
                                          int, const char*, int textFieldId, const char* textFieldName, Size titleSize,
                                          IText**, bool addValueText, ICaptionControl** outCaption, int valueYOffset,
                                          bool secondTextField, double gearing) {
  // Same layout as CreateKnob3; only the last value differs, so a click on this caption opens no
  // value entry.
  KnobPlacement place{kVertical, y, titleSize, y, y + valueYOffset, false};
  return CreateKnobInternal(plug, graphics, bmpId, bmpName, nFrames, x, y, paramIdx, title, textFieldId, textFieldName,
                            addValueText, outCaption, secondTextField, gearing, place);
}

// Knob with its title underneath. The title size argument is ignored in favour of SIZE_DEFAULT,
// and the caption does not prompt.
IKnobMultiControl* GUIHelper9::CreateKnob2(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName,
                                           int nFrames, int x, int y, int paramIdx, const char* title, int, const char*,
                                           int, const char*, int textFieldId, const char* textFieldName, Size, IText**,
                                           bool addValueText, ICaptionControl** outCaption, int valueYOffset,
                                           bool secondTextField, double gearing) {
  // valueYOffset moves the title here, not the caption. For y = 100 and an offset of 10 the title
  // is placed from 150, while field and caption are both placed from 80, 20 pixels higher than in
  // CreateKnob.
  KnobPlacement place{kVertical, y + valueYOffset + 40, SIZE_DEFAULT, y - 20, y - 20, false};
  return CreateKnobInternal(plug, graphics, bmpId, bmpName, nFrames, x, y, paramIdx, title, textFieldId, textFieldName,
                            addValueText, outCaption, secondTextField, gearing, place);
}

// The layout of CreateKnob2 with a caption that opens the value entry; keep the two placements the
// same when changing one.
IKnobMultiControl* GUIHelper9::CreateKnob4(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName,
                                           int nFrames, int x, int y, int paramIdx, const char* title, int, const char*,
                                           int, const char*, int textFieldId, const char* textFieldName, Size, IText**,
                                           bool addValueText, ICaptionControl** outCaption, int valueYOffset,
                                           bool secondTextField, double gearing) {
  KnobPlacement place{kVertical, y + valueYOffset + 40, SIZE_DEFAULT, y - 20, y - 20, true};
  return CreateKnobInternal(plug, graphics, bmpId, bmpName, nFrames, x, y, paramIdx, title, textFieldId, textFieldName,
                            addValueText, outCaption, secondTextField, gearing, place);
}

// Passes everything on to CreateKnob3. That function does not use the shadow, diffuse and outText
// arguments, so no such images are made and nothing is written through outText.
IKnobMultiControl* GUIHelper9::CreateKnob5(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName,
                                           int nFrames, int x, int y, int paramIdx, const char* title, int shadowId,
                                           const char* shadowName, int diffuseId, const char* diffuseName,
                                           int textFieldId, const char* textFieldName, Size titleSize, IText** outText,
                                           bool addValueText, ICaptionControl** outCaption, int valueYOffset,
                                           bool secondTextField, double gearing) {
  return CreateKnob3(plug, graphics, bmpId, bmpName, nFrames, x, y, paramIdx, title, shadowId, shadowName, diffuseId,
                     diffuseName, textFieldId, textFieldName, titleSize, outText, addValueText, outCaption,
                     valueYOffset, secondTextField, gearing);
}

// Goes through CreateKnob rather than CreateKnob3, so the caption shows the value but offers no
// typed entry.
IKnobMultiControl* GUIHelper9::CreateEnumKnob(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName,
                                              int nFrames, int x, int y, int paramIdx, const char* title, int shadowId,
                                              const char* shadowName, int diffuseId, const char* diffuseName,
                                              int textFieldId, const char* textFieldName, Size titleSize,
                                              IText** outText, bool addValueText, ICaptionControl** outCaption,
                                              int valueYOffset, bool secondTextField, double gearing) {
  return CreateKnob(plug, graphics, bmpId, bmpName, nFrames, x, y, paramIdx, title, shadowId, shadowName, diffuseId,
                    diffuseName, textFieldId, textFieldName, titleSize, outText, addValueText, outCaption, valueYOffset,
                    secondTextField, gearing);
}

// The only builder here that makes a horizontal knob, and the only one with separate offsets:
// valueYOffset moves the title, captionYOffset the caption, and the field stays at y. The caption
// opens the value entry.
IKnobMultiControl* GUIHelper9::CreateKnob3Ex(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName,
                                             int nFrames, int x, int y, int paramIdx, const char* title, int,
                                             const char*, int, const char*, int textFieldId, const char* textFieldName,
                                             Size titleSize, IText**, bool addValueText, ICaptionControl** outCaption,
                                             int valueYOffset, bool secondTextField, double gearing,
                                             int captionYOffset) {
  KnobPlacement place{kHorizontal, y + valueYOffset, titleSize, y, y + captionYOffset, true};
  return CreateKnobInternal(plug, graphics, bmpId, bmpName, nFrames, x, y, paramIdx, title, textFieldId, textFieldName,
                            addValueText, outCaption, secondTextField, gearing, place);
}

// Places a fixed text under a box of w by h at (x, y), starting 3 pixels below it and 14 high: for
// y = 10 and h = 50 it covers 63 to 77. It is bound to no parameter, so it changes only through
// the returned control.
ITextControl* GUIHelper9::CreateValueText(IFxStandalone* plug, IGraphics*, int x, int y, int w, int h,
                                          const char* text) {
  IText style = TextStyle(14, mValueTextColor, IText::kStyleBold, IText::kAlignCenter);
  ITextControl* control = new ITextControl(plug, IRECT(x, y + h + 3, x + w, y + h + 17), &style, text ? text : "");
  mTexts.push_back(control);
  return control;
}

// Creates the meter with a caption directly below its first frame. With alignRight the caption
// ends at the meter's right edge, otherwise it starts at the left one.
VuMeterControl* GUIHelper9::CreateVuMeter(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName,
                                          int nFrames, int x, int y, int paramIdx, const char* caption,
                                          bool alignRight) {
  IBitmap bitmap = graphics->LoadIBitmap(bmpId, bmpName, nFrames);
  VuMeterControl* meter = new VuMeterControl(plug, x, y, paramIdx, &bitmap, IChannelBlend::kBlendNone, true, false);
  mControls.push_back(meter);
  const char* text = caption ? caption : "";
  // The width is estimated at 14 pixels a byte instead of being measured: "OUT" gets 42. An empty
  // caption still makes a text control, of zero width.
  int w = int(std::strlen(text)) * 14;
  int top = y + FrameHeight(bitmap);
  int left = alignRight ? x + bitmap.mWidth - w : x;
  IText style = TextStyle(20, mTitleTextColor, IText::kStyleBold, alignRight ? IText::kAlignFar : IText::kAlignNear);
  ITextControl* label = new ITextControl(plug, IRECT(left, top, left + w, top + 20), &style, text);
  label->SetInteractionDisabled(true);
  mTexts.push_back(label);
  return meter;
}

IBitmapControl* GUIHelper9::CreateBitmap(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName,
                                         int x, int y) {
  IBitmap bitmap = graphics->LoadIBitmap(bmpId, bmpName, 1);
  IBitmapControl* image = new IBitmapControl(plug, x, y, -1, &bitmap);
  image->SetInteractionDisabled(true);
  mBitmaps.push_back(image);
  return image;
}

// The still counterpart of CreateLogoAnim, with the same corners. The bitmap has a single frame,
// so its whole height can be used to find the bottom position.
IBitmapControl* GUIHelper9::CreateLogo(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName,
                                       Position pos) {
  IBitmap bitmap = graphics->LoadIBitmap(bmpId, bmpName, 1);
  int x = 0, y = 0;
  if (pos == TOP)
    x = graphics->Width() - bitmap.mWidth;
  else if (pos == BOTTOM)
    x = graphics->Width() - bitmap.mWidth, y = graphics->Height() - bitmap.mHeight - 1;
  IBitmapControl* logo = new IBitmapControl(plug, x, y, -1, &bitmap);
  logo->SetInteractionDisabled(true);
  mBitmaps.push_back(logo);
  return logo;
}

// Centres an image on one frame of another control's bitmap placed at (x, y), for shadows and
// diffuse images alike. The flag selects both the blend mode and the list, and through the list
// the layer: shadows are attached before the controls, diffuse images after them and multiplied
// onto what is below.
IBitmapControl* GUIHelper9::CreateCentredImage(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName,
                                               int x, int y, IBitmap* objectBitmap, int objectFrames, bool diffuse) {
  IBitmap bitmap = graphics->LoadIBitmap(bmpId, bmpName, 1);
  int objectFrameH = objectFrames > 0 ? objectBitmap->mHeight / objectFrames : objectBitmap->mHeight;
  // The image may be larger than the object: 60 pixels over a 40 pixel object start at x + 20 - 30
  // = x - 10.
  int left = x + objectBitmap->mWidth / 2 - bitmap.mWidth / 2;
  int top = y + objectFrameH / 2 - bitmap.mHeight / 2;
  IBitmapControl* image = new IBitmapControl(plug, left, top, -1, &bitmap,
                                             diffuse ? IChannelBlend::kBlendMultiply : IChannelBlend::kBlendNone);
  image->SetInteractionDisabled(true);
  (diffuse ? mDiffuses : mShadows).push_back(image);
  return image;
}

IBitmapControl* GUIHelper9::CreateShadow(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName,
                                         int x, int y, IBitmap* objectBitmap, int objectFrames) {
  return CreateCentredImage(plug, graphics, bmpId, bmpName, x, y, objectBitmap, objectFrames, false);
}

IBitmapControl* GUIHelper9::CreateDiffuse(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName,
                                          int x, int y, IBitmap* objectBitmap, int objectFrames) {
  return CreateCentredImage(plug, graphics, bmpId, bmpName, x, y, objectBitmap, objectFrames, true);
}

// Puts one multiplied image over each button of a radio group and gives the group the list. The
// group must already exist, since its rectangles supply the positions; a null group returns before
// the bitmap is loaded.
void GUIHelper9::CreateMultiDiffuse(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName,
                                    int nFrames, IRadioButtonsControlExt* group) {
  if (!group) return;
  IBitmap bitmap = graphics->LoadIBitmap(bmpId, bmpName, nFrames);
  int frameH = FrameHeight(bitmap);
  BASE_TypedBuf<IRECT> rects;
  group->GetRects(&rects);
  std::vector<IBitmapControlExt*> list;
  for (int i = 0; i < rects.GetSize(); i++) {
    const IRECT& r = rects.Get()[i];
    // Centres one frame of the image on the button: for a button from 100 to 120 and a frame 30
    // high the top is 100 + 10 - 15 = 95.
    int left = r.L + r.W() / 2 - bitmap.mWidth / 2, top = r.T + r.H() / 2 - frameH / 2;
    IBitmapControlExt* image = new IBitmapControlExt(plug, left, top, &bitmap, IChannelBlend::kBlendMultiply);
    image->SetInteractionDisabled(true);
    mDiffuses.push_back(image);
    list.push_back(image);
  }
  // The list has the order of GetRects, so entry i belongs to button i. The same pointers are also
  // in mDiffuses, which is what gets them attached to the window.
  group->SetDiffuseBitmapList(list);
}

// Chooses between a title to the right of the button and one centred above it. nFrames matters
// only on the right, where the text is centred on one frame.
void GUIHelper9::AddButtonTitle(IFxStandalone* plug, IGraphics* graphics, IBitmap* bitmap, int nFrames,
                                const char* title, int x, int y, Size size, bool right) {
  if (right)
    AddTitleTextRight(plug, graphics, bitmap, nFrames, title, x, y, size);
  else
    AddTitleText(plug, graphics, bitmap, title, x, y, IText::kAlignCenter, size, -15);
}

IToggleButtonControl* GUIHelper9::CreateToggleButton(IFxStandalone* plug, IGraphics* graphics, int bmpId,
                                                     const char* bmpName, int nFrames, int x, int y, int paramIdx,
                                                     const char* title, Size titleSize, bool titleRight) {
  IBitmap bitmap = graphics->LoadIBitmap(bmpId, bmpName, nFrames);
  IToggleButtonControl* button = new IToggleButtonControl(plug, x, y, paramIdx, &bitmap);
  mControls.push_back(button);
  AddButtonTitle(plug, graphics, &bitmap, nFrames, title, x, y, titleSize, titleRight);
  return button;
}

// Same as CreateToggleButton except for the class created; the caller gets it through the base
// type.
IToggleButtonControl* GUIHelper9::CreateToggleButtonEx(IFxStandalone* plug, IGraphics* graphics, int bmpId,
                                                       const char* bmpName, int nFrames, int x, int y, int paramIdx,
                                                       const char* title, Size titleSize, bool titleRight) {
  IBitmap bitmap = graphics->LoadIBitmap(bmpId, bmpName, nFrames);
  IToggleButtonControl* button = new IOneWayToggleButtonControl(plug, x, y, paramIdx, &bitmap);
  mControls.push_back(button);
  AddButtonTitle(plug, graphics, &bitmap, nFrames, title, x, y, titleSize, titleRight);
  return button;
}

IButtonControl* GUIHelper9::CreateButton(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName,
                                         int nFrames, int x, int y, int paramIdx, const char* title, Size titleSize) {
  IBitmap bitmap = graphics->LoadIBitmap(bmpId, bmpName, nFrames);
  IButtonControl* button = new IButtonControl(plug, x, y, paramIdx, &bitmap);
  mControls.push_back(button);
  AddButtonTitle(plug, graphics, &bitmap, nFrames, title, x, y, titleSize, false);
  return button;
}

// Wraps another control in a rollover button and registers both, so the caller must not add
// contained to a list itself. A null contained gives a container with nothing inside. The
// container has no parameter of its own (-1).
IRolloverContainerControl* GUIHelper9::CreateRolloverButtonContainer(IFxStandalone* plug, IGraphics* graphics,
                                                                     int bmpId, const char* bmpName, int nFrames, int x,
                                                                     int y, IControl* contained, const char* title) {
  IBitmap bitmap = graphics->LoadIBitmap(bmpId, bmpName, nFrames);
  // Under the container, which takes the presses first.
  if (contained) mControls.push_back(contained);
  IRolloverContainerControl* container = new IRolloverContainerControl(plug, x, y, -1, &bitmap, false, contained);
  mControls.push_back(container);
  AddButtonTitle(plug, graphics, &bitmap, nFrames, title, x, y, SIZE_DEFAULT, false);
  return container;
}

// Makes the selector and hands it to CreateRolloverButtonContainer, which puts it on the control
// list; pushing it here as well would attach it twice. The selector is returned, not the container
// around it. Null dir and extensions become empty strings.
IFileSelectorControl* GUIHelper9::CreateFileSelector(IFxStandalone* plug, IGraphics* graphics, int bmpId,
                                                     const char* bmpName, int nFrames, int x, int y, int paramIdx,
                                                     EFileAction action, const char* dir, const char* extensions,
                                                     const char* title) {
  IBitmap bitmap = graphics->LoadIBitmap(bmpId, bmpName, nFrames);
  IFileSelectorControl* selector =
      new IFileSelectorControl(plug, x, y, paramIdx, &bitmap, action, dir ? dir : "", extensions ? extensions : "");
  CreateRolloverButtonContainer(plug, graphics, bmpId, bmpName, nFrames, x, y, selector, title);
  return selector;
}

// Free text with its top at y, in Monaco unless a font is given. Unlike the titles it keeps its
// mouse input.
ITextControl* GUIHelper9::CreateText(IFxStandalone* plug, IGraphics* graphics, const char* text, int x, int y, int size,
                                     const IColor& color, IText::EAlign align, const char* font) {
  IText style(size, &color, font ? font : "Monaco", IText::kStyleNormal, align, 0, IText::kQualityDefault);
  return AddFreeText(plug, graphics, &style, text, x, y, false);
}

ITextControl* GUIHelper9::CreateTitleText(IFxStandalone* plug, IGraphics* graphics, const char* text, int x, int y,
                                          IText::EAlign align, Size size) {
  IText style = TextStyle(StyleOf(size).textSize, mTitleTextColor, IText::kStyleBold, align);
  return AddFreeText(plug, graphics, &style, text, x, y, true);
}

// Starts the text 6 pixels right of the bitmap and centres it on the first frame: with a frame of
// 30 and a text of 20 the top is y + 15 - 10 = y + 5.
ITextControl* GUIHelper9::AddTitleTextRight(IFxStandalone* plug, IGraphics* graphics, IBitmap* bitmap, int nFrames,
                                            const char* text, int x, int y, Size size) {
  int s = StyleOf(size).textSize;
  int frameH = nFrames > 0 ? bitmap->mHeight / nFrames : bitmap->mHeight;
  IText style = TextStyle(s, mTitleTextColor, IText::kStyleBold, IText::kAlignNear);
  return AddFreeText(plug, graphics, &style, text, x + bitmap->mWidth + 6, y + frameH / 2 - s / 2, true);
}

// A measured text of the style, its top at y, placed by its alignment about x.
ITextControl* GUIHelper9::AddFreeText(IFxStandalone* plug, IGraphics* graphics, IText* style, const char* text, int x,
                                      int y, bool disabled) {
  IRECT measured;
  graphics->MeasureIText(style, text ? text : "", &measured);
  int tw = measured.W();
  // x is the right end of far text, the middle of centred text and the left end of the rest: for a
  // width of 40 and x = 100 the text starts at 60, 80 or 100.
  int left = style->mAlign == IText::kAlignFar ? x - tw : style->mAlign == IText::kAlignCenter ? x - tw / 2 : x;
  ITextControl* control = new ITextControl(plug, IRECT(left, y, left + tw, y + style->mSize), style, text ? text : "");
  control->SetInteractionDisabled(disabled);
  mTexts.push_back(control);
  return control;
}

// Sets the graph's x range and its frequency ticks; call it again whenever the sample rate, the
// buffer size or the scale changes. The negated comparison also turns away a sample rate that is
// NaN.
void GUIHelper9::UpdateFrequencyAxis(GraphControl10* graph, int bufferSize, double sampleRate, bool linear) {
  if (!graph || bufferSize <= 0 || !(sampleRate > 0.0)) return;
  double top = sampleRate / 2.0;
  // The range starts at sampleRate / bufferSize rather than 0, which a logarithmic scale could not
  // show: 44100 / 2048 is about 21.5 Hz, up to 22050.
  graph->SetXScale(!linear, sampleRate / bufferSize, top);
  // Higher rates leave out the lowest ticks; the first one shown has no label.
  int first = int(std::lround(std::max(0.0, std::log2(top / 22050.0))));
  // Keeps at least the last tick at extreme rates. At 96000, log2(48000 / 22050) is about 1.12, so
  // first is 1 and the axis begins at 50 Hz; at 44100 and below it is 0 and all ticks stay.
  first = std::min(first, kNumFreqTicks - 1);
  char* ticks[kNumFreqTicks][2];
  for (int i = first; i < kNumFreqTicks; i++) {
    // The cast is there only because the axis takes char pointers. These are string literals, so
    // they must never be written to.
    ticks[i - first][0] = const_cast<char*>(kFreqTicks[i][0]);
    ticks[i - first][1] = const_cast<char*>(i == first ? "" : kFreqTicks[i][1]);
  }
  graph->ReplaceHAxis(ticks, kNumFreqTicks - first);
}

// Treats the size parameters as a group in which one is on at a time. Only a non-zero value acts:
// the other parameters go back to their defaults and the window is resized. Since a value of zero
// returns at once, switching one off causes no resize.
void GUIHelper9::GUIResizeParamChange(IFxBase* plug, int paramIdx, const int* sizeParams, int nSizeParams, int guiWidth,
                                      int guiHeight) {
  IParam* param = plug ? plug->GetParam(paramIdx) : nullptr;
  if (!param || param->Value() == 0.0) return;
  // The parameter that changed is skipped, or the choice just made would be undone.
  for (int i = 0; i < nSizeParams; i++)
    if (sizeParams[i] != paramIdx) ResetParameter(plug, sizeParams[i]);
  plug->ResizeGUI(guiWidth, guiHeight);
}

// Step before the resize: takes the given buttons out of the window, and the graph too if the
// plug-in asks for it. Null buttons are skipped. GUIResizeOnWindowResizePost attaches the graph
// again, but not the buttons.
void GUIHelper9::GUIResizePreResizeGUI(IFxBase* plug, GraphControl10* graph, IControl* const* buttons, int nButtons) {
  IGraphics* gui = plug ? plug->GetGUI() : nullptr;
  if (!gui) return;
  for (int i = 0; i < nButtons; i++)
    if (buttons[i]) gui->DetachControl(buttons[i]);
  if (graph && plug->GUIResizeGetNeedDetachGraph()) gui->DetachControl(graph);
}

// The graph takes up the whole change of the window, so the margins around it stay constant: a 400
// by 200 graph in a window going from 800 by 600 to 1000 by 700 becomes 600 by 300.
void GUIHelper9::GUIResizeOnWindowResizePre(GraphControl10* graph, int oldWidth, int oldHeight, int newWidth,
                                            int newHeight) {
  if (!graph) return;
  const IRECT* r = graph->GetRECT();
  graph->Resize(r->W() + newWidth - oldWidth, r->H() + newHeight - oldHeight);
}

// Last step of a resize: brings the graph back and then sends the value of each parameter to the
// window, so that its controls show the current state.
void GUIHelper9::GUIResizeOnWindowResizePost(IFxBase* plug, GraphControl10* graph) {
  IGraphics* gui = plug ? plug->GetGUI() : nullptr;
  if (!gui) return;
  // A negative index means the graph is not in the window. The test keeps a graph that was never
  // detached from being attached a second time.
  if (graph && gui->GetControlIdx(graph) < 0) gui->AttachControl(graph);
  for (int i = 0; i < plug->NParams(); i++) UpdateText(plug, i);
}
