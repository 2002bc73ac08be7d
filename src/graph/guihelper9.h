// GUIHelper9: builds the skinned window's controls in one house style. Each
// control is made from a PNG resource of the GUI core's bitmap cache, placed
// at given coordinates and given its companion texts (a title, a value
// caption or radio labels, a text-field image). The factory keeps what it
// builds in lists and attaches them all at the end, images first, then the
// interactive controls, the texts and the idle triggers, so that images lie
// under controls and texts over them. Until AddAllObjects the controls belong
// to nobody; afterwards the GUI core owns them. The factory lives for one
// build of the window (a local object) and never deletes a control.
// Shadow images are attached under everything and diffuse images over the
// controls they tint, so that none of them is left without an owner.
//
// Also three services for the running editor: pushing a parameter's value to
// its controls, resetting a parameter to its default, asking for a file.
// Text faces ("Tahoma", "Monaco") resolve through the window layer's font
// mapping. Main thread only; no locks.
#pragma once

#include <vector>

#include "base/strbuf.h"
#include "fx/icontrol.h"
#include "fx/igraphics.h"

class GraphControl10;
class IBitmapControl;
class IBitmapControlAnim2;
class IButtonControl;
class IFileSelectorControl;
class IRolloverContainerControl;
class IToggleButtonControl;
class IFxBase;
class IFxStandalone;
class ICaptionControl;
class IGUIResizeButtonControl2;
class IKnobMultiControl;
class IRadioButtonsControlExt;
class IRolloverButtonControl;
class VuMeterControl;

// The base of controls that exist only for their idle tick: they draw
// nothing and have no OpenGL bitmap.
class ITriggerControl : public IControl {
 public:
  using IControl::IControl;
  bool Draw(IGraphics*) override { return true; }
  PIX_GLBitmap* DrawGL(bool) override { return nullptr; }
  void ResetGL() override {}
};

// The base of a window's file-drop catcher: draws nothing.
class IFilesDropControl : public IControl {
 public:
  using IControl::IControl;
  bool Draw(IGraphics*) override { return true; }
  PIX_GLBitmap* DrawGL(bool) override { return nullptr; }
  void ResetGL() override {}
};

class GUIHelper9 {
 public:
  // Title sizes: text size and the factor applied to a title's offset.
  enum Size { SIZE_DEFAULT = 0, SIZE_SMALL = 1, SIZE_SMALL_PLUS = 2, SIZE_BIG = 3 };
  // Placements along the window's edges; each operation says what they mean.
  enum Position { TOP = 0, BOTTOM = 1, LOWER_LEFT = 2, LOWER_RIGHT = 3 };

  GUIHelper9();
  virtual ~GUIHelper9() = default;
  GUIHelper9(const GUIHelper9&) = delete;
  GUIHelper9& operator=(const GUIHelper9&) = delete;

