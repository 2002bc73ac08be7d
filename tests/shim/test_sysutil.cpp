// Handles, files, rectangles, memory, strings and modules of the window layer.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "shim/handles.h"
#include "shim/sysutil.h"

// Checks the helpers beneath the window layer, mostly at their edges: empty, null, too small, out
// of range. The tests share no fixture and can run in any order. File handles carry a counted
// header and modules are shared between loads, so closing or freeing ends the object only with the
// last reference. The tests that touch the process or the disk put TMPDIR back and unlink their
// temporary file.
TEST(SysUtil, MulDivTruncatesAndClamps) {
  // 7 × 3 / 2 = 10.5 becomes 10 and the negative case -10, so rounding is towards zero. A zero
  // divisor gives 0. In the last row the product is 2^40, which needs more than an int, though the
  // quotient 2^30 fits; quotients that don't fit are clamped.
  const struct {
    int a, b, c, expected;
  } cases[] = {{7, 3, 2, 10},
               {-7, 3, 2, -10},
               {5, 5, 0, 0},
               {INT_MAX, 4, 2, INT_MAX},
               {INT_MIN, 3, 1, INT_MIN},
               {1 << 20, 1 << 20, 1 << 10, 1 << 30}};
  for (const auto& t : cases) EXPECT_EQ(MulDiv(t.a, t.b, t.c), t.expected) << t.a << "*" << t.b << "/" << t.c;
}

TEST(SysUtil, Rectangles) {
  // out starts with non-zero values so that an untouched result would show.
  RECT a{0, 0, 10, 10}, b{20, 20, 30, 30}, out{1, 2, 3, 4};
  EXPECT_FALSE(WinIntersectRect(&out, &a, &b));  // no overlap leaves an empty rectangle
  EXPECT_EQ(out.left, 0);
  EXPECT_EQ(out.right, 0);
  EXPECT_EQ(out.bottom, 0);
  RECT c{5, -5, 15, 5};
  EXPECT_TRUE(WinIntersectRect(&out, &a, &c));
  // On x, 0..10 and 5..15 share 5..10; on y, 0..10 and -5..5 share 0..5.
  EXPECT_TRUE(out.left == 5 && out.top == 0 && out.right == 10 && out.bottom == 5);
  EXPECT_TRUE(WinUnionRect(&out, &a, &b));
  EXPECT_EQ(out.right, 30);
  RECT up{0, 10, 10, 0};  // y growing upward: top above bottom
  // Whichever way up the rectangle is, the lower y is inside and the higher y outside, just as the
  // left edge is inside and the right edge outside.
  EXPECT_TRUE(SHIM_PtInRect(&up, POINT{0, 0}));
  EXPECT_FALSE(SHIM_PtInRect(&up, POINT{10, 5}));
  EXPECT_FALSE(SHIM_PtInRect(&up, POINT{5, 10}));
  EXPECT_FALSE(SHIM_PtInRect(nullptr, POINT{0, 0}));
}

