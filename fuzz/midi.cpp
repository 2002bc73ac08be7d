// MIDI message records against any bytes: three bytes make one short message
// whose every reader runs; all bytes make one system-exclusive record.
#include <cstdlib>
#include <vector>

#include "fx/midi.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (size_t i = 0; i + 3 <= size; i += 3) {
    IMidiMsg msg(0, data[i], data[i + 1], data[i + 2]);
    StatusMsgStr(msg.StatusMsg());
    msg.NoteNumber();
    msg.Velocity();
    msg.PolyAfterTouch();
    msg.ChannelAfterTouch();
    msg.Program();
    double wheel = msg.PitchWheel();
    if (!(wheel >= -1.0 && wheel <= 1.0)) std::abort();
    int controller = msg.ControlChangeIdx();
    if (controller < 0 || controller > 127) std::abort();
    double value = msg.ControlChange(msg.ControlChangeIdx());
    if (value != -1.0 && !(value >= 0.0 && value <= 1.0)) std::abort();
  }
  ISysEx sysex(0, data, (int)size);
  std::vector<char> text(size + 8);
  SysExStr(text.data(), (int)text.size(), sysex.mData, sysex.mSize);
  return 0;
}

std::vector<FuzzCase> FuzzSeeds() {
  return {
      {"notes", FuzzHex("90 3C 64  80 3C 00  A0 3C 20  B0 07 64  C0 05 00  D0 40 00  E0 00 40")},
      {"sysex", FuzzHex("F0 7E 7F 09 01 F7")},
  };
}

std::vector<FuzzCase> FuzzRegressions() {
  return {
      // A controller number with its top bit set became a controller enumerator.
      {"control-change-data-byte-128", FuzzHex("B0 80 7F  B5 FF FF")},
  };
}
