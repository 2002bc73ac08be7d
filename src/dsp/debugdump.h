// Debug: developer dumps of buffers and values as text files in one debug
// folder, "zq-vexel-debug" under the system's temporary folder ($TMPDIR, else
// /tmp). The folder is made (mode 0700) by the first dump, never before; a
// folder of that name that is not a directory of this user is not used.
//
// A file name is a plain name inside the folder (no '/'); the joined path
// holds at most 511 characters. Values are written with "%g " and integers
// with "%d ". A file that cannot be opened, or a name that is refused, makes
// the operation do nothing. Static functions, any thread.
#pragma once

#include <vector>

#include "base/fft.h"
#include "base/heapbuf.h"

class Debug {
 public:
  // The path of fileName in the debug folder into path (512 bytes); with
  // create the folder is made when missing. False when the name is refused,
  // the path too long or the folder unusable.
  static bool GetPath(const char* fileName, char path[512], bool create);

  static void AppendMessage(const char* fileName, const char* text);  // text and a line break
  static void DumpData(const char* fileName, const double* data, int n);
  static void DumpData(const char* fileName, const BASE_TypedBuf<double>& data);
  static void DumpData(const char* fileName, const std::vector<double>& data);
  static void DumpData(const char* fileName, const int* data, int n);
  static void DumpData(const char* fileName, const BASE_TypedBuf<int>& data);
  // Reads n values ("%lf"); values it cannot read are left as they are.
  static void LoadData(const char* fileName, double* data, int n);
  static void LoadData(const char* fileName, BASE_TypedBuf<double>* data);
  static void DumpValue(const char* fileName, double v);
  static void AppendData(const char* fileName, const double* data, int n);
  static void AppendData(const char* fileName, const BASE_TypedBuf<double>& data);
  static void AppendValue(const char* fileName, double v);
  static void DumpShortData(const char* fileName, const short* data, int n);
  static void AppendShortData(const char* fileName, short v);
  // height lines of width values (row after row of data).
  static void DumpData2D(const char* fileName, const double* data, int width, int height);
  // Magnitudes and phases, or real and imaginary parts, into two files.
  static void DumpComplexData(const char* magnFileName, const char* phaseFileName, const BASE_FFT_COMPLEX* data, int n);
  static void DumpRawComplexData(const char* reFileName, const char* imFileName, const BASE_FFT_COMPLEX* data, int n);
  // Each phase raised by whole turns to at least the one written before.
  static void DumpPhases(const char* fileName, const double* phases, int n);
  static void DumpPhases(const char* fileName, const BASE_TypedBuf<double>& phases);
};
