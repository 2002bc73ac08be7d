/*
 * Builds the preferences dialog from a row table and edits the settings record behind it.
 * PreferencesDlgProc fills the lists from gState when the dialog opens, then copies gState to
 * gTempState, the snapshot OnCancel returns to. WM_COMMAND messages go to OnCommand, which writes
 * a choice straight into gState: MIDI ports, the MIDI input channel and mono act at once, while
 * device, channel, size and rate choices wait for Apply or OK. A driver change switches the driver
 * and probes its devices immediately, so gStreamClosedHere remembers that a stream may have to be
 * started again on leaving.
 */
#include "host/prefs.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/app.h"
#include "host/devices.h"
#include "shim/dialog.h"
#include "shim/factory.h"
#include "shim/messages.h"
#include "shim/msgbox.h"
#include "shim/winapi.h"

extern char** environ;

namespace {

// These ids tie a row of kRows to its case in OnCommand. A new control needs an id here, a row in
// the table and a case.
enum {
  kDriver = 40008,
  kInDevice = 40009,
  kOutDevice = 40010,
  kBufferSize = 40011,
  kSubBlock = 40012,
  kSampleRate = 40013,
  kIn1 = 40014,
  kIn2 = 40015,
  kOut2 = 40016,
  kOut1 = 40017,
  kMidiIn = 40018,
  kMidiOut = 40019,
  kMidiInChan = 40020,
  kMidiOutChan = 40021,
  kSetup = 40022,
  kMono = 40023,
  kApply = 40024,
};

// Labels and groups carry id -1 because nothing looks them up. CBS_DROPDOWNLIST allows picking
// from the list only, so a combo's text is one of the entries Fill gave it. The row count stands
// here and again in MakeControls, and the two must change together.
const SHIM_DialogControlRow kRows[35] = {
    {"__SHIM_GROUP", 0, "Audio Settings", -1, 5, 10, 300, 230, 0},
    {"__SHIM_LABEL", -1, "Driver Type", -1, 20, 32, 60, 20, 0},
    {"__SHIM_COMBO", 0, "", kDriver, 20, 50, 150, 100, CBS_DROPDOWNLIST},
    {"__SHIM_LABEL", -1, "Input Device", -1, 20, 75, 80, 20, 0},
    {"__SHIM_COMBO", 0, "", kInDevice, 20, 90, 150, 100, CBS_DROPDOWNLIST},
    {"__SHIM_LABEL", -1, "Output Device", -1, 20, 115, 80, 20, 0},
    {"__SHIM_COMBO", 0, "", kOutDevice, 20, 130, 150, 100, CBS_DROPDOWNLIST},
    {"__SHIM_LABEL", -1, "In 1 (L)", -1, 20, 155, 90, 20, 0},
    {"__SHIM_COMBO", 0, "", kIn1, 20, 170, 46, 100, CBS_DROPDOWNLIST},
    {"__SHIM_LABEL", -1, "In 2 (R)", -1, 75, 155, 90, 20, 0},
    {"__SHIM_COMBO", 0, "", kIn2, 75, 170, 46, 100, CBS_DROPDOWNLIST},
    {"__SHIM_CHECKBOX", 0, "Mono", kMono, 125, 128, 56, 100, 0},
    {"__SHIM_LABEL", -1, "Out 1 (L)", -1, 20, 195, 60, 20, 0},
    {"__SHIM_COMBO", 0, "", kOut1, 20, 210, 46, 100, CBS_DROPDOWNLIST},
    {"__SHIM_LABEL", -1, "Out 2 (R)", -1, 75, 195, 60, 20, 0},
    {"__SHIM_COMBO", 0, "", kOut2, 75, 210, 46, 100, CBS_DROPDOWNLIST},
    {"__SHIM_LABEL", -1, "IO Vector Size", -1, 200, 32, 80, 20, 0},
    {"__SHIM_COMBO", 0, "", kBufferSize, 200, 50, 90, 100, CBS_DROPDOWNLIST},
    {"__SHIM_LABEL", -1, "Signal Vector Size", -1, 200, 75, 100, 20, 0},
    {"__SHIM_COMBO", 0, "", kSubBlock, 200, 90, 90, 100, CBS_DROPDOWNLIST},
    {"__SHIM_LABEL", -1, "Sampling Rate", -1, 200, 115, 80, 20, 0},
    {"__SHIM_COMBO", 0, "", kSampleRate, 200, 130, 90, 100, CBS_DROPDOWNLIST},
    {"__SHIM_BUTTON", 0, "Audio Midi Setup...", kSetup, 180, 170, 110, 40, 0},
    {"__SHIM_GROUP", 0, "MIDI Settings", -1, 5, 255, 300, 120, 0},
    {"__SHIM_LABEL", -1, "Input Device", -1, 20, 275, 100, 20, 0},
    {"__SHIM_COMBO", 0, "", kMidiIn, 20, 293, 150, 100, CBS_DROPDOWNLIST},
    {"__SHIM_LABEL", -1, "Output Device", -1, 20, 320, 100, 20, 0},
    {"__SHIM_COMBO", 0, "", kMidiOut, 20, 338, 150, 100, CBS_DROPDOWNLIST},
    {"__SHIM_LABEL", -1, "Input Channel", -1, 200, 275, 100, 20, 0},
    {"__SHIM_COMBO", 0, "", kMidiInChan, 200, 293, 90, 100, CBS_DROPDOWNLIST},
    {"__SHIM_LABEL", -1, "Output Channel", -1, 200, 320, 100, 20, 0},
    {"__SHIM_COMBO", 0, "", kMidiOutChan, 200, 338, 90, 100, CBS_DROPDOWNLIST},
    {"__SHIM_BUTTON", 1, "OK", IDOK, 192, 383, 50, 20, 0},
    {"__SHIM_BUTTON", 0, "Apply", kApply, 132, 383, 50, 20, 0},
    {"__SHIM_BUTTON", 0, "Cancel", IDCANCEL, 252, 383, 50, 20, 0},
};

const char* const kIOVSOptions[] = {"32", "64", "128", "256", "512", "1024", "2048", "4096", "8192"};
const char* const kSIGVSOptions[] = {"16", "32", "64", "128", "256", "512", "1024"};

void MakeControls(HWND dialog, int flags) {
  SHIM_MakeSetCurParms(1.0f, 1.0f, 0, 0, dialog, false, (flags & DLGFLAG_NO_SIZE_TO_FIT) == 0);
  SHIM_GenerateDialogFromList(kRows, 35);
}

// RunPreferences asks for this entry by the same number 40002, and MakeControls is the callback
// that creates the controls.
SHIM_DialogResourceIndex gPrefsResource{40002, "Preferences", 0x2C, MakeControls, 320, 420, nullptr};

LRESULT Send(HWND dlg, int id, UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
  return SendMessage(GetDlgItem(dlg, id), msg, wp, lp);
}

void Add(HWND dlg, int id, const char* text) { Send(dlg, id, CB_ADDSTRING, 0, (LPARAM)text); }
void Select(HWND dlg, int id, int index) { Send(dlg, id, CB_SETCURSEL, (WPARAM)index); }
// Gives -1 when nothing is selected, which callers test before using the index.
int Selection(HWND dlg, int id) { return (int)Send(dlg, id, CB_GETCURSEL); }
void SelectText(HWND dlg, int id, const char* text) {
  // The -1 start searches the list from its top. A miss also yields -1, and selecting -1 clears
  // the selection, so a setting the list lacks shows as blank.
  Select(dlg, id, (int)Send(dlg, id, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)text));
}
// The text of the selected entry; false without a selection.
bool SelectedText(HWND dlg, int id, char* out, int size) {
  int sel = Selection(dlg, id);
  if (sel < 0) return false;
  char buf[1024];
  buf[0] = 0;
  Send(dlg, id, CB_GETLBTEXT, (WPARAM)sel, (LPARAM)buf);
  std::snprintf(out, static_cast<size_t>(size), "%s", buf);
  return true;
}
// The numbers from .. to as list entries.
std::vector<std::string> Numbers(unsigned from, unsigned to) {
  std::vector<std::string> texts;
  // A range that ends before it starts gives an empty list: Numbers(1, 0) is what FillChannels
  // gets for no device.
  for (unsigned i = from; i <= to; i++) texts.push_back(std::to_string(i));
  return texts;
}
// Replaces a list's entries and selects the one at selected (-1: none).
void Fill(HWND dlg, int id, const std::vector<std::string>& entries, int selected = -1) {
  // Emptied first, because the lists are filled again while the dialog is open, after a driver or
  // device pick for example.
  Send(dlg, id, CB_RESETCONTENT);
  for (const std::string& e : entries) Add(dlg, id, e.c_str());
  Select(dlg, id, selected);
}

