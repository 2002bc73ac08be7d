/*
 * Checks how a parameter converts between its plain value, its normalized position from 0 to 1 and
 * the text the host shows. Table-driven tests build a fresh parameter for each row, so one row
 * cannot affect the next. The other tests take a parameter through several calls in order, and
 * later expectations read the value or buffer that earlier calls left.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fx/param.h"

namespace {

struct NormalizedCase {
  const char* what;
  IParam::EParamType kind;
  double min, max, step, shape;
  double normalized;
  double plain;  // expected value after SetNormalized
  double back;   // GetNormalized of that value
};

// The minimum is passed twice for a double: first as the starting value, then as the lower bound.
// The step and shape of an integer case are not used.
IParam Make(const NormalizedCase& c) {
  IParam p;
  if (c.kind == IParam::kTypeInt) {
    p.InitInt("p", 0, static_cast<int>(c.min), static_cast<int>(c.max));
  } else {
    p.InitDouble("p", c.min, c.min, c.max, c.step, "", "", c.shape);
  }
  return p;
}

TEST(Param, NormalizedMappingOverKindsAndShapes) {
  const NormalizedCase cases[] = {
      {"int rounds to its step", IParam::kTypeInt, 0, 10, 1, 1, 0.26, 3.0, 0.3},
      {"double keeps the exact value", IParam::kTypeDouble, 0, 10, 0.001, 1, 0.26, 2.6, 0.26},
      {"shape 2 squares the normalised value", IParam::kTypeDouble, 10, 50, 0.01, 2, 0.5, 20.0, 0.5},
      {"the top is reached", IParam::kTypeInt, -5, 5, 1, 1, 1.0, 5.0, 1.0},
      {"the bottom is reached", IParam::kTypeDouble, -5, 5, 0.1, 1, 0.0, -5.0, 0.0},
  };
  for (const NormalizedCase& c : cases) {
    IParam p = Make(c);
    // With shape 2 over 10 to 50, 0.5 gives 10 + 40 * 0.5^2 = 20. For the integer, 0.26 of 10 is
    // 2.6, which rounds to 3 and so reads back as 0.3, not 0.26.
    p.SetNormalized(c.normalized);
    EXPECT_NEAR(p.Value(), c.plain, 1e-12) << c.what;
    EXPECT_NEAR(p.GetNormalized(), c.back, 1e-12) << c.what;
  }
}

TEST(Param, NormalizedOutsideTheRangeIsClamped) {
  IParam p;
  p.InitDouble("gain", 0.0, -60.0, 12.0, 0.1);
  EXPECT_DOUBLE_EQ(p.GetNormalized(100.0), 1.0);
  EXPECT_DOUBLE_EQ(p.GetNormalized(-100.0), 0.0);
  p.SetNonNormalized(30.0);  // stored as given
  EXPECT_DOUBLE_EQ(p.Value(), 30.0);
  EXPECT_DOUBLE_EQ(p.GetNormalized(), 1.0);
  // Unlike the call above, this one clamps, so 30 becomes the maximum of 12.
  p.Set(30.0);
  EXPECT_DOUBLE_EQ(p.Value(), 12.0);
}

TEST(Param, InitRaisesMaxToOneStepAboveMin) {
  IParam p;
  // The given maximum of 0.5 lies below the minimum, so it becomes 1.0 + 0.25.
  p.InitDouble("x", 1.0, 1.0, 0.5, 0.25);
  EXPECT_DOUBLE_EQ(p.GetMax(), 1.25);
  EXPECT_EQ(p.Type(), IParam::kTypeDouble);
  IParam q;
  q.InitInt("n", 2, 0, 4);
  EXPECT_EQ(q.Type(), IParam::kTypeInt);  // the first kind set stays
  EXPECT_DOUBLE_EQ(q.GetStep(), 1.0);
}

TEST(Param, DisplayPrecisionAndTexts) {
  struct Case {
    double step;
    double value;
    int precision;
    const char* text;
  };
  const Case cases[] = {
      {0.1, 2.25, 1, "2.2"},   {0.01, 2.255, 2, "2.25"}, {0.001, 2.5, 3, "2.500"},
      {0.25, 0.75, 2, "0.75"}, {1.0, 7.9, 0, "7"},       {1e-8, 0.5, 6, "0.500000"},
  };
  for (const Case& c : cases) {
    IParam p;
    // The step decides the number of decimals, at most 6 here even for 1e-8. A step of 1.0 shows
    // 7.9 as 7, cut rather than rounded.
    p.InitDouble("x", c.value, 0.0, 10.0, c.step);
    EXPECT_EQ(p.GetDisplayPrecision(), c.precision) << c.step;
    char text[MAX_PARAM_DISPLAY_LEN];
    p.GetDisplayForHost(text);
    EXPECT_STREQ(text, c.text) << c.step;
  }
}

TEST(Param, DisplayTextsLabelsAndNegation) {
  IParam b;
  b.InitBool("Bypass", true, "state");
  char text[MAX_PARAM_DISPLAY_LEN];
  b.GetDisplayForHost(text);
  EXPECT_STREQ(text, "on");
  EXPECT_STREQ(b.GetLabelForHost(), "");  // the value has a text
  b.GetDisplayForHost(0.0, true, text, true);
  EXPECT_STREQ(text, "off");
  b.GetDisplayForHost(0.0, true, text, false);
  EXPECT_STREQ(text, "0");
  // Starts at a value no text maps to, so the 1 must come from the call. The match is
  // case-sensitive.
  int value = -1;
  EXPECT_TRUE(b.MapDisplayText("on", &value));
  EXPECT_EQ(value, 1);
  EXPECT_FALSE(b.MapDisplayText("On", &value));
  EXPECT_STREQ(b.GetDisplayTextAtIdx(5, &value), "");

  IParam g;
  g.InitDouble("Gain", -6.0, -60.0, 0.0, 0.5, "dB");
  EXPECT_STREQ(g.GetLabelForHost(), "dB");  // no texts: always the label
  g.SetNegateDisplay(true);
  g.GetDisplayForHost(text);
  EXPECT_STREQ(text, "6.0");
  // Negation changes only the text: the value is still -6, and 10^(-6/20) is about 0.501187.
  EXPECT_NEAR(g.DBToAmp(), 0.501187, 1e-6);
}

TEST(Param, LongTextsAreCutNotOverrun) {
  std::string longName(100, 'n');
  IParam p;
  p.InitDouble(longName.c_str(), 0.0, 0.0, 1.0, 0.1, longName.c_str(), longName.c_str());
  p.SetDisplayText(0, longName.c_str());
  EXPECT_EQ(strlen(p.GetNameForHost()), static_cast<size_t>(MAX_PARAM_NAME_LEN - 1));
  EXPECT_EQ(strlen(p.GetParamGroupForHost()), static_cast<size_t>(MAX_PARAM_NAME_LEN - 1));
  EXPECT_EQ(strlen(p.GetDisplayText(0)), static_cast<size_t>(MAX_PARAM_NAME_LEN - 1));
  // Null strings are accepted and replace the long name with an empty one.
  p.InitDouble(nullptr, 0.0, 0.0, 1.0, 0.1, nullptr, nullptr);
  EXPECT_STREQ(p.GetNameForHost(), "");

  IParam big;  // a huge value prints within the buffer
  big.InitDouble("big", 1e300, 0.0, 1e301, 0.01);
  char text[MAX_PARAM_DISPLAY_LEN];
  big.GetDisplayForHost(text);
  EXPECT_LT(strlen(text), static_cast<size_t>(MAX_PARAM_DISPLAY_LEN));
}

}  // namespace
