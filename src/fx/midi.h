// MIDI records of the plug-in framework: one short message (IMidiMsg) and one
// system-exclusive message (ISysEx), with makers for the channel-voice kinds
// and readers that answer -1 (or 0) for a message of another kind. Plain
// values: any thread may use its own copies.
#pragma once

#include <cstdint>

struct IMidiMsg {
  // The high nibble of a channel-voice status byte.
  enum EStatusMsg {
    kNone = 0,
    kNoteOff = 8,
    kNoteOn = 9,
    kPolyAftertouch = 10,
    kControlChange = 11,
    kProgramChange = 12,
    kChannelAftertouch = 13,
    kPitchWheel = 14
  };

  // A controller number 0..127; the common ones are named.
  enum EControlChangeMsg {
    kModWheel = 1,
    kBreathController = 2,
    kChannelVolume = 7,
    kPan = 10,
    kExpressionController = 11,
    kSustainOnOff = 64,
    kAllNotesOff = 123
  };

  int32_t mOffset;  // sample offset within the processed block
  uint8_t mStatus, mData1, mData2;

  IMidiMsg(int offset = 0, uint8_t status = 0, uint8_t data1 = 0, uint8_t data2 = 0)
      : mOffset(offset), mStatus(status), mData1(data1), mData2(data2) {}

  void Clear();

  // Channels are 0..15; note, velocity and controller values are kept to
  // 7 bits so that a data byte never reads as a status byte on the wire.
  void MakeNoteOnMsg(int noteNumber, int velocity, int offset, int channel = 0);
  void MakeNoteOffMsg(int noteNumber, int offset, int channel = 0);
  // value -1..1 (clamped to the 14-bit range), offset 0.
  void MakePitchWheelMsg(double value, int channel = 0);
  // value 0..1 (clamped).
  void MakeControlChangeMsg(EControlChangeMsg idx, double value, int channel = 0);

  int Channel() const { return mStatus & 0x0F; }
  // The kind of a channel-voice message (status 0x80..0xEF), else kNone.
  EStatusMsg StatusMsg() const;
  int NoteNumber() const;
  int Velocity() const;
  int PolyAfterTouch() const;
  int ChannelAfterTouch() const;
  int Program() const;
  // -1..1 for a pitch-wheel message, else 0.
  double PitchWheel() const;
  EControlChangeMsg ControlChangeIdx() const { return static_cast<EControlChangeMsg>(Data1()); }
  // 0..1 for a control change of controller idx, else -1.
  double ControlChange(EControlChangeMsg idx) const;
  void LogMsg() {}

 private:
  // Data bytes as 0..127: a top bit set by a faulty sender is not part of the
  // value (readers and the controller enumeration never see it).
  int Data1() const { return mData1 & 0x7F; }
  int Data2() const { return mData2 & 0x7F; }
};

// Name of a status kind: "noteon", "pitchwheel", ..., "unknown".
const char* StatusMsgStr(IMidiMsg::EStatusMsg msg);

struct ISysEx {
  int32_t mOffset;       // sample offset within the processed block
  int32_t mSize;         // bytes at mData
  const uint8_t* mData;  // not owned

  ISysEx(int offset = 0, const uint8_t* data = nullptr, int size = 0) : mOffset(offset), mSize(size), mData(data) {}
  void Clear();
  void LogMsg() {}
};

// Writes up to size/3 bytes as "%02X " groups into str (size bytes), the
// last blank replaced by the terminator; "" for no data. Returns str.
char* SysExStr(char* str, int size, const uint8_t* data, int dataSize);
