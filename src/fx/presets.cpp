// Presets, state chunks, program and bank files and preset dumps of IFxBase.

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/replacefile.h"
#include "fx/ifxbase.h"
#include "fx/log.h"

namespace {

// Stands for "not named" in MakePresetFromNamedParams.
const double kUnusedParamValue = 9.999e-8;

// Fixed sizes of the program and bank files.
const int kProgramHeaderSize = 56;  // up to the values (or the chunk size)
const int kProgramNameLen = 28;
const int kBankHeaderSize = 156;  // up to the programs (or the chunk size)
const int kBankReservedLen = 124;

void PutBE32(ByteChunk* chunk, uint32_t v) {
  unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                        static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
  chunk->PutBytes(b, 4);
}

void PutTag(ByteChunk* chunk, const char* tag) { chunk->PutBytes(tag, 4); }

uint32_t ReadBE32(const unsigned char* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

int ReadBE32Int(const unsigned char* p) {
  uint32_t v = ReadBE32(p);
  int i;
  memcpy(&i, &v, sizeof(i));
  return i;
}

float ReadBEFloat(const unsigned char* p) {
  uint32_t v = ReadBE32(p);
  float f;
  memcpy(&f, &v, sizeof(f));
  return f;
}

void PutBEFloat(ByteChunk* chunk, float f) {
  uint32_t v;
  memcpy(&v, &f, sizeof(v));
  PutBE32(chunk, v);
}

bool HasTag(const unsigned char* p, const char* tag) { return !memcmp(p, tag, 4); }

// A normalised value from a file, kept in 0..1 (NaN reads as 0).
double SafeNormalized(float f) {
  if (!(f > 0.0f)) return 0.0;
  return f < 1.0f ? f : 1.0;
}

// The chunk is written beside the file and moved into place once it is all
// on the disk, so a disk that fills part way leaves the file as it was. An
// incomplete chunk (a growth failed) is not written at all.
bool WriteFile(const char* path, const ByteChunk& chunk) {
  if (chunk.GrowthFailed()) return false;
  BASE_FileReplacement file;
  return file.Open(path) && file.Write(chunk.GetData(), static_cast<size_t>(chunk.Size())) && file.Commit();
}

// The whole of a named file (under 1 GiB); false without a name or when it
// cannot be read.
bool ReadFile(const BASE_String* file, ByteChunk* chunk) {
  if (!file || !file->GetLength()) return false;
  FILE* fp = fopen(file->Get(), "rb");
  if (!fp) return false;
  bool ok = false;
  if (fseek(fp, 0, SEEK_END) == 0) {
    long size = ftell(fp);
    if (size >= 0 && size < (1L << 30) && fseek(fp, 0, SEEK_SET) == 0 &&
        chunk->Resize(static_cast<int>(size)) == size) {
      ok = size == 0 || fread(chunk->GetData(), 1, static_cast<size_t>(size), fp) == static_cast<size_t>(size);
    }
  }
  fclose(fp);
  return ok;
}

// Writes text inside a C string literal: quotes and backslashes escaped.
void PutLiteral(FILE* fp, const char* text) {
  for (; *text; text++) {
    if (*text == '"' || *text == '\\') fputc('\\', fp);
    fputc(*text, fp);
  }
}

// 0..63 for a base64 letter, -1 for anything else.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Decodes base64 text into out, at most size bytes, up to the first
// character outside the alphabet.
void Base64Decode(const char* text, unsigned char* out, int size) {
  unsigned bits = 0;
  int nBits = 0, n = 0;
  for (; text && n < size; text++) {
    int v = Base64Value(*text);
    if (v < 0) break;
    bits = (bits << 6) | static_cast<unsigned>(v);
    nBits += 6;
    if (nBits >= 8) {
      nBits -= 8;
      out[n++] = static_cast<unsigned char>(bits >> nBits);
      bits &= (1u << nBits) - 1;
    }
  }
}

// The chunk stored at byte at of a file: a 32-bit big-endian size, then that
// many bytes starting with the version header. False when the size passes
// the end of the file, the header is cut off or the chunk cannot be held;
// pos is where the state starts inside the chunk.
bool ReadEmbeddedChunk(const ByteChunk& file, int at, ByteChunk* chunk, int* pos) {
  int size = file.Size();
  if (size < at + 4) return false;
  int chunkSize = ReadBE32Int(file.GetData() + at);
  if (chunkSize < 0 || chunkSize > size - at - 4) return false;
  chunk->PutBytes(file.GetData() + at + 4, chunkSize);
  if (chunk->GrowthFailed()) return false;
  *pos = 0;
  ByteChunk::GetIFxVerFromChunk(chunk, pos);
  return *pos >= 0;
}

// A preset name stored as a 32-bit length and its bytes, read straight into
// a name field of size bytes (cut to fit, ended at a NUL as a text would be),
// so that it needs no memory. The position after it; -1 for a negative length
// or a name that passes the end (the field is then unchanged).
int ReadPresetName(const ByteChunk& chunk, int pos, char* name, int size) {
  int32_t len = 0;
  int start = chunk.Get(&len, pos);
  if (start < 0 || len < 0 || len > chunk.Size() - start) return -1;
  int n = len < size - 1 ? len : size - 1;
  chunk.GetBytes(name, n, start);
  name[n] = '\0';
  return start + len;
}

// A preset read from a bank, held until every preset of the bank is read.
struct BankPreset {
  char name[MAX_PRESET_NAME_LEN] = {};
  bool initialized = false;
  ByteChunk chunk;
};

// Reads a preset's name, flag and (for an initialised one) state, which goes
// through the plug-in's parameters into the preset's chunk. The position
// after it; -1 when the data ends part way or the chunk cannot be held.
int ReadBankPreset(IFxBase* plug, ByteChunk* chunk, int pos, BankPreset* preset) {
  pos = ReadPresetName(*chunk, pos, preset->name, static_cast<int>(sizeof(preset->name)));
  pos = chunk->GetBool(&preset->initialized, pos);
  if (pos < 0 || !preset->initialized) return pos;
  pos = plug->UnserializeState(chunk, pos);
  if (pos < 0 || !plug->SerializeState(&preset->chunk) || preset->chunk.GrowthFailed()) return -1;
  return pos;
}

void PutBase64(FILE* fp, const ByteChunk& chunk) {
  int n = chunk.Size();
  BASE_TypedBuf<char> text;
  if (!text.Resize(4 * ((n + 2) / 3) + 1, false)) return;
  base64encode(chunk.GetData(), text.Get(), n);
  fputs(text.Get(), fp);
}

// One line of source that makes the preset from its chunk in base64.
void PutBlobLine(FILE* fp, const IPreset& preset) {
  fprintf(fp, "MakePresetFromBlob(\"");
  PutLiteral(fp, preset.mName);
  fprintf(fp, "\", \"");
  PutBase64(fp, preset.mChunk);
  fprintf(fp, "\", %i);\n", preset.mChunk.Size());
}

}  // namespace

void base64encode(const unsigned char* in, char* out, int n) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  int o = 0;
  for (int i = 0; i < n; i += 3) {
    unsigned v = static_cast<unsigned>(in[i]) << 16;
    if (i + 1 < n) v |= static_cast<unsigned>(in[i + 1]) << 8;
    if (i + 2 < n) v |= in[i + 2];
    out[o++] = kAlphabet[(v >> 18) & 63];
    out[o++] = kAlphabet[(v >> 12) & 63];
    out[o++] = i + 1 < n ? kAlphabet[(v >> 6) & 63] : '=';
    out[o++] = i + 2 < n ? kAlphabet[v & 63] : '=';
  }
  out[o] = '\0';
}

