// What every fuzz harness of this folder provides. Each harness file defines
// the libFuzzer entry point for one outside input, the seeds it starts from
// (made at run time: valid inputs of each kind the reader accepts) and the
// regression inputs: small inputs that once broke the reader, replayed by the
// normal test run through the same entry point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

struct FuzzCase {
  std::string name;
  std::string bytes;
};

std::vector<FuzzCase> FuzzSeeds();
std::vector<FuzzCase> FuzzRegressions();

// Bytes from hex text; blanks and line breaks between the digits are skipped.
std::string FuzzHex(const char* hex);

// A private folder for the files a harness writes, made once per process
// (removed at exit) under $TMPDIR.
const std::string& FuzzTempDir();

// Writes bytes to path; false when the file cannot be written.
bool FuzzWriteFile(const std::string& path, const std::string& bytes);

// The bytes of the file at path; empty when it cannot be read.
std::string FuzzReadFile(const std::string& path);