// Fills a device list and selects the last entry named as the setting (the
// first when none is); the index of the selected device, -1 for none.
int FillDevices(HWND dlg, int id, const std::vector<AudioDevice>& list, const char* setting) {
  std::vector<std::string> names;
  int chosen = list.empty() ? -1 : 0;
  for (const AudioDevice& d : list) {
    // The size before the push is this entry's index, in the list control as in the device vector,
    // so the caller can use the result to index the vector.
    if (d.name == setting) chosen = static_cast<int>(names.size());
    names.push_back(d.name);
  }
  // The setting is not rewritten when it names no device: the first entry is shown while gState
  // keeps its text, such as "" for the driver's default device.
  Fill(dlg, id, names, chosen);
  return chosen;
}

// Channel lists of a device with n channels: the first "1" up to n - 1 (at
// least "1", so a one-channel device can be used), the second "1" up to n;
// both empty without a device.
void FillChannels(HWND dlg, int firstId, int secondId, unsigned n, unsigned first, unsigned second) {
  // Stored channels are 1-based and list indexes 0-based, hence the - 1. For n = 8 the first list
  // runs from 1 to 7, which leaves a following channel for the second list; n = 1 gives "1" in
  // both.
  Fill(dlg, firstId, Numbers(1, n == 0 ? 0 : n > 1 ? n - 1 : 1), (int)first - 1);
  Fill(dlg, secondId, Numbers(1, n), (int)second - 1);
}

