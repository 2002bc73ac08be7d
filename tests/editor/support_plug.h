// A fixture with a fresh editor plug-in that collects its messages, in a
// temporary folder, and the selections of the tests in seconds and hertz.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/vexel.h"

namespace edittest {

class PlugTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string Path(const std::string& name) const { return mDir + "/" + name; }
  // Writes channels as a sound file in the temporary folder; its path.
  std::string Write(const std::vector<BASE_TypedBuf<double>>& channels, const char* name = "doc.wav",
                    int format = SF_FORMAT_WAV | SF_FORMAT_DOUBLE, double rate = 44100.0);
  // Runs the processing call as the host does, in blocks (afterBlock after
  // each); returns the two outputs.
  std::vector<BASE_TypedBuf<double>> Play(int frames, int block = 512, bool inputs = true,
                                          const std::function<void()>& afterBlock = nullptr);
  // The selection of seconds t0..t1 and frequencies f0..f1 of the document.
  NormRect Sel(double t0, double t1, double f0, double f1);

  std::string mDir;
  std::unique_ptr<Vexel> mPlug;
  std::vector<std::string> mMessages;
};

}  // namespace edittest
