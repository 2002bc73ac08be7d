/*
 * Converts the settings record to and from an INI file and finds or creates the folder that holds
 * it. LoadSettingsFile first settles whether the file is absent, unreadable or usable, and only
 * then lets ReadSettings fill the record key by key, with a default for each value that is missing
 * or invalid. WriteSettings goes the other way, formatting the whole record and replacing the file
 * only when its bytes differ. Text enters the record through SetStateText, which keeps it
 * terminated and within its field.
 */
#include "host/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/replacefile.h"
#include "shim/ini.h"

namespace {

constexpr size_t kMaxFileBytes = 64 * 1024;
// Nine digits stay below 2147483647, so an accepted value fits an int when it is converted later.
constexpr size_t kMaxNumberDigits = 9;

// Length of the valid UTF-8 sequence at s (at most n bytes), 0 when broken.
size_t Utf8SequenceLength(const unsigned char* s, size_t n) {
  unsigned char c = s[0];
  // The top bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes. The caller must
  // pass at least one byte.
  size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  // A sequence running past the end counts as broken, which also keeps the loop below from reading
  // beyond n.
  if (len == 0 || len > n) return 0;
  for (size_t i = 1; i < len; i++)
    if ((s[i] & 0xC0) != 0x80) return 0;
  return len;
}

// The file's bytes, at most limit + 1 of them ("" when it cannot be read).
std::string ReadWholeFile(const std::string& path, size_t limit) {
  // The size is tested before each chunk, so an oversized file is not read to its end but still
  // comes back longer than limit and cannot equal a shorter text.
  std::string text;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return text;
  char buf[8192];
  size_t n;
  while (text.size() <= limit && (n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return text;
}

// True when the file's bytes can be read; else why says what stopped it.
bool FileCanBeRead(const std::string& path, std::string* why) {
  FILE* f = std::fopen(path.c_str(), "rb");
  int error = f ? 0 : errno;
  if (f) {
    char c;
    // Opening can succeed where reading fails, so one byte is tried. An empty file also reads
    // nothing but sets no error, and counts as readable.
    if (std::fread(&c, 1, 1, f) == 0 && std::ferror(f)) error = errno ? errno : EIO;
    std::fclose(f);
  }
  if (error && why) *why = std::strerror(error);
  return error == 0;
}

bool IsWholeNumber(const char* text) {
  size_t n = std::strlen(text);
  if (n == 0 || n > kMaxNumberDigits) return false;
  for (size_t i = 0; i < n; i++)
    if (text[i] < '0' || text[i] > '9') return false;
  // Refuses zero in any spelling, such as "0" or "000". Signs and decimal points have already
  // failed the digit test.
  return std::atol(text) > 0;
}

void ReadText(const char* section, const char* key, const char* def, char* field, const std::string& path) {
  // Much larger than a field, so that the cut to field size is made by SetStateText at a character
  // boundary.
  char buf[4096];
  GetPrivateProfileString(section, key, def, buf, sizeof buf, path.c_str());
  SetStateText(field, buf);
}

// A sample rate or a buffer size: def unless the value is a whole number.
void ReadCount(const char* key, const char* def, char* field, const std::string& path) {
  char buf[64];
  // With an empty default, a missing key and a malformed value take the same path: both fail
  // IsWholeNumber and get def.
  GetPrivateProfileString("audio", key, "", buf, sizeof buf, path.c_str());
  SetStateText(field, IsWholeNumber(buf) ? buf : def);
}

uint16_t ReadNumber(const char* section, const char* key, uint16_t def, const std::string& path) {
  int v = GetPrivateProfileInt(section, key, def, path.c_str());
  // Out-of-range values give the default and do not wrap: 70000 would otherwise turn into 4464.
  return v < 0 || v > 0xFFFF ? def : static_cast<uint16_t>(v);
}

}  // namespace

void SetDefaultState(AppState* state) {
  std::memset(state, 0, sizeof *state);
  state->mAudioDriver = 0;
  SetStateText(state->mAudioInDev, "");
  SetStateText(state->mAudioOutDev, "");
  SetStateText(state->mAudioSR, "44100");
  SetStateText(state->mAudioIOVS, "512");
  SetStateText(state->mAudioSigVS, "32");
  state->mAudioIn1 = 1;
  state->mAudioIn2 = 2;
  state->mAudioOut1 = 1;
  state->mAudioOut2 = 2;
  state->mMonoInput = 0;
  SetStateText(state->mMidiInDev, "off");
  SetStateText(state->mMidiOutDev, "off");
  state->mMidiInChan = 0;
  state->mMidiOutChan = 0;
}

void SetStateText(char* field, const char* text) {
  if (!text) text = "";
  const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
  size_t n = std::strlen(text), used = 0;
  while (used < n) {
    size_t len = Utf8SequenceLength(s + used, n - used);
    if (len == 0) len = 1;  // a stray byte is kept as one character
    // Stops before a character that would not fit whole: after 98 bytes a two-byte character would
    // make 100, over the limit of 99, so the text ends at 98.
    if (used + len > static_cast<size_t>(kStateTextMax)) break;
    used += len;
  }
  // memmove allows text to overlap field.
  std::memmove(field, text, used);
  field[used] = 0;
}

bool AudioSettingsInStateAreEqual(const AppState& a, const AppState& b) {
  // Texts are compared by strcmp and not as raw memory, because SetStateText leaves old bytes
  // behind the terminator.
  return a.mAudioDriver == b.mAudioDriver && !std::strcmp(a.mAudioInDev, b.mAudioInDev) &&
         !std::strcmp(a.mAudioOutDev, b.mAudioOutDev) && !std::strcmp(a.mAudioSR, b.mAudioSR) &&
         !std::strcmp(a.mAudioIOVS, b.mAudioIOVS) && !std::strcmp(a.mAudioSigVS, b.mAudioSigVS) &&
         a.mAudioIn1 == b.mAudioIn1 && a.mAudioIn2 == b.mAudioIn2 && a.mAudioOut1 == b.mAudioOut1 &&
         a.mAudioOut2 == b.mAudioOut2 && a.mMonoInput == b.mMonoInput;
}

bool MIDISettingsInStateAreEqual(const AppState& a, const AppState& b) {
  return !std::strcmp(a.mMidiInDev, b.mMidiInDev) && !std::strcmp(a.mMidiOutDev, b.mMidiOutDev) &&
         a.mMidiInChan == b.mMidiInChan && a.mMidiOutChan == b.mMidiOutChan;
}

bool StatesAreEqual(const AppState& a, const AppState& b) {
  return AudioSettingsInStateAreEqual(a, b) && MIDISettingsInStateAreEqual(a, b);
}

std::string SettingsFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  // A relative value is ignored; the folder would otherwise depend on the working directory.
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return "";
    base = std::string(home) + "/.config";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return base + "/Zq-Vexel/";
}

bool MakeSettingsFolder(const std::string& folder) {
  struct stat st;
  if (folder.empty()) return false;
  // Handles each prefix that ends before a slash, then the full name: "/a/b/" gives "/a", "/a/b"
  // and "/a/b/". Starting at 1 skips the root.
  for (size_t at = 1; at <= folder.size(); at++) {
    if (at < folder.size() && folder[at] != '/') continue;
    std::string part = folder.substr(0, at);
    if (stat(part.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return false;
      continue;
    }
    // EEXIST is accepted because another process may create the folder between the two calls; the
    // final stat checks that it really is a folder.
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    // Only folders created here get this far. Without the owner's bits the next level could not be
    // created inside.
    if (stat(part.c_str(), &st) == 0 && (st.st_mode & 0700) != 0700) chmod(part.c_str(), 0700);
  }
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

SettingsFile LoadSettingsFile(AppState* state, const std::string& path, std::string* why) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    // Other errors, such as a folder that may not be searched, go on to FileCanBeRead, which
    // reports the reason.
    if (errno == ENOENT) return SettingsFile::kNone;
  } else if (S_ISDIR(st.st_mode)) {
    if (why) *why = std::strerror(EISDIR);
    return SettingsFile::kUnreadable;
  }
  // Checked before ReadSettings, since missing values become defaults there and an unreadable file
  // would overwrite state with them.
  if (!FileCanBeRead(path, why)) return SettingsFile::kUnreadable;
  ReadSettings(state, path);
  return SettingsFile::kRead;
}

void ReadSettings(AppState* s, const std::string& path) {
  // Section and key names must match those WriteSettings prints, or a saved value comes back as
  // its default.
  s->mAudioDriver = ReadNumber("audio", "driver", 0, path);
  ReadText("audio", "indev", "", s->mAudioInDev, path);
  ReadText("audio", "outdev", "", s->mAudioOutDev, path);
  s->mAudioIn1 = ReadNumber("audio", "in1", 1, path);
  s->mAudioIn2 = ReadNumber("audio", "in2", 2, path);
  s->mAudioOut1 = ReadNumber("audio", "out1", 1, path);
  s->mAudioOut2 = ReadNumber("audio", "out2", 2, path);
  s->mMonoInput = ReadNumber("audio", "monoinput", 0, path);
  ReadCount("iovs", "512", s->mAudioIOVS, path);
  ReadCount("sigvs", "32", s->mAudioSigVS, path);
  ReadCount("sr", "44100", s->mAudioSR, path);
  ReadText("midi", "indev", "no input", s->mMidiInDev, path);
  ReadText("midi", "outdev", "no output", s->mMidiOutDev, path);
  s->mMidiInChan = ReadNumber("midi", "inchan", 0, path);
  s->mMidiOutChan = ReadNumber("midi", "outchan", 0, path);
}

bool WriteSettings(const AppState& s, const std::string& path) {
  // The longest result fits: seven texts of 99 bytes, eight numbers of 5 digits and 120 fixed
  // characters make 853.
  char text[2048];
  std::snprintf(text, sizeof text,
                "[audio]\ndriver=%u\nindev=%s\noutdev=%s\nin1=%u\nin2=%u\nout1=%u\nout2=%u\nmonoinput=%u\n"
                "iovs=%s\nsigvs=%s\nsr=%s\n[midi]\nindev=%s\noutdev=%s\ninchan=%u\noutchan=%u\n",
                s.mAudioDriver, s.mAudioInDev, s.mAudioOutDev, s.mAudioIn1, s.mAudioIn2, s.mAudioOut1, s.mAudioOut2,
                s.mMonoInput, s.mAudioIOVS, s.mAudioSigVS, s.mAudioSR, s.mMidiInDev, s.mMidiOutDev, s.mMidiInChan,
                s.mMidiOutChan);
  // An absent file reads as "", which never equals the formatted text, so it is written.
  if (ReadWholeFile(path, kMaxFileBytes) == text) return true;
  // The whole file at once, through a new file renamed over it, so the keys
  // keep their order and no reader sees half a file. A new file is the
  // user's alone, as the folder is.
  BASE_FileReplacement file;
  // Commit is reached only when opening and writing succeeded, so a failed write does not replace
  // the old file.
  return file.Open(path.c_str(), 0600) && file.Write(text, std::strlen(text)) && file.Commit();
}
