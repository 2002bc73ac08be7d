/*
 * Keeps one parameter's plain value and converts it to and from the normalised form and text.
 * InitBool and InitEnum go through InitInt, and that through InitDouble, so the common fields are
 * set in one place. SetNormalized builds on GetNonNormalized, whose inverse within the range is
 * GetNormalized. Display texts are found by whole-number value and can stand in for the number and
 * the unit label.
 */
#include "fx/param.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "fx/log.h"

namespace {

// Decimals needed to show a step: 0.1 -> 1, 0.25 -> 2, 1 -> 0, at most 6.
int StepPrecision(double step) {
  int precision = 0;
  step = fabs(step);
  // 0.25 goes to 2.5 and then 25, giving 2. The tolerance grows with step because each
  // multiplication also scales the rounding error; the precision limit ends the loop for steps
  // such as 1/3.
  while (precision < MAX_PARAM_DISPLAY_PRECISION && fabs(step - floor(step + 0.5)) > 1e-9 * (1.0 + step)) {
    precision++;
    step *= 10.0;
  }
  return precision;
}

// Drops the fraction towards zero. Out-of-range values are caught first because casting them to
// int is undefined.
int TruncToInt(double v) {
  if (!(v > INT_MIN)) return INT_MIN;  // also NaN
  if (v >= INT_MAX) return INT_MAX;
  return static_cast<int>(v);
}

}  // namespace

IParam::IParam()
    : mType(kTypeNone),
      mValue(0.0),
      mMin(0.0),
      mMax(1.0),
      mStep(1.0),
      mShape(1.0),
      mDefault(0.0),
      mDisplayPrecision(0),
      mNegateDisplay(false) {
  mName[0] = mLabel[0] = mParamGroup[0] = '\0';
}

void IParam::InitBool(const char* name, bool defaultVal, const char* label, const char* group) {
  // The type is set only while it is kTypeNone, so the outermost Init call decides it and the
  // nested ones leave it alone. A later Init of another kind keeps the first type.
  if (mType == kTypeNone) mType = kTypeBool;
  InitInt(name, defaultVal ? 1 : 0, 0, 1, label, group);
  SetDisplayText(0, "off");
  SetDisplayText(1, "on");
}

void IParam::InitEnum(const char* name, int defaultVal, int nEnums, const char* label, const char* group) {
  if (mType == kTypeNone) mType = kTypeEnum;
  // Values count from 0, so 4 enums give 0..3.
  InitInt(name, defaultVal, 0, nEnums - 1, label, group);
}

void IParam::InitInt(const char* name, int defaultVal, int minVal, int maxVal, const char* label, const char* group) {
  if (mType == kTypeNone) mType = kTypeInt;
  InitDouble(name, defaultVal, minVal, maxVal, 1.0, label, group, 1.0);
}

void IParam::InitDouble(const char* name, double defaultVal, double minVal, double maxVal, double step,
                        const char* label, const char* group, double shape) {
  if (mType == kTypeNone) mType = kTypeDouble;
  CopyBounded(mName, name, sizeof(mName));
  CopyBounded(mLabel, label, sizeof(mLabel));
  CopyBounded(mParamGroup, group, sizeof(mParamGroup));
  mValue = mDefault = defaultVal;
  mMin = minVal;
  // With a positive step the range is at least one step wide, so GetNormalized has something to
  // divide by: bounds 0 and 0 with step 1 become 0..1.
  mMax = maxVal > minVal + step ? maxVal : minVal + step;
  mStep = step;
  mDisplayPrecision = StepPrecision(step);
  SetShape(shape);
}

void IParam::SetShape(double shape) {
  // GetNormalized divides by the shape, so 0 must not be stored.
  if (shape != 0.0) mShape = shape;
}

bool IParam::SetDisplayText(int value, const char* text) {
  DisplayText entry;
  entry.mValue = value;
  CopyBounded(entry.mText, text, sizeof(entry.mText));
  return mDisplayTexts.Add(&entry, 1) != nullptr;
}

void IParam::Set(double value) {
  if (std::isnan(value)) return;  // no place in the range: keep the value
  mValue = value < mMin ? mMin : (value > mMax ? mMax : value);
}

void IParam::SetNormalized(double normalized) {
  double plain = GetNonNormalized(normalized);
  // Rounds to the nearest multiple of the step, counted from 0 and not from mMin: in a range 0..3
  // with step 1, normalised 0.5 gives 1.5 and is stored as 2.
  if (mType != kTypeDouble && mStep != 0.0) plain = floor(plain / mStep + 0.5) * mStep;
  mValue = plain < mMax ? plain : mMax;
}

// With shape 2 and a range of 0..100, normalised 0.5 gives 25; GetNormalized turns 25 back into
// 0.5.
double IParam::GetNonNormalized(double normalized) const { return mMin + pow(normalized, mShape) * (mMax - mMin); }

double IParam::GetNormalized(double plain) const {
  double range = mMax - mMin;
  if (!(range > 0.0)) return 0.0;
  // SetNonNormalized can store a value outside the range, and pow of a negative base with a
  // fractional exponent is NaN.
  plain = plain < mMin ? mMin : (plain > mMax ? mMax : plain);
  return pow((plain - mMin) / range, 1.0 / mShape);
}

// 0 gives 1, and 20 gives about 10.
double IParam::DBToAmp() const { return exp(mValue * 0.1151292546497); }

void IParam::GetDisplayForHost(double value, bool normalized, char* str, bool withDisplayText) const {
  if (!str) return;
  if (normalized) value = GetNonNormalized(value);
  if (withDisplayText) {
    // The lookup uses the value before negation and without its fraction, so 1.9 shows the text
    // for 1.
    const char* text = GetDisplayText(TruncToInt(value));
    if (text[0]) {
      CopyBounded(str, text, MAX_PARAM_DISPLAY_LEN);
      return;
    }
  }
  if (mNegateDisplay) value = -value;
  if (mDisplayPrecision > 0) {
    snprintf(str, MAX_PARAM_DISPLAY_LEN, "%.*f", mDisplayPrecision, value);
  } else {
    snprintf(str, MAX_PARAM_DISPLAY_LEN, "%d", TruncToInt(value));
  }
}

const char* IParam::GetLabelForHost() const {
  const char* text = GetDisplayText(TruncToInt(mValue));
  return text[0] ? "" : mLabel;
}

const char* IParam::GetDisplayText(int value) const {
  const DisplayText* texts = mDisplayTexts.Get();
  // The first match wins, so a text added later for the same value is not shown.
  for (int i = 0; i < mDisplayTexts.GetSize(); i++) {
    if (texts[i].mValue == value) return texts[i].mText;
  }
  return "";
}

const char* IParam::GetDisplayTextAtIdx(int idx, int* value) const {
  if (idx < 0 || idx >= mDisplayTexts.GetSize()) return "";
  const DisplayText& entry = mDisplayTexts.Get()[idx];
  if (value) *value = entry.mValue;
  return entry.mText;
}

bool IParam::MapDisplayText(const char* text, int* value) const {
  if (!text) return false;
  const DisplayText* texts = mDisplayTexts.Get();
  for (int i = 0; i < mDisplayTexts.GetSize(); i++) {
    // The match is exact, including case; value stays untouched when nothing matches.
    if (!strcmp(texts[i].mText, text)) {
      if (value) *value = texts[i].mValue;
      return true;
    }
  }
  return false;
}

void IParam::GetBounds(double* minVal, double* maxVal) const {
  if (minVal) *minVal = mMin;
  if (maxVal) *maxVal = mMax;
}
