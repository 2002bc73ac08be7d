// What the MIDI callback hands the plug-in: short messages, filtered by the
// input-channel setting; longer ones are reported and dropped.
#include <gtest/gtest.h>

#include "host/devices.h"
#include "support_testplug.h"

TEST(HostMidi, ShortMessagesReachThePluginOnTheChosenChannel) {
  HostTestPlug plug(IFxInstanceInfo(), false);
  gPluginInstance = &plug;
  struct Case {
    unsigned channel;  // the input-channel setting
    std::vector<unsigned char> bytes;
    bool passes;
  };
  const Case cases[] = {
      {0, {0x90, 60, 100}, true},  // all channels
      {0, {0x9F, 60, 100}, true},
      {3, {0x92, 60, 100}, true},  // channel 3 is status low nibble 2
      {3, {0x90, 60, 100}, false},
      {3, {0xC2, 5}, true},            // two bytes
      {0, {0xF8}, true},               // one byte
      {0, {}, false},                  // nothing
      {0, {0xF0, 1, 2, 0xF7}, false},  // longer: reported, dropped
  };
  for (const Case& c : cases) {
    plug.mMidi.clear();
    SetMidiInputChannel(c.channel);
    testing::internal::CaptureStdout();
    HandleMidiMessage(c.bytes.data(), c.bytes.size());
    std::string said = testing::internal::GetCapturedStdout();
    ASSERT_EQ(plug.mMidi.size(), c.passes ? 1u : 0u) << c.channel << " " << c.bytes.size();
    if (c.passes) {
      EXPECT_EQ(plug.mMidi[0].mStatus, c.bytes[0]);
      EXPECT_EQ(plug.mMidi[0].mData1, c.bytes.size() > 1 ? c.bytes[1] : 0);
      EXPECT_EQ(plug.mMidi[0].mData2, c.bytes.size() > 2 ? c.bytes[2] : 0);
      EXPECT_EQ(plug.mMidi[0].mOffset, 0);
    }
    EXPECT_EQ(said, c.bytes.size() > 3 ? "NOT EXPECTING 4 midi callback msg len\n" : "");
  }
  SetMidiInputChannel(0);
  gPluginInstance = nullptr;
}
