/*
 * Formats time stamps and offers small text helpers and a processor-time interval check.
 * CurrentTime reads the clock, while AppendTimestamp only rearranges the texts it is given,
 * through CompileTimestamp.
 */
#include "fx/log.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "base/strbuf.h"

void Trace(const char*, int, const char*, ...) {}

const char* VSTOpcodeStr(int) { return ""; }
const char* AUSelectStr(int) { return ""; }
const char* AUPropertyStr(int) { return ""; }
const char* AUScopeStr(int) { return ""; }

const char* CurrentTime() {
  static thread_local char buf[64];
  time_t t = time(nullptr);
  struct tm local;
  if (!localtime_r(&t, &local)) {
    buf[0] = '\0';
    return buf;
  }
  char stamp[32];
  strftime(stamp, sizeof(stamp), "%Y%m%d %H:%M ", &local);
  long offsetMin = local.tm_gmtoff / 60;
  // The sign is taken before labs: -210 minutes becomes '-' and 210, printed as -0330.
  char sign = offsetMin < 0 ? '-' : '+';
  offsetMin = labs(offsetMin);
  snprintf(buf, sizeof(buf), "%s%c%02ld%02ld", stamp, sign, offsetMin / 60, offsetMin % 60);
  return buf;
}

void CompileTimestamp(const char* date, const char* time, BASE_String* str) {
  if (!str) return;
  str->Set("[");
  str->Append(date);
  // The 7 counts the bracket: "Mar  5 2020" is cut to "[Mar  5", and removing one blank leaves
  // "[Mar 5".
  if (str->GetLength() > 7) str->Set(str->Get(), 7);
  str->DeleteSub(4, 1);
  str->Append(" ");
  str->Append(time);
  // Twelve characters end after the minutes: "[Mar 5 12:34".
  if (str->GetLength() > 12) str->Set(str->Get(), 12);
  str->Append("]");
}

const char* AppendTimestamp(const char* date, const char* time, const char* text) {
  static BASE_String result;
  BASE_String stamp;
  CompileTimestamp(date, time, &stamp);
  result.Set(text);
  result.Append(" ");
  result.Append(stamp.Get());
  return result.Get();
}

bool IsWhitespace(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

void CopyBounded(char* dest, const char* src, int size) {
  // Passing src through "%s" copies percent signs as plain text.
  if (dest && size > 0) snprintf(dest, static_cast<size_t>(size), "%s", src ? src : "");
}

void ToLower(char* dest, const char* src) {
  if (!dest) return;
  if (src) {
    // tolower is undefined for negative values other than EOF, hence the unsigned cast.
    for (; *src; src++) *dest++ = static_cast<char>(tolower(static_cast<unsigned char>(*src)));
  }
  *dest = '\0';
}

bool Timer::Every(double sec) {
  clock_t now = clock();
  // mT moves only on a true answer, so frequent polling does not postpone the next one.
  if (static_cast<double>(now - mT) > sec * CLOCKS_PER_SEC) {
    mT = now;
    return true;
  }
  return false;
}
