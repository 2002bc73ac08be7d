#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "asnobody.h"
#include "filesizelimit.h"
#include "fx/log.h"
#include "support_plug.h"
#include "tempdir.h"

namespace {

// A plug-in whose parameters are doubles 0..1000 (step 0.5) starting at
// 10 * index, plus the files it writes in a private folder.
class PresetTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(mDir, ""); }

  std::unique_ptr<TestPlug> Plug(int nParams, int nPresets = 1, bool chunks = false) {
    TestPlugConfig config;
    config.nParams = nParams;
    config.nPresets = nPresets;
    config.doesChunks = chunks;
    std::unique_ptr<TestPlug> plug(new TestPlug(config));
    for (int i = 0; i < nParams; i++) plug->GetParam(i)->InitDouble("p", 10.0 * i, 0.0, 1000.0, 0.5);
    return plug;
  }

  BASE_String File(const char* name) {
    std::string path = mDir + "/" + name;
    return BASE_String(path.c_str());
  }

  static std::string ReadAll(const BASE_String& path) {
    std::ifstream f(path.Get(), std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

  static void WriteAll(const BASE_String& path, const std::string& bytes) {
    std::ofstream f(path.Get(), std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  // The names in a folder but "." and "..", sorted.
  static std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (struct dirent* e = d ? readdir(d) : nullptr) {
      if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    if (d) closedir(d);
    std::sort(names.begin(), names.end());
    return names;
  }

  static void PutBE32(std::string* bytes, size_t at, uint32_t v) {
    for (int k = 0; k < 4; k++) (*bytes)[at + k] = static_cast<char>(v >> (24 - 8 * k));
  }

  static std::vector<double> Values(TestPlug* plug) {
    std::vector<double> v;
    for (int i = 0; i < plug->NParams(); i++) v.push_back(plug->GetParam(i)->Value());
    return v;
  }

  static void ExpectNear(const std::vector<double>& a, const std::vector<double>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); i++) EXPECT_NEAR(a[i], b[i], 1e-3) << i;
  }

  static void Scramble(TestPlug* plug) {
    for (int i = 0; i < plug->NParams(); i++) plug->GetParam(i)->Set(99.5 - i);
  }

  zqtest::TempDir mTemp{"zqfx."};
  std::string mDir = mTemp.Path();
};

TEST_F(PresetTest, DefaultPresetAndRestore) {
  std::unique_ptr<TestPlug> plug = Plug(33);
  plug->MakeDefaultPreset("-", 1);
  IPreset* preset = plug->GetPreset(0);
  ASSERT_NE(preset, nullptr);
  EXPECT_TRUE(preset->mInitialized);
  EXPECT_STREQ(preset->mName, "-");
  EXPECT_EQ(preset->mChunk.Size(), 264);

  std::vector<double> defaults = Values(plug.get());
  Scramble(plug.get());
  plug->mParamChanges.clear();
  EXPECT_TRUE(plug->RestorePreset(0));
  EXPECT_EQ(Values(plug.get()), defaults);
  ASSERT_EQ(plug->mParamChanges.size(), 33u);
  for (int i = 0; i < 33; i++) EXPECT_EQ(plug->mParamChanges[i], i);
  EXPECT_FALSE(plug->RestorePreset(1));
  EXPECT_FALSE(plug->RestorePreset(-1));
  EXPECT_TRUE(plug->RestorePreset("-"));
  EXPECT_FALSE(plug->RestorePreset(""));
}

TEST_F(PresetTest, UninitialisedPresetTakesTheCurrentStateAndAUserName) {
  std::unique_ptr<TestPlug> plug = Plug(2, 3);
  plug->MakeDefaultPreset(nullptr, 1);
  EXPECT_STREQ(plug->GetPresetName(0), "Empty");
  CopyBounded(plug->GetPreset(0)->mName, "my user preset", MAX_PRESET_NAME_LEN);
  EXPECT_TRUE(plug->RestorePreset(2));
  EXPECT_STREQ(plug->GetPresetName(2), "user preset 2");
  EXPECT_EQ(plug->GetCurrentPresetIdx(), 2);
  EXPECT_EQ(plug->GetPreset(2)->mChunk.Size(), 16);
  EXPECT_STREQ(plug->GetPresetName(9), "");
  plug->PruneUninitializedPresets();
  EXPECT_EQ(plug->NPresets(), 2);
}

TEST_F(PresetTest, StateChunkRoundTripAndTruncation) {
  std::unique_ptr<TestPlug> plug = Plug(3);
  ByteChunk chunk;
  ASSERT_TRUE(plug->SerializeState(&chunk));
  EXPECT_EQ(chunk.Size(), 24);
  std::vector<double> saved = Values(plug.get());
  Scramble(plug.get());
  EXPECT_EQ(plug->UnserializeState(&chunk, 0), 24);
  EXPECT_EQ(Values(plug.get()), saved);

  // A chunk cut after 12 bytes restores what it holds and leaves the rest.
  ByteChunk cut;
  cut.PutBytes(chunk.GetData(), 12);
  Scramble(plug.get());
  std::vector<double> before = Values(plug.get());
  plug->mParamChanges.clear();
  EXPECT_EQ(plug->UnserializeParams(&cut, 0), -1);
  EXPECT_EQ(plug->GetParam(0)->Value(), saved[0]);
  EXPECT_EQ(plug->GetParam(1)->Value(), before[1]);
  EXPECT_EQ(plug->GetParam(2)->Value(), before[2]);
  EXPECT_EQ(plug->mParamChanges, (std::vector<int>{0, 1, 2}));

  // Values outside a parameter's range are clamped into it.
  ByteChunk wild;
  double values[3] = {-5.0, 5000.0, 42.0};
  wild.PutBytes(values, sizeof(values));
  plug->UnserializeParams(&wild, 0);
  EXPECT_EQ(Values(plug.get()), (std::vector<double>{0.0, 1000.0, 42.0}));

  // A value that is not a number has no place in the range: the parameter
  // keeps what it held, the others load.
  ByteChunk nan;
  double withNan[3] = {1.5, std::nan(""), 2.5};
  nan.PutBytes(withNan, sizeof(withNan));
  EXPECT_EQ(plug->UnserializeParams(&nan, 0), 24);
  EXPECT_EQ(Values(plug.get()), (std::vector<double>{1.5, 1000.0, 2.5}));
}

TEST_F(PresetTest, ChunkReadsStayInsideTheData) {
  ByteChunk chunk;
  chunk.PutStr("name");
  int32_t lying = 1000;
  chunk.Put(&lying);
  chunk.PutBytes("abc", 3);
  BASE_String s("before");
  int pos = chunk.GetStr(&s, 0);
  EXPECT_EQ(pos, 8);
  EXPECT_STREQ(s.Get(), "name");
  EXPECT_EQ(chunk.GetStr(&s, pos), -1);  // the length passes the end
  EXPECT_STREQ(s.Get(), "name");
  int32_t negative = -4;
  ByteChunk neg;
  neg.Put(&negative);
  EXPECT_EQ(neg.GetStr(&s, 0), -1);
  double d;
  EXPECT_EQ(chunk.Get(&d, -1), -1);
  EXPECT_EQ(chunk.Get(&d, chunk.Size() - 4), -1);

  ByteChunk ver;
  ByteChunk::InitChunkWithIFxVer(&ver);
  int p = 0;
  EXPECT_EQ(ByteChunk::GetIFxVerFromChunk(&ver, &p), IFX_VERSION);
  EXPECT_EQ(p, 8);
  ByteChunk cutVer;
  cutVer.PutBytes(ver.GetData(), 6);
  p = 0;
  EXPECT_EQ(ByteChunk::GetIFxVerFromChunk(&cutVer, &p), 0);
  EXPECT_EQ(p, -1);
  p = 0;
  EXPECT_EQ(ByteChunk::GetIFxVerFromChunk(&chunk, &p), 0);
  EXPECT_EQ(p, 0);
}

TEST_F(PresetTest, PresetListsAndMadePresets) {
  TestPlugConfig config;
  config.nParams = 2;
  config.nPresets = 4;
  std::unique_ptr<TestPlug> plug(new TestPlug(config));
  plug->GetParam(0)->InitDouble("x", 0.0, 0.0, 100.0, 0.5);
  plug->GetParam(1)->InitInt("n", 3, 0, 10);
  EXPECT_TRUE(plug->MakePreset("both", 12.5, 7));
  EXPECT_TRUE(plug->MakePresetFromNamedParams("named", 1, 1, 9));
  const unsigned char bytes[16] = {0, 0, 0, 0, 0, 0, 0x39, 0x40, 0, 0, 0, 0, 0, 0, 0x14, 0x40};  // 25.0, 5.0
  char blob[32];
  base64encode(bytes, blob, 16);
  EXPECT_TRUE(plug->MakePresetFromBlob("blob", blob, 16));
  EXPECT_TRUE(plug->RestorePreset(0));
  EXPECT_EQ(Values(plug.get()), (std::vector<double>{12.5, 7.0}));
  plug->GetParam(0)->Set(33.0);
  EXPECT_TRUE(plug->RestorePreset(1));
  EXPECT_EQ(Values(plug.get()), (std::vector<double>{0.0, 9.0}));  // parameter 0 as it was when made
  EXPECT_TRUE(plug->RestorePreset(2));
  EXPECT_EQ(Values(plug.get()), (std::vector<double>{25.0, 5.0}));

  ByteChunk list;
  ASSERT_TRUE(plug->SerializePresets(&list));
  std::unique_ptr<TestPlug> other(new TestPlug(config));
  other->GetParam(0)->InitDouble("x", 0.0, 0.0, 100.0, 0.5);
  other->GetParam(1)->InitInt("n", 3, 0, 10);
  EXPECT_EQ(other->UnserializePresets(&list, 0), list.Size());
  for (int i = 0; i < 4; i++) {
    EXPECT_STREQ(other->GetPresetName(i), plug->GetPresetName(i));
    EXPECT_EQ(other->GetPreset(i)->mInitialized, plug->GetPreset(i)->mInitialized);
  }
  EXPECT_TRUE(other->RestorePreset("blob"));
  EXPECT_EQ(Values(other.get()), (std::vector<double>{25.0, 5.0}));
}

TEST_F(PresetTest, Base64MatchesTheStandardVectors) {
  const char* cases[][2] = {{"", ""},
                            {"f", "Zg=="},
                            {"fo", "Zm8="},
                            {"foo", "Zm9v"},
                            {"foob", "Zm9vYg=="},
                            {"fooba", "Zm9vYmE="},
                            {"foobar", "Zm9vYmFy"}};
  for (auto& c : cases) {
    char out[16];
    base64encode(reinterpret_cast<const unsigned char*>(c[0]), out, static_cast<int>(strlen(c[0])));
    EXPECT_STREQ(out, c[1]) << c[0];
  }
  // Decoding stops at "=" and never writes past the chunk size.
  std::unique_ptr<TestPlug> plug = Plug(0, 2);
  EXPECT_TRUE(plug->MakePresetFromBlob("a", "Zm9vYmE=", 5));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(plug->GetPreset(0)->mChunk.GetData()), 5), "fooba");
  EXPECT_TRUE(plug->MakePresetFromBlob("b", "Zm9vYmFy", 2));
  EXPECT_EQ(plug->GetPreset(1)->mChunk.Size(), 2);
}

