// The standalone application's audio and MIDI devices: the driver list (the
// RtAudio APIs compiled in, JACK, PulseAudio and ALSA in that order of
// preference), the device lists, the one duplex stream of two 64-bit float
// channels each way (non-interleaved) that feeds the plug-in through an
// AudioFeeder, and the MIDI input and output objects over the ALSA sequencer or
// JACK. Everything here runs on the main thread except the two callbacks.
#pragma once

#include <string>
#include <vector>

#include "host/feeder.h"
#include "host/settings.h"

class RtAudio;
class RtMidiIn;
class RtMidiOut;
class IFxStandalone;

// The settings records (owned by the application, see app.h).
extern AppState* gState;
extern AppState* gTempState;
extern AppState* gActiveState;
extern IFxStandalone* gPluginInstance;

extern RtAudio* gDAC;      // null when the driver cannot be made
extern RtMidiIn* gMidiIn;  // null when no MIDI system answers
extern RtMidiOut* gMidiOut;
extern AudioFeeder gFeeder;

// Display names of the drivers, index = the "driver" setting.
const std::vector<std::string>& AudioDriverNames();

// One listed audio device.
struct AudioDevice {
  unsigned id;       // the library's device id
  std::string name;  // display name: the part after the last ": " of the library's name
  unsigned inputs, outputs;
  std::vector<unsigned> rates;
};
extern std::vector<AudioDevice> gAudioInputDevs;      // devices with inputs, in device order
extern std::vector<AudioDevice> gAudioOutputDevs;     // devices with outputs
extern std::vector<std::string> gMIDIInputDevNames;   // "off", "virtual input", the ports
extern std::vector<std::string> gMIDIOutputDevNames;  // "off", "virtual output", the ports

// Closes the stream and makes the audio object of gState's driver; false when
// it cannot be made (gDAC stays null).
bool TryToChangeAudioDriverType();
// Rebuilds both device lists from gDAC.
void ProbeAudioIO();
// Lists one device of the library: into the input and the output list by its
// channels; a device that could not be probed is left out and reported with
// the line "<name>: Probe Status = Unsuccessful" on standard output.
void ListAudioDevice(const AudioDevice& device, bool probed);
// The display name of a library device name.
std::string AudioDisplayName(const std::string& name);
// Index into the list whose name is name (whole-name match), -1 for none.
int FindAudioDevice(const std::vector<AudioDevice>& list, const char* name);

// (Re)starts the stream with gState's settings: devices by name within each
// list, the driver's default device where a name is not found, an output-only
// stream where there is no input device. When the new settings fail and a
// stream ran before, the last working settings are opened again (and copied
// back into gState's audio fields); *restored tells so. True when a stream
// with gState's settings runs.
bool TryToChangeAudio(bool* restored = nullptr);
// Stops and closes the stream, if any.
void CloseAudio();
// Closes the stream and deletes the audio object.
void CloseAudioDevice();
// The same at the program's end, but a JACK stream is only stopped: its client
// is left for the process's end to remove (see audio.cpp).
void CloseAudioAtExit();
bool AudioIsRunning();
// The buffer size and sample rate of the running stream (0 when none).
unsigned RunningBufferFrames();
unsigned RunningSampleRate();

// Creates the MIDI objects (callback installed, SysEx, timing and active
// sensing ignored); false and both null when no MIDI system answers.
bool InitialiseMidi();
// Rebuilds both MIDI name lists.
void ProbeMidiIO();
int GetMIDIInPortNumber(const char* name);
int GetMIDIOutPortNumber(const char* name);
// Opens the named port (closing the previous one); a name that matches no port
// becomes "off" in gState and the settings are saved.
bool ChooseMidiInput(const char* name);
bool ChooseMidiOutput(const char* name);
// The input-channel filter the MIDI thread applies (0 all, 1..16).
void SetMidiInputChannel(unsigned channel);
// Shuts MIDI down in a safe order: callback cancelled, ports closed, the
// objects deleted last.
void CloseMidi();
// The same at the program's end, but JACK clients stay open (an input's port
// cannot be closed safely while its client runs, nor any client while the
// server may be telling it of another, see audio.cpp); the process's end
// removes them.
void CloseMidiAtExit();

// The MIDI callback's work on one message (also for tests): 0 bytes ignored,
// 1..3 bytes to the plug-in (filtered by gState's input channel), longer ones
// reported on standard output and dropped.
void HandleMidiMessage(const unsigned char* bytes, size_t size);

// Saves gState (the settings file path is the application's; see app.h).
void UpdateINI();
