// Ini-file store against real files in a temporary folder.
#include "shim/ini.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "tempdir.h"

namespace {

class IniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(dir, "");
    path = dir + "/settings.ini";
  }

  std::string read() const {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  void write(const std::string& text) const {
    std::string tmp = path + ".hand";
    std::ofstream(tmp, std::ios::binary) << text;
    ASSERT_EQ(rename(tmp.c_str(), path.c_str()), 0);  // a new inode, as an editor would save it
  }
  std::string get(const char* sec, const char* key, const char* def = "DEF") const {
    char buf[256];
    GetPrivateProfileString(sec, key, def, buf, sizeof buf, path.c_str());
    return buf;
  }
  int folderEntries() const {
    std::string cmd = "ls -A '" + dir + "' | wc -l";
    FILE* p = popen(cmd.c_str(), "r");
    int n = -1;
    if (p) {
      if (fscanf(p, "%d", &n) != 1) n = -1;
      pclose(p);
    }
    return n;
  }

  zqtest::TempDir temp{"zqini."};
  std::string dir = temp.Path(), path;
};

TEST_F(IniTest, MissingFileGivesDefaults) {
  EXPECT_EQ(get("audio", "indev", "Built-in Input"), "Built-in Input");
  EXPECT_EQ(GetPrivateProfileInt("audio", "driver", 7, path.c_str()), 7);
  char buf[8] = "xxxxxxx";
  EXPECT_EQ(GetPrivateProfileString("audio", "k", nullptr, buf, sizeof buf, path.c_str()), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(access(path.c_str(), F_OK), -1);  // reading never creates the file
}

TEST_F(IniTest, WriteCreatesFileAndSectionsInSortedOrder) {
  EXPECT_TRUE(WritePrivateProfileString("midi", "outdev", "off", path.c_str()));
  EXPECT_TRUE(WritePrivateProfileString("audio", "sr", "44100", path.c_str()));
  EXPECT_TRUE(WritePrivateProfileString("Audio", "Driver", "0", path.c_str()));
  EXPECT_EQ(read(), "[audio]\nDriver=0\nsr=44100\n\n[midi]\noutdev=off\n\n");
  EXPECT_EQ(get("AUDIO", "SR"), "44100");
  EXPECT_EQ(GetPrivateProfileInt("aUdIo", "driver", 5, path.c_str()), 0);
  EXPECT_EQ(folderEntries(), 1);  // no temporary file left behind
}

TEST_F(IniTest, EqualValueLeavesFileUntouched) {
  ASSERT_TRUE(WritePrivateProfileString("audio", "sr", "44100", path.c_str()));
  struct stat before, after;
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  EXPECT_TRUE(WritePrivateProfileString("audio", "sr", "44100", path.c_str()));
  EXPECT_TRUE(WritePrivateProfileString("audio", "missing", nullptr, path.c_str()));
  EXPECT_TRUE(WritePrivateProfileString("nosection", nullptr, nullptr, path.c_str()));
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  // A value differing only in case is a change.
  EXPECT_TRUE(WritePrivateProfileString("audio", "sr", "44100 ", path.c_str()));
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_NE(before.st_ino, after.st_ino);
}

TEST_F(IniTest, RefusedWrites) {
  EXPECT_FALSE(WritePrivateProfileString(nullptr, "k", "v", path.c_str()));
  EXPECT_FALSE(WritePrivateProfileString("s", "", "v", path.c_str()));
  EXPECT_FALSE(WritePrivateProfileString("", "k", "v", path.c_str()));
  // A line break would inject lines of its own into the file.
  EXPECT_FALSE(WritePrivateProfileString("s", "k", "v\n[evil]\nx=1", path.c_str()));
  EXPECT_FALSE(WritePrivateProfileString("s]\n[t", "k", "v", path.c_str()));
  EXPECT_FALSE(WritePrivateProfileString("s", "a=b", "v", path.c_str()));
  EXPECT_EQ(access(path.c_str(), F_OK), -1);
}

TEST_F(IniTest, ShortBufferCutsValue) {
  ASSERT_TRUE(WritePrivateProfileString("s", "k", "0123456789", path.c_str()));
  char buf[5];
  EXPECT_EQ(GetPrivateProfileString("s", "k", "", buf, 5, path.c_str()), 4);
  EXPECT_STREQ(buf, "0123");
  EXPECT_EQ(GetPrivateProfileString("s", "none", "abcdefgh", buf, 5, path.c_str()), 4);
  EXPECT_STREQ(buf, "abcd");
  EXPECT_EQ(GetPrivateProfileString("s", "k", "", buf, 0, path.c_str()), 0);
}

TEST_F(IniTest, HandWrittenFileIsParsed) {
  write(
      "stray=ignored\r\n"
      "[audio]\r\n"
      "indev=first\n"
      "[ midi ]\n"
      "  q =  \"x y\"  \n"
      "a =b\n"
      "solo=\"\n"
      "; note=kept\n"
      "[broken\n"
      "after=broken header\n"
      "[]\n"
      "orphan=1\n"
      "[audio]\r"
      "outdev=second\r"
      "zero=0\n"
      "letters=abc\n"
      "twelve=12ab\n"
      "seven=  7 \n"
      "minus=-0\n"
      "dup=1\n"
      "dup=2\n");
  EXPECT_EQ(get("audio", "indev"), "DEF");  // the second [audio] replaces the first
  EXPECT_EQ(get("audio", "outdev"), "second");
  EXPECT_EQ(get(" MIDI ", "q "), "x y");
  EXPECT_EQ(get(" midi ", "a"), "DEF");
  EXPECT_EQ(get(" midi ", "a "), "b");
  EXPECT_EQ(get(" midi ", "solo"), "\"");
  EXPECT_EQ(get(" midi ", "; note"), "kept");
  EXPECT_EQ(get(" midi ", "after"), "broken header");
  EXPECT_EQ(get(" midi ", "orphan"), "DEF");
  EXPECT_EQ(get("audio", "dup"), "2");
  const struct {
    const char* key;
    int expected;
  } ints[] = {{"zero", 0}, {"letters", -5}, {"twelve", 12}, {"seven", 7}, {"minus", -5}};
  for (const auto& c : ints) EXPECT_EQ(GetPrivateProfileInt("audio", c.key, -5, path.c_str()), c.expected) << c.key;

  char list[64];
  int n = GetPrivateProfileString(nullptr, nullptr, "", list, sizeof list, path.c_str());
  EXPECT_EQ(std::string(list, n + 1), std::string(" midi \0audio\0\0", 14));
  // A list that does not fit is cut and ends with two NULs.
  n = GetPrivateProfileString(nullptr, nullptr, "", list, 6, path.c_str());
  EXPECT_EQ(n, 4);
  EXPECT_EQ(std::string(list, 6), std::string(" mid\0\0", 6));
}

// Names that exactly fill the buffer, with one more after them: the list is
// cut at the buffer's end, not before its start.
TEST_F(IniTest, NameListCutRightAfterAFullName) {
  write("[s]\nabc=1\nd=2\n[t]\nk=1\n");
  struct {
    const char* section;
    int size;
    std::string expected;
    int n;
  } cases[] = {
      {"s", 5, std::string("abc\0\0", 5), 3},    {"s", 6, std::string("abc\0\0\0", 6), 4},
      {"s", 7, std::string("abc\0d\0\0", 7), 6}, {nullptr, 2, std::string("\0\0", 2), 0},
      {nullptr, 3, std::string("s\0\0", 3), 1},
  };
  for (const auto& c : cases) {
    char* out = (char*)malloc(c.size);  // exactly the size given, so an overrun shows
    int n = GetPrivateProfileString(c.section, nullptr, "", out, c.size, path.c_str());
    EXPECT_EQ(n, c.n) << c.size;
    EXPECT_EQ(std::string(out, c.size), c.expected) << c.size;
    free(out);
  }
}

TEST_F(IniTest, SectionsAndStructs) {
  const char entries[] = "b=2\0a= 1 \0junk\0";
  ASSERT_TRUE(WritePrivateProfileSection("s", entries, path.c_str()));
  char buf[32];
  int n = GetPrivateProfileSection("s", buf, sizeof buf, path.c_str());
  EXPECT_EQ(std::string(buf, n + 1), std::string("a=1\0b=2\0\0", 9));
  EXPECT_EQ(GetPrivateProfileSection("none", buf, sizeof buf, path.c_str()), 0);
  EXPECT_EQ(std::string(buf, 2), std::string("\0\0", 2));

  const unsigned char data[4] = {0x01, 0xAB, 0xFF, 0x10};
  ASSERT_TRUE(WritePrivateProfileStruct("s", "blob", data, 4, path.c_str()));
  EXPECT_EQ(get("s", "blob"), "01ABFF10BB");
  unsigned char back[4] = {};
  EXPECT_TRUE(GetPrivateProfileStruct("s", "blob", back, 4, path.c_str()));
  EXPECT_EQ(memcmp(back, data, 4), 0);
  unsigned char wrong[5] = {9, 9, 9, 9, 9};
  EXPECT_FALSE(GetPrivateProfileStruct("s", "blob", wrong, 3, path.c_str()));
  EXPECT_FALSE(GetPrivateProfileStruct("s", "blob", wrong, 5, path.c_str()));
  ASSERT_TRUE(WritePrivateProfileString("s", "blob", "01ABFF10BC", path.c_str()));  // bad checksum
  EXPECT_FALSE(GetPrivateProfileStruct("s", "blob", wrong, 4, path.c_str()));
  for (unsigned char b : wrong) EXPECT_EQ(b, 9);  // a failed read leaves the buffer alone
}

// A write that cannot reach the disk reports failure, leaves the old file in
// place, and a later read answers what the disk holds.
TEST_F(IniTest, FailedWriteIsReportedAndForgotten) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    bool ok = WritePrivateProfileString("s", "k", "old", path.c_str());
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {64, 64};
    setrlimit(RLIMIT_FSIZE, &lim);
    std::string big(200, 'x');
    ok = ok && !WritePrivateProfileString("s", "k", big.c_str(), path.c_str());
    char buf[300];
    GetPrivateProfileString("s", "k", "", buf, sizeof buf, path.c_str());
    ok = ok && strcmp(buf, "old") == 0;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read(), "[s]\nk=old\n\n");
  EXPECT_EQ(folderEntries(), 1);

  if (geteuid() != 0) {  // permissions do not stop the superuser
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    EXPECT_FALSE(WritePrivateProfileString("s", "k", "new", path.c_str()));
    EXPECT_EQ(get("s", "k"), "old");
    chmod(dir.c_str(), 0755);
  }
}