IPreset* IFxBase::GetNextUninitializedPreset(BASE_PtrList<IPreset>* presets) {
  for (int i = 0; i < presets->GetSize(); i++) {
    IPreset* p = presets->Get(i);
    if (!p->mInitialized) return p;
  }
  return nullptr;
}

void IFxBase::MakeDefaultUserPresetName(BASE_PtrList<IPreset>* presets, char* name) {
  int nDefault = 0;
  for (int i = 0; i < presets->GetSize(); i++) {
    if (strstr(presets->Get(i)->mName, DEFAULT_USER_PRESET_NAME)) nDefault++;
  }
  snprintf(name, MAX_PRESET_NAME_LEN, "%s %d", DEFAULT_USER_PRESET_NAME, nDefault + 1);
}

void IFxBase::MakeDefaultPreset(const char* name, int nPresets) {
  for (int i = 0; i < nPresets; i++) {
    IPreset* preset = GetNextUninitializedPreset(&mPresets);
    if (!preset) return;
    preset->mInitialized = true;
    CopyBounded(preset->mName, name ? name : "Empty", sizeof(preset->mName));
    preset->mChunk.Clear();
    SerializeState(&preset->mChunk);
  }
}

bool IFxBase::MakePreset(const char* name, ...) {
  IPreset* preset = GetNextUninitializedPreset(&mPresets);
  if (!preset) return false;
  preset->mInitialized = true;
  CopyBounded(preset->mName, name, sizeof(preset->mName));
  preset->mChunk.Clear();
  va_list vp;
  va_start(vp, name);
  for (int i = 0; i < NParams(); i++) {
    double v = GetParam(i)->Type() == IParam::kTypeDouble ? va_arg(vp, double) : va_arg(vp, int);
    preset->mChunk.Put(&v);
  }
  va_end(vp);
  return true;
}

