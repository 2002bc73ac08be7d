// PPMFile: portable pixmaps for inspecting images of the engine. Reads
// binary RGB pixmaps ("P6") of 8 or 16 bits per component and writes
// plain-text ones ("P3") into the debug folder (see Debug).
//
// The readers check the header before they allocate anything: a width or
// height that is not positive, an image above 2^28 pixels or one whose
// pixels do not fit in the rest of the file is refused. Failures print one
// line on the standard error stream and return null. Static functions, any
// thread.
#pragma once

class PPMFile {
 public:
  // What the readers return. One of data (8-bit) and data16 (16-bit, machine
  // byte order) holds width x height x 3 components, row after row, RGB; the
  // other is null. The caller frees data, data16 and the record with free().
  struct _PPMImage {
    int x;  // width
    int y;  // height
    unsigned char* data;
    unsigned short* data16;
  };

  static _PPMImage* ReadPPM(const char* path);
  static _PPMImage* ReadPPM16(const char* path);

  // Writes fileName into the debug folder: one pixel per line, each value
  // trunc(value x scale) when it lies in 0..255, else 255 (negative values
  // included). With fewer than two channels a
  // grey pixel of data[row x width + column]; otherwise `channels` values
  // per pixel, from data[(channel x height + row) x width + column] when
  // planar, else from data[(row x width + column) x channels + channel].
  static void SavePPM(const char* fileName, const double* data, int width, int height, int channels, double scale,
                      bool planar);
  // Writes fileName into the debug folder as a binary pixmap ("P6") that
  // ReadPPM (maxValue 255) or ReadPPM16 (maxValue 65535) reads back: rgb
  // holds width x height x 3 components, row after row, each at most
  // maxValue. False when the file could not be written whole.
  static bool SavePPMBinary(const char* fileName, const unsigned short* rgb, int width, int height, int maxValue);
};
