/*
 * Checks the string class by comparing its text after each edit. Several cases pass the string's
 * own buffer as the source, so an edit has to read text that it is about to move or overwrite.
 * Edits with a bad limit, position or format are expected to leave the old text in place.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/strbuf.h"

namespace {

TEST(String, SetAndAppendWithLimits) {
  BASE_String s;
  EXPECT_STREQ(s.Get(), "");
  s.Set("hello world", 5);
  EXPECT_STREQ(s.Get(), "hello");
  // A limit of 0 means no limit: all seven characters are appended.
  s.Append(", there", 0);
  EXPECT_STREQ(s.Get(), "hello, there");
  s.Append("");
  s.Append(nullptr);
  EXPECT_STREQ(s.Get(), "hello, there") << "appending nothing changes nothing";
  s.Set("");
  EXPECT_STREQ(s.Get(), "");
  EXPECT_EQ(s.GetLength(), 0);
}

TEST(String, SetAndAppendFromItsOwnText) {
  BASE_String s("abcdefgh");
  s.Set(s.Get() + 2);
  EXPECT_STREQ(s.Get(), "cdefgh");
  // Doubling a text across the 128-byte granularity moves the block while
  // the source still points into it.
  std::string expect(100, 'x');
  s.Set(expect.c_str());
  for (int i = 0; i < 4; i++) {
    s.Append(s.Get());
    expect += expect;
  }
  EXPECT_EQ(std::string(s.Get()), expect);
}

TEST(String, InsertWithTailFromOwnTextIsOverlapSafe) {
  BASE_String s("0123456789");
  // Insert "2345" at 1, moving the 9 characters behind it up.
  s.__doSet(1, s.Get() + 2, 4, 9);
  // The tail at indexes 1 to 9 moves to 5 to 13 and so lands on index 5, the last character of the
  // source at 2 to 5; the insert itself writes 1 to 4.
  EXPECT_STREQ(s.Get(), "02345123456789");
}

TEST(String, FormattedSetRespectsLimitAndAppend) {
  BASE_String s;
  s.SetFormatted(64, "%d-%s", 42, "x");
  EXPECT_STREQ(s.Get(), "42-x");
  // The limit counts characters without the terminator, so 3 keeps all of "abc".
  s.SetFormatted(3, "%s", "abcdef");
  EXPECT_STREQ(s.Get(), "abc");
  s.AppendFormatted(10, "%d", 7);
  EXPECT_STREQ(s.Get(), "abc7");
  s.SetFormatted(64, "[%s]", s.Get());
  EXPECT_STREQ(s.Get(), "[abc7]") << "an argument may be the string itself";
}

TEST(String, BadLimitOrFormatErrorLeavesTheText) {
  BASE_String s("keep me");
  s.SetFormatted(-1, "%s", "no");
  EXPECT_STREQ(s.Get(), "keep me");
  s.AppendFormatted(-7, "%s", "no");
  EXPECT_STREQ(s.Get(), "keep me");
  // A lone surrogate cannot be converted to a multibyte character:
  // vsnprintf fails with EILSEQ.
  const wchar_t bad[] = {static_cast<wchar_t>(0xD800), 0};
  s.SetFormatted(64, "%ls", bad);
  EXPECT_STREQ(s.Get(), "keep me");
  s.AppendFormatted(64, "%ls", bad);
  EXPECT_STREQ(s.Get(), "keep me");
}

TEST(String, DeleteSub) {
  struct Case {
    int position, length;
    const char* expect;
  } cases[] = {
      {2, 3,
       "ab"
       "fgh"},
      {5, 100, "abcde"},
      {-1, 2, "abcdefgh"},
      {8, 1, "abcdefgh"},
      {0, 8, ""},
  };
  // Length 100 from position 5 is cut at the end of the text, while position -1 and position 8,
  // just past the last character, delete nothing.
  for (const Case& c : cases) {
    BASE_String s("abcdefgh");
    s.DeleteSub(c.position, c.length);
    EXPECT_STREQ(s.Get(), c.expect) << c.position << " " << c.length;
  }
  BASE_String empty;
  empty.DeleteSub(0, 1);
  EXPECT_STREQ(empty.Get(), "");
}

TEST(String, CopiesAreIndependent) {
  BASE_String a("one");
  BASE_String b(a);
  b.Append("two");
  EXPECT_STREQ(a.Get(), "one");
  a = b;
  EXPECT_STREQ(a.Get(), "onetwo");
}

}  // namespace