TEST(SysUtil, GlobalMemory) {
  // A negative size is treated like zero: the block is empty but still a handle that has to be
  // freed.
  HANDLE z = GlobalAlloc(0, 0), n = GlobalAlloc(0, -5), m = GlobalAlloc(0, 100);
  EXPECT_EQ(GlobalSize(z), 0u);
  EXPECT_EQ(GlobalSize(n), 0u);
  EXPECT_EQ(GlobalSize(m), 100u);
  EXPECT_EQ(GlobalLock(m), m);
  memset(GlobalLock(m), 0xAB, 100);
  // The block was locked twice, above and inside the memset. The first unlock leaves one lock and
  // returns TRUE; the second releases the last one and returns FALSE.
  EXPECT_TRUE(GlobalUnlock(m));
  EXPECT_FALSE(GlobalUnlock(m));
  EXPECT_EQ(GlobalSize(nullptr), 0u);
  for (HANDLE h : {z, n, m}) EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(SysUtil, TempPathReportsNeededSize) {
  const char* old = getenv("TMPDIR");
  std::string saved = old ? old : "";
  setenv("TMPDIR", "/var/tmpx", 1);
  char buf[64];
  // The missing slash is added, and the count of 10 leaves out the NUL.
  EXPECT_EQ(GetTempPath(sizeof buf, buf), 10u);
  EXPECT_STREQ(buf, "/var/tmpx/");
  unsetenv("TMPDIR");
  char small[4] = "abc";
  EXPECT_EQ(GetTempPath(4, small), 6u);  // "/tmp/" and its NUL: never a cut folder
  EXPECT_STREQ(small, "");
  // Six bytes are just enough for "/tmp/" and its NUL. A result below the buffer size means
  // success; otherwise it is the size to provide.
  EXPECT_EQ(GetTempPath(6, buf), 5u);
  EXPECT_STREQ(buf, "/tmp/");
  if (old) setenv("TMPDIR", saved.c_str(), 1);
}

TEST(SysUtil, StringsNeverCut) {
  EXPECT_EQ(SHIM_CStringToCFString("caf\xc3\xa9"), "caf\xc3\xa9");
  EXPECT_EQ(SHIM_CStringToCFString("caf\xe9"), "caf\xc3\xa9");                    // not UTF-8: read as Latin-1
  EXPECT_EQ(SHIM_CStringToCFString("\xed\xa0\x80"), "\xc3\xad\xc2\xa0\xc2\x80");  // a surrogate is not UTF-8
  EXPECT_EQ(SHIM_CStringToCFString(nullptr), "");
  char buf[5] = "zzzz";
  // Text that does not fit empties the buffer, so a caller never sees part of a path.
  EXPECT_FALSE(SHIM_CFStringToCString("/long/path", buf, sizeof buf));
  EXPECT_STREQ(buf, "");
  EXPECT_TRUE(SHIM_CFStringToCString("/ab", buf, sizeof buf));
  EXPECT_STREQ(buf, "/ab");
  char cp[4];
  // Unlike the conversions above, lstrcpyn does cut: a size of 4 keeps three characters and the
  // NUL.
  EXPECT_STREQ(lstrcpyn(cp, "abcdef", 4), "abc");
}

TEST(SysUtil, FileHandlesAndTimes) {
  char name[] = "/tmp/zqfile.XXXXXX";
  int fd = mkstemp(name);
  ASSERT_GE(fd, 0);
  // A modification time of 2001-09-09 01:46:40.5 UTC (10^9 s after 1970).
  struct timespec times[2] = {{1000000000, 500000000}, {1000000000, 500000000}};
  ASSERT_EQ(futimens(fd, times), 0);
  FILETIME access{}, write{};
  EXPECT_TRUE(GetFileTime(fd, nullptr, &access, &write));
  unsigned long long v = ((unsigned long long)write.dwHighDateTime << 32) | write.dwLowDateTime;
  // A FILETIME counts units of 100 ns from 1601, which is 11644473600 s before 1970. The half
  // second adds 5000000 units.
  EXPECT_EQ(v, (1000000000ULL + 11644473600ULL) * 10000000ULL + 5000000ULL);
  EXPECT_FALSE(GetFileTime(-1, nullptr, nullptr, &write));
  close(fd);

  HANDLE f = SHIM_CreateFileHandle(fopen(name, "w+b"));
  ASSERT_NE(f, nullptr);
  DWORD n = 0;
  EXPECT_TRUE(WriteFile(f, "hello world", 11, &n, nullptr));
  EXPECT_EQ(n, 11u);
  // Writing zero bytes is reported as a failure.
  EXPECT_FALSE(WriteFile(f, "x", 0, &n, nullptr));
  EXPECT_EQ(GetFileSize(f, nullptr), 11u);
  EXPECT_EQ(GetFilePointer(f, nullptr), 11u);
  LONG high = 1;
  // A non-null high part is refused: the result is all ones and high becomes -1. The same move
  // succeeds below without it.
  EXPECT_EQ(SetFilePointer(f, 6, &high, 0), 0xFFFFFFFFu);
  EXPECT_EQ(high, -1);
  // Offset 6 skips "hello ", so the five bytes read next are "world".
  EXPECT_EQ(SetFilePointer(f, 6, nullptr, 0), 6u);
  char back[8] = {};
  EXPECT_TRUE(ReadFile(f, back, 5, &n, nullptr));
  EXPECT_STREQ(back, "world");
  // Two references: the first close keeps the file, the second closes it.
  static_cast<SHIM_HandleHeader*>(f)->refcnt++;
  EXPECT_TRUE(CloseHandle(f));
  EXPECT_EQ(GetFileSize(f, nullptr), 11u);
  EXPECT_TRUE(CloseHandle(f));
  EXPECT_FALSE(CloseHandle(nullptr));
  // This handle lives on the stack and has no destroy function, so CloseHandle must refuse it.
  SHIM_HandleHeader desc{SHIM_HANDLE_DESCRIPTOR, {1}, nullptr};
  EXPECT_FALSE(CloseHandle(&desc));
  // The file exists at this point; CreateFile gives null all the same.
  EXPECT_EQ(CreateFile(name, 0, 0, nullptr, 0, 0, nullptr), nullptr);
  unlink(name);
}

TEST(SysUtil, ModulesAreShared) {
  HINSTANCE a = LoadLibrary("libm.so.6");
  ASSERT_NE(a, nullptr);
  HINSTANCE b = LoadLibrary("libm.so.6");
  EXPECT_EQ(a, b);
  char path[4096];
  // The path is worked out from a function found in the module, so it is unknown until
  // GetProcAddress has succeeded once.
  EXPECT_EQ(GetModuleFileName(a, path, sizeof path), 0u);  // nothing found in it yet
  EXPECT_NE(GetProcAddress(a, "cos"), nullptr);
  EXPECT_EQ(GetProcAddress(a, "no_such_function_here"), nullptr);
  EXPECT_GT(GetModuleFileName(a, path, sizeof path), 0u);
  EXPECT_NE(strstr(path, "libm"), nullptr);
  // A buffer that is too small gives 0 instead of a cut path.
  EXPECT_EQ(GetModuleFileName(a, path, 3), 0u);
  EXPECT_TRUE(FreeLibrary(b));
  EXPECT_NE(GetProcAddress(a, "sin"), nullptr);  // still loaded
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_EQ(LoadLibrary(""), nullptr);
  EXPECT_EQ(LoadLibrary("/no/such/lib.so"), nullptr);
  DWORD n = GetModuleFileName(nullptr, path, sizeof path);
  ASSERT_GT(n, 0u);
  // For a null module the result is a folder with its closing slash, not a file name.
  EXPECT_EQ(path[n - 1], '/');
  unsigned char g1[16], g2[16];
  SHIM_GenerateGUID(g1);
  SHIM_GenerateGUID(g2);
  EXPECT_NE(memcmp(g1, g2, 16), 0);
  // The high half of byte 6 holds the UUID version, and 4 means random.
  EXPECT_EQ(g1[6] >> 4, 4);
}