bool IFxBase::MakePresetFromNamedParams(const char* name, int nParamsNamed, ...) {
  IPreset* preset = GetNextUninitializedPreset(&mPresets);
  if (!preset) return false;
  preset->mInitialized = true;
  CopyBounded(preset->mName, name, sizeof(preset->mName));
  preset->mChunk.Clear();

  int n = NParams();
  BASE_TypedBuf<double> values;
  if (n > 0 && !values.Resize(n, false)) return false;
  for (int i = 0; i < n; i++) values.Get()[i] = kUnusedParamValue;

  va_list vp;
  va_start(vp, nParamsNamed);
  for (int k = 0; k < nParamsNamed; k++) {
    int idx = va_arg(vp, int);
    IParam* param = GetParam(idx);
    if (!param) break;  // the type of the value that follows is unknown
    values.Get()[idx] = param->Type() == IParam::kTypeDouble ? va_arg(vp, double) : va_arg(vp, int);
  }
  va_end(vp);

  for (int i = 0; i < n; i++) {
    double v = values.Get()[i];
    if (v == kUnusedParamValue) v = GetParam(i)->Value();
    preset->mChunk.Put(&v);
  }
  return true;
}

bool IFxBase::MakePresetFromChunk(const char* name, ByteChunk* chunk) {
  IPreset* preset = GetNextUninitializedPreset(&mPresets);
  if (!preset) return false;
  preset->mInitialized = true;
  CopyBounded(preset->mName, name, sizeof(preset->mName));
  preset->mChunk.Clear();
  preset->mChunk.PutChunk(chunk);
  return true;
}

bool IFxBase::MakePresetFromBlob(const char* name, const char* blob, int sizeOfChunk) {
  ByteChunk chunk;
  if (sizeOfChunk < 0 || chunk.Resize(sizeOfChunk) != sizeOfChunk) return false;
  Base64Decode(blob, chunk.GetData(), sizeOfChunk);
  return MakePresetFromChunk(name, &chunk);
}

void IFxBase::EnsureDefaultPreset() { MakeDefaultPreset("Empty", NPresets()); }

void IFxBase::PruneUninitializedPresets() {
  for (int i = mPresets.GetSize() - 1; i >= 0; i--) {
    IPreset* preset = mPresets.Get(i);
    if (!preset->mInitialized) {
      mPresets.Delete(i);
      delete preset;
    }
  }
}

bool IFxBase::RestorePreset(int idx) {
  IPreset* preset = mPresets.Get(idx);
  if (!preset) return false;
  bool restored;
  if (!preset->mInitialized) {
    char name[MAX_PRESET_NAME_LEN];
    MakeDefaultUserPresetName(&mPresets, name);
    preset->mInitialized = true;
    CopyBounded(preset->mName, name, sizeof(preset->mName));
    preset->mChunk.Clear();
    restored = SerializeState(&preset->mChunk);
  } else {
    restored = UnserializeState(&preset->mChunk, 0) > 0;
  }
  if (restored) {
    mCurrentPresetIdx = idx;
    PresetsChangedByHost();
    RedrawParamControls();
  }
  return restored;
}

bool IFxBase::RestorePreset(const char* name) {
  if (!name || !name[0]) return false;
  for (int i = 0; i < mPresets.GetSize(); i++) {
    if (!strcmp(mPresets.Get(i)->mName, name)) return RestorePreset(i);
  }
  return false;
}

