// The audio callback's work without a device: sub-blocks, the silent start,
// the fade-in, a busy plug-in lock, inputs, a one-channel output; the device
// list.
#include <gtest/gtest.h>

#include <map>
#include <thread>
#include <vector>

#include "host/devices.h"
#include "host/feeder.h"
#include "support_testplug.h"

namespace {

struct Fixture {
  HostTestPlug plug{IFxInstanceInfo(), false};
  AudioFeeder feeder;
  // Runs one callback of n frames; the output (left channel then right, or
  // the one channel of a one-channel device: a buffer of exactly n frames).
  std::vector<double> Run(unsigned n, const std::vector<double>& in = {}, int outChannels = 2) {
    std::vector<double> out(outChannels * n, 9.0);
    feeder.Process(out.data(), in.empty() ? nullptr : in.data(), n, false);
    return out;
  }
  void SkipSilentStart(unsigned n) {
    for (unsigned i = 0; i < AudioFeeder::kSilentCallbacks; i++) Run(n);
  }
};

}  // namespace

TEST(HostFeeder, FirstCallbacksAreSilentThenOneBufferFadesIn) {
  Fixture f;
  f.feeder.Start(&f.plug, 32, 2, false);
  for (unsigned c = 0; c < AudioFeeder::kSilentCallbacks; c++) {
    std::vector<double> out = f.Run(512);
    for (double v : out) ASSERT_EQ(v, 0.0) << "callback " << c + 1;
  }
  EXPECT_EQ(f.plug.mCalls.load(), 0);
  std::vector<double> out = f.Run(512);  // callback 52
  for (unsigned i = 0; i < 512; i++) {
    double expect = HostTestPlug::kLevel * (i + 1) / 512.0;
    ASSERT_NEAR(out[i], expect, 1e-12) << i;
    ASSERT_NEAR(out[512 + i], expect, 1e-12) << i;
  }
  out = f.Run(512);
  for (double v : out) ASSERT_EQ(v, HostTestPlug::kLevel);
  // A new start: silent again, the fade from 0 again.
  f.feeder.Start(&f.plug, 32, 2, false);
  out = f.Run(512);
  for (double v : out) ASSERT_EQ(v, 0.0);
}

TEST(HostFeeder, SubBlocksCoverEveryFrameWhateverTheBufferSize) {
  struct Case {
    int subBlock;
    unsigned frames;
    std::map<int, long> blocks;  // length -> count per callback
  };
  const Case cases[] = {
      {32, 512, {{32, 16}}},
      {64, 512, {{64, 8}}},
      {100, 512, {{100, 5}, {12, 1}}},  // does not divide: a shorter last block
      {1024, 256, {{256, 1}}},          // larger than the buffer: the buffer
      {16, 7, {{7, 1}}},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.feeder.Start(&f.plug, c.subBlock, 2, false);
    f.SkipSilentStart(c.frames);
    f.Run(c.frames);
    f.Run(c.frames);
    std::map<int, long> expect;
    for (auto& [n, count] : c.blocks) expect[n] = 2 * count;
    EXPECT_EQ(f.plug.BlockCounts(), expect) << c.subBlock << " in " << c.frames;
    std::vector<double> out = f.Run(c.frames);
    for (double v : out) ASSERT_EQ(v, HostTestPlug::kLevel) << c.subBlock << " in " << c.frames;
  }
}

TEST(HostFeeder, ABusyLockGivesSilenceAndNeverWaits) {
  Fixture f;
  f.feeder.Start(&f.plug, 32, 2, false);
  f.SkipSilentStart(64);
  f.Run(64);  // the fade is done
  std::vector<double> out;
  f.plug.GetMutex()->Enter();  // the main thread holds it (a modal panel)
  std::thread audio([&] { out = f.Run(64); });
  audio.join();
  f.plug.GetMutex()->Leave();
  for (double v : out) ASSERT_EQ(v, 0.0);
  out = f.Run(64);
  for (double v : out) ASSERT_EQ(v, HostTestPlug::kLevel);
}

TEST(HostFeeder, InputsReachThePluginAsTheStreamDeliversThem) {
  struct Case {
    const char* what;
    int inputChannels;
    bool mono;
    double left, right;  // what the plug-in sees on its two inputs
  };
  const Case cases[] = {
      {"stereo", 2, false, 1.0, 2.0},
      {"mono setting", 2, true, 1.0, 1.0},
      {"one-channel device", 1, false, 1.0, 1.0},
      {"output-only stream", 0, false, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.feeder.Start(&f.plug, 16, c.inputChannels, c.mono);
    f.SkipSilentStart(32);
    std::vector<double> in(2 * 32, 1.0);
    for (unsigned i = 32; i < 64; i++) in[i] = 2.0;
    f.Run(32, c.inputChannels ? in : std::vector<double>());
    for (int i = 0; i < 16; i++) {
      ASSERT_EQ(f.plug.mLastInputs[0][i], c.left) << c.what;
      ASSERT_EQ(f.plug.mLastInputs[1][i], c.right) << c.what;
    }
  }
}

TEST(HostFeeder, AOneChannelOutputGetsTheMixOfBothAndNothingPastItsFrames) {
  // Under the address sanitizer a write past the n frames of the buffer fails.
  for (unsigned n : {64u, 100u, 7u}) {
    Fixture f;
    f.plug.mThrough = true;
    f.feeder.Start(&f.plug, 32, 2, false, 1);
    std::vector<double> in(2 * n);
    for (unsigned i = 0; i < n; i++) {
      in[i] = 0.5;       // left
      in[n + i] = 0.25;  // right
    }
    for (unsigned c = 0; c < AudioFeeder::kSilentCallbacks; c++) {
      std::vector<double> out = f.Run(n, in, 1);
      for (double v : out) ASSERT_EQ(v, 0.0);
    }
    std::vector<double> out = f.Run(n, in, 1);  // the fade-in
    for (unsigned i = 0; i < n; i++) ASSERT_NEAR(out[i], 0.375 * (i + 1) / n, 1e-12) << n << " frame " << i;
    out = f.Run(n, in, 1);
    for (double v : out) ASSERT_EQ(v, 0.375) << n << ": half the sum of the two sides";
  }
}

TEST(HostDevices, ADeviceThatCannotBeProbedIsReportedAndLeftOut) {
  gAudioInputDevs.clear();
  gAudioOutputDevs.clear();
  testing::internal::CaptureStdout();
  ListAudioDevice(AudioDevice{0, "Studio Box", 2, 2, {44100}}, false);
  ListAudioDevice(AudioDevice{1, "system", 2, 1, {44100}}, true);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Studio Box: Probe Status = Unsuccessful\n");
  ASSERT_EQ(gAudioInputDevs.size(), 1u);
  ASSERT_EQ(gAudioOutputDevs.size(), 1u);
  EXPECT_EQ(gAudioOutputDevs[0].name, "system");
  gAudioInputDevs.clear();
  gAudioOutputDevs.clear();
}
