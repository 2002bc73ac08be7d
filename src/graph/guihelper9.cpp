#include "graph/guihelper9.h"

#include <cstring>

#include "dsp/utils.h"
#include "fx/icontrols.h"
#include "fx/ifxbase.h"
#include "fx/ifxstandalone.h"
#include "fx/param.h"
#include "graph/graphcontrol10.h"

const IColor GUIHelper9::mValueTextColor(255, 240, 240, 255);

namespace {
struct SizeStyle {
  int textSize;
  double offsetFactor;
};
const SizeStyle kSizes[] = {{20, 1.0}, {13, 0.65}, {11, 0.55}, {24, 1.2}};

const SizeStyle& StyleOf(GUIHelper9::Size size) {
  int i = int(size);
  return kSizes[i >= 0 && i < 4 ? i : 0];
}
}  // namespace

GUIHelper9::GUIHelper9() = default;

IText GUIHelper9::TextStyle(int size, const IColor& color, IText::EStyle style, IText::EAlign align) const {
  return IText(size, &color, "Tahoma", style, align, 0, IText::kQualityDefault);
}

GraphControl10* GUIHelper9::CreateGraph10(IFxStandalone* plug, IGraphics* graphics, int paramIdx,
                                          const char* paramName, int bmpId, const char* bmpName, int nFrames, int x,
                                          int y, int numCurves, int numCurveValues, int, const char*,
                                          IBitmap** outBitmap, bool useBackground) {
  if (IParam* param = plug->GetParam(paramIdx)) param->InitInt(paramName, 0, 0, 1, "", "");
  IBitmap bitmap = graphics->LoadIBitmap(bmpId, bmpName, nFrames);
  if (outBitmap && *outBitmap) **outBitmap = bitmap;
  return CreateGraph10(plug, graphics, paramIdx, x, y, bitmap.mWidth, bitmap.mHeight, numCurves, numCurveValues,
                       useBackground ? &bitmap : nullptr);
}

GraphControl10* GUIHelper9::CreateGraph10(IFxStandalone* plug, IGraphics* graphics, int paramIdx, int x, int y,
                                          int w, int h, int numCurves, int numCurveValues, IBitmap* background) {
  BASE_String fontPath;
  graphics->ResourcePath(&fontPath, "font.ttf");
  GraphControl10* graph = new GraphControl10(plug, graphics, IRECT(x, y, x + w, y + h), paramIdx, numCurves,
                                             numCurveValues, fontPath.Get());
  if (background) graph->SetBackgroundImage(background->mRaster);
  mControls.push_back(graph);
  return graph;
}

IKnobMultiControl* GUIHelper9::CreateKnob3(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName,
                                           int nFrames, int x, int y, int paramIdx, const char* title, int,
                                           const char*, int, const char*, int textFieldId,
                                           const char* textFieldName, Size titleSize, IText**, bool addValueText,
                                           ICaptionControl** outCaption, int valueYOffset, bool secondTextField,
                                           double gearing) {
  IBitmap bitmap = graphics->LoadIBitmap(bmpId, bmpName, nFrames);
  IKnobMultiControl* knob = new IKnobMultiControl(plug, x, y, paramIdx, &bitmap, kVertical, 4.0 * gearing);
  mControls.push_back(knob);
  AddTitleText(plug, graphics, &bitmap, title, x, y, IText::kAlignCenter, titleSize, -15);

  IBitmap field;
  if (CreateTextField(plug, graphics, textFieldId, textFieldName, x, y, &bitmap, nFrames, &field) &&
      secondTextField)
    CreateTextField(plug, graphics, textFieldId, textFieldName, x, y, &bitmap, nFrames, nullptr, true);

  if (addValueText) {
    IText style(14, &mValueTextColor, "Tahoma", IText::kStyleBold, IText::kAlignCenter, 0, IText::kQualityDefault,
                nullptr, &mValueTextColor);
    style.mTextEntryBGColor = IColor(255, 0, 0, 0);
    ICaptionControl* caption = AddValueText3(plug, graphics, &bitmap, &style, x, y + valueYOffset, paramIdx, &field);
    if (outCaption) *outCaption = caption;
  }
  return knob;
}

IRadioButtonsControlExt* GUIHelper9::CreateRadioButtons(IFxStandalone* plug, IGraphics* graphics, int bmpId,
                                                        const char* bmpName, int nFrames, int x, int y,
                                                        int nButtons, int length, int paramIdx, bool horizontal,
                                                        const char* title, int, const char*,
                                                        IText::EAlign labelAlign, IText::EAlign titleAlign,
                                                        const char** labels, int nLabels, double titleOffset) {
  IBitmap bitmap = graphics->LoadIBitmap(bmpId, bmpName, nFrames);
  AddTitleText(plug, graphics, &bitmap, title, x, y, titleAlign, SIZE_DEFAULT, titleOffset);

  int w = bitmap.mWidth, h = bitmap.mHeight;
  if (!horizontal && labels) {
    IText style = TextStyle(15, mRadioLabelColor, IText::kStyleBold, labelAlign);
    // A group of one button has no spacing to spread.
    int step = nButtons > 1 ? (length - nButtons * h / 2) / (nButtons - 1) + h / 2 : 0;
    int lx = labelAlign == IText::kAlignNear ? x + w + 6 : labelAlign == IText::kAlignFar ? x - w - 6 : x;
    for (int i = 0; i < nLabels; i++)
      AddRadioLabelText(plug, graphics, &bitmap, &style, labels[i], lx, y + i * step, labelAlign);
  }
  IRECT rect = horizontal ? IRECT(x, y, x + length, y + h) : IRECT(x, y, x + w, y + length);
  IRadioButtonsControlExt* group = new IRadioButtonsControlExt(plug, rect, paramIdx, nButtons, &bitmap,
                                                               horizontal ? kHorizontal : kVertical, false);
  mControls.push_back(group);
  return group;
}