TEST_F(PresetTest, ProgramAndBankFilesRoundTrip) {
  for (bool chunks : {false, true}) {
    std::unique_ptr<TestPlug> plug = Plug(3, 2, chunks);
    plug->MakeDefaultPreset("first", 1);
    plug->GetParam(1)->Set(55.5);
    plug->MakeDefaultPreset("second \"quoted\"", 1);
    plug->RestorePreset(1);
    BASE_String fxp = File(chunks ? "c.fxp" : "p.fxp");
    BASE_String fxb = File(chunks ? "c.fxb" : "p.fxb");
    ASSERT_TRUE(plug->SaveProgramAsFXP(&fxp));
    ASSERT_TRUE(plug->SaveBankAsFXB(&fxb));
    std::string program = ReadAll(fxp);
    EXPECT_EQ(program.substr(0, 4), "CcnK");
    EXPECT_EQ(program.substr(8, 4), chunks ? "FPCh" : "FxCk");
    EXPECT_EQ(program.size(), chunks ? 60u + 8 + 24 : 56u + 12);

    std::unique_ptr<TestPlug> other = Plug(3, 2, chunks);
    ASSERT_TRUE(other->LoadProgramFromFXP(&fxp));
    ExpectNear(Values(other.get()), Values(plug.get()));
    EXPECT_STREQ(other->GetPresetName(0), "second \"quoted\"");

    std::unique_ptr<TestPlug> bank = Plug(3, 2, chunks);
    ASSERT_TRUE(bank->LoadBankFromFXB(&fxb));
    EXPECT_STREQ(bank->GetPresetName(0), "first");
    EXPECT_STREQ(bank->GetPresetName(1), "second \"quoted\"");
    // The program form restores the bank's current preset; the chunk form
    // keeps the plug-in's own.
    EXPECT_EQ(bank->GetCurrentPresetIdx(), chunks ? 0 : 1);
    ASSERT_TRUE(bank->RestorePreset(1));
    EXPECT_NEAR(bank->GetParam(1)->Value(), 55.5, 1e-3);
    ASSERT_TRUE(bank->RestorePreset(0));
    EXPECT_NEAR(bank->GetParam(1)->Value(), 10.0, 1e-3);
  }
  std::unique_ptr<TestPlug> plug = Plug(1);
  BASE_String empty;
  EXPECT_FALSE(plug->SaveProgramAsFXP(&empty));
  EXPECT_FALSE(plug->LoadBankFromFXB(&empty));
  BASE_String missing = File("missing.fxp");
  EXPECT_FALSE(plug->LoadProgramFromFXP(&missing));
}

