/*
 * Checks UTF-8 decoding, validation and encoding against each other. A table runs well-formed and
 * ill-formed bytes through the strict decoder, the validator and the lenient reader; a second test
 * encodes each scalar value and decodes it back. On bad bytes the strict decoder answers 0, while
 * the reader still consumes one.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/utf8.h"

namespace {

TEST(Utf8, WellFormedSequencesDecodeAndEverythingElseIsReported) {
  const struct {
    std::string bytes;
    int next;     // BASE_Utf8Next's answer
    uint32_t cp;  // its code point when well-formed
    const char* what;
  } cases[] = {
      {"A", 1, 'A', "ASCII"},
      {"\xC3\xA9", 2, 0xE9, "two bytes"},
      {"\xE2\x82\xAC", 3, 0x20AC, "three bytes"},
      {"\xF0\x9F\x8E\xB5", 4, 0x1F3B5, "four bytes"},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF, "the last code point"},
      {"\xEF\xBF\xBD", 3, 0xFFFD, "the replacement character itself"},
      {"\x80", 0, 0, "a continuation byte first"},
      {"\xC0\xAF", 0, 0, "overlong two-byte form"},
      {"\xE0\x80\x80", 0, 0, "overlong three-byte form"},
      {"\xF0\x8F\xBF\xBF", 0, 0, "overlong four-byte form"},
      {"\xED\xA0\x80", 0, 0, "a surrogate half"},
      {"\xED\xBF\xBF", 0, 0, "the last surrogate half"},
      {"\xF4\x90\x80\x80", 0, 0, "past U+10FFFF"},
      {"\xF5\x80\x80\x80", 0, 0, "a lead byte that never starts a character"},
      {"\xE2\x28\xA1", 0, 0, "a bad continuation byte"},
      {std::string("\xE2\x82\0", 3), 0, 0, "cut short by a terminator"},
      {"\xE2\x82", 0, 0, "cut short by the length"},
  };
  for (const auto& c : cases) {
    // 7 is a sentinel: on an ill-formed sequence the decoder must leave cp as it was.
    uint32_t cp = 7;
    EXPECT_EQ(BASE_Utf8Next(c.bytes.data(), c.bytes.size(), &cp), c.next) << c.what;
    EXPECT_EQ(cp, c.next ? c.cp : 7u) << c.what;
    // A well-formed row holds exactly one character, so next equals its size; an ill-formed row
    // has next 0 against a nonzero size.
    EXPECT_EQ(BASE_Utf8Valid(c.bytes.data(), c.bytes.size()), c.next == (int)c.bytes.size()) << c.what;
    // Reading text, an ill-formed byte is the Latin-1 character of its value.
    uint32_t read = 0;
    EXPECT_EQ(BASE_Utf8Read(c.bytes.data(), c.bytes.size(), &read), c.next ? c.next : 1) << c.what;
    // The cast keeps a byte such as 0x80 from sign-extending where char is signed: it must read as
    // 128.
    EXPECT_EQ(read, c.next ? c.cp : (unsigned char)c.bytes[0]) << c.what;
  }
  uint32_t cp = 0;
  EXPECT_EQ(BASE_Utf8Next("", 0, &cp), 0);
  EXPECT_EQ(BASE_Utf8Read("", 0, &cp), 0);
  EXPECT_TRUE(BASE_Utf8Valid("", 0));
}

TEST(Utf8, EveryScalarValueRoundTripsAndSurrogatesEncodeAsReplacement) {
  char out[4];
  for (uint32_t v = 0; v <= 0x10FFFF; ++v) {
    if (v >= 0xD800 && v <= 0xDFFF) continue;
    int n = BASE_Utf8Encode(v, out);
    int want = v < 0x80 ? 1 : v < 0x800 ? 2 : v < 0x10000 ? 3 : 4;
    uint32_t back = 0;
    // Passing 4 whatever n is checks that the decoder stops at the sequence's own end and ignores
    // what follows.
    if (n != want || BASE_Utf8Next(out, 4, &back) != n || back != v) {
      ADD_FAILURE() << std::hex << v;
      break;
    }
  }
  for (uint32_t v : {0xD800u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu}) {
    ASSERT_EQ(BASE_Utf8Encode(v, out), 3) << std::hex << v;
    EXPECT_EQ(std::string(out, 3), "\xEF\xBF\xBD") << std::hex << v;
  }
}

}  // namespace
