/*
 * Both upload functions follow one pattern: refresh through the existing id while the size holds,
 * otherwise delete through DeleteSpectroImage, which zeroes the id, and create a new image.
 */
#include "graph/spectroimages.h"

#include "dsp/spectrogram.h"
#include "vecgfx/vx.h"

bool SizeSpectroImageData(BASE_TypedBuf<float>* data, int n) {
  if (n <= 0) {
    data->Clear();
    return true;
  }
  return data->Set(nullptr, n) != nullptr;
}

void DeleteSpectroImage(VXcontext* vg, int* image) {
  if (*image != 0 && vg) vxDeleteImage(vg, *image);
  *image = 0;
}

void UploadSpectroImage(VXcontext* vg, int* image, int w, int h, bool sameSize, const unsigned char* pixels) {
  if (sameSize && *image != 0) {
    vxUpdateImage(vg, *image, pixels);
    return;
  }
  DeleteSpectroImage(vg, image);
  *image = vxCreateImageRGBA(vg, w, h, VX_IMAGE_FLOAT, pixels);
}

void UploadColormapImage(VXcontext* vg, int* image, const ZqSpectrogram3& spectro, BASE_TypedBuf<unsigned int>* table) {
  // Read before the refill, because the old length tells the existing image's width: 256 entries
  // then 128 means a new image.
  int before = table->GetSize();
  spectro.GetColormapImageDataRGBA(table);
  int entries = table->GetSize();
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(table->Get());
  if (entries == before && *image != 0) {
    vxUpdateImage(vg, *image, bytes);
    return;
  }
  DeleteSpectroImage(vg, image);
  // For an empty table the id stays 0 from the deletion above.
  if (entries > 0) *image = vxCreateImageRGBA(vg, entries, 1, VX_IMAGE_NEAREST_FILTER, bytes);
}
