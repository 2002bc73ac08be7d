// The host applications the plug-in framework recognises by name. The
// standalone application identifies itself as "standalone" (kHostStandalone).
// Stateless lookups over a constant table: any thread.
#pragma once

enum EHost {
  kHostUninit = -1,
  kHostUnknown = 0,
  kHostTornel = 1,
  kHostProTools = 2,
  kHostCubase = 3,
  kHostNuendo = 4,
  kHostSonar = 5,
  kHostVegas = 6,
  kHostFL = 7,
  kHostSamplitude = 8,
  kHostAbletonLive = 9,
  kHostMelodyneStudio = 12,
  kHostVSTScanner = 13,
  kHostAULab = 14,
  kHostForte = 15,
  kHostChainer = 16,
  kHostAudition = 17,
  kHostOrion = 18,
  kHostSAWStudio = 20,
  kHostLogic = 21,
  kHostGarageBand = 22,
  kHostDigitalPerformer = 23,
  kHostStandalone = 24,
  kHostAudioMulch = 25,
  kHostStudioOne = 26,
  kHostVST3TestHost = 27,
  kHostArdour = 28,
  kHostRenoise = 29,
  kHostOpenMPT = 30,
  kHostMixcraft = 31
};

// The kind of the first known name part found in the name, ignoring case
// (only its first 255 characters are looked at); kHostUnknown for none.
EHost LookUpHost(const char* name);
// Copies the host kind's display name (at most 32 bytes with the terminator).
void GetHostNameStr(EHost host, char* name);