// A save whose memory runs out (at the first or a later growth) says so and
// leaves the file as it was.
TEST_F(PresetTest, SaveWithoutMemoryFailsAndLeavesTheFile) {
  for (bool chunks : {false, true}) {
    for (bool bank : {false, true}) {
      for (int64_t growths : {0, 1, 2}) {
        SCOPED_TRACE(std::string(chunks ? "chunk " : "values ") + (bank ? "bank" : "program") + " failing after " +
                     std::to_string(growths));
        std::unique_ptr<TestPlug> plug = Plug(2000, 2, chunks);  // buffers that grow more than once
        plug->MakeDefaultPreset("first", 2);
        BASE_String file = File("kept");
        WriteAll(file, "old contents");
        BASE_FailHeapAllocationsAfter(growths);
        bool saved = bank ? plug->SaveBankAsFXB(&file) : plug->SaveProgramAsFXP(&file);
        BASE_FailHeapAllocationsAfter(-1);
        EXPECT_FALSE(saved);
        EXPECT_EQ(ReadAll(file), "old contents");
      }
    }
  }
}

// A save that the disk cannot take (it is full part way) says so and leaves
// the file as it was, and no half-written file beside it.
TEST_F(PresetTest, SaveOnAFullDiskFailsAndLeavesTheFile) {
  for (bool chunks : {false, true}) {
    for (bool bank : {false, true}) {
      SCOPED_TRACE(std::string(chunks ? "chunk " : "values ") + (bank ? "bank" : "program"));
      std::unique_ptr<TestPlug> plug = Plug(2000, 2, chunks);  // files of 8 kB and more
      plug->MakeDefaultPreset("first", 2);
      BASE_String file = File("kept");
      WriteAll(file, "old contents");
      bool saved;
      {
        zqtest::FileSizeLimit limit(4096);
        ASSERT_TRUE(limit.IsSet());
        saved = bank ? plug->SaveBankAsFXB(&file) : plug->SaveProgramAsFXP(&file);
      }
      EXPECT_FALSE(saved);
      EXPECT_TRUE(ReadAll(file) == "old contents") << "the file was cut";
      EXPECT_EQ(Names(mDir), std::vector<std::string>{"kept"});
    }
  }
}