  // Declares parameter paramIdx (Int 0..1, default 0) and makes the graph
  // sized by the bitmap, with the resources' "font.ttf".
  GraphControl10* CreateGraph10(IFxStandalone* plug, IGraphics* graphics, int paramIdx, const char* paramName,
                                int bmpId, const char* bmpName, int nFrames, int x, int y, int numCurves,
                                int numCurveValues, int shadowId, const char* shadowName, IBitmap** outBitmap,
                                bool useBackground);
  GraphControl10* CreateGraph10(IFxStandalone* plug, IGraphics* graphics, int paramIdx, int x, int y, int w, int h,
                                int numCurves, int numCurveValues, IBitmap* background);
  // A filmstrip knob with its title above, a text-field image and a value
  // caption under it.
  IKnobMultiControl* CreateKnob3(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName, int nFrames,
                                 int x, int y, int paramIdx, const char* title, int shadowId, const char* shadowName,
                                 int diffuseId, const char* diffuseName, int textFieldId, const char* textFieldName,
                                 Size titleSize, IText** outText, bool addValueText, ICaptionControl** outCaption,
                                 int valueYOffset, bool secondTextField, double gearing);
  // The same knob in other placements. 1 and the enum knob: as 3 with a
  // caption that does not prompt; 2 (caption not prompting) and 4: the title
  // at y + valueYOffset + 40 in size 0, the field and caption at y - 20; 5 as
  // 3; 3Ex a horizontal knob, its title at y + valueYOffset and its caption
  // at y + captionYOffset.
  IKnobMultiControl* CreateKnob(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName, int nFrames,
                                int x, int y, int paramIdx, const char* title, int shadowId, const char* shadowName,
                                int diffuseId, const char* diffuseName, int textFieldId, const char* textFieldName,
                                Size titleSize, IText** outText, bool addValueText, ICaptionControl** outCaption,
                                int valueYOffset, bool secondTextField, double gearing);
  IKnobMultiControl* CreateKnob2(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName, int nFrames,
                                 int x, int y, int paramIdx, const char* title, int shadowId, const char* shadowName,
                                 int diffuseId, const char* diffuseName, int textFieldId, const char* textFieldName,
                                 Size titleSize, IText** outText, bool addValueText, ICaptionControl** outCaption,
                                 int valueYOffset, bool secondTextField, double gearing);
  IKnobMultiControl* CreateKnob4(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName, int nFrames,
                                 int x, int y, int paramIdx, const char* title, int shadowId, const char* shadowName,
                                 int diffuseId, const char* diffuseName, int textFieldId, const char* textFieldName,
                                 Size titleSize, IText** outText, bool addValueText, ICaptionControl** outCaption,
                                 int valueYOffset, bool secondTextField, double gearing);
  IKnobMultiControl* CreateKnob5(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName, int nFrames,
                                 int x, int y, int paramIdx, const char* title, int shadowId, const char* shadowName,
                                 int diffuseId, const char* diffuseName, int textFieldId, const char* textFieldName,
                                 Size titleSize, IText** outText, bool addValueText, ICaptionControl** outCaption,
                                 int valueYOffset, bool secondTextField, double gearing);
  IKnobMultiControl* CreateEnumKnob(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName,
                                    int nFrames, int x, int y, int paramIdx, const char* title, int shadowId,
                                    const char* shadowName, int diffuseId, const char* diffuseName, int textFieldId,
                                    const char* textFieldName, Size titleSize, IText** outText, bool addValueText,
                                    ICaptionControl** outCaption, int valueYOffset, bool secondTextField,
                                    double gearing);
  IKnobMultiControl* CreateKnob3Ex(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName,
                                   int nFrames, int x, int y, int paramIdx, const char* title, int shadowId,
                                   const char* shadowName, int diffuseId, const char* diffuseName, int textFieldId,
                                   const char* textFieldName, Size titleSize, IText** outText, bool addValueText,
                                   ICaptionControl** outCaption, int valueYOffset, bool secondTextField, double gearing,
                                   int captionYOffset);
  // Creates nothing.
  IControl* CreateKnobLightingInternal(IFxStandalone*, IGraphics*, int, const char*) { return nullptr; }
  // A size-14 text in the value colour under a w x h box at (x, y).
  ITextControl* CreateValueText(IFxStandalone* plug, IGraphics* graphics, int x, int y, int w, int h, const char* text);
  // A level meter with a size-20 caption under it, 14 pixels per character,
  // ending at the meter's right edge or starting at its left one.
  VuMeterControl* CreateVuMeter(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName, int nFrames,
                                int x, int y, int paramIdx, const char* caption, bool alignRight);

  // Buttons with a title above them (or, with titleRight, right of their
  // first frame): a two-frame toggle, the toggle that a press only switches
  // on, a plain button.
  IToggleButtonControl* CreateToggleButton(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName,
                                           int nFrames, int x, int y, int paramIdx, const char* title, Size titleSize,
                                           bool titleRight);
  IToggleButtonControl* CreateToggleButtonEx(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName,
                                             int nFrames, int x, int y, int paramIdx, const char* title, Size titleSize,
                                             bool titleRight);
  IButtonControl* CreateButton(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName, int nFrames,
                               int x, int y, int paramIdx, const char* title, Size titleSize);
  // A rollover button (no parameter) over the control it hands its presses
  // to, with a title; the contained control, when given, is attached under
  // it. CreateFileSelector makes the contained file selector, bound to
  // paramIdx, and answers it.
  IRolloverContainerControl* CreateRolloverButtonContainer(IFxStandalone* plug, IGraphics* graphics, int bmpId,
                                                           const char* bmpName, int nFrames, int x, int y,
                                                           IControl* contained, const char* title);
  IFileSelectorControl* CreateFileSelector(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName,
                                           int nFrames, int x, int y, int paramIdx, EFileAction action, const char* dir,
                                           const char* extensions, const char* title);