const char* IFxBase::GetPresetName(int idx) const {
  const IPreset* preset = mPresets.Get(idx);
  return preset ? preset->mName : "";
}

void IFxBase::ModifyCurrentPreset(const char* name) {
  IPreset* preset = mPresets.Get(mCurrentPresetIdx);
  if (!preset) return;
  preset->mChunk.Clear();
  SerializeState(&preset->mChunk);
  preset->mInitialized = true;  // it holds a state now
  if (name && name[0]) CopyBounded(preset->mName, name, sizeof(preset->mName));
}

bool IFxBase::SerializePresets(ByteChunk* chunk) {
  for (int i = 0; i < mPresets.GetSize(); i++) {
    IPreset* preset = mPresets.Get(i);
    chunk->PutStr(preset->mName);
    chunk->PutBool(preset->mInitialized);
    if (preset->mInitialized) chunk->PutChunk(&preset->mChunk);
  }
  return true;
}

int IFxBase::UnserializePresets(ByteChunk* chunk, int startPos, int nInData) {
  if (nInData < 0) return -1;
  // The bank is whole when each preset it holds that this plug-in has room
  // for is there whole; presets past the bank's count keep their own.
  int n = nInData < NPresets() ? nInData : NPresets();
  ByteChunk before;
  if (!SerializeState(&before) || before.GrowthFailed()) return -1;
  std::vector<BankPreset> read(static_cast<size_t>(n));
  int pos = startPos;
  for (int i = 0; i < n && pos >= 0; i++) pos = ReadBankPreset(this, chunk, pos, &read[i]);
  if (pos < 0) {
    UnserializeState(&before, 0);  // the values the presets read set go back
    return -1;
  }
  for (int i = 0; i < n; i++) {
    IPreset* preset = mPresets.Get(i);
    CopyBounded(preset->mName, read[i].name, sizeof(preset->mName));
    preset->mInitialized = read[i].initialized;
    if (read[i].initialized) preset->mChunk = std::move(read[i].chunk);
  }
  RestorePreset(mCurrentPresetIdx);
  return pos;
}

bool IFxBase::SerializeParams(ByteChunk* chunk) {
  BASE_MutexLock lock(&mMutex);
  for (int i = 0; i < NParams(); i++) {
    double v = GetParam(i)->Value();
    chunk->Put(&v);
  }
  return !chunk->GrowthFailed();
}

int IFxBase::UnserializeParams(ByteChunk* chunk, int startPos) {
  BASE_MutexLock lock(&mMutex);
  int pos = startPos;
  for (int i = 0; i < NParams() && pos >= 0; i++) {
    double v = 0.0;
    pos = chunk->Get(&v, pos);
    if (pos >= 0) GetParam(i)->Set(v);
  }
  for (int i = 0; i < NParams(); i++) OnParamChange(i);
  return pos;
}

void IFxBase::PutProgramHeader(ByteChunk* out, const char* form, int byteSize, const char* name) {
  PutTag(out, "CcnK");
  PutBE32(out, static_cast<uint32_t>(byteSize));
  PutTag(out, form);
  PutBE32(out, 1);
  PutBE32(out, static_cast<uint32_t>(mUniqueID));
  PutBE32(out, static_cast<uint32_t>(GetEffectVersion(true)));
  PutBE32(out, static_cast<uint32_t>(NParams()));
  char prgName[kProgramNameLen] = {};
  CopyBounded(prgName, name, sizeof(prgName));
  out->PutBytes(prgName, kProgramNameLen);
}

void IFxBase::WriteProgram(ByteChunk* out, const char* name, const double* plainValues, int nValues) {
  PutProgramHeader(out, "FxCk", 0, name);
  for (int i = 0; i < NParams(); i++) {
    double plain = i < nValues ? plainValues[i] : 0.0;
    PutBEFloat(out, static_cast<float>(GetParam(i)->GetNormalized(plain)));
  }
}

