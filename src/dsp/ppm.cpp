/*
 * Loads binary RGB pixmaps into malloc'd records and writes sample arrays out as text or binary
 * pixmaps. Both public readers run the same routine, which walks the file strictly in order: magic
 * line, comment lines, size, maximum value, one line end, then the pixels in a single read. Each
 * step leaves the stream exactly where the next expects it, so the order of calls matters. The
 * writers take their path from Debug::GetPath and give up when it refuses. No state is kept
 * between calls.
 */
#include "dsp/ppm.h"

#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dsp/debugdump.h"

namespace {

// Keeps the byte count small: 2^28 pixels of 6 bytes are 1.5 GiB, so the size products in Read
// cannot overflow.
constexpr int64_t kMaxPixels = int64_t(1) << 28;

// A decimal integer as "%d" reads it (leading white space, optional sign);
// false when there is none or it does not fit an int.
bool ReadInt(FILE* f, int* v) {
  int c;
  do {
    c = fgetc(f);
  } while (c != EOF && isspace(c));
  bool negative = c == '-';
  if (c == '-' || c == '+') c = fgetc(f);
  if (c == EOF || !isdigit(c)) return false;
  int64_t value = 0;
  for (; c != EOF && isdigit(c); c = fgetc(f)) {
    value = value * 10 + (c - '0');
    // Tested after every digit, so value is at most INT32_MAX before the next multiplication and a
    // long run of digits cannot overflow the 64 bits.
    if (value > INT32_MAX) return false;
  }
  // The character after the number goes back: Read looks for the line end after the maximum value,
  // and would run on into the pixels if it were already consumed.
  if (c != EOF) ungetc(c, f);
  *v = static_cast<int>(negative ? -value : value);
  return true;
}

// Bytes between the current position and the end of the file.
int64_t BytesLeft(FILE* f) {
  struct stat st;
  long pos = ftell(f);
  // The -1 is below any size Read asks for, so a stream without a position or status is refused as
  // too short.
  if (pos < 0 || fstat(fileno(f), &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size) - pos;
}

// Releases whatever Read holds at that point; either pointer may be null. The format must take
// exactly one string, so messages without a path end in %s and get an empty one.
PPMFile::_PPMImage* Fail(FILE* f, PPMFile::_PPMImage* image, const char* format, const char* path) {
  fprintf(stderr, format, path);
  if (image) {
    free(image->data);
    free(image->data16);
    free(image);
  }
  if (f) fclose(f);
  return nullptr;
}

// Reads a binary pixmap of 8-bit (bytes 1) or 16-bit (bytes 2) components.
PPMFile::_PPMImage* Read(const char* path, int bytes) {
  FILE* f = fopen(path, "rb");
  if (!f) return Fail(nullptr, nullptr, "Unable to open file '%s'\n", path);
  char magic[16];
  if (!fgets(magic, sizeof magic, f)) {
    fclose(f);
    return nullptr;
  }
  if (strncmp(magic, "P6", 2) != 0) return Fail(f, nullptr, "Invalid image format (must be 'P6')\n%s", "");
  // Zeroed, so that Fail can free both pixel pointers before either is set, and the unused one
  // stays null for the caller.
  auto* image = static_cast<PPMFile::_PPMImage*>(calloc(1, sizeof(PPMFile::_PPMImage)));
  if (!image) return Fail(f, nullptr, "Unable to allocate memory\n%s", "");
  int c = fgetc(f);
  while (c == '#') {
    while (c != '\n' && c != EOF) c = fgetc(f);
    c = fgetc(f);
  }
  if (c != EOF) ungetc(c, f);
  if (!ReadInt(f, &image->x) || !ReadInt(f, &image->y) || image->x <= 0 || image->y <= 0 ||
      int64_t(image->x) * image->y > kMaxPixels) {
    return Fail(f, image, "Invalid image size (error loading '%s')\n", path);
  }
  int maxValue;
  if (!ReadInt(f, &maxValue)) return Fail(f, image, "Invalid rgb component (error loading '%s')\n", path);
  if (maxValue != (bytes == 1 ? 255 : 65535)) {
    return Fail(f, image,
                bytes == 1 ? "'%s' does not have 8-bits components\n" : "'%s' does not have 16-bits components\n",
                path);
  }
  for (c = fgetc(f); c != '\n' && c != EOF;) c = fgetc(f);
  size_t rowBytes = static_cast<size_t>(image->x) * 3 * bytes;
  // Bytes beyond the pixels are accepted. A 4 x 2 image of 16-bit components needs 4 * 3 * 2 * 2 =
  // 48.
  if (BytesLeft(f) < static_cast<int64_t>(rowBytes * image->y)) {
    return Fail(f, image, "Invalid image size (error loading '%s')\n", path);
  }
  void* data = malloc(rowBytes * image->y);
  if (!data) return Fail(f, image, "Unable to allocate memory\n%s", "");
  if (bytes == 1) {
    image->data = static_cast<unsigned char*>(data);
  } else {
    image->data16 = static_cast<unsigned short*>(data);
  }
  if (fread(data, rowBytes, image->y, f) != static_cast<size_t>(image->y)) {
    return Fail(f, image, "Error loading image '%s'\n", path);
  }
  fclose(f);
  if (bytes == 2) {
    // Most significant byte first in the file.
    unsigned char* b = static_cast<unsigned char*>(data);
    size_t count = rowBytes * image->y / 2;
    // Works in place: both bytes of a component are read before its own two are overwritten. Bytes
    // 0x12 0x34 become 0x1234 whatever the machine's byte order.
    for (size_t i = 0; i < count; i++) image->data16[i] = static_cast<unsigned short>(b[2 * i] << 8 | b[2 * i + 1]);
  }
  return image;
}

// A value outside 0..255, below as well as above (or not a number), shows
// at full level.
int Component(double v, double scale) {
  // Truncation comes before the range test, so -0.5 becomes 0 and shows black, while -1 shows as
  // 255.
  double t = std::trunc(v * scale);
  return t >= 0 && t <= 255 ? static_cast<int>(t) : 255;
}

}  // namespace

PPMFile::_PPMImage* PPMFile::ReadPPM(const char* path) { return Read(path, 1); }
PPMFile::_PPMImage* PPMFile::ReadPPM16(const char* path) { return Read(path, 2); }

void PPMFile::SavePPM(const char* fileName, const double* data, int width, int height, int channels, double scale,
                      bool planar) {
  char path[512];
  if (!data || width < 0 || height < 0 || !Debug::GetPath(fileName, path, true)) return;
  FILE* f = fopen(path, "w");
  if (!f) return;
  fprintf(f, "P3\n%d %d\n%d\n", width, height, 255);
  for (int row = 0; row < height; row++) {
    for (int col = 0; col < width; col++) {
      size_t pixel = static_cast<size_t>(row) * width + col;
      if (channels < 2) {
        int v = Component(data[pixel], scale);
        fprintf(f, "%d %d %d\n", v, v, v);
        continue;
      }
      for (int ch = 0; ch < channels; ch++) {
        // For width 4, height 2, row 1, column 2, channel 1: planar reads (1 * 2 + 1) * 4 + 2 =
        // 14, interleaved with 3 channels 6 * 3 + 1 = 19.
        size_t at = planar ? (static_cast<size_t>(ch) * height + row) * width + col : pixel * channels + ch;
        fprintf(f, "%d ", Component(data[at], scale));
      }
      fprintf(f, "\n");
    }
    fprintf(f, "\n");
  }
  fclose(f);
}

bool PPMFile::SavePPMBinary(const char* fileName, const unsigned short* rgb, int width, int height, int maxValue) {
  char path[512];
  if (!rgb || width <= 0 || height <= 0 || (maxValue != 255 && maxValue != 65535)) return false;
  if (!Debug::GetPath(fileName, path, true)) return false;
  FILE* f = fopen(path, "wb");
  if (!f) return false;
  bool ok = fprintf(f, "P6\n%d %d\n%d\n", width, height, maxValue) > 0;
  size_t count = static_cast<size_t>(width) * height * 3;
  for (size_t i = 0; ok && i < count; i++) {
    unsigned v = rgb[i] > maxValue ? unsigned(maxValue) : rgb[i];
    // 16-bit components most significant byte first.
    if (maxValue > 255) ok = fputc(int(v >> 8), f) != EOF;
    ok = ok && fputc(int(v & 0xff), f) != EOF;
  }
  // Closing comes first so that it happens even after a failed write; it also flushes the buffer,
  // where a full disk may first show.
  return fclose(f) == 0 && ok;
}