// A program or bank file the user made read-only is never replaced.
TEST_F(PresetTest, AFileTheUserMadeReadOnlyIsNeverReplaced) {
  for (bool bank : {false, true}) {
    SCOPED_TRACE(bank ? "bank" : "program");
    std::unique_ptr<TestPlug> plug = Plug(3, 2);
    BASE_String file = File("kept");
    WriteAll(file, "old contents");
    zqtest::ReadOnlyOutcome outcome = zqtest::WriteReadOnly(
        mDir, file.Get(), [&] { return bank ? plug->SaveBankAsFXB(&file) : plug->SaveProgramAsFXP(&file); });
    if (!outcome.checked) GTEST_SKIP() << "this process writes every file and cannot write as another user";
    EXPECT_TRUE(outcome.refused);
    EXPECT_TRUE(outcome.kept);
  }
}

// A chunk-form file that cannot be held in memory is refused untouched; so
// is a bank whose presets' states cannot all be held (the later growths).
TEST_F(PresetTest, LoadWithoutMemoryFailsAndChangesNothing) {
  for (bool bank : {false, true}) {
    std::unique_ptr<TestPlug> plug = Plug(2000, 2, true);
    plug->MakeDefaultPreset("saved", 2);
    BASE_String file = File("state");
    ASSERT_TRUE(bank ? plug->SaveBankAsFXB(&file) : plug->SaveProgramAsFXP(&file));
    for (int64_t growths : bank ? std::vector<int64_t>{0, 1, 2, 3, 4} : std::vector<int64_t>{0, 1}) {
      SCOPED_TRACE(std::string(bank ? "bank" : "program") + " failing after " + std::to_string(growths));
      std::unique_ptr<TestPlug> target = Plug(2000, 2, true);
      Scramble(target.get());
      std::vector<double> before = Values(target.get());
      std::string name = target->GetPresetName(0);
      BASE_FailHeapAllocationsAfter(growths, 4096);
      bool loaded = bank ? target->LoadBankFromFXB(&file) : target->LoadProgramFromFXP(&file);
      BASE_FailHeapAllocationsAfter(-1);
      EXPECT_FALSE(loaded);
      EXPECT_EQ(Values(target.get()), before);
      EXPECT_FALSE(target->GetPreset(0)->mInitialized);
      EXPECT_EQ(target->GetPresetName(0), name);
    }
  }
}

