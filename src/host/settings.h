// AppState: the standalone application's settings record (audio driver and
// devices, sample rate, buffer and sub-block sizes as text, channel numbers,
// mono input, MIDI ports and channels) and its file "settings.ini" in the
// user's configuration folder ($XDG_CONFIG_HOME/Zq-Vexel/, by default
// ~/.config/Zq-Vexel/). Texts are at most kStateTextMax bytes, cut at a
// character boundary. Main thread only.
#pragma once

#include <cstdint>
#include <string>

constexpr int kStateTextSize = 100;  // bytes of a text field, terminator included
constexpr int kStateTextMax = kStateTextSize - 1;

struct AppState {
  uint16_t mAudioDriver;             // index into the driver list (JACK, PulseAudio, ALSA as compiled)
  char mAudioInDev[kStateTextSize];  // device display name; "" = the driver's default
  char mAudioOutDev[kStateTextSize];
  char mAudioSR[kStateTextSize];                          // sample rate in Hz, as text
  char mAudioIOVS[kStateTextSize];                        // buffer size in frames, as text
  char mAudioSigVS[kStateTextSize];                       // sub-block size in frames, as text
  uint16_t mAudioIn1, mAudioIn2, mAudioOut1, mAudioOut2;  // 1-based channels
  uint16_t mMonoInput;                                    // 1: the left input feeds both plug-in inputs
  char mMidiInDev[kStateTextSize];                        // "off", "virtual input" or a port name
  char mMidiOutDev[kStateTextSize];                       // "off", "virtual output" or a port name
  uint16_t mMidiInChan, mMidiOutChan;                     // 0 all, 1..16
};

// The built-in defaults: the driver of first preference, no device named (the
// driver's default devices), 44100 Hz, buffer 512, sub-blocks of 32, channels
// 1 and 2, MIDI off.
void SetDefaultState(AppState* state);

// Copies text into a field: at most kStateTextMax bytes, never splitting a
// UTF-8 sequence; null counts as empty.
void SetStateText(char* field, const char* text);

// Field by field (texts up to their terminator).
bool AudioSettingsInStateAreEqual(const AppState& a, const AppState& b);
bool MIDISettingsInStateAreEqual(const AppState& a, const AppState& b);
bool StatesAreEqual(const AppState& a, const AppState& b);

// The settings folder with a trailing '/': $XDG_CONFIG_HOME/Zq-Vexel/ when
// that variable holds an absolute path, else $HOME/.config/Zq-Vexel/; "" when
// neither is usable.
std::string SettingsFolder();

// Creates the folder and its missing parents with mode 0700 (the umask left
// alone; the folder itself is set to 0700 when the umask took owner bits).
// True when it exists as a folder afterwards.
bool MakeSettingsFolder(const std::string& folder);

// What LoadSettingsFile found.
enum class SettingsFile {
  kNone,        // no file there: state untouched
  kRead,        // read: every valid value taken
  kUnreadable,  // a file (or folder) there that cannot be read: state untouched
};

// Reads the settings file into state: every valid value it holds is taken
// (ReadSettings), whatever else the file holds. A file that exists but cannot
// be read is left alone and reported through why (the system's reason).
SettingsFile LoadSettingsFile(AppState* state, const std::string& path, std::string* why);

// Reads every valid value that the file holds into state; sections and keys
// compare without case. A missing key, or a value that is not valid (a
// number out of range; a sample rate or buffer size that is not a whole
// number of at most 9 digits), gets its missing-key default: "" for the audio
// devices, "no input"/"no output" for the MIDI ports, the built-in values
// otherwise. Texts are cut to kStateTextMax bytes.
void ReadSettings(AppState* state, const std::string& path);

// Writes the whole file with every key of state in its order ([audio]
// driver, indev, outdev, in1, in2, out1, out2, monoinput, iovs, sigvs, sr;
// [midi] indev, outdev, inchan, outchan), through a temporary file renamed
// over it (over the file a link names, with that file's permissions);
// nothing when the file already holds exactly that. False when the file could
// not be written.
bool WriteSettings(const AppState& state, const std::string& path);