// Rebuilds what depends on the chosen devices. The device lists come first because the channel
// counts and rates are taken from the devices selected there. It runs again after each device
// pick.
void PopulateDriverSpecificControls(HWND dlg) {
  int in = FillDevices(dlg, kInDevice, gAudioInputDevs, gState->mAudioInDev);
  int out = FillDevices(dlg, kOutDevice, gAudioOutputDevs, gState->mAudioOutDev);
  const AudioDevice* id = in >= 0 ? &gAudioInputDevs[in] : nullptr;
  const AudioDevice* od = out >= 0 ? &gAudioOutputDevs[out] : nullptr;
  FillChannels(dlg, kIn1, kIn2, id ? id->inputs : 0, gState->mAudioIn1, gState->mAudioIn2);
  FillChannels(dlg, kOut1, kOut2, od ? od->outputs : 0, gState->mAudioOut1, gState->mAudioOut2);
  // Rates both devices offer, in the input's order (the output's alone for an
  // output-only stream).
  std::vector<std::string> common;
  if (od) {
    const std::vector<unsigned>& rates = id ? id->rates : od->rates;
    // An input with 44100, 48000 and 96000 and an output with 48000 and 44100 give 44100, 48000.
    // Without an input the output's rates are matched against themselves, so they all pass.
    for (unsigned r : rates)
      for (unsigned o : od->rates)
        if (o == r) common.push_back(std::to_string(r));
  }
  Fill(dlg, kSampleRate, common);
  SelectText(dlg, kSampleRate, gState->mAudioSR);
}

void PopulateAudioDialogs(HWND dlg) {
  PopulateDriverSpecificControls(dlg);
  CheckDlgButton(dlg, kMono, gState->mMonoInput ? 1 : 0);
  // The braces choose the vector's iterator-range constructor, as a pointer to const char* does
  // not convert to a string; each option becomes one entry.
  Fill(dlg, kBufferSize, {std::begin(kIOVSOptions), std::end(kIOVSOptions)});
  SelectText(dlg, kBufferSize, gState->mAudioIOVS);
  Fill(dlg, kSubBlock, {std::begin(kSIGVSOptions), std::end(kSIGVSOptions)});
  SelectText(dlg, kSubBlock, gState->mAudioSigVS);
}

// Fills a MIDI port list and selects the setting; a setting that names no
// port becomes "off".
void FillMidiPorts(HWND dlg, int id, const std::vector<std::string>& names, char* setting) {
  Fill(dlg, id, names);
  int sel = (int)Send(dlg, id, CB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)setting);
  if (sel < 0) {
    // Selecting entry 0 for "off" relies on the port lists starting with that name. The correction
    // is saved here, however the dialog ends later.
    SetStateText(setting, "off");
    UpdateINI();
    sel = 0;
  }
  Select(dlg, id, sel);
}