// Two processes take turns; values keep the file's size, and the turns come
// faster than a second, so each must notice the other's rewrite by more than
// time and size. Every write must survive and no reader may see a torn file.
TEST_F(IniTest, TwoProcessesWritingAlternately) {
  const int rounds = 100;
  int aToB[2], bToA[2];
  ASSERT_EQ(pipe(aToB), 0);
  ASSERT_EQ(pipe(bToA), 0);
  auto writer = [&](const char* key, int in, int out, bool first) {
    alarm(30);  // never hang the test run
    for (int fd : {aToB[0], aToB[1], bToA[0], bToA[1]})
      if (fd != in && fd != out) close(fd);
    char token = 0;
    for (int i = 0; i < rounds; ++i) {
      if (!first || i > 0)
        if (::read(in, &token, 1) != 1) _exit(2);
      char value[16];
      snprintf(value, sizeof value, "v%04d", i);
      if (!WritePrivateProfileString("shared", key, value, path.c_str())) _exit(3);
      char other[16];
      GetPrivateProfileString("shared", first ? "b" : "a", "none", other, sizeof other, path.c_str());
      char expect[16];
      snprintf(expect, sizeof expect, "v%04d", first ? i - 1 : i);
      if (i > 0 && strcmp(other, expect) != 0) _exit(4);
      if (::write(out, &token, 1) != 1) _exit(5);
    }
    _exit(0);
  };
  pid_t a = fork();
  if (a == 0) writer("a", bToA[0], aToB[1], true);
  pid_t b = fork();
  if (b == 0) writer("b", aToB[0], bToA[1], false);
  for (int fd : {aToB[0], aToB[1], bToA[0], bToA[1]}) close(fd);
  // Meanwhile read the raw file: it is always absent or complete.
  int torn = 0;
  for (int i = 0; i < 2000; ++i) {
    std::string text = read();
    if (!text.empty() && (text.compare(0, 9, "[shared]\n") != 0 || text.substr(text.size() - 2) != "\n\n")) ++torn;
  }
  int sa = 0, sb = 0;
  waitpid(a, &sa, 0);
  waitpid(b, &sb, 0);
  EXPECT_EQ(WEXITSTATUS(sa), 0);
  EXPECT_EQ(WEXITSTATUS(sb), 0);
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(read(), "[shared]\na=v0099\nb=v0099\n\n");
}

