/*
 * Implements a plug-in that leaves evidence of how it was driven, together with a GUI core whose
 * only real work is opening and closing one view. The audio callback updates counters and keeps
 * the first samples of each channel before it fills the outputs. BlockCounts turns the per-length
 * counters into a map, and Report writes that map out as text along with the other totals. The
 * length counters are atomics, while the sample and document vectors have no lock of their own.
 */
#include "support_testplug.h"

#include <algorithm>
#include <sstream>

#include "shim/winapi.h"
#include "shim/window.h"

namespace {

// A GUI core that is only a plain view of the GUI's size in the main window:
// no controls, no drawing, nothing asked of the platform.
class PlainGraphics : public IGraphics {
 public:
  PlainGraphics(IFxBase* plug, int w, int h) : IGraphics(plug, w, h, 25) {}
  // The view goes with the GUI core, so no window outlives the object that holds its handle.
  ~PlainGraphics() override { CloseWindow(); }

  void* OpenWindow(void* parent) override {
    // Opening twice hands back the existing view instead of making a second one whose handle would
    // replace the first.
    if (mView) return mView;
    if (!parent) return nullptr;
    ShimViewInit init;
    init.w = Width();
    init.h = Height();
    mView = ShimView_Make(static_cast<HWND>(parent), init);
    if (mView) ShowWindow(mView, SW_SHOW);
    return mView;
  }
  void CloseWindow() override {
    // The view may already have been destroyed along with its parent window, so the handle is
    // checked before use and cleared in either case, which makes repeated closing harmless.
    if (mView && IsWindow(mView)) DestroyWindow(mView);
    mView = nullptr;
  }
  void* GetWindow() override { return mView; }

  void ForceEndUserEdit() override {}
  int ShowMessageBox(const char*, const char*, int) override { return 1; }
  IPopupMenu* CreateIPopupMenu(IPopupMenu*, IRECT*) override { return nullptr; }
  void CreateTextEntry(IControl*, IText*, IRECT*, const char*, IParam*) override {}
  void HostPath(BASE_String* path) override { path->Set(""); }
  void PluginPath(BASE_String* path) override { path->Set(""); }
  void DesktopPath(BASE_String* path) override { path->Set(""); }
  void ResourcePath(BASE_String*, const char*) override {}
  void AppSupportPath(BASE_String* path, bool) override { path->Set(""); }
  void SandboxSafeAppSupportPath(BASE_String* path) override { path->Set(""); }
  void PromptForFile(BASE_String* file, EFileAction, BASE_String*, const char*) override { file->Set(""); }
  bool PromptForColor(IColor*, const char*) override { return false; }
  bool OpenURL(const char*, const char*, const char*, const char*) override { return false; }
  bool GetTextFromClipboard(BASE_String* text) override {
    text->Set("");
    return false;
  }
  void UpdateTooltips() override {}
  bool UpdateScreen(IRECT*, bool) override { return true; }
  bool GetScreenResolution(int* w, int* h) override {
    *w = 1920;
    *h = 1080;
    return true;
  }
  PIX_IBitmap* OSLoadBitmap(int, const char*) override { return nullptr; }

 private:
  HWND mView = nullptr;
};

}  // namespace

HostTestPlug::HostTestPlug(const IFxInstanceInfo& info, bool withGui)
    : IFxStandalone(info, 2, "1-1-0 2-2-0", 1, "Host Test", "", "Marnoke", 0x50906, 0x68737431, 0x5A716B61, 0, false,
                    false, false) {
  GetParam(0)->InitDouble("a", 0.0, 0.0, 1.0, 0.01);
  GetParam(1)->InitDouble("b", 0.0, 0.0, 1.0, 0.01);
  MakeDefaultPreset("-", 1);
  if (withGui) AttachGraphics(new PlainGraphics(this, kGuiWidth, kGuiHeight));
}

HostTestPlug::~HostTestPlug() {}

void HostTestPlug::ProcessDoubleReplacing(double** inputs, double** outputs, int nFrames) {
  mCalls++;
  // Lengths above kMaxLength share the last counter, so a block of 9000 frames is counted under
  // 8192; the array has one entry more than kMaxLength to give that index a place.
  mLengths[std::clamp(nFrames, 0, kMaxLength)]++;
  for (int c = 0; c < 2; c++) {
    if (mLastInputs[c].size() < 64) mLastInputs[c].resize(64);  // first calls only (tests)
    // A channel's input is recorded before its output is written, so the record stays right even
    // if both point to the same buffer.
    for (int i = 0; i < std::min(nFrames, 64); i++) mLastInputs[c][i] = inputs[c][i];
    for (int i = 0; i < nFrames; i++) outputs[c][i] = mThrough ? inputs[c][i] : kLevel;
  }
}

std::map<int, long> HostTestPlug::BlockCounts() const {
  std::map<int, long> counts;
  // Each counter is loaded once, so the value tested is the value stored, and lengths that never
  // occurred get no entry.
  for (int n = 0; n <= kMaxLength; n++)
    if (long c = mLengths[n].load()) counts[n] = c;
  return counts;
}

std::string HostTestPlug::Report() const {
  std::ostringstream out;
  out << "calls=" << mCalls.load() << "\nresets=" << mResets.load() << "\nguiopens=" << mGuiOpens.load()
      << "\nsamplerate=" << GetSampleRate() << "\nblocksize=" << GetBlockSize() << "\n";
  // The map is ordered, so block lines come out by rising length: 12 blocks of 256 frames give
  // "block256=12".
  for (auto& [n, c] : BlockCounts()) out << "block" << n << "=" << c << "\n";
  for (const std::string& d : mDocuments) out << "document=" << d << "\n";
  return out.str();
}