bool PopulateMidiDialogs(HWND dlg) {
  // Without both MIDI objects the four MIDI lists stay unfilled; PopulatePreferencesDialog ignores
  // the result and the audio part still works.
  if (!gMidiIn || !gMidiOut) return false;
  FillMidiPorts(dlg, kMidiIn, gMIDIInputDevNames, gState->mMidiInDev);
  FillMidiPorts(dlg, kMidiOut, gMIDIOutputDevNames, gState->mMidiOutDev);
  // "all", then the sixteen channels.
  std::vector<std::string> channels = Numbers(1, 16);
  // With "all" at index 0 a list index equals the stored channel value (0 all, 1 to 16), so no
  // offset is needed here or in OnCommand.
  channels.insert(channels.begin(), "all");
  Fill(dlg, kMidiInChan, channels, gState->mMidiInChan);
  Fill(dlg, kMidiOutChan, channels, gState->mMidiOutChan);
  return true;
}

void PopulatePreferencesDialog(HWND dlg) {
  Fill(dlg, kDriver, AudioDriverNames(), gState->mAudioDriver);
  PopulateAudioDialogs(dlg);
  PopulateMidiDialogs(dlg);
}

// Restarts audio with gState; when the device refuses, says so (the previous
// working settings play on where there were any) and shows what runs.
void RestartAudio(HWND dlg) {
  bool restored = false;
  if (TryToChangeAudio(&restored)) return;
  MessageBox(dlg,
             restored ? "The audio device did not accept these settings.\nThe previous settings are in use again."
                      : "The audio device did not accept these settings.\nNo sound will play.",
             "Zq-Vexel", MB_OK);
  // Messages are still handled while the box is up, so the dialog may be gone by now and is
  // touched only if it is live.
  if (restored && ShimWindow_IsLive(dlg)) PopulatePreferencesDialog(dlg);
}

// The first program of the list found on PATH, "" for none.
std::string FindProgram(const char* const* names) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  // Names are the outer loop, so the first name wins wherever on PATH it lies, even if the second
  // stands in an earlier folder.
  for (const char* const* n = names; *n; n++) {
    size_t start = 0;
    while (start <= dirs.size()) {
      size_t end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      std::string file = dirs.substr(start, end - start) + "/" + *n;
      // Empty PATH entries are skipped. The bare name is returned because posix_spawnp searches
      // PATH itself.
      if (end > start && access(file.c_str(), X_OK) == 0) return *n;
      // After the last folder this steps past the end and stops the loop: "/usr/bin:/bin" has 13
      // characters, and start goes 0, 9, 14.
      start = end + 1;
    }
  }
  return "";
}

// Starts the desktop's sound settings tool, or says which to install.
void OpenSoundSettings(HWND dlg) {
  static const char* const kTools[] = {"pavucontrol", "qjackctl", nullptr};
  std::string tool = FindProgram(kTools);
  if (tool.empty()) {
    MessageBox(dlg, "No sound settings tool is installed.\nInstall pavucontrol (or qjackctl for JACK).", "Zq-Vexel",
               MB_OK);
    return;
  }
  char* argv[] = {const_cast<char*>(tool.c_str()), nullptr};
  pid_t pid;
  // The result is an error number, not -1 with errno. The argument strings belong to tool, which
  // outlives the call.
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) {
    MessageBox(dlg, ("Could not start " + tool + ".").c_str(), "Zq-Vexel", MB_OK);
    return;
  }
  // Waiting happens on its own thread so the dialog stays usable while the tool runs; pid is
  // captured by value because this function returns first.
  std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();  // reaped when it ends
}

void OnBufferSizes(HWND dlg) {
  char iovs[kStateTextSize], sigvs[kStateTextSize];
  // A size from the settings file that is not among the options leaves its list without a
  // selection; the stored value is then kept instead of being lost when the other list changes.
  if (!SelectedText(dlg, kBufferSize, iovs, sizeof iovs)) SetStateText(iovs, gState->mAudioIOVS);
  if (!SelectedText(dlg, kSubBlock, sigvs, sizeof sigvs)) SetStateText(sigvs, gState->mAudioSigVS);
  SetStateText(gState->mAudioIOVS, iovs);
  // Compared as numbers, since as text "1024" sorts before "512". A buffer of 64 with sub-blocks
  // of 128 falls back to "16", the smallest option and below every buffer option; equal sizes are
  // allowed.
  if (std::atoi(iovs) < std::atoi(sigvs)) {
    // A sub-block never exceeds the buffer.
    SetStateText(gState->mAudioSigVS, "16");
    SelectText(dlg, kSubBlock, "16");
  } else {
    SetStateText(gState->mAudioSigVS, sigvs);
  }
}

