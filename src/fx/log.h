// Trace and time-stamp utilities of the plug-in framework. Tracing is
// compiled to nothing; the time stamps are for version texts. Any thread,
// except where a function says otherwise.
#pragma once

#include <ctime>

class BASE_String;

#define TRACELOC __FUNCTION__, __LINE__

// Takes a location, a line and a printf-style format with its values; does
// nothing.
void Trace(const char* funcName, int line, const char* format, ...);

const char* VSTOpcodeStr(int opCode);
const char* AUSelectStr(int select);
const char* AUPropertyStr(int propID);
const char* AUScopeStr(int scope);

// Local time as "YYYYMMDD HH:MM +hhmm" (offset from UTC), in a buffer of the
// calling thread that the next call overwrites.
const char* CurrentTime();

// "[Mmm d HH:MM]" from compiler-style date ("Mmm dd yyyy") and time
// ("hh:mm:ss") texts, into str.
void CompileTimestamp(const char* date, const char* time, BASE_String* str);
// text + " " + CompileTimestamp(date, time), in a buffer that the next call
// overwrites; main thread.
const char* AppendTimestamp(const char* date, const char* time, const char* text);

bool IsWhitespace(char c);
// Copies src (null reads as "") into dest of size bytes, cut and terminated.
void CopyBounded(char* dest, const char* src, int size);
// Lower-cases src into dest (at least as long) and terminates it.
void ToLower(char* dest, const char* src);

// Fires at most once per given interval of processor time.
class Timer {
 public:
  Timer() : mT(clock()) {}
  // True, restarting the interval, when more than sec seconds of processor
  // time passed since construction or the last true answer.
  bool Every(double sec);

 private:
  clock_t mT;
};
