// The vector-layer images the spectrogram displays keep on their context (the
// spectrogram's float pixels and the colour map's table), by image id, 0 for
// none: made anew, refreshed in place or deleted. Main thread, with the
// context's OpenGL context current.
#pragma once

#include "base/heapbuf.h"

struct VXcontext;
class ZqSpectrogram3;

// Sizes data to n zeroed floats (none for n <= 0); false, data unchanged,
// without the memory.
bool SizeSpectroImageData(BASE_TypedBuf<float>* data, int n);
// Deletes *image from vg (nothing without an image or a context); *image
// becomes 0.
void DeleteSpectroImage(VXcontext* vg, int* image);
// Shows pixels (w x h float samples) in *image: in place when sameSize and
// the image exists, in a new image otherwise.
void UploadSpectroImage(VXcontext* vg, int* image, int w, int h, bool sameSize, const unsigned char* pixels);
// Refreshes the colour map's image (one row, nearest filtering) from
// spectro's table, which table keeps between calls: in place while the table
// keeps its length; no image for an empty table.
void UploadColormapImage(VXcontext* vg, int* image, const ZqSpectrogram3& spectro, BASE_TypedBuf<unsigned int>* table);