// Channel pair after choosing the first channel of a list with n entries in
// the second list: the second follows the first where there is one.
void OnFirstChannel(HWND dlg, int firstId, int secondId, uint16_t* first, uint16_t* second) {
  int sel = Selection(dlg, firstId);
  if (sel < 0) return;
  // The second list's length is the device's channel count. With 8 channels, index 2 gives the
  // pair 3 and 4; with one channel, index 0 gives 1 and 1.
  int n = (int)Send(dlg, secondId, CB_GETCOUNT);
  *first = static_cast<uint16_t>(sel + 1);
  *second = static_cast<uint16_t>(sel + 2 <= n ? sel + 2 : sel + 1);
  Select(dlg, secondId, *second - 1);
}

// Set when a driver change in the dialog closed the stream that ran when it
// opened: after OK or Cancel a stream runs again on the settings shown, even
// when they equal the running ones (the driver switched away and back).
bool gStreamClosedHere = false;

// Both tests matter: a stream that was not running before the dialog is not started by leaving it,
// and one that Apply has already restarted is not started twice.
bool StreamMustRestart() { return gStreamClosedHere && !AudioIsRunning(); }

void OnCancel(HWND dlg) {
  EndDialog(dlg, IDCANCEL);
  // Both comparisons must be made before gState is overwritten with the snapshot, or the changes
  // to undo could no longer be told.
  bool audioChanged = !AudioSettingsInStateAreEqual(*gState, *gTempState);
  bool midiChanged = !MIDISettingsInStateAreEqual(*gState, *gTempState);
  if (!audioChanged && !midiChanged) {
    if (StreamMustRestart()) TryToChangeAudio();
    return;
  }
  *gState = *gTempState;
  if (midiChanged) {
    // MIDI choices took effect as they were made, so restoring the record is not enough and the
    // old channel and ports are set again.
    SetMidiInputChannel(gState->mMidiInChan);
    ChooseMidiInput(gState->mMidiInDev);
    ChooseMidiOutput(gState->mMidiOutDev);
  }
  if (audioChanged) {
    // The driver comes first, then the probe for its devices, then the stream that opens one of
    // them.
    TryToChangeAudioDriverType();
    ProbeAudioIO();
    TryToChangeAudio();
  }
}

