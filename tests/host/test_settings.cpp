// The settings record and its file: folder, key order, the valid values of
// any file, a file that cannot be read, texts cut at character boundaries,
// field-by-field comparison.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "asnobody.h"
#include "host/settings.h"
#include "shim/ini.h"
#include "tempdir.h"
#include "textio.h"

namespace {

using zqtest::ReadFile;

using zqtest::TempDir;

// Compared byte for byte with what WriteSettings makes of a record fresh from SetDefaultState, so
// a new key, another default or another order has to be mirrored here. It also serves as input:
// one test below swaps its "sr=44100" for another rate and needs that text to be present.
const char* const kDefaultFile =
    "[audio]\ndriver=0\nindev=\noutdev=\nin1=1\nin2=2\nout1=1\nout2=2\nmonoinput=0\niovs=512\nsigvs=32\nsr=44100\n"
    "[midi]\nindev=off\noutdev=off\ninchan=0\noutchan=0\n";

}  // namespace

TEST(HostSettings, FolderFollowsXdgThenHomeAndIsMadeWithParentsPrivate) {
  TempDir dir;
  // Neither "deep" nor "er" exists yet, so MakeSettingsFolder has to create three levels in one
  // call.
  setenv("XDG_CONFIG_HOME", (dir.Path() + "/deep/er").c_str(), 1);
  std::string folder = SettingsFolder();
  EXPECT_EQ(folder, dir.Path() + "/deep/er/Zq-Vexel/");
  mode_t old = umask(0);  // even a permissive umask gives private folders
  EXPECT_TRUE(MakeSettingsFolder(folder));
  umask(old);
  struct stat st;
  // The parents are checked along with the last folder, because each level made on the way must
  // come out as 0700.
  for (const std::string& p : {dir.Path() + "/deep", dir.Path() + "/deep/er", folder}) {
    ASSERT_EQ(stat(p.c_str(), &st), 0) << p;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << p;
  }
  setenv("XDG_CONFIG_HOME", "relative/path", 1);  // not absolute: ignored
  setenv("HOME", dir.Path().c_str(), 1);
  EXPECT_EQ(SettingsFolder(), dir.Path() + "/.config/Zq-Vexel/");
  // With neither variable set there is no base folder: SettingsFolder returns an empty string, and
  // MakeSettingsFolder answers false to it.
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("HOME");
  EXPECT_EQ(SettingsFolder(), "");
  EXPECT_FALSE(MakeSettingsFolder(""));
  // A regular file stands where a parent folder is needed, so creation below it fails for any
  // user, the superuser included.
  std::ofstream(dir.Path() + "/file") << "x";
  EXPECT_FALSE(MakeSettingsFolder(dir.Path() + "/file/Zq-Vexel/"));
}

TEST(HostSettings, DefaultsAreWrittenWithEveryKeyInOrder) {
  TempDir dir;
  std::string path = dir.Path() + "/settings.ini";
  AppState s;
  SetDefaultState(&s);
  // Under this mask a file created with the usual 0666 would end up as 0644, so the 0600 found
  // below has to come from the writer. The old mask is put back before ASSERT_TRUE, which may
  // leave the test early.
  mode_t old = umask(022);
  bool written = WriteSettings(s, path);
  umask(old);
  ASSERT_TRUE(written);
  EXPECT_EQ(ReadFile(path), kDefaultFile);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "a new settings file is the user's alone";
  AppState back;
  SetDefaultState(&back);
  // The file holds driver=0; starting from 7 makes the comparison fail unless ReadSettings really
  // stores the value it read.
  back.mAudioDriver = 7;
  ReadSettings(&back, path);
  EXPECT_TRUE(StatesAreEqual(back, s));
}

