// A sound file with more markers and text than a WAV file's header holds,
// written by libsndfile: for the saves that must refuse it and say why.
#pragma once

#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zqtest {

// A 16-bit mono AIFF file of frames samples of 0.25 at rate, with count
// markers (marker i + 1 at frame i) and a title, artist and comment of
// textBytes characters each; false when it cannot be written whole.
inline bool WriteMarkedAiff(const std::string& path, int rate, int frames, uint32_t count, size_t textBytes) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 1;
  info.format = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!f) return false;
  const std::string text(textBytes, 't');
  for (int type : {SF_STR_TITLE, SF_STR_ARTIST, SF_STR_COMMENT}) sf_set_string(f, type, text.c_str());
  // SF_CUES with count points.
  std::vector<char> cues(offsetof(SF_CUES, cue_points) + count * sizeof(SF_CUE_POINT));
  std::memcpy(cues.data(), &count, sizeof count);
  for (uint32_t i = 0; i < count; i++) {
    SF_CUE_POINT point{};
    point.indx = static_cast<int32_t>(i + 1);
    point.position = point.sample_offset = i;
    std::memcpy(cues.data() + offsetof(SF_CUES, cue_points) + i * sizeof point, &point, sizeof point);
  }
  bool ok = sf_command(f, SFC_SET_CUE, cues.data(), static_cast<int>(cues.size())) == SF_TRUE;
  std::vector<double> samples(static_cast<size_t>(frames), 0.25);
  ok = ok && sf_writef_double(f, samples.data(), frames) == frames;
  return sf_close(f) == 0 && ok;
}

}  // namespace zqtest
