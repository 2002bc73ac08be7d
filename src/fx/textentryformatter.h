// TextEntryFormatter: what an in-place text field accepts while the user
// types: only characters of a set (when one is given), at most a number of
// characters, and a text whose whole-number value is at most a limit. Every
// edit the formatter refuses leaves the field as it was. Main thread only.
#pragma once

#include <string>

class TextEntryFormatter {
 public:
  // The characters a text may hold; null or "" accepts any. ASCII.
  void SetAcceptableCharacterSet(const char* chars) { mChars = chars ? chars : ""; }
  // At most n characters (UTF-8 sequences); 0 no limit.
  void SetMaximumLength(int n) { mMaxLength = n; }
  // The text's whole-number value (leading blanks, a sign and the digits up
  // to the first other character, "12.9" counting as 12) at most v; 0 no limit.
  void SetMaximumValue(int v) { mMaxValue = v; }
  int MaximumLength() const { return mMaxLength; }
  int MaximumValue() const { return mMaxValue; }

  // Whether the field may hold text (the whole text after an edit).
  bool IsPartialStringValid(const char* text) const;
  // The whole-number value of text as above; 0 when it starts with none,
  // the nearest int when beyond the int range.
  static int IntValue(const char* text);

 private:
  std::string mChars;
  int mMaxLength = 0;
  int mMaxValue = 0;
};