bool IFxBase::SaveProgramAsFXP(BASE_String* file) {
  if (!file || !file->GetLength()) return false;
  ByteChunk out;
  const char* name = GetPresetName(mCurrentPresetIdx);
  if (mStateChunks) {
    ByteChunk state;
    ByteChunk::InitChunkWithIFxVer(&state);
    SerializeState(&state);
    PutProgramHeader(&out, "FPCh", state.Size() + 60, name);
    PutBE32(&out, static_cast<uint32_t>(state.Size()));
    out.PutChunk(&state);
  } else {
    BASE_TypedBuf<double> values;
    if (NParams() > 0 && !values.Resize(NParams())) return false;
    for (int i = 0; i < NParams(); i++) values.Get()[i] = GetParam(i)->Value();
    WriteProgram(&out, name, values.Get(), values.GetSize());
  }
  return WriteFile(file->Get(), out);
}

bool IFxBase::LoadProgramFromFXP(BASE_String* file) {
  ByteChunk in;
  if (!ReadFile(file, &in)) return false;
  const unsigned char* d = in.GetData();
  int size = in.Size();
  if (size < kProgramHeaderSize || !HasTag(d, "CcnK") || ReadBE32Int(d + 12) != 1 || ReadBE32Int(d + 16) != mUniqueID) {
    return false;
  }
  char name[kProgramNameLen + 1];
  memcpy(name, d + 28, kProgramNameLen);
  name[kProgramNameLen] = '\0';

  if (mStateChunks && HasTag(d + 8, "FPCh")) {
    ByteChunk state;
    int pos;
    if (!ReadEmbeddedChunk(in, kProgramHeaderSize, &state, &pos)) return false;
    // A state that the chunk does not hold whole changes nothing: the values
    // it set before running out go back.
    ByteChunk before;
    if (!SerializeState(&before)) return false;
    if (UnserializeState(&state, pos) < 0) {
      UnserializeState(&before, 0);
      return false;
    }
  } else if (HasTag(d + 8, "FxCk")) {
    int numParams = ReadBE32Int(d + 24);
    if (numParams < 0 || numParams > (size - kProgramHeaderSize) / 4) return false;
    BASE_MutexLock lock(&mMutex);
    int n = numParams < NParams() ? numParams : NParams();
    for (int i = 0; i < n; i++) {
      GetParam(i)->SetNormalized(SafeNormalized(ReadBEFloat(d + kProgramHeaderSize + 4 * i)));
    }
  } else {
    return false;
  }
  ModifyCurrentPreset(name);
  if (!RestorePreset(mCurrentPresetIdx)) {
    // No preset to hold the program: tell the application and the controls
    // of the values directly.
    BASE_MutexLock lock(&mMutex);
    OnParamReset();
    RedrawParamControls();
  }
  InformHostOfProgramChange();
  return true;
}

bool IFxBase::SaveBankAsFXB(BASE_String* file) {
  if (!file || !file->GetLength()) return false;
  ByteChunk out;
  ByteChunk presets;
  if (mStateChunks) {
    ByteChunk::InitChunkWithIFxVer(&presets);
    SerializePresets(&presets);
  }
  PutTag(&out, "CcnK");
  PutBE32(&out, mStateChunks ? static_cast<uint32_t>(presets.Size() + 160) : 0);
  PutTag(&out, mStateChunks ? "FBCh" : "FxBk");
  PutBE32(&out, 2);
  PutBE32(&out, static_cast<uint32_t>(mUniqueID));
  PutBE32(&out, static_cast<uint32_t>(GetEffectVersion(true)));
  PutBE32(&out, static_cast<uint32_t>(NPresets()));
  PutBE32(&out, static_cast<uint32_t>(mCurrentPresetIdx));
  unsigned char reserved[kBankReservedLen] = {};
  out.PutBytes(reserved, kBankReservedLen);
  if (mStateChunks) {
    PutBE32(&out, static_cast<uint32_t>(presets.Size()));
    out.PutChunk(&presets);
  } else {
    for (int p = 0; p < NPresets(); p++) {
      IPreset* preset = mPresets.Get(p);
      // A preset that could not be stored whole has no values to write.
      if (preset->mChunk.GrowthFailed()) return false;
      BASE_TypedBuf<double> values;
      int n = preset->mChunk.Size() / static_cast<int>(sizeof(double));
      if (n > 0 && !values.Resize(n, false)) return false;
      if (n > 0) memcpy(values.Get(), preset->mChunk.GetData(), sizeof(double) * n);
      WriteProgram(&out, preset->mName, values.Get(), values.GetSize());
    }
  }
  return WriteFile(file->Get(), out);
}