// A preset whose values could not be stored (its memory ran out) makes the
// bank unsavable in either form: the file stays as it was.
TEST_F(PresetTest, BankWithAnIncompletePresetFailsAndLeavesTheFile) {
  for (bool chunks : {false, true}) {
    SCOPED_TRACE(chunks ? "chunk bank" : "values bank");
    std::unique_ptr<TestPlug> plug = Plug(2000, 2, chunks);
    plug->MakeDefaultPreset("whole", 1);
    BASE_FailHeapAllocationsAfter(1);
    plug->MakeDefaultPreset("cut", 1);
    BASE_FailHeapAllocationsAfter(-1);
    ASSERT_TRUE(plug->GetPreset(1)->mChunk.GrowthFailed());
    BASE_String file = File("kept");
    WriteAll(file, "old contents");
    EXPECT_FALSE(plug->SaveBankAsFXB(&file));
    EXPECT_TRUE(ReadAll(file) == "old contents") << "the file was rewritten";
  }
}

// A bank whose current preset the plug-in does not have: the programs load
// and the application hears of every value the parameters end up with.
TEST_F(PresetTest, BankWithAnUnknownCurrentPresetStillInformsTheApplication) {
  std::unique_ptr<TestPlug> plug = Plug(3, 2);
  plug->MakeDefaultPreset("a", 1);
  plug->GetParam(1)->Set(55.5);
  plug->MakeDefaultPreset("b", 1);
  BASE_String fxb = File("current.fxb");
  ASSERT_TRUE(plug->SaveBankAsFXB(&fxb));
  std::string bank = ReadAll(fxb);
  PutBE32(&bank, 28, 7);  // the current preset index
  WriteAll(fxb, bank);

  std::unique_ptr<TestPlug> target = Plug(3, 2);
  Scramble(target.get());
  std::vector<double> heard(3, -1.0);
  target->mOnParamChange = [&](int i) { heard[i] = target->GetParam(i)->Value(); };
  ASSERT_TRUE(target->LoadBankFromFXB(&fxb));
  EXPECT_EQ(target->GetCurrentPresetIdx(), 1);
  ExpectNear(Values(target.get()), {0.0, 55.5, 20.0});
  EXPECT_EQ(heard, Values(target.get()));
}

