// Scrolling spectrogram display: queued frames move into the store at the
// pace they are asked for, carrying only the fraction not yet moved.
#include <gtest/gtest.h>

#include "dsp/spectrogram.h"
#include "graph/spectrogramdisplayscroll.h"

namespace {

BASE_TypedBuf<double> Line(double v) {
  BASE_TypedBuf<double> b;
  if (!b.Resize(1024)) {
    ADD_FAILURE() << "no memory for the line";
    return b;
  }
  for (int i = 0; i < 1024; i++) b.Get()[i] = v;
  return b;
}

TEST(SpectrogramDisplayScroll, FeedsTheStoreAtThePaceAskedAndBoundsItsQueue) {
  ZqSpectrogram3 store(512, 16);
  SpectrogramDisplayScroll scroll(nullptr, nullptr);
  scroll.SetSpectrogram(&store, 0, 0, 1, 1);
  long base = store.GetTotalLineNum();
  for (int i = 0; i < 40; i++) scroll.AddSpectrogramLine(Line(0.5), Line(0));
  EXPECT_EQ(scroll.GetNumQueuedLines(), 32u) << "twice the store's maximum column count";

  // 1.5 lines per tick: 1, 2, 1, 2 lines; the queue does not drain.
  const int expected[] = {1, 3, 4, 6, 7, 9};
  for (int tick = 0; tick < 6; tick++) {
    scroll.AddSpectrogramLines(1.5);
    EXPECT_EQ(store.GetTotalLineNum() - base, expected[tick]) << tick;
  }
  EXPECT_EQ(scroll.GetNumQueuedLines(), 32u - 9u);

  // A small step still moves a waiting line.
  scroll.AddSpectrogramLines(0.1);
  EXPECT_EQ(store.GetTotalLineNum() - base, 10);
  EXPECT_TRUE(scroll.DoUpdateSpectrogram()) << "a scrolling graph redraws every frame";
}

}  // namespace
