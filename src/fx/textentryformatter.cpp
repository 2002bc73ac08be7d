/*
 * Tests the text a field would hold after an edit, character set first, then length, then value,
 * so the first failed test settles the answer.
 */
#include "fx/textentryformatter.h"

#include <climits>
#include <cstring>

int TextEntryFormatter::IntValue(const char* text) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  long long v = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    v = v * 10 + (*text - '0');
    // Capping after each digit keeps v from overflowing however long the text is, yet lets
    // -2147483648 through exactly.
    if (v > (long long)INT_MAX + 1) v = (long long)INT_MAX + 1;
  }
  if (negative) return (int)(-v < INT_MIN ? INT_MIN : -v);
  return (int)(v > INT_MAX ? INT_MAX : v);
}

bool TextEntryFormatter::IsPartialStringValid(const char* text) const {
  if (!text) text = "";
  int characters = 0;
  for (const char* c = text; *c; ++c) {
    if (!mChars.empty() && std::strchr(mChars.c_str(), *c) == nullptr) return false;
    if ((*c & 0xC0) != 0x80) ++characters;
  }
  if (mMaxLength != 0 && characters > mMaxLength) return false;
  return mMaxValue == 0 || IntValue(text) <= mMaxValue;
}