// A settings file kept elsewhere and linked in (with the user's other
// settings): the link stays and the file it names takes the new text, with
// its own permissions.
TEST(HostSettings, ALinkedFileIsWrittenWhereItLiesWithItsPermissions) {
  TempDir dir;
  std::string path = dir.Path() + "/settings.ini", kept = dir.Path() + "/kept.ini";
  std::ofstream(kept) << "[audio]\nsr=48000\n";
  // 0640 differs from the 0600 a new file gets, so finding it afterwards shows that the existing
  // mode was carried over.
  ASSERT_EQ(chmod(kept.c_str(), 0640), 0);
  // The target is relative, so it is resolved from the folder of the link and not from the working
  // directory.
  ASSERT_EQ(symlink("kept.ini", path.c_str()), 0);
  AppState s;
  SetDefaultState(&s);
  ASSERT_TRUE(WriteSettings(s, path));
  struct stat st;
  // lstat describes the link itself, where stat would follow it and report on kept.ini.
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFile(kept), kDefaultFile);
  ASSERT_EQ(stat(kept.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A settings file the user made read-only is never replaced, whichever way
// it is written.
TEST(HostSettings, AFileTheUserMadeReadOnlyIsNeverReplaced) {
  TempDir dir;
  std::string path = dir.Path() + "/settings.ini";
  AppState s;
  SetDefaultState(&s);
  // The whole record and a single key are written by different calls, and both must respect the
  // read-only file. The file starts with inchan=3 while the writers would store 0 and 5, so either
  // write would change it.
  const struct {
    const char* what;
    std::function<bool()> write;
  } cases[] = {
      {"the settings record", [&] { return WriteSettings(s, path); }},
      {"one key", [&] { return WritePrivateProfileString("midi", "inchan", "5", path.c_str()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path) << "[midi]\ninchan=3\n";
    zqtest::ReadOnlyOutcome outcome = zqtest::WriteReadOnly(dir.Path(), path, c.write);
    if (!outcome.checked) GTEST_SKIP() << "this process writes every file and cannot write as another user";
    EXPECT_TRUE(outcome.refused);
    EXPECT_TRUE(outcome.kept);
  }
}

TEST(HostSettings, MissingKeysReadTheirOwnDefaults) {
  TempDir dir;
  std::string path = dir.Path() + "/settings.ini";
  std::ofstream(path) << "[audio]\nsr=48000\n";
  AppState s;
  SetDefaultState(&s);
  ReadSettings(&s, path);
  EXPECT_STREQ(s.mAudioSR, "48000");
  EXPECT_STREQ(s.mAudioInDev, "");
  EXPECT_STREQ(s.mAudioIOVS, "512");
  // The record held "off" before the call, as kDefaultFile shows. A missing device key therefore
  // replaces the old value with the reader's own default, which is not the text that a default
  // record writes.
  EXPECT_STREQ(s.mMidiInDev, "no input");
  EXPECT_STREQ(s.mMidiOutDev, "no output");
  EXPECT_EQ(s.mAudioIn2, 2);
}

TEST(HostSettings, EveryValidValueIsKeptWhateverElseTheFileHolds) {
  TempDir dir;
  std::string path = dir.Path() + "/settings.ini";
  std::string random;
  unsigned seed = 7;
  // The fixed seed gives the same 4096 bytes on each run. Unsigned arithmetic wraps without
  // undefined behaviour, and the shift skips the low bits, which repeat after short periods in
  // this kind of generator.
  for (int i = 0; i < 4096; i++) random += static_cast<char>((seed = seed * 1103515245 + 12345) >> 16);
  std::string withRate = kDefaultFile;
  withRate.replace(withRate.find("sr=44100"), 8, "sr=96000");
  struct Case {
    const char* what;
    std::string text;
    const char* sr;
    const char* iovs;
    const char* indev;
    const char* midiIn;
    int in1, inchan;
  };
  // Each value is judged alone: in the last case "fast", -64 and 70000 fall back to 44100, 512 and
  // 1, while indev=Keys from the same file is kept. Likewise the oversized rate does not cost the
  // iovs=256 before it. Section and key names match in either case, but values keep theirs, as
  // "Mic" shows.
  const Case cases[] = {
      {"audio only", "[audio]\nsr=48000\n", "48000", "512", "", "no input", 1, 0},
      {"capitalised names", "[AUDIO]\nSR=48000\nIndev=Mic\n[Midi]\nINCHAN=3\n", "48000", "512", "Mic", "no input", 1,
       3},
      {"a line that is no key", withRate + "just words\n", "96000", "512", "", "off", 1, 0},
      {"a NUL byte after the values", withRate + std::string(1, '\0') + "\n", "96000", "512", "", "off", 1, 0},
      {"random bytes", random, "44100", "512", "", "no input", 1, 0},
      {"a 1 MB rate", "[audio]\niovs=256\nsr=" + std::string(1 << 20, '4') + "\n", "44100", "256", "", "no input", 1,
       0},
      {"values that are no numbers", "[audio]\nsr=fast\niovs=-64\nin1=70000\n[midi]\nindev=Keys\n", "44100", "512", "",
       "Keys", 1, 0},
  };
  for (const Case& c : cases) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
    // A fresh record for each case keeps values from the previous file from passing as read ones.
    AppState s;
    SetDefaultState(&s);
    std::string why;
    // Even random bytes count as kRead: the content of a file never makes it unreadable, it only
    // leaves defaults in place.
    EXPECT_EQ(LoadSettingsFile(&s, path, &why), SettingsFile::kRead) << c.what;
    EXPECT_STREQ(s.mAudioSR, c.sr) << c.what;
    EXPECT_STREQ(s.mAudioIOVS, c.iovs) << c.what;
    EXPECT_STREQ(s.mAudioInDev, c.indev) << c.what;
    EXPECT_STREQ(s.mMidiInDev, c.midiIn) << c.what;
    EXPECT_EQ(s.mAudioIn1, c.in1) << c.what;
    EXPECT_EQ(s.mMidiInChan, c.inchan) << c.what;
  }
}

TEST(HostSettings, AFileThatCannotBeReadIsLeftAlone) {
  TempDir dir;
  std::string path = dir.Path() + "/settings.ini";
  AppState s;
  SetDefaultState(&s);
  std::strcpy(s.mAudioSR, "1234");  // untouched below
  std::string why;
  // No file exists yet, and that has its own result, apart from a file that exists but cannot be
  // read.
  EXPECT_EQ(LoadSettingsFile(&s, path, &why), SettingsFile::kNone);
  // A folder where the file should be: no user can read it as a file.
  ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
  EXPECT_EQ(LoadSettingsFile(&s, path, &why), SettingsFile::kUnreadable);
  EXPECT_NE(why, "");
  EXPECT_STREQ(s.mAudioSR, "1234");
  rmdir(path.c_str());
  if (geteuid() == 0) return;  // permissions do not bind the superuser
  std::ofstream(path) << "[audio]\nsr=48000\n";
  chmod(path.c_str(), 0);
  EXPECT_EQ(LoadSettingsFile(&s, path, &why), SettingsFile::kUnreadable);
  EXPECT_STREQ(s.mAudioSR, "1234");
  // The owner may change the mode even at 0, and ReadFile needs the access back to show that the
  // text was not altered.
  chmod(path.c_str(), 0600);
  EXPECT_EQ(ReadFile(path), "[audio]\nsr=48000\n");
}

// The text fields hold 99 bytes and a terminator. A cut that would split a UTF-8 character drops
// that character whole, so the result can be shorter than 99.
TEST(HostSettings, LongTextsAreCutAtACharacterBoundary) {
  AppState s;
  SetDefaultState(&s);
  std::string ascii(150, 'a');
  SetStateText(s.mAudioInDev, ascii.c_str());
  EXPECT_EQ(std::string(s.mAudioInDev), std::string(99, 'a'));
  // 98 ASCII bytes and a two-byte character: the character does not fit.
  std::string cut = std::string(98, 'b') + "\xC3\xA9" + "tail";
  // 98 + 2 = 100 is one byte too many; a plain cut at 99 would leave the lead byte 0xC3 without
  // its partner.
  SetStateText(s.mAudioOutDev, cut.c_str());
  EXPECT_EQ(std::string(s.mAudioOutDev), std::string(98, 'b'));
  std::string euros;
  for (int i = 0; i < 40; i++) euros += "\xE2\x82\xAC";  // 3 bytes each
  // The 120 bytes are cut at 99 = 33 * 3, which already is a boundary, so no further character may
  // be lost.
  SetStateText(s.mMidiInDev, euros.c_str());
  EXPECT_EQ(std::strlen(s.mMidiInDev), 99u);  // 33 whole characters
  SetStateText(s.mMidiOutDev, nullptr);
  EXPECT_STREQ(s.mMidiOutDev, "");
  // The same cut through the file.
  TempDir dir;
  // 97 + 3 = 100 again misses by one byte, and here two bytes of the character would fit; neither
  // may remain.
  std::string path = dir.Path() + "/settings.ini";
  std::ofstream(path) << "[audio]\nindev=" << std::string(97, 'c') << "\xE2\x82\xAC\n[midi]\n";
  ReadSettings(&s, path);
  EXPECT_EQ(std::string(s.mAudioInDev), std::string(97, 'c'));
}

TEST(HostSettings, ComparisonIsFieldByFieldUpToTheTerminator) {
  AppState a, b;
  SetDefaultState(&a);
  SetDefaultState(&b);
  // Stale bytes behind the terminator do not count.
  std::strcpy(a.mAudioSR, "48000");
  std::strcpy(a.mAudioSR, "44100");
  EXPECT_TRUE(StatesAreEqual(a, b));
  // The channel belongs to the MIDI group alone, so the audio comparison must not notice it.
  b.mMidiInChan = 3;
  EXPECT_TRUE(AudioSettingsInStateAreEqual(a, b));
  EXPECT_FALSE(MIDISettingsInStateAreEqual(a, b));
  // Copying the record removes the channel difference, which leaves mMonoInput as the only field
  // that differs.
  b = a;
  b.mMonoInput = 1;
  EXPECT_FALSE(AudioSettingsInStateAreEqual(a, b));
  EXPECT_TRUE(MIDISettingsInStateAreEqual(a, b));
}