// A plug-in without presets still hears of the values a program file sets.
TEST_F(PresetTest, ProgramIntoAPluginWithoutPresetsInformsTheApplication) {
  std::unique_ptr<TestPlug> plug = Plug(3);
  plug->GetParam(2)->Set(77.0);
  plug->MakeDefaultPreset("p", 1);
  BASE_String fxp = File("nopresets.fxp");
  ASSERT_TRUE(plug->SaveProgramAsFXP(&fxp));

  std::unique_ptr<TestPlug> target = Plug(3, 0);
  std::vector<double> heard(3, -1.0);
  target->mOnParamChange = [&](int i) { heard[i] = target->GetParam(i)->Value(); };
  ASSERT_TRUE(target->LoadProgramFromFXP(&fxp));
  ExpectNear(Values(target.get()), {0.0, 10.0, 77.0});
  EXPECT_EQ(heard, Values(target.get()));
}

TEST_F(PresetTest, TruncatedOrLyingFilesAreRefusedUntouched) {
  for (bool chunks : {false, true}) {
    std::unique_ptr<TestPlug> plug = Plug(3, 2, chunks);
    plug->MakeDefaultPreset("a", 2);
    BASE_String fxp = File("good.fxp"), fxb = File("good.fxb");
    ASSERT_TRUE(plug->SaveProgramAsFXP(&fxp));
    ASSERT_TRUE(plug->SaveBankAsFXB(&fxb));
    const std::string program = ReadAll(fxp), bank = ReadAll(fxb);

    struct Bad {
      const char* what;
      bool isBank;
      std::string bytes;
    };
    std::vector<Bad> bad;
    for (size_t len : {size_t(0), size_t(3), size_t(55), size_t(59), program.size() - 1}) {
      bad.push_back({"program cut short", false, program.substr(0, len)});
    }
    for (size_t len : {size_t(100), size_t(155), size_t(159), bank.size() - 1}) {
      bad.push_back({"bank cut short", true, bank.substr(0, len)});
    }
    std::string lie = program;
    PutBE32(&lie, chunks ? 56 : 24, 0x7FFFFFF0);  // chunk size / parameter count
    bad.push_back({"program count lies", false, lie});
    lie = program;
    PutBE32(&lie, chunks ? 56 : 24, 0xFFFFFFF0);  // negative
    bad.push_back({"program count negative", false, lie});
    lie = bank;
    PutBE32(&lie, chunks ? 156 : 24, 0x40000000);  // chunk size / preset count
    bad.push_back({"bank count lies", true, lie});
    lie = program;
    PutBE32(&lie, 16, 0x12345678);
    bad.push_back({"another plug-in's program", false, lie});
    if (chunks) {
      // A state chunk whose size and file agree but which holds two of the
      // three values (as from a plug-in with fewer parameters).
      lie = program.substr(0, program.size() - 8);
      PutBE32(&lie, 56, 8 + 16);
      bad.push_back({"program state cut short", false, lie});
      // Banks whose chunk size and file agree but whose presets (a 5-byte
      // name, a flag and 24 bytes of values each, after the 8-byte version
      // header) stop part way: at the end of the first of the two the bank
      // counts, inside the second's name, before its flag, inside its values.
      const int kFirstEnd = 8 + 30;
      for (int len : {kFirstEnd, kFirstEnd + 2, kFirstEnd + 5, kFirstEnd + 6 + 12}) {
        lie = bank.substr(0, 160 + len);
        PutBE32(&lie, 156, static_cast<uint32_t>(len));
        bad.push_back({"bank presets cut short", true, lie});
      }
      lie = bank;
      PutBE32(&lie, 160 + kFirstEnd, 1000);  // the second preset's name length
      bad.push_back({"bank name length lies", true, lie});
      lie = bank;
      PutBE32(&lie, 24, 0xFFFFFFFF);  // the preset count
      bad.push_back({"bank preset count negative", true, lie});
    } else {
      lie = bank;
      PutBE32(&lie, 156 + 24, 7);  // the first program's parameter count
      bad.push_back({"bank program count lies", true, lie});
    }

    BASE_String path = File("bad");
    for (const Bad& b : bad) {
      std::unique_ptr<TestPlug> target = Plug(3, 2, chunks);
      Scramble(target.get());
      std::vector<double> before = Values(target.get());
      WriteAll(path, b.bytes);
      bool loaded = b.isBank ? target->LoadBankFromFXB(&path) : target->LoadProgramFromFXP(&path);
      EXPECT_FALSE(loaded) << b.what << (chunks ? " (chunk form)" : "");
      EXPECT_EQ(Values(target.get()), before) << b.what;
      for (int i = 0; i < target->NPresets(); i++) {
        EXPECT_FALSE(target->GetPreset(i)->mInitialized) << b.what << " preset " << i;
        EXPECT_STREQ(target->GetPresetName(i), UNINITIALIZED_PRESET_NAME) << b.what << " preset " << i;
      }
    }
  }
}