// Names the file would read back as something else are refused like a key
// holding '=': a key line beginning with '[' reads as a header (or is
// ignored), a leading blank is skipped on reading, and ']' ends a header
// early. Names beside them that are fine still read back from the disk.
TEST_F(IniTest, NamesThatWouldNotReadBackAreRefused) {
  const struct {
    const char* section;
    const char* key;
  } refused[] = {{"s", "[x]"}, {"s", "[x"}, {"s", " k"}, {"s", "\tk"}, {"a]b", "k"}, {"]", "k"}, {"a]", nullptr}};
  for (const auto& c : refused) {
    EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, "1", path.c_str())) << c.section << "/" << c.key;
    EXPECT_EQ(access(path.c_str(), F_OK), -1) << c.section << "/" << c.key;
  }
  const char entries[] = "[x]=1\0 b=2\0\tc=3\0ok=4\0";
  EXPECT_FALSE(WritePrivateProfileSection("a]b", entries, path.c_str()));
  EXPECT_EQ(access(path.c_str(), F_OK), -1);

  ASSERT_TRUE(WritePrivateProfileSection("s", entries, path.c_str()));
  ASSERT_TRUE(WritePrivateProfileString("s", "later", "2", path.c_str()));
  ASSERT_TRUE(WritePrivateProfileString("s", "k[", "5", path.c_str()));
  ASSERT_TRUE(WritePrivateProfileString("s[", "k ]", "6", path.c_str()));
  // A second path with the same bytes has a cache of its own: it reads the disk.
  std::string copy = dir + "/copy.ini";
  std::ofstream(copy, std::ios::binary) << read();
  char list[64];
  int n = GetPrivateProfileString("s", nullptr, "", list, sizeof list, copy.c_str());
  EXPECT_EQ(std::string(list, n + 1), std::string("k[\0later\0ok\0\0", 13));
  n = GetPrivateProfileString(nullptr, nullptr, "", list, sizeof list, copy.c_str());
  EXPECT_EQ(std::string(list, n + 1), std::string("s\0s[\0\0", 6));
  char value[8];
  GetPrivateProfileString("s[", "k ]", "", value, sizeof value, copy.c_str());
  EXPECT_STREQ(value, "6");
}

// An empty header is a header: the lines after it no longer count towards
// the size limit of what may come before the first section.
TEST_F(IniTest, EmptyHeaderEndsThePreHeaderCount) {
  std::string text = "[]\n";
  for (int i = 0; i < 0x50000 / 32; ++i) text += "filler line without equals sign\n";
  write(text + "[s]\nk=v\n");
  EXPECT_EQ(get("s", "k"), "v");
  write(std::string(0x40001, 'x') + "\n[s]\nk=v\n");  // the limit itself holds
  EXPECT_EQ(get("s", "k"), "DEF");
}

}  // namespace
