// Helpers shared by the harnesses, and the seed writer of the fuzzing build:
// run with ZQ_FUZZ_WRITE_SEEDS=DIR, a harness writes its seeds and regression
// inputs into DIR and exits.
#include "harness.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

std::string FuzzHex(const char* hex) {
  std::string out;
  int nibble = -1;
  for (const char* p = hex; *p; ++p) {
    int v;
    if (*p >= '0' && *p <= '9')
      v = *p - '0';
    else if (*p >= 'a' && *p <= 'f')
      v = *p - 'a' + 10;
    else if (*p >= 'A' && *p <= 'F')
      v = *p - 'A' + 10;
    else
      continue;
    if (nibble < 0) {
      nibble = v;
    } else {
      out.push_back((char)(nibble << 4 | v));
      nibble = -1;
    }
  }
  return out;
}

namespace {

struct TempDir {
  std::string path;
  TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/zq-fuzz-XXXXXX";
    if (mkdtemp(&tmpl[0])) path = tmpl;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
};

}  // namespace

const std::string& FuzzTempDir() {
  static TempDir dir;
  return dir.path;
}

bool FuzzWriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

std::string FuzzReadFile(const std::string& path) {
  std::string bytes;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return bytes;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  std::fclose(f);
  return bytes;
}

#ifdef ZQ_FUZZING
namespace {
// Unless the command line names another place, what the fuzzer finds
// (crash-*, leak-*, timeout-*, oom-*) goes to the build folder's
// crashes/NAME/, never into the folder it was started from.
void DefaultArtifactPrefix(int* argc, char*** argv) {
  static const char kFlag[] = "-artifact_prefix=";
  for (int i = 1; i < *argc; i++)
    if (std::strncmp((*argv)[i], kFlag, sizeof kFlag - 1) == 0) return;
  static std::string prefix = std::string(kFlag) + ZQ_FUZZ_ARTIFACTS + "/";
  std::error_code ec;
  std::filesystem::create_directories(ZQ_FUZZ_ARTIFACTS, ec);
  static std::vector<char*> args;
  args.assign(*argv, *argv + *argc);
  args.push_back(&prefix[0]);
  args.push_back(nullptr);
  *argc += 1;
  *argv = args.data();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  const char* dir = std::getenv("ZQ_FUZZ_WRITE_SEEDS");
  if (!dir) {
    DefaultArtifactPrefix(argc, argv);
    return 0;
  }
  mkdir(dir, 0755);
  int n = 0;
  for (const auto& list : {FuzzSeeds(), FuzzRegressions()})
    for (const FuzzCase& c : list) FuzzWriteFile(std::string(dir) + "/" + std::to_string(n++) + "-" + c.name, c.bytes);
  std::printf("wrote %d seeds to %s\n", n, dir);
  std::exit(0);
}
#endif