// A bank saved with fewer presets than the plug-in has loads the ones it
// holds; the presets past them keep their own names and values. An empty
// name is a name in the chunk form; a program's empty name field leaves the
// preset's own.
TEST_F(PresetTest, BankWithFewerPresetsLeavesTheRestTheirOwn) {
  for (bool chunks : {false, true}) {
    SCOPED_TRACE(chunks ? "chunk bank" : "values bank");
    std::unique_ptr<TestPlug> plug = Plug(3, 2, chunks);
    plug->GetParam(1)->Set(55.5);
    plug->MakeDefaultPreset("named", 1);
    plug->GetParam(1)->Set(66.5);
    plug->MakeDefaultPreset("", 1);
    BASE_String fxb = File("fewer.fxb");
    ASSERT_TRUE(plug->SaveBankAsFXB(&fxb));

    std::unique_ptr<TestPlug> target = Plug(3, 3, chunks);
    const char* own[] = {"t0", "t1", "t2"};
    for (int i = 0; i < 3; i++) {
      target->GetParam(2)->Set(100.0 + i);
      target->MakeDefaultPreset(own[i], 1);
    }
    ASSERT_TRUE(target->LoadBankFromFXB(&fxb));
    EXPECT_STREQ(target->GetPresetName(0), "named");
    EXPECT_STREQ(target->GetPresetName(1), chunks ? "" : "t1");
    EXPECT_STREQ(target->GetPresetName(2), "t2");
    const double expected[][3] = {{0.0, 55.5, 20.0}, {0.0, 66.5, 20.0}, {0.0, 10.0, 102.0}};
    for (int i = 0; i < 3; i++) {
      ASSERT_TRUE(target->RestorePreset(i));
      ExpectNear(Values(target.get()), {expected[i][0], expected[i][1], expected[i][2]});
    }
  }
}

TEST_F(PresetTest, Dumps) {
  TestPlugConfig config;
  config.nParams = 2;
  std::unique_ptr<TestPlug> plug(new TestPlug(config));
  plug->GetParam(0)->InitDouble("gain", 0.0, 0.0, 1.0, 0.1);
  plug->GetParam(1)->InitBool("on", true);
  plug->MakeDefaultPreset("say \"hi\"", 1);
  BASE_String blob = File("blob.txt"), src = File("src.txt");
  plug->DumpPresetBlob(blob.Get());
  char b64[32];
  base64encode(plug->GetPreset(0)->mChunk.GetData(), b64, 16);
  EXPECT_EQ(ReadAll(blob), std::string("MakePresetFromBlob(\"say \\\"hi\\\"\", \"") + b64 + "\", 16);\n");
  const char* names[] = {"kGain", "kOn"};
  plug->DumpPresetSrcCode(src.Get(), names);
  EXPECT_EQ(ReadAll(src),
            "  MakePresetFromNamedParams(\"say \\\"hi\\\"\", 2,\n    kGain, 0.000000,\n    kOn, true);\n");
  plug->DumpBankBlob("/nonexistent-dir/bank.txt");  // cannot open: nothing happens
  plug->DumpPresetBlob("/nonexistent-dir/blob.txt");
}

}  // namespace
