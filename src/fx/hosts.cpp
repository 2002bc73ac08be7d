/*
 * Turns a host's reported name into an EHost value and an EHost value into a display name.
 * LookUpHost searches a lower-case copy of the name for the parts in kHostNames, while
 * GetHostNameStr takes its text from the separate switch in DisplayName. A new host therefore
 * needs an entry in both places.
 */
#include "fx/hosts.h"

#include <cstdio>
#include <cstring>

#include "fx/log.h"

namespace {

struct HostName {
  const char* part;  // lower-case text looked for in the host's name
  EHost host;
};

// Tested in this order: the first part found wins.
const HostName kHostNames[] = {
    {"cubase", kHostCubase},
    {"tornel", kHostTornel},
    {"nuendo", kHostNuendo},
    {"cakewalk", kHostSonar},
    {"samplitude", kHostSamplitude},
    {"fruity", kHostFL},
    {"live", kHostAbletonLive},
    {"melodyne", kHostMelodyneStudio},
    {"vstmanlib", kHostVSTScanner},
    {"aulab", kHostAULab},
    {"garageband", kHostGarageBand},
    {"forte", kHostForte},
    {"chainer", kHostChainer},
    {"audition", kHostAudition},
    {"orion", kHostOrion},
    {"sawstudio", kHostSAWStudio},
    {"logic", kHostLogic},
    {"digital", kHostDigitalPerformer},
    {"audiomulch", kHostAudioMulch},
    {"presonus", kHostStudioOne},
    {"vst3plugintesthost", kHostVST3TestHost},
    {"protools", kHostProTools},
    {"ardour", kHostArdour},
    {"openmpt", kHostOpenMPT},
    {"renoise", kHostRenoise},
    {"standalone", kHostStandalone},
    {"mixcraft", kHostMixcraft},
};

// Values without a case of their own, kHostUninit and kHostUnknown among them, give "Unknown", so
// the result is never null.
const char* DisplayName(EHost host) {
  switch (host) {
    case kHostCubase: return "Cubase";
    case kHostTornel: return "Tornel";
    case kHostNuendo: return "Nuendo";
    case kHostSonar: return "Sonar";
    case kHostVegas: return "Vegas";
    case kHostFL: return "FLStudio";
    case kHostSamplitude: return "Samplitude";
    case kHostAbletonLive: return "Live";
    case kHostVSTScanner: return "VSTScanner";
    case kHostAULab: return "AULab";
    case kHostForte: return "Forte";
    case kHostChainer: return "Chainer";
    case kHostAudition: return "Audition";
    case kHostOrion: return "Orion";
    case kHostSAWStudio: return "SAWStudio";
    case kHostLogic: return "Logic";
    case kHostGarageBand: return "GarageBand";
    case kHostDigitalPerformer: return "DigitalPerformer";
    case kHostStandalone: return "Standalone";
    case kHostAudioMulch: return "AudioMulch";
    case kHostStudioOne: return "StudioOne";
    case kHostVST3TestHost: return "VST3PluginTestHost";
    case kHostProTools: return "ProTools";
    case kHostArdour: return "Ardour";
    case kHostRenoise: return "Renoise";
    case kHostOpenMPT: return "OpenMPT";
    default: return "Unknown";
  }
}

}  // namespace

EHost LookUpHost(const char* name) {
  if (!name) return kHostUnknown;
  char cut[256];
  // Cuts the name to 255 characters and a terminator, so that its lower-case copy fits the second
  // buffer of the same size.
  snprintf(cut, sizeof(cut), "%s", name);
  char lower[256];
  ToLower(lower, cut);
  for (const HostName& h : kHostNames) {
    // A part may stand anywhere in the name: "Ableton Live 11" matches "live". A name holding both
    // "live" and "logic" gives kHostAbletonLive, because that row comes first, so a short or
    // common part placed early can hide later rows.
    if (strstr(lower, h.part)) return h.host;
  }
  return kHostUnknown;
}

void GetHostNameStr(EHost host, char* name) {
  // The buffer must have room for 32 bytes. A longer name would be cut and still terminated, and a
  // null buffer is left alone.
  if (name) snprintf(name, 32, "%s", DisplayName(host));
}
