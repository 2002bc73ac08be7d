// The process-wide stores of fonts and bitmaps when they cannot grow: what
// they would have held is given back (no leak) and the caller gets no font
// or raster; and at exit, when they give back what they hold. In a process
// of its own, so that the stores start empty and their first entry must grow
// them.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/heapbuf.h"
#include "fx/igraphics.h"
#include "pix/rect.h"
#include "support_guicontrols.h"

namespace {

// The exit code of a program that took a mutex after it was destroyed.
const int kDestroyedMutexTaken = 86;

}  // namespace

// Every lock in this program passes here. The system answers EINVAL for a
// mutex that was destroyed: the program ends at once with the code above, so
// a static that takes another's mutex after that static was destroyed (at
// exit) cannot pass unseen.
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
  using Lock = int (*)(pthread_mutex_t*);
  static Lock next = (Lock)dlsym(RTLD_NEXT, "pthread_mutex_lock");
  int result = next(mutex);
  if (result == EINVAL) _exit(kDestroyedMutexTaken);
  return result;
}

TEST(GuiStores, WhatAStoreCannotHoldIsGivenBack) {
  GesturePlug plug;
  RecordingGraphics gui{&plug, 40, 30};
  PIX_MemBitmap source(4, 4, 4);
  IBitmap bitmap(&source, 4, 4);
  IRECT corner(0, 0, 2, 2);
  IText text(13, &COLOR_BLACK, "Tahoma");
  // The stores' lists grow in blocks of about 4 KB; smaller blocks (the
  // font's, the small rasters') go through.
  BASE_FailHeapAllocationsAfter(0, 2048);
  PIX_IFont* font = IGraphics::CacheFont(&text);
  IBitmap scaled = gui.ScaleBitmap(&bitmap, 8, 8);
  IBitmap cropped = gui.CropBitmap(&bitmap, &corner);
  BASE_FailHeapAllocationsAfter(-1);
  EXPECT_EQ(font, nullptr);
  EXPECT_EQ(text.mCached, nullptr);
  EXPECT_EQ(scaled.mRaster, nullptr);
  EXPECT_EQ(cropped.mRaster, nullptr);

  // With memory they are held as before.
  font = IGraphics::CacheFont(&text);
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(IGraphics::CacheFont(&text), font);
  scaled = gui.ScaleBitmap(&bitmap, 8, 8);
  EXPECT_NE(scaled.mRaster, nullptr);
  EXPECT_EQ(scaled.mWidth, 8);
}

// The font store lets go of its fonts as the program ends, each through the
// window layer below it: whatever that layer keeps for them (its object pool
// and the pool's mutex) is still there then.
TEST(GuiStores, FontsHeldAtExitAreGivenBackThroughALayerStillThere) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    IText text(13, &COLOR_BLACK, "Tahoma");
    if (!IGraphics::CacheFont(&text)) _exit(2);
    exit(0);  // the statics go
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_NE(WEXITSTATUS(status), kDestroyedMutexTaken) << "a mutex was taken after it was destroyed";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
