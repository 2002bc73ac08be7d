// Edge cases of the engine's offered operations: window makers given no
// length, cyclic removal from an empty buffer, store columns from lines whose
// length the height does not divide, colour look-ups of NaN.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/colormap.h"
#include "dsp/spectrogram.h"
#include "dsp/utils.h"
#include "dsp/window.h"

namespace {

BASE_TypedBuf<double> Buf(const std::vector<double>& values) {
  BASE_TypedBuf<double> b;
  // Resize may return false for a length of 0, so its result counts only when there are values.
  // EXPECT is used because ASSERT cannot return from a function that yields a value.
  EXPECT_TRUE(b.Resize((int)values.size()) || values.empty());
  for (size_t i = 0; i < values.size(); i++) b.Get()[i] = values[i];
  return b;
}

std::vector<double> Vec(const BASE_TypedBuf<double>& b) { return std::vector<double>(b.Get(), b.Get() + b.GetSize()); }

TEST(EngineEdges, WindowMakersWriteNothingForNoLength) {
  using Maker = bool (*)(int, BASE_TypedBuf<double>*);
  // Makers that take an extra argument are wrapped in lambdas without captures, which convert to
  // the same plain function pointer as the others.
  struct Case {
    const char* name;
    Maker make;
  } cases[] = {
      {"MakeHanningPow", [](int n, BASE_TypedBuf<double>* out) { return Window::MakeHanningPow(n, 2.0, out); }},
      {"MakeRootHanning", &Window::MakeRootHanning},
      {"MakeRoot2Hanning", &Window::MakeRoot2Hanning},
      {"MakeRootHanning2", &Window::MakeRootHanning2},
      {"MakeHanning", &Window::MakeHanning},
      {"MakeAnalysisHanning", &Window::MakeAnalysisHanning},
      {"MakeSynthesisHanning", &Window::MakeSynthesisHanning},
      {"MakeTriangular", &Window::MakeTriangular},
      {"MakeSquare", [](int n, BASE_TypedBuf<double>* out) { return Window::MakeSquare(n, 3.0, out); }},
      {"MakeGaussian", [](int n, BASE_TypedBuf<double>* out) { return Window::MakeGaussian(0.5, n, out); }},
      {"MakeGaussian2", [](int n, BASE_TypedBuf<double>* out) { return Window::MakeGaussian2(0.5, n, out); }},
      {"MakeHanningKernel", &Window::MakeHanningKernel},
  };
  // Values that a power or a root would change.
  const std::vector<double> held = {0.25, 4.0, 9.0};
  for (const Case& c : cases) {
    for (int n : {0, -1, -2048}) {
      // The buffer is filled afresh for each call, so one maker's damage cannot reach the next.
      // Comparing whole vectors also catches a changed length.
      BASE_TypedBuf<double> out = Buf(held);
      EXPECT_FALSE(c.make(n, &out)) << c.name << "(" << n << ")";
      EXPECT_EQ(Vec(out), held) << c.name << "(" << n << ")";
    }
  }
}

TEST(EngineEdges, CyclicRemovalFromAnEmptyBufferKeepsItEmpty) {
  // The pairs include negative, equal and reversed numbers. An index wrapped by the buffer's size
  // would be a division by zero here, so the empty case has to be settled before any wrapping.
  const int counts[][2] = {{0, -1}, {3, -5}, {-2, -1}, {0, 0}, {1, 2}};
  for (const auto& c : counts) {
    BASE_TypedBuf<double> a, b;
    Utils::RemoveValuesCyclic(&a, c[0], c[1]);
    Utils::RemoveValuesCyclic2(&b, c[0], c[1]);
    EXPECT_EQ(a.GetSize(), 0) << c[0] << ", " << c[1];
    EXPECT_EQ(b.GetSize(), 0) << c[0] << ", " << c[1];
  }
}

TEST(EngineEdges, StoreColumnsHoldHeightValuesWhateverTheLineLength) {
  // Lines of full magnitude: every stored row must be 1 (0 dB), none left
  // out or left at the floor.
  const int sizes[][2] = {{64, 98}, {64, 100}, {100, 301}, {37, 111}, {512, 1000}, {512, 1023}, {300, 1024}};
  // A whole-number step cannot fit most of these sizes: for 64 rows from 100 values, a step of 1
  // gives 100 rows and a step of 2 gives 50. 111 values for 37 rows is the even case, exactly 3
  // per row. Both row scales must fill the full height.
  for (bool logRows : {false, true}) {
    for (const auto& s : sizes) {
      int height = s[0], length = s[1];
      ZqSpectrogram3 store(height, -1);
      store.SetYLogScale(logRows, 3.5);
      BASE_TypedBuf<double> magns, phases;
      Utils::ResizeFillValue(&magns, length, 1.0);
      Utils::ResizeFillValue(&phases, length, 0.5);
      EXPECT_TRUE(store.AddLine(magns, phases));
      BASE_TypedBuf<double> m, p;
      ASSERT_TRUE(store.GetLine(0, &m, &p));
      ASSERT_EQ(m.GetSize(), height) << height << " rows from " << length << (logRows ? " (log rows)" : "");
      ASSERT_EQ(p.GetSize(), height) << height << " rows from " << length;
      // Averaging or interpolating equal values returns the same value, so any other number marks
      // a row that was missed or only partly filled.
      EXPECT_EQ(Vec(m), std::vector<double>(height, 1.0)) << height << " rows from " << length;
      EXPECT_EQ(Vec(p), std::vector<double>(height, 0.5)) << height << " rows from " << length;
      // One column of height floats, passed as bytes because that is the pointer type the call
      // takes. The last float is the top row.
      std::vector<float> image((size_t)height);
      store.GetImageDataFloat(1, height, reinterpret_cast<unsigned char*>(image.data()));
      EXPECT_EQ(image.back(), 1.0f) << "top row of " << height << " from " << length;
    }
  }
}

TEST(EngineEdges, ColourOfNaNIsTheFirstColour) {
  ColorMap4 map4(true);
  map4.AddColor(10, 20, 30, 255, 0.0);
  map4.AddColor(200, 100, 50, 255, 1.0);
  map4.Generate();
  const unsigned char c1[4] = {255, 0, 0, 255}, c2[4] = {0, 0, 255, 255};
  // No Generate call follows, so the constructor alone must leave a table that GetColor can read.
  ColorMap3 map3(c1, c2, 0.25, 0.75);
  struct Case {
    const char* name;
    // An untyped map pointer lets two unrelated classes share the loop; each lambda casts it back
    // to its own type.
    void (*get)(const void* map, double t, unsigned int* color);
    const void* map;
  } cases[] = {
      {"ColorMap4", [](const void* m, double t, unsigned int* c) { ((const ColorMap4*)m)->GetColor(t, c); }, &map4},
      {"ColorMap3", [](const void* m, double t, unsigned int* c) { ((const ColorMap3*)m)->GetColor(t, c); }, &map3},
  };
  for (const Case& c : cases) {
    unsigned int first = 1, last = 1;
    c.get(c.map, 0.0, &first);
    c.get(c.map, 1.0, &last);
    ASSERT_NE(first, last) << c.name;
    // Comparisons with NaN are false, so a clamp written as t < 0 or t > 1 lets it through, and
    // converting it to an integer index is undefined. The infinities below do compare, and must
    // land on the end colours.
    for (double t : {std::nan(""), -std::nan("")}) {
      unsigned int got = 7;
      c.get(c.map, t, &got);
      EXPECT_EQ(got, first) << c.name;
    }
    unsigned int got = 7;
    c.get(c.map, -INFINITY, &got);
    EXPECT_EQ(got, first) << c.name;
    c.get(c.map, INFINITY, &got);
    EXPECT_EQ(got, last) << c.name;
  }
}

}  // namespace
