/*
 * Checks MIDI message packing and reading, host name lookup, log timestamps and the bytes the
 * standalone adapter sends out. Most tests feed literal values straight to one function and
 * compare the results. The output path is covered twice: a table checks the encoding with no
 * device, then a port test sends three messages through a real JACK connection and reads them back
 * in order. That port test depends on JACK, so the table is what covers the encoding elsewhere.
 */
#include <gtest/gtest.h>

#include <RtMidi.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/strbuf.h"
#include "fx/hosts.h"
#include "fx/log.h"
#include "fx/midi.h"
#include "needs.h"
#include "support_plug.h"

namespace {

TEST(Midi, MakersAndReaders) {
  IMidiMsg msg;
  // The wheel is a 14-bit value centred on 8192, low seven bits in mData1. Full up would be 8192 +
  // 8192 = 16384, one more than fits, so it is held at 16383, which is 127 and 127.
  msg.MakePitchWheelMsg(1.0, 0);
  EXPECT_EQ(msg.mStatus, 0xE0);
  EXPECT_EQ(msg.mData1, 127);
  EXPECT_EQ(msg.mData2, 127);
  msg.MakePitchWheelMsg(-1.0, 2);
  EXPECT_EQ(msg.mData1 + 128 * msg.mData2, 0);
  EXPECT_DOUBLE_EQ(msg.PitchWheel(), -1.0);
  EXPECT_EQ(msg.Channel(), 2);
  // 128 * 64 + 0 = 8192, the exact centre, so the reading is exactly zero.
  IMidiMsg centre(0, 0xE0, 0, 64);
  EXPECT_DOUBLE_EQ(centre.PitchWheel(), 0.0);

  // Channels are zero-based here: 0x90 with channel 5 in the low four bits gives 0x95.
  msg.MakeNoteOnMsg(60, 100, 17, 5);
  EXPECT_EQ(msg.mStatus, 0x95);
  EXPECT_EQ(msg.mOffset, 17);
  EXPECT_EQ(msg.StatusMsg(), IMidiMsg::kNoteOn);
  EXPECT_EQ(msg.NoteNumber(), 60);
  EXPECT_EQ(msg.Velocity(), 100);
  // A reader asked about another kind of message answers -1, which no real data byte can equal.
  EXPECT_EQ(msg.Program(), -1);
  // 200 is clamped to 127; masking would have given 72. The readers mask instead, as the last test
  // shows.
  msg.MakeNoteOffMsg(200, 0, 0);  // kept to 7 bits on the wire
  EXPECT_EQ(msg.mData1, 127);
  EXPECT_EQ(msg.Velocity(), 0);

  // 0.5 * 127 = 63.5 is cut down to 63, so reading it back gives 63 / 127 and not 0.5.
  msg.MakeControlChangeMsg(IMidiMsg::kChannelVolume, 0.5, 0);
  EXPECT_EQ(msg.mData2, 63);
  EXPECT_NEAR(msg.ControlChange(IMidiMsg::kChannelVolume), 63 / 127.0, 1e-12);
  EXPECT_EQ(msg.ControlChange(IMidiMsg::kPan), -1.0);
  EXPECT_EQ(msg.NoteNumber(), -1);

  struct StatusCase {
    uint8_t status;
    IMidiMsg::EStatusMsg kind;
  };
  // For channel messages the high four bits pick the kind, so the channel bits in 0xA3 or 0xDF
  // make no difference. System messages such as 0xF8 and bytes below 0x80 both give kNone.
  const StatusCase statuses[] = {{0x80, IMidiMsg::kNoteOff},       {0xA3, IMidiMsg::kPolyAftertouch},
                                 {0xC0, IMidiMsg::kProgramChange}, {0xDF, IMidiMsg::kChannelAftertouch},
                                 {0xEF, IMidiMsg::kPitchWheel},    {0xF8, IMidiMsg::kNone},
                                 {0x40, IMidiMsg::kNone}};
  for (const StatusCase& c : statuses) EXPECT_EQ(IMidiMsg(0, c.status).StatusMsg(), c.kind) << int(c.status);
  EXPECT_STREQ(StatusMsgStr(IMidiMsg::kPitchWheel), "pitchwheel");
  EXPECT_STREQ(StatusMsgStr(static_cast<IMidiMsg::EStatusMsg>(3)), "unknown");
  EXPECT_STREQ(StatusMsgStr(static_cast<IMidiMsg::EStatusMsg>(15)), "unknown");

  const uint8_t data[4] = {0xF0, 0x7E, 0x01, 0xF7};
  // Each byte takes two digits and a separator, the last separator's place going to the
  // terminator: 4 * 3 = 12 fits exactly.
  char text[12];
  EXPECT_STREQ(SysExStr(text, sizeof(text), data, 4), "F0 7E 01 F7");
  // Two bytes need six characters with the terminator and three need nine, so the text stops after
  // a whole byte and never shows half of one.
  char small[7];
  EXPECT_STREQ(SysExStr(small, sizeof(small), data, 4), "F0 7E");
  EXPECT_STREQ(SysExStr(text, sizeof(text), nullptr, 0), "");
}

TEST(Hosts, FirstMatchingNamePartWins) {
  struct Case {
    const char* name;
    EHost host;
  };
  // Matching ignores case and accepts a part of the name. "Cubase Live" pins down that the word
  // "Live" alone does not select kHostAbletonLive.
  const Case cases[] = {
      {"Standalone", kHostStandalone},
      {"LOGIC Pro", kHostLogic},
      {"Ableton Live 11", kHostAbletonLive},
      {"Cubase Live", kHostCubase},
      {"", kHostUnknown},
      {"some editor", kHostUnknown},
      {"Digital Performer", kHostDigitalPerformer},
  };
  for (const Case& c : cases) EXPECT_EQ(LookUpHost(c.name), c.host) << c.name;
  EXPECT_EQ(LookUpHost(nullptr), kHostUnknown);
  std::string longName(400, 'x');
  longName += "standalone";  // beyond the 255 characters looked at
  EXPECT_EQ(LookUpHost(longName.c_str()), kHostUnknown);
  char name[32];
  GetHostNameStr(kHostStandalone, name);
  EXPECT_STREQ(name, "Standalone");
  GetHostNameStr(kHostVegas, name);
  EXPECT_STREQ(name, "Vegas");
  GetHostNameStr(static_cast<EHost>(19), name);
  EXPECT_STREQ(name, "Unknown");
}

TEST(Log, TimestampsAndTexts) {
  BASE_String stamp;
  // The compiler's date pads a one-digit day with a second space; the stamp closes that gap and
  // drops the year and the seconds.
  CompileTimestamp("Feb  1 2020", "12:34:56", &stamp);
  EXPECT_STREQ(stamp.Get(), "[Feb 1 12:34]");
  EXPECT_STREQ(AppendTimestamp("Feb  1 2020", "12:34:56", "v1"), "v1 [Feb 1 12:34]");
  std::string now = CurrentTime();
  ASSERT_EQ(now.size(), 20u) << now;  // "YYYYMMDD HH:MM +hhmm"
  // Eight date digits, a space, five characters of time and another space put the sign of the zone
  // offset at index 15.
  EXPECT_TRUE(now[15] == '+' || now[15] == '-');
  char lower[16];
  ToLower(lower, "MiXeD 1");
  EXPECT_STREQ(lower, "mixed 1");
  EXPECT_TRUE(IsWhitespace('\t'));
  EXPECT_FALSE(IsWhitespace('x'));
}

// The bytes the adapter sends, as a table; the port test below sends some of
// them through a real MIDI system.
TEST(StandaloneMidi, OutputBytesKeepSystemMessagesAndShortMessagesShort) {
  struct Case {
    const char* what;
    IMidiMsg msg;
    unsigned short channel;
    std::vector<unsigned char> bytes;
  };
  // The channel argument counts from 1, and 0 leaves the message's own channel: 3 turns 0x90 into
  // 0x92, 16 turns 0xC0 into 0xCF. System messages must skip this step because their low four bits
  // name the message; clock 0xF8 rewritten to channel 3 would become 0xF2, song position.
  const Case cases[] = {
      {"note-on to channel 3", IMidiMsg(0, 0x90, 60, 100), 3, {0x92, 60, 100}},
      {"all channels keep theirs", IMidiMsg(0, 0x95, 60, 100), 0, {0x95, 60, 100}},
      {"program change is two bytes", IMidiMsg(0, 0xC0, 5, 0), 16, {0xCF, 5}},
      {"channel pressure is two bytes", IMidiMsg(0, 0xD1, 70, 0), 0, {0xD1, 70}},
      {"clock keeps its status", IMidiMsg(0, 0xF8), 3, {0xF8}},
      {"song position", IMidiMsg(0, 0xF2, 1, 2), 3, {0xF2, 1, 2}},
      {"song select", IMidiMsg(0, 0xF3, 4), 3, {0xF3, 4}},
      {"system exclusive is not a short message", IMidiMsg(0, 0xF0, 1, 2), 3, {}},
      {"a data byte is no message", IMidiMsg(0, 0x40, 1, 2), 3, {}},
  };
  for (const Case& c : cases) {
    unsigned char bytes[3];
    // The return value is the count of bytes to send, and 0 means nothing to send, which compares
    // equal to the empty rows.
    int n = IFxStandalone::MidiOutBytes(c.msg, c.channel, bytes);
    EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + n), c.bytes) << c.what;
  }
  // Without declared MIDI or without an output nothing is sent.
  unsigned short channel = 3;
  TestPlugConfig config;
  config.info.mMidiOutChan = &channel;
  TestPlug plug(config);
  IMidiMsg note(0, 0x90, 60, 100);
  EXPECT_FALSE(plug.SendMidiMsg(&note));
  // From here MIDI is declared but no output is set, so the second plug tests the other reason to
  // refuse.
  config.doesMidi = true;
  TestPlug noOutput(config);
  EXPECT_FALSE(noOutput.SendMidiMsg(&note));
  ISysEx sysex(0, nullptr, 0);
  EXPECT_FALSE(noOutput.SendSysEx(&sysex));
}

