// The typeset manual, read back from its PDF: the drawing operators of every
// page's content, inflated here.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "textio.h"

namespace {

// The inflated body of every compressed stream of the PDF (empty for a
// stream that does not inflate).
std::vector<std::string> Streams(const std::string& pdf) {
  std::vector<std::string> out;
  for (size_t at = pdf.find("stream"); at != std::string::npos; at = pdf.find("stream", at + 1)) {
    if (at >= 3 && pdf.compare(at - 3, 3, "end") == 0) continue;
    size_t begin = at + 6;
    if (pdf.compare(begin, 2, "\r\n") == 0)
      begin += 2;
    else if (pdf[begin] == '\n')
      begin += 1;
    else
      continue;
    size_t end = pdf.find("endstream", begin);
    if (end == std::string::npos) break;
    z_stream z{};
    inflateInit(&z);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(pdf.data() + begin));
    z.avail_in = static_cast<uInt>(end - begin);
    std::string body;
    char chunk[65536];
    int status = Z_OK;
    while (status == Z_OK) {
      z.next_out = reinterpret_cast<Bytef*>(chunk);
      z.avail_out = sizeof chunk;
      status = inflate(&z, Z_NO_FLUSH);
      body.append(chunk, sizeof chunk - z.avail_out);
    }
    inflateEnd(&z);
    out.push_back(status == Z_STREAM_END ? body : std::string());
    at = end;
  }
  return out;
}

// A page's drawing, as text: no byte outside printable ASCII and white space
// (fonts and images are binary).
bool IsContent(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (c > 126 || (c < 32 && c != '\n' && c != '\r' && c != '\t')) return false;
  return true;
}

}  // namespace

// Each bullet is a dot of its own: a filled path of curves alone, not joined
// by a line to the text set before it. There is one dot per bullet item of
// the source.
TEST(Manual, EveryBulletIsADotOfItsOwn) {
  std::string pdf = zqtest::ReadFile(std::string(ZQ_BUILD_RESOURCES) + "/manual/Zq-Vexel_manual-EN.pdf");
  ASSERT_GT(pdf.size(), 1000u);
  std::ifstream source(ZQ_MANUAL_SOURCE);
  int bullets = 0;
  for (std::string line; std::getline(source, line);) bullets += line.rfind("- ", 0) == 0;
  ASSERT_GT(bullets, 10);

  int dots = 0, joined = 0;
  for (const std::string& stream : Streams(pdf)) {
    if (!IsContent(stream)) continue;
    std::istringstream ops(stream);
    bool curve = false, line = false;
    for (std::string op; ops >> op;) {
      if (op == "c")
        curve = true;
      else if (op == "l")
        line = true;
      else if (op == "f" || op == "f*" || op == "B" || op == "B*" || op == "b" || op == "b*" || op == "S" ||
               op == "s" || op == "n") {
        dots += curve && !line;
        joined += curve && line;
        curve = line = false;
      }
    }
  }
  EXPECT_EQ(joined, 0) << "bullets drawn with a line to them";
  EXPECT_EQ(dots, bullets);
}
