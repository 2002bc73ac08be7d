// The program's one UTF-8 codec. Any thread; no state, no allocation.
//
// Well-formed means what Unicode allows: one to four bytes, the shortest form
// of a code point, no surrogate half (U+D800..U+DFFF is never a character),
// nothing past U+10FFFF, every continuation byte present.
//
// The policy for everything else, shared by every text path of the program:
//   - reading text, a byte that does not begin a well-formed sequence (a stray
//     continuation byte, a lead byte cut short, an overlong form, an encoded
//     surrogate half, a value past Unicode) is taken alone, as the Latin-1
//     character of its own value, the way the desktop text conversions read
//     bytes that are not UTF-8 (BASE_Utf8Read);
//   - callers that must not guess (the glyph store ends the drawable part of
//     a string there, the private windows' key events answer U+FFFD) ask
//     BASE_Utf8Next, which reports the ill-formed byte instead;
//   - encoding, a surrogate half or a value past Unicode becomes U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t BASE_UTF8_REPLACEMENT = 0xFFFD;

// The well-formed character at s (at most len bytes are read, and none past
// the first byte that is not a continuation): its byte count (1 to 4) with
// the code point in *cp; 0 when len is 0 or s does not begin a well-formed
// sequence (*cp is then untouched).
int BASE_Utf8Next(const char* s, size_t len, uint32_t* cp);

// One character of text at s: as BASE_Utf8Next, except that an ill-formed
// byte counts as one character, the Latin-1 character of its value. 0 only
// when len is 0.
int BASE_Utf8Read(const char* s, size_t len, uint32_t* cp);

// Whether all n bytes at s are well-formed UTF-8.
bool BASE_Utf8Valid(const char* s, size_t n);

// Writes cp as UTF-8 into out (no terminator) and returns the byte count
// (1 to 4); a surrogate half or a value past U+10FFFF writes U+FFFD.
int BASE_Utf8Encode(uint32_t cp, char out[4]);