TEST(StandaloneMidi, NoteOnLeavesOnTheChosenChannelThroughAJackPort) {
  ZQ_NEEDS_JACK();  // without it the byte table above still covers the encoding
  // The JACK input of the MIDI library unregisters its port while its client is
  // still active, which now and then crashes the client's process thread; so the
  // sink is never closed and lives, reachable, until the test program exits.
  static RtMidiIn* in = nullptr;
  std::unique_ptr<RtMidiOut> out;
  try {
    if (!in) in = new RtMidiIn(RtMidi::UNIX_JACK, "zqfx test in");
    // RtMidi inputs skip sysex, timing and active sensing messages by default, and the clock byte
    // sent below is a timing message.
    in->ignoreTypes(false, false, false);
    // The sink has to exist before the output lists its ports, or the search below cannot find it.
    in->openVirtualPort("zqfx-sink");
    out.reset(new RtMidiOut(RtMidi::UNIX_JACK, "zqfx test out"));
  } catch (RtMidiError& e) {
    ZQ_SKIP_UNLESS(false, "JACK MIDI unavailable: " << e.getMessage());
  }
  int port = -1;
  for (unsigned i = 0; i < out->getPortCount(); i++) {
    // Listed names can carry more than the port's own name, such as the client's, so a part is
    // searched for.
    if (out->getPortName(i).find("zqfx-sink") != std::string::npos) port = static_cast<int>(i);
  }
  // Stops here while port is still -1, before the cast to unsigned would turn it into a huge
  // index.
  ASSERT_GE(port, 0) << "the virtual input port is not listed";
  out->openPort(static_cast<unsigned>(port));

  unsigned short channel = 3;
  TestPlugConfig config;
  config.doesMidi = true;
  // A borrowed pointer: out and channel are declared before plug, so they are destroyed after it.
  config.info.mRtMidiOut = out.get();
  config.info.mMidiOutChan = &channel;
  TestPlug plug(config);
  IMidiMsg note(0, 0x90, 60, 100);
  IMidiMsg program(0, 0xC0, 7, 0);
  IMidiMsg clock(0, 0xF8);
  ASSERT_TRUE(plug.SendMidiMsg(&note));
  ASSERT_TRUE(plug.SendMidiMsg(&program));
  ASSERT_TRUE(plug.SendMidiMsg(&clock));

  std::vector<std::vector<unsigned char>> received;
  // Delivery happens on JACK's own thread, so the loop polls, with a limit that turns a lost
  // message into a failure and not a hang.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (received.size() < 3 && std::chrono::steady_clock::now() < deadline) {
    std::vector<unsigned char> msg;
    // Does not wait; an empty vector means the queue has nothing yet.
    in->getMessage(&msg);
    if (msg.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } else {
      received.push_back(msg);
    }
  }
  // Must be an ASSERT, since the lines below index three elements.
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0], (std::vector<unsigned char>{0x92, 60, 100}));
  EXPECT_EQ(received[1], (std::vector<unsigned char>{0xC2, 7}));
  EXPECT_EQ(received[2], (std::vector<unsigned char>{0xF8}));
}

}  // namespace

// Data bytes from a faulty sender with their top bit set read as their low
// seven bits: controller 0x81 is controller 1, never an enumerator out of range.
TEST(Midi, DataBytesAboveSevenBitsAreMasked) {
  IMidiMsg cc(0, 0xB0, 0x81, 0xFF);
  EXPECT_EQ(static_cast<int>(cc.ControlChangeIdx()), 1);
  EXPECT_EQ(cc.ControlChange(IMidiMsg::kModWheel), 1.0);
  // 0xBC and 0xE4 are 0x3C and 0x64 with the top bit set, so they read as note 60 and velocity
  // 100.
  IMidiMsg note(0, 0x90, 0xBC, 0xE4);
  EXPECT_EQ(note.NoteNumber(), 0x3C);
  EXPECT_EQ(note.Velocity(), 0x64);
  IMidiMsg wheel(0, 0xE0, 0xFF, 0xFF);
  // Both bytes read as 127, giving 8191 / 8192, just under 1.0. The division by a power of two is
  // exact, so plain equality is enough.
  EXPECT_EQ(wheel.PitchWheel(), (127 + 128 * 127 - 8192) / 8192.0);
}
