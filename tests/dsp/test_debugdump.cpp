/*
 * Drives the debug dump writers, the binary pixmap readers, the plain pixmap writer and an
 * additive inverse transform with small inputs, and compares file text or sample values. Most
 * tests use the DebugFolder fixture: a file comes from the code under test or from Write, then
 * goes back through Read or a pixmap reader. mFolder must not exist when a test begins, and two
 * tests depend on that. Images returned by the readers belong to the caller, who frees the pixel
 * array and then the struct.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "debugfolder.h"
#include "dsp/debugdump.h"
#include "dsp/ppm.h"
#include "dsp/softfft.h"

namespace {

TEST_F(DebugFolder, DumpsGoToAPrivateFolderMadeOnFirstUse) {
  struct stat st;
  double v[3] = {1, 2.5, -3};
  // The dump of v below must still read 1 2.5 -3, so a load that finds no file has to leave the
  // array alone.
  Debug::LoadData("nothing", v, 3);
  EXPECT_NE(stat(mFolder.c_str(), &st), 0) << "nothing made before a dump";
  Debug::DumpData("d.txt", v, 3);
  ASSERT_EQ(stat(mFolder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(Read("d.txt"), "1 2.5 -3 ");

  struct Case {
    const char* file;
    std::string expect;
  } cases[] = {{"msg.txt", "one\ntwo\n"},
               {"ints.txt", "4 -5 "},
               {"value.txt", "0.125 "},
               {"app.txt", "1 2.5 -3 7 "},
               {"shorts.txt", "-2 3 9 "},
               {"grid.txt", "1 2.5 \n-3 7 \n"},
               {"mag.txt", "5 "},
               {"ph.txt", "0 "},
               {"re.txt", "5 "},
               {"im.txt", "0 "},
               {"phases.txt", "3 3.28319 6.78319 "}};
  Debug::AppendMessage("msg.txt", "one");
  Debug::AppendMessage("msg.txt", "two");
  int ints[2] = {4, -5};
  Debug::DumpData("ints.txt", ints, 2);
  Debug::DumpValue("value.txt", 0.125);
  Debug::AppendData("app.txt", v, 3);
  Debug::AppendValue("app.txt", 7);
  short shorts[2] = {-2, 3};
  Debug::DumpShortData("shorts.txt", shorts, 2);
  Debug::AppendShortData("shorts.txt", 9);
  double grid[4] = {1, 2.5, -3, 7};
  Debug::DumpData2D("grid.txt", grid, 2, 2);
  BASE_FFT_COMPLEX c = {5, 0};
  Debug::DumpComplexData("mag.txt", "ph.txt", &c, 1);
  Debug::DumpRawComplexData("re.txt", "im.txt", &c, 1);
  // A phase below its predecessor is raised by a whole turn: -3 becomes 3.28319 and 0.5 becomes
  // 6.78319. The output has to rise, since 0.5 is only 2.78 below 3.28319 and unwrapping to the
  // nearest turn would leave it as it is.
  double phases[3] = {3.0, -3.0, 0.5};
  Debug::DumpPhases("phases.txt", phases, 3);
  Debug::DumpPhases("none.txt", phases, 0);
  for (const Case& k : cases) EXPECT_EQ(Read(k.file), k.expect) << k.file;
  EXPECT_NE(stat((mFolder + "/none.txt").c_str(), &st), 0) << "no phases, no file";

  BASE_TypedBuf<double> back;
  ASSERT_TRUE(back.Resize(4));
  back.Get()[3] = 42;
  Debug::LoadData("app.txt", &back);
  EXPECT_EQ(back.Get()[1], 2.5);
  EXPECT_EQ(back.Get()[3], 7);

  // Names that would leave the folder are refused.
  char path[512];
  EXPECT_FALSE(Debug::GetPath("../escape", path, true));
  EXPECT_FALSE(Debug::GetPath("..", path, true));
  EXPECT_FALSE(Debug::GetPath(std::string(600, 'a').c_str(), path, true));
  Debug::DumpValue("../escape", 1);
  EXPECT_NE(stat((mTmp + "/escape").c_str(), &st), 0);
}

TEST_F(DebugFolder, AFolderOfSomethingElseIsNotUsed) {
  // The link can only be made while mFolder does not exist, so no dump may come first. stat
  // follows links and would report a real directory here, so finding a directory at that path is
  // not enough for GetPath.
  ASSERT_EQ(symlink("/tmp", mFolder.c_str()), 0);
  char path[512];
  EXPECT_FALSE(Debug::GetPath("x", path, true)) << "a link in place of the folder";
}

// The size is passed as raw text so that callers can put damaged dimensions or comments in its
// place. Pixel bytes start right after the last newline.
std::string Header(const char* size, int maxValue) {
  return std::string("P6\n# made by a test\n") + size + "\n" + std::to_string(maxValue) + "\n";
}

TEST_F(DebugFolder, BinaryPixmapsReadBackExactly) {
  std::string pixels;
  // 37 is odd, so the 45 bytes are all different and a shifted or swapped pixel shows up.
  for (int i = 0; i < 5 * 3 * 3; i++) pixels += char(i * 37 % 256);
  PPMFile::_PPMImage* image = PPMFile::ReadPPM(Write("a.ppm", Header("5 3", 255) + pixels).c_str());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->x, 5);
  EXPECT_EQ(image->y, 3);
  EXPECT_EQ(image->data16, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(image->data), pixels.size()), pixels);
  free(image->data);
  free(image);

  std::string wide;
  // Sample 1 is the bytes 01 81, giving 0x0181. The low byte has its top bit set, so sign
  // extension would show as well as swapped bytes.
  for (int i = 0; i < 2 * 2 * 3; i++) wide += std::string{char(i), char(0x80 + i)};
  image = PPMFile::ReadPPM16(Write("b.ppm", Header("2 2", 65535) + wide).c_str());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->data, nullptr);
  for (int i = 0; i < 12; i++) EXPECT_EQ(image->data16[i], (i << 8) | (0x80 + i)) << "most significant byte first";
  free(image->data16);
  free(image);
}

// Damaged files are refused with one of the reader's messages, nothing read
// outside what the file holds (the sanitizer run checks).
TEST_F(DebugFolder, DamagedPixmapsAreRefused) {
  const std::vector<std::string> messages = {
      "Invalid image format (must be 'P6')\n",  "Invalid image size (error loading '",
      "Invalid rgb component (error loading '", "' does not have 8-bits components\n",
      "' does not have 16-bits components\n",   "Error loading image '"};
  std::string good = Header("4 3", 255) + std::string(4 * 3 * 3, 'x');
  std::vector<std::string> files;
  for (size_t cut = 1; cut < good.size(); cut++) files.push_back(good.substr(0, cut));  // truncated: 64 files
  // Several sizes aim at overflow: 65536 * 65536 is 2^32, which wraps to 0 in 32 bits, and 46341
  // squared is 2147488281, just above the largest int. Others test signs, missing numbers and
  // comments between the numbers.
  const char* sizes[] = {"-4 3",
                         "4 -3",
                         "0 3",
                         "4 0",
                         "99999999999 3",
                         "4 99999999999",
                         "65536 65536",
                         "2147483647 2147483647",
                         "1000000 1000000",
                         "46341 46341",
                         "4",
                         "four 3",
                         "4 3 extra",
                         "+4 3",
                         "-0 -0",
                         "4\n#c\n3",
                         "#c\n4 3",
                         "4 #c 3",
                         "4 3 #c",
                         ""};
  for (const char* size : sizes) {
    // The 40 bytes cover a 4 x 3 image of 8 bits, which needs 36, but not one of 16 bits, which
    // needs 72. So some of these files may be read by ReadPPM.
    for (int max : {255, 65535, 0, -1, 256}) files.push_back(Header(size, max) + std::string(40, 'x'));  // 100
  }
  for (const char* magic : {"P3\n", "P5\n", "p6\n", "\n", "P", "PX6\n", "#P6\n"}) {
    files.push_back(std::string(magic) + "4 3\n255\n" + std::string(36, 'x'));
  }
  const char* odd[] = {"P6\n4 3\n#late comment\n255\n", "P6\n4 3\n255 #c\n", "P6 4 3 255\n",    "P6\n\n4 3\n255\n",
                       "P6\n#one\n#two\n4\t3\n255\n",   "P6\n4 3\n255",      "P6\n4 3\n 255\n", "P6\n4 3\nmax\n"};
  for (const char* h : odd) {
    for (int extra : {0, 35, 36}) files.push_back(std::string(h) + std::string(extra, 'x'));
  }
  while (files.size() < 200) files.push_back(Header("4 3", 255) + std::string(files.size() % 36, 'x'));
  int refused = 0;
  for (size_t i = 0; i < files.size(); i++) {
    std::string path = Write("damaged.ppm", files[i]);
    for (bool wide : {false, true}) {
      testing::internal::CaptureStderr();
      PPMFile::_PPMImage* image = wide ? PPMFile::ReadPPM16(path.c_str()) : PPMFile::ReadPPM(path.c_str());
      std::string err = testing::internal::GetCapturedStderr();
      if (image) {
        // Only a header this reader accepts, with every pixel in the file.
        size_t bytes = size_t(image->x) * image->y * 3 * (wide ? 2 : 1);
        EXPECT_LE(bytes, files[i].size()) << i;
        // Both arrays can be freed whichever reader ran, because free ignores a null pointer.
        free(image->data);
        free(image->data16);
        free(image);
        continue;
      }
      refused++;
      bool known = err.empty() && files[i].empty();
      for (const std::string& m : messages) known = known || err.find(m) != std::string::npos;
      EXPECT_TRUE(known) << "file " << i << ": " << err;
    }
  }
  EXPECT_GE(files.size(), 200u);
  // Each of the 200 files goes through both readers, making 400 attempts. At least 381 must be
  // refused, which leaves room for the few complete images among the odd headers.
  EXPECT_GT(refused, 380);
  testing::internal::CaptureStderr();
  EXPECT_EQ(PPMFile::ReadPPM((mTmp + "/missing.ppm").c_str()), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Unable to open file '"), std::string::npos);
}

TEST_F(DebugFolder, PlainPixmapsKeepTheirValuesInRange) {
  // 1.2 and -0.1 lie outside 0 to 1 and both are expected as 255, while 0.5 * 255 = 127.5 is cut
  // to 127. A single channel is written three times per pixel.
  double grey[3] = {1.2, -0.1, 0.5};
  PPMFile::SavePPM("grey.ppm", grey, 3, 1, 1, 255, false);
  EXPECT_EQ(Read("grey.ppm"), "P3\n3 1\n255\n255 255 255\n255 255 255\n127 127 127\n\n");
  // With the last argument true, pixel 0 takes the first value of each channel, 10 and 30. With
  // false the same array is read pixel by pixel, giving 10 and 20.
  double planar[2 * 2 * 1] = {0.1, 0.2, 0.3, 0.4};  // two channels of a 2 x 1 image
  PPMFile::SavePPM("planar.ppm", planar, 2, 1, 2, 100, true);
  EXPECT_EQ(Read("planar.ppm"), "P3\n2 1\n255\n10 30 \n20 40 \n\n");
  PPMFile::SavePPM("packed.ppm", planar, 2, 1, 2, 100, false);
  EXPECT_EQ(Read("packed.ppm"), "P3\n2 1\n255\n10 20 \n30 40 \n\n");
}

TEST(SoftFft, SumsPartialsBelowNyquist) {
  BASE_TypedBuf<double> magns, freqs, phases, out;
  double m[2] = {0.5, 1.0}, f[2] = {1000, 22050}, p[2] = {0.3, 0};
  ASSERT_TRUE(magns.Set(m, 2));
  ASSERT_TRUE(freqs.Set(f, 2));
  ASSERT_TRUE(phases.Set(p, 2));
  ASSERT_TRUE(out.Resize(64));
  SoftFft::Ifft(magns, freqs, phases, 44100, &out);
  for (int i = 0; i < 64; i++) ASSERT_NEAR(out.Get()[i], 0.5 * std::sin(2 * M_PI * 1000 * i / 44100 + 0.3), 1e-12) << i;
  ASSERT_TRUE(magns.Resize(1));
  double before = out.Get()[5];
  SoftFft::Ifft(magns, freqs, phases, 44100, &out);
  EXPECT_EQ(out.Get()[5], before) << "lists of different lengths: nothing";
  // At half the sample rate with phase 0 the sine is zero up to rounding, so the 1e-12 tolerance
  // above could not tell whether this partial was added. Comparing with exactly 0 shows that it is
  // skipped.
  BASE_TypedBuf<double> nyquist, nf, np, o;
  ASSERT_TRUE(nyquist.Set(m + 1, 1));
  ASSERT_TRUE(nf.Set(f + 1, 1));
  ASSERT_TRUE(np.Set(p + 1, 1));
  ASSERT_TRUE(o.Resize(16));
  SoftFft::Ifft(nyquist, nf, np, 44100, &o);
  for (int i = 0; i < 16; i++) EXPECT_EQ(o.Get()[i], 0);
}

}  // namespace