bool IFxBase::LoadBankFromFXB(BASE_String* file) {
  ByteChunk in;
  if (!ReadFile(file, &in)) return false;
  const unsigned char* d = in.GetData();
  int size = in.Size();
  if (size < kBankHeaderSize || !HasTag(d, "CcnK") || ReadBE32Int(d + 16) != mUniqueID) return false;

  if (mStateChunks && HasTag(d + 8, "FBCh")) {
    ByteChunk presets;
    int pos;
    if (!ReadEmbeddedChunk(in, kBankHeaderSize, &presets, &pos)) return false;
    if (UnserializePresets(&presets, pos, ReadBE32Int(d + 24)) < 0) return false;
    InformHostOfProgramChange();
    return true;
  }
  if (!HasTag(d + 8, "FxBk")) return false;

  int numPresets = ReadBE32Int(d + 24);
  int currentIdx = ReadBE32Int(d + 28);
  int programSize = kProgramHeaderSize + 4 * NParams();
  if (numPresets < 0 || numPresets > (size - kBankHeaderSize) / programSize) return false;
  // Every program must be whole and fit this plug-in before anything changes.
  for (int p = 0; p < numPresets; p++) {
    const unsigned char* prg = d + kBankHeaderSize + p * programSize;
    if (!HasTag(prg, "CcnK") || !HasTag(prg + 8, "FxCk") || ReadBE32Int(prg + 12) != 1 ||
        ReadBE32Int(prg + 24) != NParams()) {
      return false;
    }
  }
  // Programs beyond the plug-in's own presets have nowhere to go.
  int nLoad = numPresets < NPresets() ? numPresets : NPresets();
  for (int p = 0; p < nLoad; p++) {
    const unsigned char* prg = d + kBankHeaderSize + p * programSize;
    RestorePreset(p);
    {
      BASE_MutexLock lock(&mMutex);
      for (int i = 0; i < NParams(); i++) {
        GetParam(i)->SetNormalized(SafeNormalized(ReadBEFloat(prg + kProgramHeaderSize + 4 * i)));
      }
    }
    char name[kProgramNameLen + 1];
    memcpy(name, prg + 28, kProgramNameLen);
    name[kProgramNameLen] = '\0';
    ModifyCurrentPreset(name);
  }
  // A current index the plug-in has no preset for stays on the last program
  // loaded, so that the application still hears of every value it now holds.
  if (!RestorePreset(currentIdx)) RestorePreset(mCurrentPresetIdx);
  InformHostOfProgramChange();
  return true;
}

void IFxBase::DumpPresetSrcCode(const char* file, const char* paramEnumNames[]) {
  FILE* fp = file ? fopen(file, "w") : nullptr;
  if (!fp) return;
  fprintf(fp, "  MakePresetFromNamedParams(\"");
  PutLiteral(fp, GetPresetName(mCurrentPresetIdx));
  fprintf(fp, "\", %d", NParams());
  for (int i = 0; i < NParams(); i++) {
    IParam* param = GetParam(i);
    const char* paramName = paramEnumNames && paramEnumNames[i] ? paramEnumNames[i] : "";
    char value[64];
    switch (param->Type()) {
      case IParam::kTypeBool: snprintf(value, sizeof(value), "%s", param->Value() >= 0.5 ? "true" : "false"); break;
      case IParam::kTypeInt:
      case IParam::kTypeEnum: snprintf(value, sizeof(value), "%d", static_cast<int>(param->Value())); break;
      default: snprintf(value, sizeof(value), "%.6f", param->Value()); break;
    }
    fprintf(fp, ",\n    %s, %s", paramName, value);
  }
  fprintf(fp, ");\n");
  fclose(fp);
}

void IFxBase::DumpPresetBlob(const char* file) {
  FILE* fp = file ? fopen(file, "w") : nullptr;
  if (!fp) return;
  if (IPreset* preset = mPresets.Get(mCurrentPresetIdx)) PutBlobLine(fp, *preset);
  fclose(fp);
}

void IFxBase::DumpBankBlob(const char* file) {
  FILE* fp = file ? fopen(file, "w") : nullptr;
  if (!fp) return;
  for (int i = 0; i < NPresets(); i++) PutBlobLine(fp, *mPresets.Get(i));
  fclose(fp);
}
