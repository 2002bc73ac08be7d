// The fixture of the window-layer tests that make controls: a recording
// dialog view in a hidden frame, with the control factory set to make its
// controls there at scale 1 (a row's units are pixels); every frame is
// destroyed and the recorder cleared after the test.
#pragma once

#include <gtest/gtest.h>

#include "recorder.h"
#include "shim/factory.h"

class RecordedDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    Recorder::get().clear();
    dlg = make_recorded_frame();
    SHIM_MakeSetCurParms(1, 1, 0, 0, dlg, false, false);
  }
  void TearDown() override {
    for (HWND f : ShimFrame_List()) DestroyWindow(f);
    Recorder::get().clear();
  }
  Recorder& rec = Recorder::get();
  HWND dlg = nullptr;
};
