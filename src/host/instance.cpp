#include "host/instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "host/settings.h"

namespace {

int gListener = -1;
std::string gListenPath;
// The socket file we made at gListenPath (device, inode): a program started
// beside ours when a later start gave up waiting puts its own there.
dev_t gListenDev = 0;
ino_t gListenIno = 0;
std::function<void(const std::vector<std::string>&)> gOpen;

constexpr size_t kMaxMessage = 1 << 20;
// How long the running program may take over a connection's paths once they
// come (a later start writes them at once).
constexpr int kReplyWaitMs = 2000;
// How long a later start waits for the running program's answer: it comes
// when that program's main loop next turns, which a long piece of work (a
// spectrogram being computed, a loaded machine) delays by seconds. A start
// that gave up would come up as a second program beside the first.
constexpr int kAnswerWaitMs = 60000;

bool FillAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size());
  return true;
}

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  char cwd[PATH_MAX];
  return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

// Writes the bytes to a connection; false when the other end has hung up
// (which raises no signal: it would end this program).
bool WriteAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    ssize_t w = send(fd, data, n, MSG_NOSIGNAL);
    if (w <= 0) return false;
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Reads one hand-over (NUL-separated paths up to end of stream) from a
// connection, within the wait; the paths, or false.
bool ReadMessage(int fd, std::vector<std::string>* paths) {
  std::string data;
  char buf[4096];
  while (data.size() <= kMaxMessage) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kReplyWaitMs) <= 0) return false;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) return false;
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  if (data.size() > kMaxMessage) return false;
  for (size_t start = 0; start < data.size();) {
    size_t end = data.find('\0', start);
    if (end == std::string::npos) end = data.size();
    if (end > start) paths->push_back(data.substr(start, end - start));
    start = end + 1;
  }
  return true;
}

}  // namespace

std::string InstanceSocketPath() {
  const char* display = std::getenv("DISPLAY");
  std::string name = std::string("zq-vexel-") + (display ? display : "") + ".sock";
  for (char& c : name)
    if (c == '/') c = '_';
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return std::string(runtime) + "/" + name;
  std::string folder = SettingsFolder();
  return folder.empty() ? "" : folder + name;
}

bool HandOverToRunningInstance(const std::vector<std::string>& paths) {
  sockaddr_un addr;
  if (!FillAddress(InstanceSocketPath(), &addr)) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  for (const std::string& p : paths) {
    std::string abs = Absolute(p);
    ok = ok && WriteAll(fd, abs.c_str(), abs.size() + 1);
  }
  ok = ok && shutdown(fd, SHUT_WR) == 0;
  // The running program answers with one byte once it took the paths.
  char reply = 0;
  pollfd p{fd, POLLIN, 0};
  ok = ok && poll(&p, 1, kAnswerWaitMs) > 0 && read(fd, &reply, 1) == 1 && reply == 1;
  close(fd);
  return ok;
}

bool ListenForOtherInstances(std::function<void(const std::vector<std::string>&)> open) {
  StopListening();
  std::string path = InstanceSocketPath();
  sockaddr_un addr;
  if (!FillAddress(path, &addr)) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // A socket file left by a program that ended without removing it answers
  // no one: HandOverToRunningInstance failed on it before we got here.
  unlink(path.c_str());
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0) {
    close(fd);
    return false;
  }
  struct stat st = {};
  if (stat(path.c_str(), &st) != 0) {
    close(fd);
    return false;
  }
  gListener = fd;
  gListenPath = path;
  gListenDev = st.st_dev;
  gListenIno = st.st_ino;
  gOpen = std::move(open);
  return true;
}

void PollOtherInstances() {
  if (gListener < 0) return;
  for (;;) {
    int fd = accept4(gListener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    std::vector<std::string> paths;
    if (ReadMessage(fd, &paths)) {
      // A start that gave up waiting has hung up: its answer is lost, the
      // paths are opened all the same.
      char reply = 1;
      WriteAll(fd, &reply, 1);
      close(fd);
      if (gOpen) gOpen(paths);
    } else {
      close(fd);
    }
  }
}

void StopListening() {
  if (gListener < 0) return;
  close(gListener);
  // Only our own: another program's socket there stays its way in.
  struct stat st = {};
  if (stat(gListenPath.c_str(), &st) == 0 && st.st_dev == gListenDev && st.st_ino == gListenIno)
    unlink(gListenPath.c_str());
  gListener = -1;
  gListenPath.clear();
  gOpen = nullptr;
}
