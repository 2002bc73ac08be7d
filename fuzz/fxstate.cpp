// Plug-in state against any bytes: as a state chunk (parameters, presets,
// whole state, version header and the chunk readers), as a program file and a
// bank file, and as the base64 text of a preset.
#include <cstdlib>
#include <string>

#include "base/strbuf.h"
#include "fx/chunk.h"
#include "fx/ifxstandalone.h"
#include "harness.h"

namespace {

// A plug-in with one double, one integer and one boolean parameter, so state read from the input
// passes through each of these kinds; the 3 given to the base matches the indices 0 to 2 set up
// below.
class FuzzPlug : public IFxStandalone {
 public:
  explicit FuzzPlug(bool chunks)
      : IFxStandalone(IFxInstanceInfo(), 3, "1-1-0 2-2-0", 2, "Fuzz Plug", "", "Maker", 0x10000, 0x667A7A31, 0x4D6B7231,
                      0, false, chunks, false) {
    GetParam(0)->InitDouble("gain", 0.0, -60.0, 12.0, 0.1);
    GetParam(1)->InitInt("size", 2, 0, 3);
    GetParam(2)->InitBool("loop", false);
    MakeDefaultPreset("one", 2);
  }
  void PreResizeGUI() override {}
};

ByteChunk chunkOf(const std::string& bytes) {
  ByteChunk chunk;
  chunk.PutBytes(bytes.data(), (int)bytes.size());
  return chunk;
}

// Every reader starts at offset 0, so each meets the same raw bytes wherever the one before it
// stopped. What they return is ignored, since damaged input may be refused; the loop then checks
// the values left after all of them.
void readChunk(FuzzPlug* plug, ByteChunk* chunk) {
  plug->UnserializeParams(chunk, 0);
  plug->UnserializePresets(chunk, 0);
  plug->UnserializeState(chunk, 0);
  int pos = 0;
  ByteChunk::GetIFxVerFromChunk(chunk, &pos);
  BASE_String text;
  chunk->GetStr(&text, 0);
  bool b;
  chunk->GetBool(&b, 0);
  for (int i = 0; i < plug->NParams(); ++i) {
    double v = plug->GetParam(i)->Value();
    // NaN is the one value that differs from itself; an infinity would pass this test.
    if (v != v) std::abort();  // no parameter takes a NaN from a file
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  std::string bytes((const char*)data, size);
  // Each mode gets a new plug-in, so nothing loaded in the first pass carries into the second.
  for (bool chunks : {false, true}) {
    FuzzPlug plug(chunks);
    ByteChunk chunk = chunkOf(bytes);
    readChunk(&plug, &chunk);

    std::string path = FuzzTempDir() + "/state";
    // Both loaders get the same file whichever kind it resembles; a failed write skips only this
    // step.
    if (FuzzWriteFile(path, bytes)) {
      BASE_String file(path.c_str());
      plug.LoadProgramFromFXP(&file);
      plug.LoadBankFromFXB(&file);
    }
    plug.MakePresetFromBlob("blob", bytes.c_str(), 3 * 8);
    // Restoring comes last, so presets filled by the loads above are unpacked too.
    for (int i = 0; i < plug.NPresets(); ++i) plug.RestorePreset(i);
  }
  return 0;
}

std::vector<FuzzCase> FuzzSeeds() {
  std::vector<FuzzCase> seeds;
  for (bool chunks : {false, true}) {
    FuzzPlug plug(chunks);
    plug.GetParam(0)->Set(-6.0);
    std::string tag = chunks ? "-chunks" : "-params";
    ByteChunk params, presets, state;
    plug.SerializeParams(&params);
    plug.SerializePresets(&presets);
    plug.SerializeState(&state);
    // The explicit size keeps zero bytes, at which a plain C string would end.
    seeds.push_back({"params" + tag, std::string((const char*)params.GetData(), params.Size())});
    seeds.push_back({"presets" + tag, std::string((const char*)presets.GetData(), presets.Size())});
    seeds.push_back({"state" + tag, std::string((const char*)state.GetData(), state.Size())});
    std::string fxp = FuzzTempDir() + "/seed.fxp", fxb = FuzzTempDir() + "/seed.fxb";
    BASE_String fxpName(fxp.c_str()), fxbName(fxb.c_str());
    // A failed save only drops its seed, so the two modes give six to ten seeds.
    if (plug.SaveProgramAsFXP(&fxpName)) seeds.push_back({"program" + tag + ".fxp", FuzzReadFile(fxp)});
    if (plug.SaveBankAsFXB(&fxbName)) seeds.push_back({"bank" + tag + ".fxb", FuzzReadFile(fxb)});
    std::remove(fxp.c_str());
    std::remove(fxb.c_str());
  }
  return seeds;
}

std::vector<FuzzCase> FuzzRegressions() {
  return {
      // A string length of -1 and one far past the end.
      {"negative-string-length", FuzzHex("FFFFFFFF 41")},
      {"version-header-cut", FuzzHex("74666670 0100")},
  };
}
