// The audio side of devices.h: driver list, device lists, the stream.
#include <RtAudio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "fx/ifxstandalone.h"
#include "host/devices.h"

RtAudio* gDAC = nullptr;
AudioFeeder gFeeder;
std::vector<AudioDevice> gAudioInputDevs;
std::vector<AudioDevice> gAudioOutputDevs;

namespace {

// The JACK audio object left open at exit (see CloseAudioAtExit). Volatile:
// the compiler would otherwise drop a store that nothing reads, and the object
// would be unreachable, a leak.
RtAudio* volatile gKeptJackDac = nullptr;

struct Driver {
  RtAudio::Api api;
  const char* name;
};

// The drivers compiled into the audio library, in order of preference.
const std::vector<Driver>& Drivers() {
  static const std::vector<Driver> drivers = [] {
    const Driver preferred[] = {
        {RtAudio::UNIX_JACK, "JACK"}, {RtAudio::LINUX_PULSE, "PulseAudio"}, {RtAudio::LINUX_ALSA, "ALSA"}};
    std::vector<RtAudio::Api> compiled;
    RtAudio::getCompiledApi(compiled);
    std::vector<Driver> list;
    for (const Driver& d : preferred)
      if (std::find(compiled.begin(), compiled.end(), d.api) != compiled.end()) list.push_back(d);
    return list;
  }();
  return drivers;
}

// The settings of the running stream, in the form the library took them.
struct Running {
  bool open = false;
  unsigned bufferFrames = 0;
  unsigned sampleRate = 0;
} gRunning;

bool gHadStream = false;  // gActiveState holds settings a stream ran with

int AudioCallback(void* out, void* in, unsigned int n, double, RtAudioStreamStatus status, void*) {
  gFeeder.Process(static_cast<double*>(out), static_cast<const double*>(in), n, status != 0);
  return 0;
}

// The listed device to use for a stored name: the named one, else the
// driver's default when it is listed, else the first; -1 for an empty list.
int ChooseDevice(const std::vector<AudioDevice>& list, const char* name, unsigned defaultId) {
  int at = FindAudioDevice(list, name);
  if (at >= 0 || list.empty()) return at;
  for (size_t i = 0; i < list.size(); i++)
    if (list[i].id == defaultId) return static_cast<int>(i);
  return 0;
}

// The first channel (0-based) for a 1-based setting, so that count channels fit.
unsigned FirstChannel(unsigned setting, unsigned count, unsigned available) {
  unsigned first = setting >= 1 ? setting - 1 : 0;
  return first + count > available ? 0 : first;
}

// The devices a stream opens with: indexes into the two lists (in -1 for an
// output-only stream), out -1 when there is no output device.
struct Chosen {
  int in = -1, out = -1;
};

Chosen ChooseDevices(const AppState& s) {
  Chosen c;
  c.out = ChooseDevice(gAudioOutputDevs, s.mAudioOutDev, gDAC->getDefaultOutputDevice());
  if (c.out >= 0) c.in = ChooseDevice(gAudioInputDevs, s.mAudioInDev, gDAC->getDefaultInputDevice());
  return c;
}

// One try at opening and starting a stream on the chosen devices; throws the
// library's refusal, leaving the stream to be closed by the caller.
void OpenAndStart(const AppState& s, const Chosen& c, unsigned rate, unsigned frames, int subBlock) {
  const AudioDevice& od = gAudioOutputDevs[c.out];
  RtAudio::StreamParameters outParams;
  outParams.deviceId = od.id;
  outParams.nChannels = std::min(2u, od.outputs);
  outParams.firstChannel = FirstChannel(s.mAudioOut1, outParams.nChannels, od.outputs);
  RtAudio::StreamParameters inParams;
  if (c.in >= 0) {
    const AudioDevice& id = gAudioInputDevs[c.in];
    inParams.deviceId = id.id;
    inParams.nChannels = std::min(2u, id.inputs);
    inParams.firstChannel = FirstChannel(s.mAudioIn1, inParams.nChannels, id.inputs);
  }
  RtAudio::StreamOptions options;
  options.flags = RTAUDIO_NONINTERLEAVED;
  options.streamName = "Zq-Vexel";
  gDAC->openStream(&outParams, c.in >= 0 ? &inParams : nullptr, RTAUDIO_FLOAT64, rate, &frames, AudioCallback, nullptr,
                   &options);
  // The plug-in gets the block size and rate of the stream that runs; the
  // output of a stream wider than 2 channels is never opened (2 at most).
  subBlock = std::min<int>(subBlock, static_cast<int>(frames));
  unsigned runningRate = gDAC->getStreamSampleRate();
  if (gPluginInstance) {
    gPluginInstance->SetBlockSize(subBlock);
    gPluginInstance->SetSampleRate(runningRate);
    gPluginInstance->Reset();
  }
  gFeeder.Start(gPluginInstance, subBlock, c.in >= 0 ? static_cast<int>(inParams.nChannels) : 0, s.mMonoInput != 0,
                static_cast<int>(outParams.nChannels));
  gDAC->startStream();
  gRunning = Running{true, frames, runningRate};
}

// A sound server numbers its devices by their place among its clients, which
// come and go, and a busy server can turn away the library's short-lived query
// client: the devices are found by name in a list probed just before the
// open, and an empty list or a refused open is tried again on a list probed
// anew before the failure stands.
const int kOpenAttempts = 3;
const int kRetryWaitMs = 100;  // times the attempt number

// Opens and starts a stream with the given settings; false (and no stream)
// when no output device is listed or the library refuses.
bool InitialiseAudio(const AppState& s) {
  CloseAudio();
  if (!gDAC) return false;
  unsigned rate = static_cast<unsigned>(std::max(1, std::atoi(s.mAudioSR)));
  unsigned frames = static_cast<unsigned>(std::clamp(std::atoi(s.mAudioIOVS), 16, 8192));
  int subBlock = std::clamp(std::atoi(s.mAudioSigVS), 1, AudioFeeder::kMaxSubBlock);
  bool told = false;
  for (int attempt = 1;; attempt++) {
    if (attempt > 1) std::this_thread::sleep_for(std::chrono::milliseconds(kRetryWaitMs * (attempt - 1)));
    ProbeAudioIO();
    Chosen c = ChooseDevices(s);
    if (c.out < 0) {
      if (attempt == kOpenAttempts) return false;
      continue;
    }
    if (!told) {
      const AudioDevice& od = gAudioOutputDevs[c.out];
      std::printf("\ntrying to start audio stream @ %u sr, %u iovs, %d sigvs\nindev = %d:%s\noutdev = %d:%s\n", rate,
                  frames, subBlock, c.in >= 0 ? static_cast<int>(gAudioInputDevs[c.in].id) : -1,
                  c.in >= 0 ? gAudioInputDevs[c.in].name.c_str() : "none", static_cast<int>(od.id), od.name.c_str());
      std::fflush(stdout);
      told = true;
    }
    try {
      OpenAndStart(s, c, rate, frames, subBlock);
      return true;
    } catch (RtAudioError& e) {
      CloseAudio();
      if (attempt == kOpenAttempts) {
        e.printMessage();
        return false;
      }
    }
  }
}

}  // namespace

