// The MIDI side of devices.h.
#include <RtAudio.h>
#include <RtMidi.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "fx/ifxstandalone.h"
#include "host/devices.h"

RtMidiIn* gMidiIn = nullptr;
RtMidiOut* gMidiOut = nullptr;
std::vector<std::string> gMIDIInputDevNames;
std::vector<std::string> gMIDIOutputDevNames;

namespace {

const char* const kVirtualInput = "virtual input";
const char* const kVirtualOutput = "virtual output";

// The input-channel setting as the MIDI thread reads it.
std::atomic<unsigned> gInputChannelFilter{0};

// The JACK ports left open at exit (see CloseMidiAtExit). Volatile: the
// compiler would otherwise drop a store that nothing reads, and the objects
// would be unreachable, a leak.
RtMidiIn* volatile gKeptJackInput = nullptr;
RtMidiOut* volatile gKeptJackOutput = nullptr;

void MIDICallback(double, std::vector<unsigned char>* message, void*) {
  if (message) HandleMidiMessage(message->data(), message->size());
}

bool JackServerRuns() {
  try {
    RtAudio probe(RtAudio::UNIX_JACK);  // keeps the JACK library quiet, too
    probe.showWarnings(false);
    return probe.getDeviceCount() > 0;
  } catch (RtAudioError&) {
    return false;
  }
}

// The MIDI system to use: the ALSA sequencer when this user can open it, else
// a running JACK server; UNSPECIFIED for none.
RtMidi::Api ChooseMidiApi() {
  std::vector<RtMidi::Api> compiled;
  RtMidi::getCompiledApi(compiled);
  auto has = [&](RtMidi::Api api) { return std::find(compiled.begin(), compiled.end(), api) != compiled.end(); };
  if (has(RtMidi::LINUX_ALSA) && access("/dev/snd/seq", R_OK | W_OK) == 0) return RtMidi::LINUX_ALSA;
  if (has(RtMidi::UNIX_JACK) && JackServerRuns()) return RtMidi::UNIX_JACK;
  return RtMidi::UNSPECIFIED;
}

int PortNumber(const std::vector<std::string>& names, const char* name) {
  for (size_t i = 0; i < names.size(); i++)
    if (names[i] == name) return static_cast<int>(i);
  return -1;
}

// Opens entry p of a name list on a port object: 0 none, 1 the virtual port,
// from 2 the port p - 2. A name that is not listed becomes "off".
template <class Port>
bool ChoosePort(Port* port, const std::vector<std::string>& names, const char* name, char* setting,
                const char* virtualName, const char* portName) {
  if (!port) return false;
  int p = PortNumber(names, name);
  if (p < 0) {
    SetStateText(setting, "off");
    UpdateINI();
    p = 0;
  }
  try {
    port->closePort();
    if (p == 1) port->openVirtualPort(virtualName);
    if (p >= 2) port->openPort(static_cast<unsigned>(p - 2), portName);
  } catch (RtMidiError& e) {
    e.printMessage();
    return false;
  }
  return true;
}

}  // namespace

bool InitialiseMidi() {
  CloseMidi();
  RtMidi::Api api = ChooseMidiApi();
  if (api == RtMidi::UNSPECIFIED) return false;
  try {
    gMidiIn = new RtMidiIn(api, "RtMidi Input Client");
    gMidiOut = new RtMidiOut(api, "RtMidi Output Client");
  } catch (RtMidiError& e) {
    e.printMessage();
    CloseMidi();
    return false;
  }
  gMidiIn->setCallback(MIDICallback, nullptr);
  gMidiIn->ignoreTypes(true, true, true);
  gInputChannelFilter.store(gState ? gState->mMidiInChan : 0);
  return true;
}

void ProbeMidiIO() {
  gMIDIInputDevNames.clear();
  gMIDIOutputDevNames.clear();
  if (!gMidiIn || !gMidiOut) return;
  gMIDIInputDevNames = {"off", kVirtualInput};
  gMIDIOutputDevNames = {"off", kVirtualOutput};
  try {
    for (unsigned i = 0, n = gMidiIn->getPortCount(); i < n; i++) gMIDIInputDevNames.push_back(gMidiIn->getPortName(i));
    for (unsigned i = 0, n = gMidiOut->getPortCount(); i < n; i++)
      gMIDIOutputDevNames.push_back(gMidiOut->getPortName(i));
  } catch (RtMidiError& e) {
    e.printMessage();
  }
}

int GetMIDIInPortNumber(const char* name) { return PortNumber(gMIDIInputDevNames, name); }
int GetMIDIOutPortNumber(const char* name) { return PortNumber(gMIDIOutputDevNames, name); }

bool ChooseMidiInput(const char* name) {
  gInputChannelFilter.store(gState->mMidiInChan);
  return ChoosePort(gMidiIn, gMIDIInputDevNames, name, gState->mMidiInDev, "To Zq-Vexel", "RtMidi Input");
}

bool ChooseMidiOutput(const char* name) {
  return ChoosePort(gMidiOut, gMIDIOutputDevNames, name, gState->mMidiOutDev, "From Zq-Vexel", "RtMidi Output");
}

void SetMidiInputChannel(unsigned channel) { gInputChannelFilter.store(channel); }

void CloseMidiAtExit() {
  // The JACK input's library unregisters its port while the port's client
  // still runs, and that client's process thread can read the port as it
  // goes (a crash seen at exit), and closing any JACK client can leave the
  // library's lock held for good (see CloseAudioAtExit). At exit the JACK
  // input stays open, its callback cancelled, the output's port closes (what
  // was sent goes out first), and the end of the process takes their clients
  // away; the objects stay reachable from here.
  if (gMidiIn && gMidiIn->getCurrentApi() == RtMidi::UNIX_JACK) {
    gMidiIn->cancelCallback();
    gKeptJackInput = gMidiIn;
    gMidiIn = nullptr;
  }
  if (gMidiOut && gMidiOut->getCurrentApi() == RtMidi::UNIX_JACK) {
    try {
      gMidiOut->closePort();
    } catch (RtMidiError& e) {
      e.printMessage();
    }
    gKeptJackOutput = gMidiOut;
    gMidiOut = nullptr;
  }
  CloseMidi();
}

void CloseMidi() {
  // Callbacks first, then the ports, the objects last: the JACK input must not
  // lose its port while a callback may still be delivered from it.
  if (gMidiIn) gMidiIn->cancelCallback();
  try {
    if (gMidiIn) gMidiIn->closePort();
    if (gMidiOut) gMidiOut->closePort();
  } catch (RtMidiError& e) {
    e.printMessage();
  }
  delete gMidiIn;
  delete gMidiOut;
  gMidiIn = nullptr;
  gMidiOut = nullptr;
  gMIDIInputDevNames.clear();
  gMIDIOutputDevNames.clear();
}

void HandleMidiMessage(const unsigned char* bytes, size_t size) {
  if (size == 0) return;
  if (size > 3) {
    std::printf("NOT EXPECTING %d midi callback msg len\n", static_cast<int>(size));
    std::fflush(stdout);
    return;
  }
  IMidiMsg msg(0, bytes[0], size > 1 ? bytes[1] : 0, size > 2 ? bytes[2] : 0);
  unsigned channel = gInputChannelFilter.load();
  if (channel != 0 && static_cast<unsigned>(msg.Channel() + 1) != channel) return;
  if (gPluginInstance) gPluginInstance->ProcessMidiMsg(&msg);
}
