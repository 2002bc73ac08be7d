// The editor's parameter table and what a change of each parameter does.
#include <cmath>
#include <cstdio>

#include "dsp/spectrogram.h"
#include "editor/vexel.h"
#include "editor/vexelmouse.h"
#include "fx/icontrols.h"
#include "fx/igraphics.h"
#include "graph/graphcontrol10.h"
#include "graph/guihelper9.h"

// After the name come default, minimum, maximum and, for doubles, the step. The file and edit
// commands are 0..1 integers that rest at 0: OnParamChange acts on a 1 and then puts the 0 back.
void Vexel::DeclareParams() {
  GetParam(kRange)->InitDouble("Range", 0.0, -1.0, 1.0, 0.01);
  GetParam(kContrast)->InitDouble("Contrast", 0.5, 0.0, 1.0, 0.01);
  GetParam(kFileOpen)->InitInt("FileOpen", 0, 0, 1);
  GetParam(kFileSave)->InitInt("FileSave", 0, 0, 1);
  GetParam(kFileSaveAs)->InitInt("FileSaveAs", 0, 0, 1);
  GetParam(kOutGain)->InitDouble("OutGain", 0.0, -16.0, 16.0, 0.01, "dB");
  GetParam(kColorMap)->InitInt("ColorMap", 0, 0, 9);
  GetParam(kSpectWaveformDisplay)->InitDouble("SpectWaveformDisplay", 50.0, 0.0, 100.0, 0.1, "%");
  GetParam(kWaveformScale)->InitDouble("WaveformScale", 1.0, 0.0, 8.0, 0.1);
  GetParam(kSelectionType)->InitInt("SelectionType", 0, 0, 2);
  GetParam(kEditCopy)->InitInt("EditCopy", 0, 0, 1);
  GetParam(kEditPaste)->InitInt("EditPaste", 0, 0, 1);
  GetParam(kEditCut)->InitInt("EditCut", 0, 0, 1);
  GetParam(kEditGain)->InitInt("EditGain", 0, 0, 1);
  GetParam(kEditReplace)->InitInt("EditReplace", 0, 0, 1);
  GetParam(kEditUndo)->InitInt("EditUndo", 0, 0, 1);
  GetParam(kEditGainValue)->InitDouble("EditGainValue", 0.0, -24.0, 24.0, 0.1, "dB");
  GetParam(kInpaintDir)->InitInt("InpaintDir", 0, 0, 2);
  // The default stays 0 although the value is set to 1 next, so ResetParameter on this index would
  // give 0.
  GetParam(kSmallGUI)->InitInt("SmallGUI", 0, 0, 1);
  // The small size is the one shown at start.
  GetParam(kSmallGUI)->Set(1.0);
  GetParam(kMediumGUI)->InitInt("MediumGUI", 0, 0, 1);
  GetParam(kBigGUI)->InitInt("BigGUI", 0, 0, 1);
  GetParam(kPlayStop)->InitInt("PlayStop", 0, 0, 1);
  GetParam(kMode)->InitInt("Mode", kEdit, 0, 3);
  GetParam(kHugeGUI)->InitInt("HugeGUI", 0, 0, 1);
  GetParam(kFileExportSelection)->InitInt("FileExportSelection", 0, 0, 1);
}

void Vexel::ResetParameter(int index) {
  IParam* param = GetParam(index);
  param->Set(param->GetDefault());
  // The last argument says that the value is in the parameter's own units, not normalised to 0..1.
  // Without a GUI only the parameter itself changes.
  if (GetGUI()) GetGUI()->SetParameterFromPlug(index, param->Value(), false);
}

void Vexel::UpdateText(int index) {
  if (GetGUI()) GetGUI()->SetParameterFromPlug(index, GetParam(index)->Value(), false);
}

// The direction is kept as two flags, and each case sets both, so nothing is left over from the
// previous choice.
void Vexel::SetInpaintDir(InpaintDir dir) {
  switch (dir) {
    case kInpaintBoth: mInpaintHorizontal = mInpaintVertical = true; break;
    case kInpaintHorizontal:
      mInpaintHorizontal = true;
      mInpaintVertical = false;
      break;
    case kInpaintVertical:
      mInpaintHorizontal = false;
      mInpaintVertical = true;
      break;
  }
}