const std::vector<std::string>& AudioDriverNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> list;
    for (const Driver& d : Drivers()) list.push_back(d.name);
    return list;
  }();
  return names;
}

void CloseAudio() {
  gRunning = Running{};
  if (!gDAC) return;
  try {
    if (gDAC->isStreamRunning()) gDAC->abortStream();
  } catch (RtAudioError& e) {
    e.printMessage();
  }
  if (gDAC->isStreamOpen()) gDAC->closeStream();
}

bool AudioIsRunning() { return gRunning.open; }
unsigned RunningBufferFrames() { return gRunning.bufferFrames; }
unsigned RunningSampleRate() { return gRunning.sampleRate; }

void CloseAudioDevice() {
  CloseAudio();
  delete gDAC;
  gDAC = nullptr;
}

void CloseAudioAtExit() {
  // Closing a JACK client while the server tells it of another client coming
  // (another JACK program starting, a busy server late with its messages) can
  // leave the JACK library's lock held for good, and the program would never
  // end. At exit the stream stops, and the end of the process takes its client
  // away; the object stays reachable from here.
  if (gDAC && gDAC->getCurrentApi() == RtAudio::UNIX_JACK) {
    gRunning = Running{};
    try {
      if (gDAC->isStreamRunning()) gDAC->abortStream();
    } catch (RtAudioError& e) {
      e.printMessage();
    }
    gKeptJackDac = gDAC;
    gDAC = nullptr;
  }
  CloseAudioDevice();
}