  // A radio group spread over length pixels, with a title and a label per
  // button.
  IRadioButtonsControlExt* CreateRadioButtons(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName,
                                              int nFrames, int x, int y, int nButtons, int length, int paramIdx,
                                              bool horizontal, const char* title, int diffuseId,
                                              const char* diffuseName, IText::EAlign labelAlign,
                                              IText::EAlign titleAlign, const char** labels, int nLabels,
                                              double titleOffset);
  IRolloverButtonControl* CreateRolloverButton(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName,
                                               int nFrames, int x, int y, int paramIdx, const char* label, bool toggle);
  IGUIResizeButtonControl2* CreateGUIResizeButton(IFxStandalone* plug, IGraphics* graphics, int bmpId,
                                                  const char* bmpName, int nFrames, int x, int y, int paramIdx,
                                                  int guiWidth, int guiHeight, const char* label);
  ITextControl* CreateVersion(IFxStandalone* plug, IGraphics* graphics, const char* version, Position pos);
  IBitmapControlAnim2* CreateLogoAnim(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName,
                                      Position pos);
  IControl* CreatePlugName(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName, Position pos);
  IControl* CreateHelpButton(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName, int extraId,
                             const char* manualPath, Position pos);
  // Creates nothing.
  IControl* CreateShadows(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName);
  // Non-interactive one-frame images: at (x, y); a logo placed as the
  // animated one.
  IBitmapControl* CreateBitmap(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName, int x, int y);
  IBitmapControl* CreateLogo(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName, Position pos);
  // One-frame images centred on the first frame of a control's bitmap drawn
  // at (x, y): a shadow, or a diffuse image that multiplies what lies under
  // it.
  IBitmapControl* CreateShadow(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName, int x, int y,
                               IBitmap* objectBitmap, int objectFrames);
  IBitmapControl* CreateDiffuse(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName, int x, int y,
                                IBitmap* objectBitmap, int objectFrames);
  // A diffuse image of nFrames on every button of the group, which shows each
  // one's second frame while its button is selected.
  void CreateMultiDiffuse(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName, int nFrames,
                          IRadioButtonsControlExt* group);
  // Free texts: in a face (nullptr: "Monaco") at (x, y), placed by its
  // alignment about x; a title of a title size; a title right of a bitmap
  // drawn at (x, y), centred on its first frame.
  ITextControl* CreateText(IFxStandalone* plug, IGraphics* graphics, const char* text, int x, int y, int size,
                           const IColor& color, IText::EAlign align, const char* font = nullptr);
  ITextControl* CreateTitleText(IFxStandalone* plug, IGraphics* graphics, const char* text, int x, int y,
                                IText::EAlign align, Size size);
  ITextControl* AddTitleTextRight(IFxStandalone* plug, IGraphics* graphics, IBitmap* bitmap, int nFrames,
                                  const char* text, int x, int y, Size size);

  // The graph's horizontal scale over the frequencies of a buffer of
  // bufferSize samples at sampleRate (logarithmic unless linear), and its
  // horizontal axis (when it has one) the frequency ticks up to them.
  static void UpdateFrequencyAxis(GraphControl10* graph, int bufferSize, double sampleRate, bool linear);

  // Window-size buttons. A size parameter turned on resets the other ones and
  // resizes the GUI. Before the resize the buttons are detached (they live
  // until the event ends) and, when the plug-in asks for it, the graph, so
  // that it survives the resize; the graph then grows with the window, and
  // is attached again with every control showing its parameter.
  static void GUIResizeParamChange(IFxBase* plug, int paramIdx, const int* sizeParams, int nSizeParams, int guiWidth,
                                   int guiHeight);
  static void GUIResizePreResizeGUI(IFxBase* plug, GraphControl10* graph, IControl* const* buttons, int nButtons);
  static void GUIResizeOnWindowResizePre(GraphControl10* graph, int oldWidth, int oldHeight, int newWidth,
                                         int newHeight);
  static void GUIResizeOnWindowResizePost(IFxBase* plug, GraphControl10* graph);
  void AddTrigger(ITriggerControl* control) { mTriggers.push_back(control); }
  void AddControl(IControl* control) { mControls.push_back(control); }
  static int GetTextOffset() { return 25; }
  // Attaches shadows, images, controls, diffuse images, texts, then triggers,
  // each in order.
  void AddAllObjects(IGraphics* graphics);

