/*
 * Packs and unpacks channel-voice messages and prints system-exclusive bytes as hex. The makers
 * clear the record, then write a status byte from kind and channel, and data bytes held to 7 bits.
 * The value readers check StatusMsg() first, so a data byte is not taken for a value of another
 * kind.
 */
#include "fx/midi.h"

namespace {

// Goes to the nearest end instead of wrapping: 200 becomes 127, where a mask would give 72.
uint8_t DataByte(int v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 127 ? 127 : v)); }

// kNoteOn on channel 2 gives 0x92. The mask keeps a large channel out of the kind bits, so channel
// 16 becomes 0.
uint8_t StatusByte(int kind, int channel) { return static_cast<uint8_t>((kind << 4) | (channel & 0x0F)); }

}  // namespace

void IMidiMsg::Clear() {
  mOffset = 0;
  mStatus = mData1 = mData2 = 0;
}

void IMidiMsg::MakeNoteOnMsg(int noteNumber, int velocity, int offset, int channel) {
  Clear();
  mStatus = StatusByte(kNoteOn, channel);
  mData1 = DataByte(noteNumber);
  mData2 = DataByte(velocity);
  mOffset = offset;
}

void IMidiMsg::MakeNoteOffMsg(int noteNumber, int offset, int channel) {
  Clear();
  mStatus = StatusByte(kNoteOff, channel);
  mData1 = DataByte(noteNumber);
  mOffset = offset;
}

void IMidiMsg::MakePitchWheelMsg(double value, int channel) {
  Clear();
  mStatus = StatusByte(kPitchWheel, channel);
  // Centre 0 becomes 8192, the middle of 0..16383. A value of 1 would reach 16384, which needs a
  // 15th bit, so the upper end stops at 8191.
  double scaled = value * 8192.0;
  if (scaled > 8191.0) scaled = 8191.0;
  if (!(scaled > -8192.0)) scaled = -8192.0;  // also NaN
  int i = static_cast<int>(scaled) + 8192;
  // Low seven bits first: value 0.5 gives 12288, stored as 0 and 96.
  mData1 = static_cast<uint8_t>(i & 0x7F);
  mData2 = static_cast<uint8_t>((i >> 7) & 0x7F);
}

void IMidiMsg::MakeControlChangeMsg(EControlChangeMsg idx, double value, int channel) {
  Clear();
  mStatus = StatusByte(kControlChange, channel);
  mData1 = DataByte(static_cast<int>(idx));
  double scaled = value * 127.0;
  // Limited before the cast, because converting a double too large for int is undefined. NaN fails
  // the first comparison and gives 0. The fraction is dropped: 0.5 gives 63.
  mData2 = DataByte(scaled > 0.0 ? static_cast<int>(scaled < 127.0 ? scaled : 127.0) : 0);
}

IMidiMsg::EStatusMsg IMidiMsg::StatusMsg() const {
  // Within this range the high nibble is 8..14, so the cast below yields a named kind.
  if (mStatus < 0x80 || mStatus > 0xEF) return kNone;
  return static_cast<EStatusMsg>(mStatus >> 4);
}

int IMidiMsg::NoteNumber() const {
  EStatusMsg s = StatusMsg();
  return s == kNoteOff || s == kNoteOn || s == kPolyAftertouch ? Data1() : -1;
}

int IMidiMsg::Velocity() const {
  EStatusMsg s = StatusMsg();
  return s == kNoteOff || s == kNoteOn ? Data2() : -1;
}

int IMidiMsg::PolyAfterTouch() const { return StatusMsg() == kPolyAftertouch ? Data2() : -1; }

int IMidiMsg::ChannelAfterTouch() const { return StatusMsg() == kChannelAftertouch ? Data1() : -1; }

int IMidiMsg::Program() const { return StatusMsg() == kProgramChange ? Data1() : -1; }

double IMidiMsg::PitchWheel() const {
  if (StatusMsg() != kPitchWheel) return 0.0;
  // Reverses the maker: 0 and 96 give (12288 - 8192) / 8192 = 0.5. The highest reading is 8191 /
  // 8192, just under 1.
  return (Data1() + 128 * Data2() - 8192) / 8192.0;
}

double IMidiMsg::ControlChange(EControlChangeMsg idx) const {
  if (StatusMsg() == kControlChange && Data1() == static_cast<int>(idx)) return Data2() / 127.0;
  return -1.0;
}

const char* StatusMsgStr(IMidiMsg::EStatusMsg msg) {
  switch (msg) {
    case IMidiMsg::kNone: return "none";
    case IMidiMsg::kNoteOff: return "noteoff";
    case IMidiMsg::kNoteOn: return "noteon";
    case IMidiMsg::kPolyAftertouch: return "aftertouch";
    case IMidiMsg::kControlChange: return "controlchange";
    case IMidiMsg::kProgramChange: return "programchange";
    case IMidiMsg::kChannelAftertouch: return "channelaftertouch";
    case IMidiMsg::kPitchWheel: return "pitchwheel";
  }
  return "unknown";
}

void ISysEx::Clear() {
  mOffset = mSize = 0;
  mData = nullptr;
}

char* SysExStr(char* str, int size, const uint8_t* data, int dataSize) {
  if (!str || size < 1) return str;
  str[0] = '\0';
  if (!data || dataSize <= 0) return str;
  // Each byte takes three characters, the last one's blank becoming the terminator: size 8 holds
  // two bytes, as in "0A FF".
  int n = dataSize < size / 3 ? dataSize : size / 3;
  static const char kHex[] = "0123456789ABCDEF";
  for (int i = 0; i < n; i++) {
    str[3 * i] = kHex[data[i] >> 4];
    str[3 * i + 1] = kHex[data[i] & 0x0F];
    str[3 * i + 2] = ' ';
  }
  // With size below 3, n is 0 and the index would be -1; str is already "".
  if (n > 0) str[3 * n - 1] = '\0';
  return str;
}
