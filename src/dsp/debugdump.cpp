/*
 * Writes numbers as text into files of one per-user folder and reads them back. Open lets GetPath
 * check the name and the folder; most dumps then go through Write, which opens the file, prints
 * the values with a small print function and closes it. No file stays open between calls, so an
 * append opens its file anew each time. A failure ends the operation without a report.
 */
#include "dsp/debugdump.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dsp/utils.h"

namespace {

// A directory that belongs to this user (made with mode 0700 when missing
// and create is set).
bool UsableFolder(const char* folder, bool create) {
  struct stat st;
  // lstat does not follow a symbolic link, so a link of that name fails the directory test even
  // when it points to a directory.
  if (lstat(folder, &st) != 0) {
    if (errno != ENOENT || !create || mkdir(folder, 0700) != 0) return false;
    if (lstat(folder, &st) != 0) return false;
  }
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

// Opens fileName in the debug folder (made for writing modes).
FILE* Open(const char* fileName, const char* mode) {
  char path[512];
  // Any mode but reading may make the folder, so LoadData does not create it.
  if (!Debug::GetPath(fileName, path, mode[0] != 'r')) return nullptr;
  return fopen(path, mode);
}

template <class T, class F>
void Write(const char* fileName, const char* mode, const T* data, int n, F print) {
  FILE* f = Open(fileName, mode);
  if (!f) return;
  // Null data is tested in the loop, after the file is open, so a dump in mode "w" still leaves an
  // empty file.
  for (int i = 0; data && i < n; i++) print(f, data[i]);
  fclose(f);
}

void PrintDouble(FILE* f, double v) { fprintf(f, "%g ", v); }
void PrintInt(FILE* f, int v) { fprintf(f, "%d ", v); }

}  // namespace

bool Debug::GetPath(const char* fileName, char path[512], bool create) {
  if (!fileName || !*fileName || strchr(fileName, '/') || !strcmp(fileName, ".") || !strcmp(fileName, "..")) {
    return false;
  }
  const char* tmp = getenv("TMPDIR");
  // An unset, empty or relative TMPDIR falls back to /tmp.
  if (!tmp || tmp[0] != '/') tmp = "/tmp";
  char folder[512];
  int len = snprintf(folder, sizeof folder, "%s/zq-vexel-debug", tmp);
  if (len < 0 || len >= int(sizeof folder) || !UsableFolder(folder, create)) return false;
  // snprintf returns the length the whole text needs, so 512 or more means it was cut. path is a
  // pointer inside the function, hence the plain 512 instead of sizeof.
  len = snprintf(path, 512, "%s/%s", folder, fileName);
  return len >= 0 && len < 512;
}

void Debug::AppendMessage(const char* fileName, const char* text) {
  FILE* f = Open(fileName, "a+");
  if (!f) return;
  fprintf(f, "%s\n", text ? text : "");
  fclose(f);
}

void Debug::DumpData(const char* fileName, const double* data, int n) { Write(fileName, "w", data, n, PrintDouble); }
void Debug::DumpData(const char* fileName, const BASE_TypedBuf<double>& data) {
  DumpData(fileName, data.Get(), data.GetSize());
}
void Debug::DumpData(const char* fileName, const std::vector<double>& data) {
  DumpData(fileName, data.data(), int(data.size()));
}
void Debug::DumpData(const char* fileName, const int* data, int n) { Write(fileName, "w", data, n, PrintInt); }
void Debug::DumpData(const char* fileName, const BASE_TypedBuf<int>& data) {
  DumpData(fileName, data.Get(), data.GetSize());
}

void Debug::LoadData(const char* fileName, double* data, int n) {
  FILE* f = Open(fileName, "rb");
  if (!f) return;
  // The loop head does the reading and stops at the end of the file or at text that is no number.
  // Dumps come back with six significant digits: 0.123456789 reads as 0.123457.
  for (int i = 0; data && i < n && fscanf(f, "%lf", &data[i]) == 1; i++) {}
  fclose(f);
}

void Debug::LoadData(const char* fileName, BASE_TypedBuf<double>* data) {
  LoadData(fileName, data->Get(), data->GetSize());
}

void Debug::DumpValue(const char* fileName, double v) { DumpData(fileName, &v, 1); }
void Debug::AppendData(const char* fileName, const double* data, int n) { Write(fileName, "a+", data, n, PrintDouble); }
void Debug::AppendData(const char* fileName, const BASE_TypedBuf<double>& data) {
  AppendData(fileName, data.Get(), data.GetSize());
}
void Debug::AppendValue(const char* fileName, double v) { AppendData(fileName, &v, 1); }

void Debug::DumpShortData(const char* fileName, const short* data, int n) {
  Write(fileName, "w", data, n, [](FILE* f, short v) { PrintInt(f, v); });
}

void Debug::AppendShortData(const char* fileName, short v) {
  Write(fileName, "a", &v, 1, [](FILE* f, short x) { PrintInt(f, x); });
}

void Debug::DumpData2D(const char* fileName, const double* data, int width, int height) {
  FILE* f = Open(fileName, "w");
  if (!f) return;
  for (int y = 0; data && y < height; y++) {
    // The index is computed in size_t because y * width can pass INT_MAX, as 50000 * 50000 does.
    for (int x = 0; x < width; x++) PrintDouble(f, data[static_cast<size_t>(y) * width + x]);
    fprintf(f, "\n");
  }
  fclose(f);
}

void Debug::DumpComplexData(const char* magnFileName, const char* phaseFileName, const BASE_FFT_COMPLEX* data, int n) {
  Write(magnFileName, "w", data, n,
        [](FILE* f, BASE_FFT_COMPLEX c) { PrintDouble(f, std::sqrt(c.re * c.re + c.im * c.im)); });
  Write(phaseFileName, "w", data, n, [](FILE* f, BASE_FFT_COMPLEX c) { PrintDouble(f, std::atan2(c.im, c.re)); });
}

void Debug::DumpRawComplexData(const char* reFileName, const char* imFileName, const BASE_FFT_COMPLEX* data, int n) {
  Write(reFileName, "w", data, n, [](FILE* f, BASE_FFT_COMPLEX c) { PrintDouble(f, c.re); });
  Write(imFileName, "w", data, n, [](FILE* f, BASE_FFT_COMPLEX c) { PrintDouble(f, c.im); });
}

void Debug::DumpPhases(const char* fileName, const double* phases, int n) {
  if (!phases || n <= 0) return;
  BASE_TypedBuf<double> up;
  if (!up.Set(phases, n)) return;
  // Each phase is set against its already raised predecessor, so the turns add up along the row:
  // 3.0, -3.0 becomes 3.0, 3.283. This happens on a copy; the caller's phases stay as they are.
  for (int i = 1; i < n; i++) Utils::FindNextPhase(&up.Get()[i], up.Get()[i - 1]);
  DumpData(fileName, up);
}

void Debug::DumpPhases(const char* fileName, const BASE_TypedBuf<double>& phases) {
  DumpPhases(fileName, phases.Get(), phases.GetSize());
}