IRolloverButtonControl* GUIHelper9::CreateRolloverButton(IFxStandalone* plug, IGraphics* graphics, int bmpId,
                                                         const char* bmpName, int nFrames, int x, int y,
                                                         int paramIdx, const char* label, bool toggle) {
  IBitmap bitmap = graphics->LoadIBitmap(bmpId, bmpName, nFrames);
  IRolloverButtonControl* button = new IRolloverButtonControl(plug, x, y, paramIdx, &bitmap, toggle);
  mControls.push_back(button);
  int ly = int(bitmap.mHeight * 1.5 / (nFrames > 0 ? nFrames : 1) + y + 3);
  ITextControl* text =
      AddTitleText(plug, graphics, &bitmap, label, x + 3, ly, IText::kAlignNear, SIZE_DEFAULT, -15);
  button->LinkText(text, mTitleTextColor, mHilightTextColor);
  return button;
}

IGUIResizeButtonControl2* GUIHelper9::CreateGUIResizeButton(IFxStandalone* plug, IGraphics* graphics, int bmpId,
                                                            const char* bmpName, int nFrames, int x, int y,
                                                            int paramIdx, int guiWidth, int guiHeight,
                                                            const char* label) {
  IBitmap bitmap = graphics->LoadIBitmap(bmpId, bmpName, nFrames);
  IGUIResizeButtonControl2* button =
      new IGUIResizeButtonControl2(plug, x, y, paramIdx, &bitmap, guiWidth, guiHeight);
  mControls.push_back(button);
  int ly = int(bitmap.mHeight * 1.5 / (nFrames > 0 ? nFrames : 1) + y + 3);
  AddTitleText(plug, graphics, &bitmap, label, x + 3, ly, IText::kAlignNear, SIZE_DEFAULT, -15);
  return button;
}

ITextControl* GUIHelper9::CreateVersion(IFxStandalone* plug, IGraphics* graphics, const char* version,
                                        Position pos) {
  BASE_String text;
  text.SetFormatted(255, "v%s", version ? version : "");
  int w = graphics->Width(), h = graphics->Height();
  IText::EAlign align = pos == BOTTOM ? IText::kAlignCenter : IText::kAlignNear;
  int x = 0, y = 0;
  if (pos == BOTTOM) x = w / 2, y = h - 15;
  else if (pos == LOWER_RIGHT) x = w - (text.GetLength() * 12) / 2 + 9, y = h - 15;
  else if (pos == LOWER_LEFT) y = h - 15;
  IText style = TextStyle(12, mVersionTextColor, IText::kStyleNormal, align);
  // Tall enough for its text (a rectangle of no height shows nothing).
  ITextControl* control =
      new ITextControl(plug, IRECT(x - 6, y, x + 6, y + style.mSize), &style, text.Get());
  mTexts.push_back(control);
  return control;
}

IControl* GUIHelper9::CreateLogoAnim(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName,
                                     Position pos) {
  IBitmap bitmap = graphics->LoadIBitmap(bmpId, bmpName, 31);
  int w = graphics->Width(), h = graphics->Height();
  int frameH = bitmap.mFrameCount > 0 ? bitmap.mHeight / bitmap.mFrameCount : bitmap.mHeight;
  int x = 0, y = 0;
  if (pos == TOP) x = w - bitmap.mWidth;
  else if (pos == BOTTOM) x = w - bitmap.mWidth, y = h - frameH - 1;
  IBitmapControlAnim2* logo = new IBitmapControlAnim2(plug, x, y, &bitmap, 0.5, true, true);
  logo->SetInteractionDisabled(true);
  mBitmaps.push_back(logo);
  return logo;
}

IControl* GUIHelper9::CreatePlugName(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName,
                                     Position pos) {
  IBitmap bitmap = graphics->LoadIBitmap(bmpId, bmpName, 1);
  int x = 0, y = 0;
  if (pos == BOTTOM) x = 5, y = graphics->Height() - bitmap.mHeight - 13;
  else if (pos == TOP) x = 5, y = 6;
  IBitmapControl* name = new IBitmapControl(plug, x, y, -1, &bitmap);
  name->SetInteractionDisabled(true);
  mBitmaps.push_back(name);
  return name;
}

