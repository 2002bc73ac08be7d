/*
 * Checks the plug-in base class through TestPlug objects built from short channel descriptions,
 * together with the delay line and the helpers that copy host buffers. The locking tests run hooks
 * inside parameter changes and block processing, and ask from a second thread whether the
 * plug-in's mutex is taken. The buffer tests follow samples from the host's pointers through
 * scratch buffers to the outputs, in double and in float. Each test builds its own objects, so
 * tests may run in any order. Within a test, channel connections and buffers must be set before a
 * block is processed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "fx/plugutils.h"
#include "support_plug.h"

namespace {

TEST(FxBase, ChannelDescriptions) {
  struct Case {
    const char* text;
    int nConfigs, nIn, nOut, nSc;
  };
  // Each group reads inputs-outputs-side-chain, and the counts expected are the largest over all
  // groups. Side-chain channels count as inputs too: "2-2-2" has 2 + 2 = 4.
  const Case cases[] = {
      {"1-1-0 2-2-0", 2, 2, 2, 0},
      {"2-2", 1, 2, 2, 0},  // a missing side-chain count reads as 0
      {"1-2-1 2-2-2", 2, 4, 2, 2},
      {"0-2", 1, 0, 2, 0},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TestPlug> plug(MakeTestPlug(c.text));
    EXPECT_EQ(plug->NChannelIO(), c.nConfigs) << c.text;
    EXPECT_EQ(plug->NInChannels(), c.nIn) << c.text;
    EXPECT_EQ(plug->NOutChannels(), c.nOut) << c.text;
    EXPECT_EQ(plug->NSidechainIns(), c.nSc) << c.text;
  }
  std::unique_ptr<TestPlug> plug(MakeTestPlug("1-1-0 2-2-0"));
  EXPECT_TRUE(plug->LegalIO(1, 1));
  // A count of -1 leaves that side unchecked.
  EXPECT_TRUE(plug->LegalIO(2, -1));
  EXPECT_FALSE(plug->LegalIO(1, 2));
  // The standalone adapter connects every channel and names the busses.
  EXPECT_TRUE(plug->IsInChannelConnected(1));
  EXPECT_TRUE(plug->IsOutChannelConnected(1));
  EXPECT_FALSE(plug->IsOutChannelConnected(2));
  plug->NameBusses();
  EXPECT_STREQ(plug->GetInputBusLabel(0), "main input");
  EXPECT_STREQ(plug->GetOutputBusLabel(0), "output");
  EXPECT_STREQ(plug->GetInputBusLabel(1), "");
}

TEST(FxBase, BaseProcessingPassesInputsThrough) {
  struct Case {
    const char* channels;
    double expectOut1;  // output 1 after processing inputs 1.0 / 2.0
  };
  // In "1-2-0" the second host input belongs to no channel, so output 1 must be silence and not
  // 2.0. The outputs start at 9 so that a buffer never written shows up.
  const Case cases[] = {{"1-1-0 2-2-0", 2.0}, {"1-2-0", 0.0}};
  for (const Case& c : cases) {
    std::unique_ptr<TestPlug> plug(MakeTestPlug(c.channels));
    double in0[4] = {1, 1, 1, 1}, in1[4] = {2, 2, 2, 2};
    double out0[4] = {9, 9, 9, 9}, out1[4] = {9, 9, 9, 9};
    double* ins[2] = {in0, in1};
    double* outs[2] = {out0, out1};
    plug->LockMutexAndProcessDoubleReplacing(ins, outs, 4);
    for (int i = 0; i < 4; i++) {
      EXPECT_EQ(out0[i], 1.0) << c.channels;
      EXPECT_EQ(out1[i], c.expectOut1) << c.channels;
    }
  }
}

TEST(FxBase, ParameterChangeFromGuiHoldsThePluginMutex) {
  std::unique_ptr<TestPlug> plug(MakeTestPlug("1-1-0 2-2-0"));
  plug->GetParam(1)->InitInt("n", 0, 0, 10);
  // -1 means the hook has not run, 0 that the other thread was refused the mutex, 1 that it got
  // it.
  std::atomic<int> otherThreadGotLock{-1};
  plug->mOnParamChange = [&](int) {
    // The question must come from another thread: the mutex lets its holder enter again, so
    // TryEnter in the hook itself would succeed and prove nothing. Joining inside the hook makes
    // sure the answer is taken while the change is still in progress.
    std::thread other([&] {
      bool got = plug->GetMutex()->TryEnter();
      if (got) plug->GetMutex()->Leave();
      otherThreadGotLock = got;
    });
    other.join();
    EXPECT_DOUBLE_EQ(plug->GetParam(1)->Value(), 3.0);  // set before the hook runs
  };
  // On the range 0 to 10 the normalised 0.26 is 2.6, which the integer parameter rounds to 3.
  plug->SetParameterFromGUI(1, 0.26);
  EXPECT_EQ(otherThreadGotLock, 0);
  ASSERT_EQ(plug->mParamChanges.size(), 1u);
  EXPECT_EQ(plug->mParamChanges[0], 1);

  std::thread after([&] {
    bool got = plug->GetMutex()->TryEnter();
    if (got) plug->GetMutex()->Leave();
    otherThreadGotLock = got;
  });
  after.join();
  EXPECT_EQ(otherThreadGotLock, 1);

  plug->SetParameterFromGUI(7, 0.5);  // outside the list: nothing happens
  EXPECT_EQ(plug->mParamChanges.size(), 1u);
}

TEST(FxBase, LockedProcessingReleasesTheMutexWhenTheHookThrows) {
  std::unique_ptr<TestPlug> plug(MakeTestPlug("1-1-0 2-2-0"));
  plug->mOnProcess = [] { throw std::runtime_error("hook failed"); };
  double buf[2] = {0, 0};
  double* chans[2] = {buf, buf};
  EXPECT_THROW(plug->LockMutexAndProcessDoubleReplacing(chans, chans, 1), std::runtime_error);
  bool free = false;
  // Asked from another thread because this one could re-enter a mutex it had failed to release,
  // which would hide the fault being tested for.
  std::thread other([&] {
    free = plug->GetMutex()->TryEnter();
    if (free) plug->GetMutex()->Leave();
  });
  other.join();
  EXPECT_TRUE(free);
}

TEST(FxBase, LockedProcessingNeverWaitsForABusyMutex) {
  std::unique_ptr<TestPlug> plug(MakeTestPlug("1-1-0 2-2-0"));
  int calls = 0;
  plug->mOnProcess = [&] { calls++; };
  double in0[3] = {1, 1, 1}, in1[3] = {2, 2, 2};
  double out0[3] = {9, 9, 9}, out1[3] = {9, 9, 9};
  double* ins[2] = {in0, in1};
  double* outs[2] = {out0, out1};
  bool processed = true;
  // Another thread holds the mutex: the block is silence, the hook not run.
  plug->GetMutex()->Enter();
  // Processing runs on its own thread, since the thread that holds the mutex would simply enter
  // again. The join comes before Leave, so the mutex stays busy for the whole call.
  std::thread audio([&] { processed = plug->LockMutexAndProcessDoubleReplacing(ins, outs, 3); });
  audio.join();
  plug->GetMutex()->Leave();
  EXPECT_FALSE(processed);
  EXPECT_EQ(calls, 0);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(out0[i], 0.0);
    EXPECT_EQ(out1[i], 0.0);
  }
  // Free again: processed as before (and the holder itself may always enter).
  EXPECT_TRUE(plug->LockMutexAndProcessDoubleReplacing(ins, outs, 3));
  EXPECT_EQ(calls, 1);
}

TEST(FxBase, BlockSizeAndScratchBuffers) {
  std::unique_ptr<TestPlug> plug(MakeTestPlug("1-1-0 2-2-0"));
  EXPECT_EQ(plug->GetBlockSize(), 1024);
  plug->SetBlockSize(16);
  plug->SetInputChannelConnections(1, 1, false);
  EXPECT_FALSE(plug->IsInChannelConnected(1));
  EXPECT_EQ(plug->InputPointer(1), plug->InputScratch(1));
  // Growing the scratch buffer moves it; the disconnected channel follows.
  const int n = 1 << 16;
  plug->SetBlockSize(n);
  EXPECT_EQ(plug->InputPointer(1), plug->InputScratch(1));
  std::vector<double> in0(n, 1.0), out0(n), out1(n, 5.0);
  double* ins[2] = {in0.data(), nullptr};
  double* outs[2] = {out0.data(), out1.data()};
  // Only channel 0 is attached, so the null second pointer is not used. Channel 1 reads its silent
  // scratch buffer, which turns the 5.0 in out1 into 0.0.
  plug->AttachInputBuffers(0, 1, ins, n);
  plug->AttachOutputBuffers(0, 2, outs);
  plug->ProcessBuffers(0.0, n);
  EXPECT_EQ(out0[n - 1], 1.0);
  EXPECT_EQ(out1[n - 1], 0.0);

  // Float path: inputs copied into scratch (grown past the block size when
  // the host hands more frames), outputs converted back.
  plug->SetBlockSize(4);
  plug->SetInputChannelConnections(1, 1, true);
  float fin0[8] = {1, 2, 3, 4, 5, 6, 7, 8}, fin1[8] = {};
  float fout0[8] = {}, fout1[8] = {};
  float* fins[2] = {fin0, fin1};
  float* fouts[2] = {fout0, fout1};
  plug->AttachInputBuffers(0, 2, fins, 8);
  plug->AttachOutputBuffers(0, 2, fouts);
  plug->ProcessBuffers(0.0f, 8);
  for (int i = 0; i < 8; i++) EXPECT_EQ(fout0[i], fin0[i]);
  // Adds to what the previous call left in the outputs: frame 2 goes from 3 to 6. The pass-through
  // after it overwrites, so the frame is 3 again.
  plug->ProcessBuffersAccumulating(0.0f, 8);
  for (int i = 0; i < 8; i++) EXPECT_EQ(fout0[i], 2 * fin0[i]);
  plug->PassThroughBuffers(0.0f, 8);
  for (int i = 0; i < 8; i++) EXPECT_EQ(fout0[i], fin0[i]);
}

TEST(FxBase, CompareStateAndVersions) {
  std::unique_ptr<TestPlug> empty(MakeTestPlug("1-1-0 2-2-0", 0));
  EXPECT_TRUE(empty->CompareState(nullptr, 0));

  std::unique_ptr<TestPlug> plug(MakeTestPlug("1-1-0 2-2-0", 2));
  plug->GetParam(0)->InitDouble("a", 0.5, 0.0, 1.0, 0.01);
  plug->GetParam(1)->InitDouble("b", 0.25, 0.0, 1.0, 0.01);
  // The second argument of CompareState is a position counted in doubles. From 1, the values 0.5
  // and 0.25 are compared and the 1e-9 is within tolerance; from 0, the 99.0 meets the first
  // parameter and fails.
  double data[3] = {99.0, 0.5, 0.25 + 1e-9};
  EXPECT_TRUE(plug->CompareState(reinterpret_cast<unsigned char*>(data), 1));
  EXPECT_FALSE(plug->CompareState(reinterpret_cast<unsigned char*>(data), 0));

  // The same version in two packings: decimal is 5 * 10000 + 9 * 100 + 6, and hexadecimal gives
  // each part a byte.
  EXPECT_EQ(plug->GetEffectVersion(true), 50906);
  EXPECT_EQ(plug->GetEffectVersion(false), 0x50906);
  char text[32];
  plug->GetEffectVersionStr(text);
  EXPECT_STREQ(text, "v5.9.6");
  EXPECT_EQ(plug->GetHost(), kHostStandalone);
  EXPECT_STREQ(plug->GetAPIString(), "Standalone");
  // No transport in the standalone host.
  EXPECT_FALSE(plug->IsPlaying());
  EXPECT_FALSE(plug->CheckNeedReset());
  EXPECT_EQ(plug->GetTransportSamplePos(), -1.0);
  EXPECT_DOUBLE_EQ(plug->GetSamplesPerBeat(), 44100.0 * 60.0 / 120.0);
}

TEST(FxBase, DelayLineReturnsInputOneFrameShortOfTheDelay) {
  NChanDelayLine delay(1, 2);
  delay.SetDelayTime(4);
  double in[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  double out0[8], out1[8];
  double* ins[1] = {in};
  double* outs[2] = {out0, out1};
  delay.ProcessBlock(ins, outs, 8);
  // With a delay of 4, the 1 fed in at frame 0 comes out at frame 3. Eight frames are twice the
  // delay, so output continues past the first four stored samples.
  const double expect[8] = {0, 0, 0, 1, 2, 3, 4, 5};
  for (int i = 0; i < 8; i++) {
    EXPECT_EQ(out0[i], expect[i]);
    EXPECT_EQ(out1[i], expect[i]);  // outputs beyond the inputs take input 0
  }
}

TEST(PlugUtils, ChannelSetsFromTheHostPointers) {
  std::unique_ptr<TestPlug> plug(MakeTestPlug("1-1-0 2-2-0"));
  double in0[3] = {1, 2, 3}, in1[3] = {4, 5, 6}, out0[3] = {}, out1[3] = {};
  {
    double* ins[2] = {in0, in1};
    double* outs[2] = {out0, out1};
    std::vector<BASE_TypedBuf<double>> in, sc, out;
    PlugUtils::GetPlugIOBuffers(plug.get(), ins, outs, 3, &in, &sc, &out);
    ASSERT_EQ(in.size(), 2u);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(sc.empty());
    EXPECT_EQ(in[1].Get()[2], 6.0);
    EXPECT_FALSE(PlugUtils::PlugIOAllZero(in, out));
    out[1].Get()[0] = 7.0;
    PlugUtils::PlugCopyOutputs(out, outs, 3);
    EXPECT_EQ(out1[0], 7.0);
  }
  {
    double* ins[2] = {in0, in1};
    // A null output is left out of the set, while the host's own pointer arrays stay unchanged.
    double* outs[2] = {out0, nullptr};
    std::vector<BASE_TypedBuf<double>> in, sc, out;
    PlugUtils::GetPlugIOBuffers(plug.get(), ins, outs, 3, &in, &sc, &out);
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(outs[1], nullptr);
    EXPECT_EQ(ins[1], in1);
    ASSERT_TRUE(out[0].Resize(2));  // a wrong length is not copied
    out0[0] = 42.0;
    PlugUtils::PlugCopyOutputs(out, outs, 3);
    EXPECT_EQ(out0[0], 42.0);
  }
  std::vector<BASE_TypedBuf<double>> none, silent(2);
  ASSERT_TRUE(silent[0].Set(nullptr, 4));
  ASSERT_TRUE(silent[1].Set(nullptr, 4));
  // An empty set on either side never counts as silent, even when the other side is all zeros.
  EXPECT_FALSE(PlugUtils::PlugIOAllZero(none, silent));
  EXPECT_FALSE(PlugUtils::PlugIOAllZero(silent, none));
  EXPECT_TRUE(PlugUtils::PlugIOAllZero(silent, silent));
  // The test for zero is exact: even 1e-12 counts as signal.
  silent[1].Get()[3] = 1e-12;
  EXPECT_FALSE(PlugUtils::PlugIOAllZero(silent, silent));

  double a[2] = {1, 2}, b[2] = {0, 0};
  double* ins[2] = {a, nullptr};
  // Both outputs share one buffer and the second input is null. Writing silence for that missing
  // input would wipe the 2.0 just copied from the first.
  double* outs[2] = {b, b};
  PlugUtils::BypassPlug(ins, outs, 2);
  EXPECT_EQ(b[1], 2.0);
}

}  // namespace