void OnCommand(HWND dlg, int id, int code) {
  char text[kStateTextSize];
  // Combos also notify about other events, such as opening and closing; only a changed selection
  // may edit gState.
  bool pick = code == CBN_SELCHANGE;
  switch (id) {
    case IDOK:
      // Restarting comes before EndDialog so that a refusal message still has its parent window.
      // Unchanged settings with a running stream close the dialog without interrupting the sound.
      if (!StatesAreEqual(*gState, *gActiveState) || StreamMustRestart()) RestartAudio(dlg);
      EndDialog(dlg, IDOK);
      break;
    case IDCANCEL: OnCancel(dlg); break;
    // The snapshot in gTempState is not renewed here, so Cancel after Apply still goes back to
    // what the dialog found on opening.
    case kApply: RestartAudio(dlg); break;
    case kDriver: {
      int sel = Selection(dlg, kDriver);
      // Picking the current driver again must not close a running stream, so it ends here.
      if (!pick || sel < 0 || sel == gState->mAudioDriver) break;
      gState->mAudioDriver = static_cast<uint16_t>(sel);
      // Has to be read before the driver changes, as that closes the stream. The flag is kept once
      // set, because on a second driver change no stream runs any more.
      gStreamClosedHere = gStreamClosedHere || AudioIsRunning();
      TryToChangeAudioDriverType();
      ProbeAudioIO();
      // Device names belong to a driver, so the new driver's first device replaces the old name.
      // With no devices the old text stays.
      if (!gAudioInputDevs.empty()) SetStateText(gState->mAudioInDev, gAudioInputDevs[0].name.c_str());
      if (!gAudioOutputDevs.empty()) SetStateText(gState->mAudioOutDev, gAudioOutputDevs[0].name.c_str());
      gState->mAudioOut1 = 1;
      gState->mAudioOut2 = 2;
      PopulateAudioDialogs(dlg);
      break;
    }
    case kInDevice:
    case kOutDevice:
      if (!pick || !SelectedText(dlg, id, text, sizeof text)) break;
      if (id == kInDevice) {
        SetStateText(gState->mAudioInDev, text);
        // The old pair may lie beyond the new device's channels, so each device pick starts again
        // from the first two.
        gState->mAudioIn1 = 1;
        gState->mAudioIn2 = 2;
      } else {
        SetStateText(gState->mAudioOutDev, text);
        gState->mAudioOut1 = 1;
        gState->mAudioOut2 = 2;
      }
      PopulateDriverSpecificControls(dlg);
      break;
    case kBufferSize:
    case kSubBlock:
      if (pick) OnBufferSizes(dlg);
      break;
    case kSampleRate:
      if (pick && SelectedText(dlg, kSampleRate, text, sizeof text)) SetStateText(gState->mAudioSR, text);
      break;
    case kIn1:
      if (pick) OnFirstChannel(dlg, kIn1, kIn2, &gState->mAudioIn1, &gState->mAudioIn2);
      break;
    case kIn2:
      // The second channel cannot be chosen freely: the pick is undone by selecting the stored
      // channel again, which OnFirstChannel derives from the first. The second output channel
      // works the same way.
      if (pick) Select(dlg, kIn2, gState->mAudioIn2 - 1);
      break;
    case kOut1:
      if (pick) OnFirstChannel(dlg, kOut1, kOut2, &gState->mAudioOut1, &gState->mAudioOut2);
      break;
    case kOut2:
      if (pick) Select(dlg, kOut2, gState->mAudioOut2 - 1);
      break;
    case kMidiIn:
      if (pick && SelectedText(dlg, kMidiIn, text, sizeof text)) {
        SetStateText(gState->mMidiInDev, text);
        // The port is switched at once, without Apply, which is why OnCancel has to switch it
        // back.
        ChooseMidiInput(gState->mMidiInDev);
      }
      break;
    case kMidiOut:
      if (pick && SelectedText(dlg, kMidiOut, text, sizeof text)) {
        SetStateText(gState->mMidiOutDev, text);
        ChooseMidiOutput(gState->mMidiOutDev);
      }
      break;
    case kMidiInChan:
      if (pick && Selection(dlg, kMidiInChan) >= 0) {
        gState->mMidiInChan = static_cast<uint16_t>(Selection(dlg, kMidiInChan));
        SetMidiInputChannel(gState->mMidiInChan);
      }
      break;
    case kMidiOutChan:
      // Only stored, unlike the input channel, which is also handed to a setter; OnCancel
      // therefore restores it by copying the record.
      if (pick && Selection(dlg, kMidiOutChan) >= 0)
        gState->mMidiOutChan = static_cast<uint16_t>(Selection(dlg, kMidiOutChan));
      break;
    case kSetup:
      if (code == BN_CLICKED) OpenSoundSettings(dlg);
      break;
    case kMono:
      // No test of pick here, because a checkbox reports a click and not CBN_SELCHANGE.
      gState->mMonoInput = IsDlgButtonChecked(dlg, kMono) ? 1 : 0;
      gFeeder.SetMono(gState->mMonoInput != 0);
      break;
    default: break;
  }
}

}  // namespace

INT_PTR PreferencesDlgProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM) {
  switch (msg) {
    case WM_INITDIALOG:
      // Filling must precede the snapshot: FillMidiPorts may turn a vanished port into "off", and
      // an earlier snapshot would make Cancel see a MIDI change and bring the dead name back.
      PopulatePreferencesDialog(hwnd);
      *gTempState = *gState;
      // The flag outlives the dialog, so a value left from an earlier run is cleared.
      gStreamClosedHere = false;
      return 1;
    case WM_COMMAND: OnCommand(hwnd, LOWORD(wp), HIWORD(wp)); return 1;
    default: return 0;
  }
}

void RunPreferences(HWND parent) {
  // After Cancel nothing is saved here, even if Apply was used in between.
  if (SHIM_DialogBox(&gPrefsResource, 40002, parent, PreferencesDlgProc, 0) == IDOK) UpdateINI();
}