IControl* GUIHelper9::CreateHelpButton(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName,
                                       int, const char* manualPath, Position pos) {
  IBitmap bitmap = graphics->LoadIBitmap(bmpId, bmpName, 1);
  int x = 0, y = 0;
  if (pos == BOTTOM) x = graphics->Width() - bitmap.mWidth - 44, y = graphics->Height() - bitmap.mHeight - 4;
  BASE_String dir, path;
  graphics->GetResourceDir(&dir);
  const char* file = manualPath ? Utils::GetFileName(manualPath) : "";
  path.SetFormatted(1023, "%s/%s", dir.Get(), file ? file : "");
  IHelpButtonControl* button = new IHelpButtonControl(plug, x, y, &bitmap, path.Get());
  mBitmaps.push_back(button);
  return button;
}

IControl* GUIHelper9::CreateShadows(IFxStandalone*, IGraphics*, int, const char*) { return nullptr; }

void GUIHelper9::AddAllObjects(IGraphics* graphics) {
  for (const std::vector<IControl*>* list : {&mBitmaps, &mControls, &mTexts, &mTriggers})
    for (IControl* c : *list) graphics->AttachControl(c);
}

void GUIHelper9::UpdateText(IFxBase* plug, int paramIdx) {
  IGraphics* gui = plug ? plug->GetGUI() : nullptr;
  IParam* param = plug ? plug->GetParam(paramIdx) : nullptr;
  if (gui && param) gui->SetParameterFromPlug(paramIdx, param->Value(), false);
}

void GUIHelper9::ResetParameter(IFxBase* plug, int paramIdx) {
  IGraphics* gui = plug ? plug->GetGUI() : nullptr;
  IParam* param = plug ? plug->GetParam(paramIdx) : nullptr;
  if (!gui || !param) return;
  param->Set(param->GetDefault());
  UpdateText(plug, paramIdx);
}

bool GUIHelper9::PromptForFile(IFxBase* plug, EFileAction action, BASE_String* outPath, const char* dir,
                               const char* extensions) {
  IGraphics* gui = plug ? plug->GetGUI() : nullptr;
  if (!gui) {
    outPath->Set("");
    return false;
  }
  BASE_String path, dirString;
  if (dir) dirString.Set(dir);
  gui->PromptForFile(&path, action, &dirString, extensions);
  outPath->Set(path.Get());
  return outPath->GetLength() > 0;
}

ITextControl* GUIHelper9::AddTitleText(IFxStandalone* plug, IGraphics* graphics, IBitmap* bitmap, const char* text,
                                       int x, int y, IText::EAlign align, Size size, double offset) {
  const SizeStyle& s = StyleOf(size);
  offset *= s.offsetFactor;
  IText style = TextStyle(s.textSize, mTitleTextColor, IText::kStyleBold, align);
  IRECT measured;
  graphics->MeasureIText(&style, text ? text : "", &measured);
  int tw = measured.W();
  int dx = align == IText::kAlignFar ? bitmap->mWidth - tw : align == IText::kAlignCenter ? bitmap->mWidth / 2 - tw / 2 : 0;
  IRECT rect(x + dx, int(y + offset - s.textSize), x + dx + tw, int(y + offset));
  ITextControl* control = new ITextControl(plug, rect, &style, text ? text : "");
  control->SetInteractionDisabled(true);
  mTexts.push_back(control);
  return control;
}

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

IControl* GUIHelper9::CreateTextField(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName,
                                      int x, int y, IBitmap* knobBitmap, int knobFrames, IBitmap* outBitmap,
                                      bool second) {
  if (bmpId < 0 || !bmpName) return nullptr;
  IBitmap field = graphics->LoadIBitmap(bmpId, bmpName, 1);
  int knobFrameH = knobFrames > 0 ? knobBitmap->mHeight / knobFrames : knobBitmap->mHeight;
  int left = x + knobBitmap->mWidth / 2 - field.mWidth / 2;
  int top = y + 2 * (knobFrameH / 2) + field.mHeight - 1 + (second ? 20 : 0);
  IBitmapControl* control = new IBitmapControl(plug, left, top, -1, &field);
  control->SetInteractionDisabled(true);
  mBitmaps.push_back(control);
  if (outBitmap) *outBitmap = field;
  return control;
}

ICaptionControl* GUIHelper9::AddValueText3(IFxStandalone* plug, IGraphics*, IBitmap* knobBitmap, IText* style,
                                           int x, int y, int paramIdx, IBitmap* textFieldBitmap) {
  int knobFrameH = knobBitmap->mFrameCount > 0 ? knobBitmap->mHeight / knobBitmap->mFrameCount : knobBitmap->mHeight;
  int tfW = textFieldBitmap ? textFieldBitmap->mWidth : 0;
  int left = x + knobBitmap->mWidth / 2 - tfW / 2;
  IRECT rect(left, y + knobFrameH + 14, left + tfW, y + knobFrameH + 28);
  ICaptionControl* caption = new ICaptionControl(plug, rect, paramIdx, style, true);
  caption->DisablePrompt(false);
  mTexts.push_back(caption);
  return caption;
}