// Applies a parameter's new value while holding the mutex throughout. Display settings are stored,
// passed to the spectrogram or waveform, echoed to the GUI and then redrawn; commands go through
// OnTrigger. An index without a case is ignored.
void Vexel::OnParamChange(int index) {
  BASE_MutexLock lock(GetMutex());
  IParam* param = GetParam(index);
  if (!param) return;
  double value = param->Value();
  int intValue = static_cast<int>(value);
  switch (index) {
    case kRange:
      mRange = value;
      GetSpectrogram()->SetRange(value);
      UpdateText(index);
      mGraph->UpdateSpectrogram(true, false);
      break;
    case kContrast:
      mContrast = value;
      GetSpectrogram()->SetContrast(value);
      UpdateText(index);
      mGraph->UpdateSpectrogram(true, false);
      break;
    case kDisplayPhasesTime:
      // Without memory for the unwrapped phases the display stays as it was.
      if (!GetSpectrogram()->SetDisplayPhasesX(intValue == 1)) break;
      // Stored only once the spectrogram has accepted the setting, so the field does not claim a
      // display that was refused.
      mDisplayPhasesTime = intValue == 1;
      mGraph->UpdateSpectrogram(true, false);
      break;
    case kDisplayPhasesFreq:
      // A refusal leaves the field and the picture alone, as with the time phases.
      if (!GetSpectrogram()->SetDisplayPhasesY(intValue == 1)) break;
      mDisplayPhasesFreq = intValue == 1;
      mGraph->UpdateSpectrogram(true, false);
      break;
    case kDisplayDPhases:
      mDisplayDPhases = intValue == 1;
      GetSpectrogram()->SetDisplayDPhases(mDisplayDPhases);
      mGraph->UpdateSpectrogram(true, false);
      break;
    case kOutGain:
      // The parameter is in dB but the gain is a linear factor: 0 dB gives 1.0, and the upper
      // limit of 16 dB about 6.3.
      mOutGain.SetNewValue(param->DBToAmp());
      UpdateText(index);
      break;
    case kColorMap:
      mColorMap = intValue;
      SetColorMap(intValue);
      UpdateText(index);
      break;
    case kSpectWaveformDisplay:
      // Turns percent into 0..1, so the default of 50 becomes 0.5. It is stored first because the
      // two updates below take no argument.
      mBalance = value / 100.0;
      UpdateText(index);
      UpdateWaveform();
      UpdateSpectrogramAlpha();
      mGraph->UpdateSpectrogram(true, false);
      break;
    case kWaveformScale:
      mWaveformScale = value;
      UpdateText(index);
      UpdateWaveform();
      mGraph->UpdateSpectrogram(true, false);
      break;
    case kSelectionType:
      // The range is checked before the cast, so an integer that names no selection type never
      // reaches the mouse handler.
      if (intValue >= 0 && intValue <= 2) mCustomControl->SetSelectionType(static_cast<SelectionType>(intValue));
      UpdateText(index);
      break;
    case kEditGainValue:
      mEditGainFactor = param->DBToAmp();
      UpdateText(index);
      break;
    case kInpaintDir:
      if (intValue >= 0 && intValue <= 2) SetInpaintDir(static_cast<InpaintDir>(intValue));
      UpdateText(index);
      break;
    case kSmallGUI:
    case kMediumGUI:
    case kBigGUI:
    case kHugeGUI:
      // Only switching a size on has an effect; the 0 of a size being switched off is ignored.
      if (intValue == 1) OnSizeParam(index);
      break;
    case kPlayStop:
      // Outside edit mode playback is neither started nor stopped; the parameter just returns to
      // 0.
      if (mMode != kEdit) {
        ResetParameter(index);
      } else if (intValue == 1) {
        StartPlay();
      } else {
        StopPlay();
      }
      break;
    case kFileOpen:
    case kFileSave:
    case kFileSaveAs:
    case kEditCopy:
    case kEditPaste:
    case kEditCut:
    case kEditGain:
    case kEditReplace:
    case kEditUndo:
    case kFileExportSelection:
      // The command runs before its parameter is reset. The 0 put back lets the next press be seen
      // as a 1 again, and should that 0 arrive here it does nothing.
      if (intValue == 1) {
        OnTrigger(index);
        ResetParameter(index);
      }
      break;
    default: break;
  }
}

// Counts nested triggers, so that a file handed over while a command is still running, for
// instance one waiting in a file prompt, is opened only after the outermost command has returned.
void Vexel::OnTrigger(int index) {
  mTriggerDepth++;
  RunTrigger(index);
  if (--mTriggerDepth > 0 || mHandedFile.empty()) return;
  std::string path;
  // The swap empties mHandedFile before the file is opened, so a later trigger does not open it a
  // second time.
  path.swap(mHandedFile);
  OpenFile(path);
}

// Only one path is kept: if several files are handed over during one trigger, the last one is
// opened.
void Vexel::OpenHandedFile(const std::string& path) {
  if (mTriggerDepth > 0)
    mHandedFile = path;
  else
    OpenFile(path);
}

void Vexel::RunTrigger(int index) {
  std::string path;
  // The edit commands need edit mode, while the file commands run in any mode. A cancelled prompt
  // ends its command without effect.
  bool edit = mMode == kEdit;
  switch (index) {
    case kFileOpen:
      if (PromptForFile(false, &path)) OpenFile(path);
      break;
    case kFileSave: SaveFile(mDocument.GetPath()); break;
    case kFileSaveAs:
      if (PromptForFile(true, &path)) SaveFile(path);
      break;
    case kFileExportSelection:
      if (PromptForFile(true, &path)) ExportSelection(path);
      break;
    case kEditCopy:
      if (edit) DoCopyCommand();
      break;
    case kEditPaste:
      if (edit) DoPasteCommand();
      break;
    case kEditCut:
      if (edit) DoCutCommand();
      break;
    case kEditGain:
      if (edit) DoGainCommand();
      break;
    case kEditReplace:
      if (edit) DoReplaceCommand();
      break;
    case kEditUndo:
      if (edit) UndoLastCommand();
      break;
    default: break;
  }
}

// If mFilePrompt is set, it replaces the dialog entirely. With the dialog, path is written only
// when a file was chosen, so a cancel leaves it as it was.
bool Vexel::PromptForFile(bool save, std::string* path) {
  if (mFilePrompt) return mFilePrompt(save, path);
  BASE_String chosen;
  // The leading :: selects the GUI library's constants; without it the names would resolve to this
  // class's parameter indices.
  if (!GUIHelper9::PromptForFile(this, save ? ::kFileSave : ::kFileOpen, &chosen, "", "wav aif aiff flac"))
    return false;
  *path = chosen.Get();
  return true;
}
