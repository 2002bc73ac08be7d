/*
 * Checks the plug-in helpers for latency, channel buffer lookup, silence detection and colour
 * swapping. The first two tests drive a test plug-in or plain sample arrays, and the last works on
 * a bitmap alone. Within a test the steps share state: block size, sample rate and sample values
 * set earlier decide what later calls return.
 */
#include <gtest/gtest.h>

#include <memory>

#include "dsp/utils.h"
#include "fx/plugutils.h"
#include "pix/bitmap.h"
#include "support_plug.h"

namespace {

std::unique_ptr<TestPlug> Plug(const char* channelIOs = "1-1-0 2-2-0") {
  TestPlugConfig config;
  config.channelIOs = channelIOs;
  return std::make_unique<TestPlug>(config);
}

TEST(PlugUtils, LatencyAtTheSampleRate) {
  std::unique_ptr<TestPlug> plug = Plug();
  struct Case {
    double rate;
    int block, latency;
  } cases[] = {
      {44100, 32, 2048},  {88200, 32, 4096}, {96000, 32, 4096}, {88200, 100, 4098},
      {48000, 100, 2048}, {22050, 32, 2048}, {8000, 32, 2048},  {8000, 0, 2048},  // below 22050 Hz: factor 1
  };
  // The rate is passed in the call, while the block size is read from the plug-in and so must be
  // set first. At 88200 Hz the factor is 2, turning 2048 into 4096 for a block of 32.
  for (const Case& c : cases) {
    plug->SetBlockSize(c.block);
    EXPECT_EQ(PlugUtils::PlugComputeLatency(plug.get(), 2048, 0, c.rate), c.latency) << c.rate << " " << c.block;
  }
  plug->SetBlockSize(32);
  PlugUtils::PlugUpdateLatency(plug.get(), 2048, 1234, 44100);
  EXPECT_EQ(plug->GetLatency(), 1234) << "the native latency at 44100 Hz";
  // The native 1234 applies only at 44100 Hz; here the result is 2048 * 2.
  PlugUtils::PlugUpdateLatency(plug.get(), 2048, 1234, 96000);
  EXPECT_EQ(plug->GetLatency(), 4096);
  plug->SetSampleRate(176400);
  EXPECT_EQ(PlugUtils::GetBufferSizeCoeff(plug.get(), 2048), 4);
  // A quarter of 44100 Hz still gives 1, as the coefficient does not drop below that.
  plug->SetSampleRate(11025);
  EXPECT_EQ(PlugUtils::GetBufferSizeCoeff(plug.get(), 2048), 1);
}

TEST(PlugUtils, ChannelPointersAndSets) {
  std::unique_ptr<TestPlug> plug = Plug();
  double a[3] = {0, 0, 0}, b[3] = {0, 0, 0}, c[3] = {0, 0, 0}, d[3] = {0, 1, 0};
  double* ins[2] = {a, b};
  double* outs[2] = {c, d};
  // The side-chain pointers start out non-null, so the null checks below prove that the call
  // clears them.
  double *in[2], *sc[2] = {a, a}, *out[2];
  PlugUtils::GetPlugIOBuffers(plug.get(), ins, outs, in, sc, out);
  EXPECT_EQ(in[0], a);
  EXPECT_EQ(in[1], b);
  EXPECT_EQ(out[1], d);
  EXPECT_EQ(sc[0], nullptr);
  EXPECT_EQ(sc[1], nullptr);

  EXPECT_FALSE(PlugUtils::PlugIOAllZero(ins, outs, 3)) << "channel 1's output is not silent";
  d[1] = 0;
  EXPECT_TRUE(PlugUtils::PlugIOAllZero(ins, outs, 3));
  // A missing output counts as not silent, even though every sample is zero by now.
  double* noOut[2] = {nullptr, d};
  EXPECT_FALSE(PlugUtils::PlugIOAllZero(ins, noOut, 3));

  double *i, *o;
  double* oneIn[2] = {a, nullptr};
  EXPECT_TRUE(PlugUtils::GetIOBuffers(1, oneIn, outs, &i, &o));
  EXPECT_EQ(i, a) << "a missing input takes input 0";
  EXPECT_EQ(o, d);
  EXPECT_FALSE(PlugUtils::GetIOBuffers(0, ins, noOut, &i, &o));
  EXPECT_EQ(i, nullptr);

  // One input but two outputs: channel 1 falls back to input 0, as with the raw pointers, while an
  // output has no such fallback.
  std::vector<BASE_TypedBuf<double>> setIn(1), setOut(2), none;
  ASSERT_TRUE(setIn[0].Set(a, 3));
  ASSERT_TRUE(setOut[1].Set(d, 3));
  BASE_TypedBuf<double>*bi, *bo;
  EXPECT_TRUE(PlugUtils::GetIOBuffers(1, setIn, setOut, &bi, &bo));
  EXPECT_EQ(bi, &setIn[0]);
  EXPECT_EQ(bo, &setOut[1]);
  EXPECT_TRUE(PlugUtils::GetIOBuffers(1, setIn, setOut, &i, &o));
  EXPECT_EQ(i, setIn[0].Get());
  EXPECT_FALSE(PlugUtils::GetIOBuffers(2, setIn, setOut, &i, &o)) << "no output 2";
  EXPECT_FALSE(PlugUtils::GetIOBuffers(0, none, setOut, &bi, &bo)) << "no input at all";
  EXPECT_EQ(bi, nullptr);
}

TEST(PlugUtils, SwapColorsOnEveryPixelOfPaddedRows) {
  PIX_MemBitmap bitmap(3, 2, 4);  // rows padded to four pixels
  ASSERT_GT(bitmap.getRowSpan(), bitmap.getWidth());
  PIX_pixel* bits = bitmap.getBits();
  for (int y = 0; y < 2; y++) {
    // Each pixel gets its own blue value, so a misplaced pixel shows up. Pixel (2,1) is 0x80102042
    // and must become 0x80422010, with alpha and green unchanged.
    for (int x = 0; x < bitmap.getRowSpan(); x++) bits[y * bitmap.getRowSpan() + x] = 0x80102030u + x + 16 * y;
  }
  PlugUtils::SwapColors(&bitmap);
  for (int y = 0; y < 2; y++) {
    for (int x = 0; x < 3; x++) {
      unsigned blue = 0x30u + x + 16 * y;
      EXPECT_EQ(bits[y * bitmap.getRowSpan() + x], 0x80002000u | (blue << 16) | 0x10u) << x << "," << y;
    }
    EXPECT_EQ(bits[y * bitmap.getRowSpan() + 3], 0x80102033u + 16 * y) << "padding untouched";
  }
}

}  // namespace