bool TryToChangeAudioDriverType() {
  CloseAudioDevice();
  const std::vector<Driver>& drivers = Drivers();
  if (drivers.empty()) return false;
  if (gState->mAudioDriver >= drivers.size()) gState->mAudioDriver = 0;
  try {
    gDAC = new RtAudio(drivers[gState->mAudioDriver].api);
    gDAC->showWarnings(false);
  } catch (RtAudioError& e) {
    e.printMessage();
    gDAC = nullptr;
  }
  return gDAC != nullptr;
}

std::string AudioDisplayName(const std::string& name) {
  size_t at = name.rfind(": ");
  return at == std::string::npos ? name : name.substr(at + 2);
}

int FindAudioDevice(const std::vector<AudioDevice>& list, const char* name) {
  for (size_t i = 0; i < list.size(); i++)
    if (list[i].name == name) return static_cast<int>(i);
  return -1;
}

void ListAudioDevice(const AudioDevice& device, bool probed) {
  if (!probed) {
    std::printf("%s: Probe Status = Unsuccessful\n", device.name.c_str());
    std::fflush(stdout);
    return;
  }
  if (device.inputs > 0) gAudioInputDevs.push_back(device);
  if (device.outputs > 0) gAudioOutputDevs.push_back(device);
}

void ProbeAudioIO() {
  gAudioInputDevs.clear();
  gAudioOutputDevs.clear();
  if (!gDAC) return;
  unsigned count = gDAC->getDeviceCount();
  for (unsigned id = 0; id < count; id++) {
    RtAudio::DeviceInfo info;
    try {
      info = gDAC->getDeviceInfo(id);
    } catch (RtAudioError&) {
      info.probed = false;
    }
    std::string name = info.name.empty() ? "device " + std::to_string(id) : AudioDisplayName(info.name);
    ListAudioDevice(AudioDevice{id, name, info.inputChannels, info.outputChannels, info.sampleRates}, info.probed);
  }
}

bool TryToChangeAudio(bool* restored) {
  if (restored) *restored = false;
  if (InitialiseAudio(*gState)) {
    *gActiveState = *gState;
    gHadStream = true;
    return true;
  }
  if (!gHadStream) return false;
  // The new settings were refused: the previous working ones play on.
  AppState previous = *gActiveState;
  previous.mMidiInChan = gState->mMidiInChan;  // MIDI settings are not the stream's
  previous.mMidiOutChan = gState->mMidiOutChan;
  SetStateText(previous.mMidiInDev, gState->mMidiInDev);
  SetStateText(previous.mMidiOutDev, gState->mMidiOutDev);
  bool otherDriver = previous.mAudioDriver != gState->mAudioDriver;
  *gState = previous;
  if (otherDriver) {
    TryToChangeAudioDriverType();
    ProbeAudioIO();
  }
  if (!InitialiseAudio(*gState)) return false;
  *gActiveState = *gState;
  if (restored) *restored = true;
  return false;
}
