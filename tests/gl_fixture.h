// Test fixture with a private OpenGL context current: an unmapped 16 x 16 window
// on the test display, made and destroyed around each test. Skips when there
// is no X display.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "needs.h"
#include "shim/glw.h"

class GLContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZQ_NEEDS_DISPLAY();
    view_ = glwInit();
    glwInitWindowSize(view_, 16, 16);
    glwInitHidden(view_, true);
    ASSERT_EQ(glwCreateWindow(view_, "zq-gl-test"), 0) << "no OpenGL context on " << std::getenv("DISPLAY");
  }
  void TearDown() override { glwDestroy(view_); }

  GLWview* view_ = nullptr;
};