  // The parameter's value to every control bound to it (nothing without a
  // GUI).
  static void UpdateText(IFxBase* plug, int paramIdx);
  // The default, set without OnParamChange, then shown.
  static void ResetParameter(IFxBase* plug, int paramIdx);
  // A modal file panel; true when a non-empty path was chosen.
  static bool PromptForFile(IFxBase* plug, EFileAction action, BASE_String* outPath, const char* dir,
                            const char* extensions);

  // Companion builders.
  ITextControl* AddTitleText(IFxStandalone* plug, IGraphics* graphics, IBitmap* bitmap, const char* text, int x, int y,
                             IText::EAlign align, Size size, double offset);
  ITextControl* AddRadioLabelText(IFxStandalone* plug, IGraphics* graphics, IBitmap* bitmap, IText* style,
                                  const char* text, int x, int y, IText::EAlign align);
  IControl* CreateTextField(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName, int x, int y,
                            IBitmap* knobBitmap, int knobFrames, IBitmap* outBitmap, bool second = false);
  // The value caption under a knob at (x, y), as wide as the text field;
  // AddValueText3's opens the value entry on a click, AddValueText's does not.
  ICaptionControl* AddValueText3(IFxStandalone* plug, IGraphics* graphics, IBitmap* knobBitmap, IText* style, int x,
                                 int y, int paramIdx, IBitmap* textFieldBitmap);
  ICaptionControl* AddValueText(IFxStandalone* plug, IGraphics* graphics, IBitmap* knobBitmap, IText* style, int x,
                                int y, int paramIdx, IBitmap* textFieldBitmap);

  const std::vector<IControl*>& GetBitmaps() const { return mBitmaps; }
  const std::vector<IControl*>& GetControls() const { return mControls; }
  const std::vector<IControl*>& GetTexts() const { return mTexts; }
  const std::vector<IControl*>& GetTriggers() const { return mTriggers; }
  const std::vector<IControl*>& GetDiffuses() const { return mDiffuses; }
  const std::vector<IControl*>& GetShadows() const { return mShadows; }

  static const IColor mValueTextColor;

 private:
  struct KnobPlacement;
  IKnobMultiControl* CreateKnobInternal(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName,
                                        int nFrames, int x, int y, int paramIdx, const char* title, int textFieldId,
                                        const char* textFieldName, bool addValueText, ICaptionControl** outCaption,
                                        bool secondTextField, double gearing, const KnobPlacement& place);
  // The title of a button: above it, centred, or right of its first frame.
  void AddButtonTitle(IFxStandalone* plug, IGraphics* graphics, IBitmap* bitmap, int nFrames, const char* title, int x,
                      int y, Size size, bool right);
  IBitmapControl* CreateCentredImage(IFxStandalone* plug, IGraphics* graphics, int bmpId, const char* bmpName, int x,
                                     int y, IBitmap* objectBitmap, int objectFrames, bool diffuse);
  ITextControl* AddFreeText(IFxStandalone* plug, IGraphics* graphics, IText* style, const char* text, int x, int y,
                            bool disabled);
  IText TextStyle(int size, const IColor& color, IText::EStyle style, IText::EAlign align) const;

  IColor mTitleTextColor{255, 110, 110, 110};
  IColor mRadioLabelColor{255, 100, 100, 161};
  IColor mVersionTextColor{255, 110, 110, 110};
  IColor mHilightTextColor{255, 248, 248, 248};
  std::vector<IControl*> mBitmaps;
  std::vector<IControl*> mControls;
  std::vector<IControl*> mTexts;
  std::vector<IControl*> mDiffuses;
  std::vector<IControl*> mShadows;
  std::vector<IControl*> mTriggers;
};
