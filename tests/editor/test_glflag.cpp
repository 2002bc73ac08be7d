// Making the editor switches the framebuffer bitmaps' option that the
// application sets once at start-up.
#include <gtest/gtest.h>

#include <memory>

#include "editor/vexel.h"
#include "pix/gl/glbitmap.h"

TEST(EditorStartUp, SetsTheFramebufferBlitOption) {
  EXPECT_FALSE(PIX_GLBitmap::GetVexelOptimGLFlag()) << "nothing sets it before the editor";
  std::unique_ptr<IFxStandalone> plug(MakePlug(nullptr, nullptr));
  ASSERT_NE(plug, nullptr);
  EXPECT_TRUE(PIX_GLBitmap::GetVexelOptimGLFlag());
}
