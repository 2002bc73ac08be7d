// IParam: one plug-in parameter. A plain value between a minimum and a
// maximum, a step (values of every kind but double are kept on it), a shape
// for the normalised form (normalised n in 0..1 maps to min + n^shape *
// (max - min)), a default, a name, a unit label, a group and texts shown for
// given values. Owned by the plug-in base; read and set under the plug-in
// mutex. Texts are copied bounded: longer ones are cut.
#pragma once

#include "base/heapbuf.h"

#define MAX_PARAM_NAME_LEN 32
// Size of the text buffers GetDisplayForHost writes into.
#define MAX_PARAM_DISPLAY_LEN 32
#define MAX_PARAM_DISPLAY_PRECISION 6

class IParam {
 public:
  enum EParamType { kTypeNone = 0, kTypeBool = 1, kTypeInt = 2, kTypeEnum = 3, kTypeDouble = 4 };

  IParam();

  void InitBool(const char* name, bool defaultVal, const char* label = "", const char* group = "");
  void InitEnum(const char* name, int defaultVal, int nEnums, const char* label = "", const char* group = "");
  void InitInt(const char* name, int defaultVal, int minVal, int maxVal, const char* label = "",
               const char* group = "");
  // max is raised to min + step when it lies below; shape 0 keeps the shape.
  void InitDouble(const char* name, double defaultVal, double minVal, double maxVal, double step,
                  const char* label = "", const char* group = "", double shape = 1.0);

  void SetShape(double shape);
  // Appends a text for a value (an existing entry for it is not replaced);
  // false without the memory (the value then shows its number).
  bool SetDisplayText(int value, const char* text);

  // Plain value clamped to min..max; NaN leaves the value as it was.
  void Set(double value);
  // Stores the plain value as given, without clamping.
  void SetNonNormalized(double value) { mValue = value; }
  // normalized is expected in 0..1; the result is capped at max, kept on the
  // step for every kind but double.
  void SetNormalized(double normalized);
  double GetNonNormalized(double normalized) const;
  double GetNormalized() const { return GetNormalized(mValue); }
  double GetNormalized(double plain) const;

  // The value read as decibels, as a linear factor.
  double DBToAmp() const;

  // value (plain, or normalised when normalized is set) as text into str
  // (MAX_PARAM_DISPLAY_LEN bytes): the display text of its integer part when
  // withDisplayText is set and one exists, else the number.
  void GetDisplayForHost(double value, bool normalized, char* str, bool withDisplayText = true) const;
  void GetDisplayForHost(char* str, bool withDisplayText = true) const {
    GetDisplayForHost(mValue, false, str, withDisplayText);
  }

  const char* GetNameForHost() const { return mName; }
  const char* GetParamGroupForHost() const { return mParamGroup; }
  // "" when the current value has a display text, else the unit label.
  const char* GetLabelForHost() const;

  const char* GetDisplayText(int value) const;
  int GetNDisplayTexts() const { return mDisplayTexts.GetSize(); }
  // The entry's text ("" outside the list), its value through value.
  const char* GetDisplayTextAtIdx(int idx, int* value = nullptr) const;
  bool MapDisplayText(const char* text, int* value) const;

  void SetNegateDisplay(bool negate) { mNegateDisplay = negate; }
  bool GetNegateDisplay() const { return mNegateDisplay; }
  void GetBounds(double* minVal, double* maxVal) const;

  EParamType Type() const { return mType; }
  double Value() const { return mValue; }
  double GetDefault() const { return mDefault; }
  double GetMin() const { return mMin; }
  double GetMax() const { return mMax; }
  double GetShape() const { return mShape; }
  double GetStep() const { return mStep; }
  int GetDisplayPrecision() const { return mDisplayPrecision; }

 private:
  struct DisplayText {
    int mValue;
    char mText[MAX_PARAM_NAME_LEN];
  };

  EParamType mType;
  double mValue;
  double mMin, mMax;
  double mStep;
  double mShape;
  double mDefault;
  int mDisplayPrecision;
  char mName[MAX_PARAM_NAME_LEN];
  char mLabel[MAX_PARAM_NAME_LEN];
  char mParamGroup[MAX_PARAM_NAME_LEN];
  bool mNegateDisplay;
  BASE_TypedBuf<DisplayText> mDisplayTexts;
};
