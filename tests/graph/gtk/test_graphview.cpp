// The graph control in the Linux GUI view of a real window: a colour-mapped
// chirp, a curve, both axes and the mini view, read back from the screen; and
// changes to the graph and the controls around it reaching the screen.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "dsp/spectrogram.h"
#include "fx/gtk/guiwindow.h"
#include "fx/igraphicslinux.h"
#include "graph/graphcontrol10.h"
#include "graph/spectrogramdisplay.h"
#include "graph/support_graphplug.h"
#include "needs.h"
#include "pix/gl/glbitmap.h"
#include "shim/glview.h"
#include "shim/glw.h"
#include "shim/gtk/display.h"
#include "shim/gtk/gtk_app.h"
#include "shim/gtk/gtk_platform.h"
#include "shim/timers.h"
#include "shim/winapi.h"
#include "vecgfx/vx.h"

// Last: Xlib's macros would clash with the names above.
#include <GL/glx.h>

namespace {

const int W = 512, H = 256;
const double kRate = 44100, kF0 = 200, kF1 = 10000;

// The chirp's frequency at the fraction u of its length, and the row
// fraction the store's log rows (factor 3.5 over 0..rate / 2) give it.
double ChirpHz(double u) { return kF0 * std::pow(kF1 / kF0, u); }
double RowFraction(double hz) { return std::log(hz / (kRate / 2) * (std::exp(3.5) - 1) + 1) / 3.5; }

// The Linux view, counting the frames composed whole: an exposure's, or the
// first after opening. Every other frame is partial, composed only where the
// controls say something changed.
class CountingGraphics : public IGraphicsLinux {
 public:
  using IGraphicsLinux::DeleteDroppedControls;
  using IGraphicsLinux::IGraphicsLinux;
  bool UpdateScreen(IRECT*, bool) override {
    if (mFrameClip.Empty()) wholeFrames++;
    return true;
  }
  int wholeFrames = 0;
};

class GraphView : public ::testing::Test {
 protected:
  void SetUp() override {
    ZQ_SKIP_UNLESS(display_start(), "no X display, or GTK cannot open it");
    static bool desktop = (ShimGtkUi_Install(), true);
    (void)desktop;
    graphics = new CountingGraphics(&plug, W, H + 44, 25);
    plug.AttachGraphics(graphics);
    // A synthetic chirp: 512 columns, each with one tone's bins at full level.
    BASE_TypedBuf<double> m, p;
    ASSERT_TRUE(m.Resize(1024));
    ASSERT_TRUE(p.Resize(1024));
    store.SetYLogScale(true, 3.5);
    for (int c = 0; c < 512; c++) {
      double bin = ChirpHz((c + 0.5) / 512) / (kRate / 2048);
      for (int k = 0; k < 1024; k++) m.Get()[k] = std::fabs(k - bin) < 1.5 ? 1.0 : 1e-6, p.Get()[k] = 0;
      EXPECT_TRUE(store.AddLine(m, p));
    }
  }
  void TearDown() override {
    if (frame) DestroyWindow(frame);
    SHIM_RunRunLoop(20);
  }

  void Open(const std::string& title) {
    frame = ShimFrame_Create(100, 200, W, H + 44, SHIM_FRAME_TITLED | SHIM_FRAME_CLOSABLE, nullptr);
    HWND content = ShimFrame_Content(frame);
    SetDlgItemText(content, 0, title.c_str());
    view = (HWND)graphics->OpenWindow(content);
    ASSERT_NE(view, nullptr) << "no OpenGL 2 view";
    ShowWindow(content, SW_SHOW);
    ASSERT_NE(window_id(title), 0);
    ASSERT_TRUE(GuiWindow::WaitForPlace(view)) << "the view never got its place on the screen";
    Drawn();
  }
  // Until the view has drawn what it has to show, never for a fixed time.
  void Drawn() { EXPECT_TRUE(GuiWindow::WaitForPicture(graphics)) << "the view never drew"; }
  // Until the view has drawn no frame for a quarter of a second (six ticks)
  // and none is needed: the window's first exposures are past.
  bool Quiet() {
    long frames = -1;
    int steady = 0;
    return pump_until([&] {
      long now = graphics->FramesDrawn();
      steady = now == frames && !graphics->FrameNeeded() ? steady + 1 : 0;
      frames = now;
      return steady >= 25;
    });
  }
  // The screen colour at x, y of the graph's drawing space (y up).
  unsigned At(int x, int y) { return screen_pixel(view, x, H - 1 - y); }
  static int Red(unsigned c) { return (c >> 16) & 255; }
  static int Green(unsigned c) { return (c >> 8) & 255; }
  static int Blue(unsigned c) { return c & 255; }
  int Brightness(int x, int y) {
    unsigned c = At(x, y);
    return Red(c) + Green(c) + Blue(c);
  }
  // The brightest row of column x in the spectrogram's half.
  int Ridge(int x) {
    int best = H / 2, value = -1;
    for (int y = H / 2 + 1; y < H - 1; y++)
      if (Brightness(x, y) > value) value = Brightness(x, y), best = y;
    return best;
  }

  GraphTestPlug plug;
  CountingGraphics* graphics = nullptr;  // owned by the plug-in
  ZqSpectrogram3 store{512, -1};
  HWND frame = nullptr, view = nullptr;
};

TEST_F(GraphView, ChirpCurveAxesAndMiniViewOnScreen) {
  auto* graph = new GraphControl10(&plug, graphics, IRECT(0, 0, W, H), 0, 1, 64,
                                   "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  graph->SetClearColor(0, 0, 0, 255);
  graph->SetSpectrogram(&store, 0, 0.5, 1, 1);
  SpectrogramDisplay* display = graph->GetSpectrogramDisplay();
  display->CreateMiniView(2048, 0, 0, 1, 0.07);
  display->GetMiniView()->SetBounds(0.25, 0.5);
  graph->SetCurveYScale(0, false, -1, 1);
  graph->SetCurveColor(0, 255, 0, 0);
  graph->SetCurveLineWidth(0, 2);
  BASE_TypedBuf<double> flat;
  ASSERT_TRUE(flat.Resize(64));
  for (int k = 0; k < 64; k++) flat.Get()[k] = -0.5;  // y = 0.25 h
  graph->SetCurveValues3(0, &flat);
  const int blue[4] = {0, 0, 255, 255}, green[4] = {0, 255, 0, 255}, white[4] = {255, 255, 255, 255};
  char* hTicks[][2] = {{(char*)"0", (char*)""}, {(char*)"0.75", (char*)"X"}, {(char*)"1", (char*)""}};
  graph->AddHAxis(hTicks, 3, false, blue, white, 0.1, nullptr, 1, nullptr);
  char* vTicks[][2] = {{(char*)"-1", (char*)""}, {(char*)"-0.2", (char*)"Z"}, {(char*)"1", (char*)""}};
  graph->AddVAxis(vTicks, 3, green, white, 0, 40, nullptr, 1, false, nullptr, false);
  graphics->AttachControl(graph);
  Open("zq graph view");
  // The first frames of a loaded machine come late: wait for the chirp to
  // reach the upper part of the spectrogram at its right end.
  ASSERT_TRUE(pump_until([&] { return Ridge(int(0.9 * W)) > H / 2 + 10; })) << "no spectrogram on screen";

  // The ridge rises from left to right where the log rows put the chirp.
  int previous = -1;
  for (double u : {0.15, 0.35, 0.55, 0.75, 0.9}) {
    int x = int(u * W);
    int ridge = Ridge(x);
    EXPECT_NEAR(ridge, H / 2 + RowFraction(ChirpHz(u)) * (H / 2), 3.0) << "column " << x;
    EXPECT_GT(ridge, previous);
    previous = ridge;
  }
  // The curve's pixels have its colour.
  for (int x : {60, 200, 470}) {
    EXPECT_EQ(At(x, H / 4), 0xFF0000u) << x;
    EXPECT_EQ(At(x, H / 4 + 6), 0x000000u) << x;
  }
  // Labels where the axes put them: "X" centred on 0.75 w just above
  // 0.1 h + 2.8, "Z" right of x = 40 + 2.8 on the green line at 0.4 h.
  auto whites = [&](int x0, int x1, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++)
        if (Red(At(x, y)) > 150 && Green(At(x, y)) > 150 && Blue(At(x, y)) > 150) n++;
    return n;
  };
  int labelY = int(0.1 * H + 2.8), gridY = int(0.4 * H);
  EXPECT_GT(whites(376, 392, labelY, labelY + 14), 10);
  EXPECT_EQ(whites(0, 370, labelY, labelY + 14), 0);
  EXPECT_GT(whites(42, 56, gridY - 8, gridY + 12), 10);
  EXPECT_EQ(whites(60, 250, gridY - 8, gridY + 12), 0);
  // The mini view's rectangle strokes the visible range (0.25 .. 0.5).
  EXPECT_GT(Red(At(W / 4, 8)) + Red(At(W / 4 - 1, 8)), 300);
  EXPECT_GT(Red(At(W / 2, 8)) + Red(At(W / 2 - 1, 8)), 300);
  EXPECT_EQ(At(W / 8, 8), 0x000000u);

  // Zoomed by 2 about the centre the graph shows half of the columns: its
  // edges show the columns that were at a quarter and three quarters.
  int quarter = Ridge(W / 4), threeQuarters = Ridge(3 * W / 4);
  display->SetSpectrogramZoom(2);
  graph->SetMyDirty(true);
  pump_until([&] { return std::abs(Ridge(1) - quarter) <= 2 && std::abs(Ridge(W - 2) - threeQuarters) <= 2; });
  EXPECT_NEAR(Ridge(1), quarter, 2);
  EXPECT_NEAR(Ridge(W - 2), threeQuarters, 2);
}

// Records, while it lives, the OpenGL deletes of programs, shaders, buffers,
// framebuffers and renderbuffers (those reached through the extension
// loader's pointers): each name, the context current at the call and how to
// ask a context whether the name still lives there. Each delete goes on to
// OpenGL when a context is current.
class DeleteRecorder {
 public:
  struct Deleted {
    GLXContext context;
    GLboolean(GLAPIENTRY* alive)(GLuint);
    GLuint name;
  };
  DeleteRecorder() {
    deleted.clear();
    sProgram = __glewDeleteProgram;
    sShader = __glewDeleteShader;
    sBuffers = __glewDeleteBuffers;
    sFramebuffers = __glewDeleteFramebuffersEXT;
    sRenderbuffers = __glewDeleteRenderbuffersEXT;
    __glewDeleteProgram = Program;
    __glewDeleteShader = Shader;
    __glewDeleteBuffers = Buffers;
    __glewDeleteFramebuffersEXT = Framebuffers;
    __glewDeleteRenderbuffersEXT = Renderbuffers;
  }
  ~DeleteRecorder() {
    __glewDeleteProgram = sProgram;
    __glewDeleteShader = sShader;
    __glewDeleteBuffers = sBuffers;
    __glewDeleteFramebuffersEXT = sFramebuffers;
    __glewDeleteRenderbuffersEXT = sRenderbuffers;
  }
  DeleteRecorder(const DeleteRecorder&) = delete;
  DeleteRecorder& operator=(const DeleteRecorder&) = delete;
  static std::vector<Deleted> deleted;

 private:
  // Whether the delete may go on to OpenGL.
  static bool Seen(GLboolean(GLAPIENTRY* alive)(GLuint), GLsizei n, const GLuint* names) {
    for (GLsizei i = 0; i < n; i++) deleted.push_back({glXGetCurrentContext(), alive, names[i]});
    return glXGetCurrentContext() != nullptr;
  }
  static void GLAPIENTRY Program(GLuint name) {
    if (Seen(glIsProgram, 1, &name)) sProgram(name);
  }
  static void GLAPIENTRY Shader(GLuint name) {
    if (Seen(glIsShader, 1, &name)) sShader(name);
  }
  static void GLAPIENTRY Buffers(GLsizei n, const GLuint* names) {
    if (Seen(glIsBuffer, n, names)) sBuffers(n, names);
  }
  static void GLAPIENTRY Framebuffers(GLsizei n, const GLuint* names) {
    if (Seen(glIsFramebufferEXT, n, names)) sFramebuffers(n, names);
  }
  static void GLAPIENTRY Renderbuffers(GLsizei n, const GLuint* names) {
    if (Seen(glIsRenderbufferEXT, n, names)) sRenderbuffers(n, names);
  }
  // The loader's own pointers while the recorder lives.
  static inline PFNGLDELETEPROGRAMPROC sProgram;
  static inline PFNGLDELETESHADERPROC sShader;
  static inline PFNGLDELETEBUFFERSPROC sBuffers;
  static inline PFNGLDELETEFRAMEBUFFERSEXTPROC sFramebuffers;
  static inline PFNGLDELETERENDERBUFFERSEXTPROC sRenderbuffers;
};
std::vector<DeleteRecorder::Deleted> DeleteRecorder::deleted;

// A view that goes when its context can no longer be made current (here the
// context was released first) forgets the OpenGL objects of the graph and
// of the view without calling OpenGL, as their context went with them; with
// its context it deletes them.
TEST_F(GraphView, AViewWithoutItsContextForgetsItsObjectsWithoutOpenGL) {
  auto* graph = new GraphControl10(&plug, graphics, IRECT(0, 0, W, H), 0, 1, 64,
                                   "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  graph->SetSpectrogram(&store, 0, 0.5, 1, 1);
  graphics->AttachControl(graph);
  for (bool released : {false, true}) {
    SCOPED_TRACE(released ? "context released" : "context current");
    Open(std::string("zq graph gone ") + (released ? "1" : "2"));
    DeleteRecorder recorder;
    if (released) {
      ASSERT_TRUE(SHIM_SetViewGL(view, false));
    }
    graphics->CloseWindow();
    if (released) {
      EXPECT_TRUE(DeleteRecorder::deleted.empty()) << "OpenGL was called with no context current";
    } else {
      EXPECT_FALSE(DeleteRecorder::deleted.empty()) << "the objects were not deleted in their context";
    }
    DestroyWindow(frame);
    frame = nullptr;
  }
}

// A graph deleted while its view's context is not current (the view is in no
// window, or another context is current) has its objects deleted in the
// view's context all the same, made current for that alone: they are gone
// from it, and what was current before is current again.
TEST_F(GraphView, AGraphDeletedAwayFromItsContextReleasesItsObjectsThere) {
  for (bool inNoWindow : {true, false}) {
    SCOPED_TRACE(inNoWindow ? "its view in no window" : "another context current");
    auto* graph = new GraphControl10(&plug, graphics, IRECT(0, 0, W, H), 0, 1, 64,
                                     "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    graph->SetSpectrogram(&store, 0, 0.5, 1, 1);
    graphics->AttachControl(graph);
    Open(std::string("zq graph away ") + (inNoWindow ? "1" : "2"));
    ASSERT_TRUE(pump_until([&] { return graph->DrawGL(false) != nullptr; })) << "the graph never rendered";
    ASSERT_TRUE(SHIM_SetGLContextToView(view));
    GLXContext own = glXGetCurrentContext();
    GLuint texture = graph->DrawGL(false)->GetFBOTex();
    ASSERT_TRUE(glIsTexture(texture));
    HWND content = GetParent(view), loose = nullptr;
    GLWview* other = nullptr;
    if (inNoWindow) {
      loose = ShimView_Make(nullptr, ShimViewInit());
      SetParent(view, loose);
      ASSERT_FALSE(SHIM_SetGLContextToView(view));
      SHIM_SetGLContextToView(nullptr);
    } else {
      other = glwInit();
      glwInitWindowSize(other, 16, 16);
      glwInitHidden(other, true);
      ASSERT_EQ(glwCreateWindow(other, "zq graph other"), 0);
    }
    GLXContext before = glXGetCurrentContext();
    {
      DeleteRecorder recorder;
      graphics->DetachControl(graph);
      graphics->DeleteDroppedControls();
      EXPECT_FALSE(DeleteRecorder::deleted.empty()) << "the graph's objects were not deleted";
      int outside = 0;
      for (const auto& d : DeleteRecorder::deleted) outside += d.context != own;
      EXPECT_EQ(outside, 0) << "of " << DeleteRecorder::deleted.size() << " names deleted outside their context";
      EXPECT_EQ(glXGetCurrentContext(), before) << "what was current before is not current again";
    }
    if (loose) {
      SetParent(view, content);
      SHIM_RunRunLoop(50);
    }
    ASSERT_TRUE(SHIM_SetGLContextToView(view));
    EXPECT_FALSE(glIsTexture(texture)) << "the framebuffer bitmap's texture stays in the view's context";
    int staying = 0;
    for (const auto& d : DeleteRecorder::deleted) staying += d.alive(d.name) ? 1 : 0;
    EXPECT_EQ(staying, 0) << "of " << DeleteRecorder::deleted.size() << " objects stay in the view's context";
    glwDestroy(other);
    if (loose) ShimWindow_Release(loose);
    DestroyWindow(frame);
    frame = nullptr;
  }
}

// A play bar 4 pixels wide in the graph's top layer, moved from any thread.
class BarDrawer : public GraphCustomDrawer {
 public:
  int Changes(int, int) override { return mX != mDrawnX ? kTopChanged : 0; }
  void DrawTop(VXcontext* vg, int, int h) override {
    mDrawnX = mX;
    vxBeginPath(vg);
    vxRect(vg, float(mDrawnX), 0, 4, float(h));
    vxFillColor(vg, vxRGBA(255, 0, 255, 255));
    vxFill(vg);
  }
  std::atomic<int> mX{400};
  int mDrawnX = -1;
};

// A control that fills its rectangle with one colour and runs a hook while
// it is drawn: what the hook changes comes after the frame chose what to
// compose, as a change from the audio thread may.
class SolidControl : public IControl {
 public:
  SolidControl(IFxBase* plug, IRECT r, const IColor& colour) : IControl(plug, r), mColour(colour) {}
  bool Draw(IGraphics* g) override {
    g->FillIRect(&mColour, &mRECT);
    if (mHook) mHook();
    mHook = nullptr;
    return true;
  }
  PIX_GLBitmap* DrawGL(bool) override { return nullptr; }
  void ResetGL() override {}
  IColor mColour;
  std::function<void()> mHook;
};

// A blue panel; a red control and a hooked one in the strip below the graph;
// the graph cleared green with a white grid line at x = 256, a yellow one at
// row 127 (128.5 up in its drawing space) and a magenta bar.
struct Scene {
  SolidControl* red = nullptr;
  SolidControl* hooked = nullptr;
  GraphControl10* graph = nullptr;
  BarDrawer bar;
};

const unsigned kBlue = 0x0000FF, kRed = 0xFF0000, kGreen = 0x00A000, kMagenta = 0xFF00FF;

struct Probe {
  int x, y;  // GUI pixels
  unsigned colour;
  bool equal;  // false: any colour but this one
};

// The GL objects of the view's context are gone and the window shows grey,
// as when the context had to be made again; then the view is told so.
void ReplaceContext(HWND view) {
  ASSERT_TRUE(SHIM_SetGLContextToView(view));
  for (GLuint name = 1; name < 512; name++) {
    glDeleteTextures(1, &name);
    glDeleteFramebuffersEXT(1, &name);
    glDeleteBuffers(1, &name);
    if (glIsProgram(name)) glDeleteProgram(name);
    if (glIsShader(name)) glDeleteShader(name);
  }
  glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
  glDisable(GL_SCISSOR_TEST);
  glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
  glDrawBuffer(GL_FRONT_AND_BACK);
  glClear(GL_COLOR_BUFFER_BIT);
  glDrawBuffer(GL_BACK);
  glFinish();
  SendMessage(view, SHIM_WM_GLCONTEXTRESET, 0, 0);
}

TEST_F(GraphView, EveryChangeReachesTheScreen) {
  struct Row {
    const char* name;
    std::function<void(Scene&, HWND)> change;
    std::vector<Probe> before, after;
    bool partial;  // shown by partial frames alone (an exposure would show it anyway)
  };
  const Probe redShown{50, 280, kRed, true}, blueStrip{200, 280, kBlue, true}, graphShown{150, 200, kGreen, true};
  const Row rows[] = {
      {"a control hidden over the panel",
       [](Scene& s, HWND) { s.red->Hide(true); },
       {redShown},
       {{50, 280, kBlue, true}},
       true},
      {"a control detached from over the panel",
       [](Scene& s, HWND) { s.red->GetPlug()->GetGUI()->DetachControl(s.red); },
       {redShown},
       {{50, 280, kBlue, true}},
       true},
      {"a control moved along the strip",
       [](Scene& s, HWND) { s.red->SetRECT(IRECT(160, 265, 220, 295)); },
       {redShown, blueStrip},
       {{50, 280, kBlue, true}, {200, 280, kRed, true}},
       true},
      {"the play bar moved while a partial frame was drawn",
       [](Scene& s, HWND) {
         s.hooked->mHook = [&s] { s.bar.mX = 300; };
         s.hooked->SetDirty(false);
       },
       {{402, 60, kMagenta, true}, {302, 60, kGreen, true}},
       {{302, 60, kMagenta, true}, {402, 60, kGreen, true}},
       true},
      {"a control's colour set and marked while it was drawn",
       [](Scene& s, HWND) {
         s.hooked->mHook = [&s] {
           s.hooked->mColour = COLOR_RED;
           s.hooked->SetDirty(false);
         };
         s.hooked->SetDirty(false);
       },
       {{120, 280, kRed, false}},
       {{120, 280, kRed, true}},
       true},
      {"the horizontal axis removed",
       [](Scene& s, HWND) { s.graph->RemoveHAxis(); },
       {{256, 60, kGreen, false}},
       {{256, 60, kGreen, true}},
       false},
      {"the vertical axis removed",
       [](Scene& s, HWND) { s.graph->RemoveVAxis(); },
       {{60, 127, kGreen, false}},
       {{60, 127, kGreen, true}},
       false},
      {"the graph disabled",
       [](Scene& s, HWND) { s.graph->SetEnabled(false); },
       {graphShown},
       {{150, 200, kBlue, true}, {402, 60, kBlue, true}},
       false},
      {"the OpenGL context replaced",
       [](Scene&, HWND view) { ReplaceContext(view); },
       {redShown, blueStrip, graphShown},
       {redShown, blueStrip, graphShown, {402, 60, kMagenta, true}, {256, 60, kGreen, false}},
       false},
  };
  // Each row opens the view again in a new window, the last one having been
  // destroyed with its view: a view opened again composes with objects of its
  // own context, none of the one that went.
  std::deque<Scene> scenes;  // each outlives its graph, which is deleted later
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    while (graphics->NControls() > 0) graphics->DetachControl(graphics->GetControl(0));
    Scene& s = scenes.emplace_back();
    graphics->AttachPanelBackground(&COLOR_BLUE);
    s.red = new SolidControl(&plug, IRECT(20, 265, 80, 295), COLOR_RED);
    graphics->AttachControl(s.red);
    s.hooked = new SolidControl(&plug, IRECT(100, 265, 140, 295), IColor(255, 64, 64, 64));
    graphics->AttachControl(s.hooked);
    s.graph = new GraphControl10(&plug, graphics, IRECT(0, 0, W, H), -1, 0, 64,
                                 "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    s.graph->SetClearColor(0, 160, 0, 255);
    const int white[4] = {255, 255, 255, 255}, yellow[4] = {255, 255, 0, 255};
    // Grid lines through pixel centres: x = 256.5 of 512, y = 128.5 of 256
    // (0.15625 on the range -40..40 of a graph without curves).
    char* hTicks[][2] = {{(char*)"0", (char*)""}, {(char*)"0.5009765625", (char*)""}, {(char*)"1", (char*)""}};
    s.graph->AddHAxis(hTicks, 3, false, white, white, 0.1, nullptr, 1, nullptr);
    char* vTicks[][2] = {{(char*)"-40", (char*)""}, {(char*)"0.15625", (char*)""}, {(char*)"40", (char*)""}};
    s.graph->AddVAxis(vTicks, 3, yellow, yellow, 0, 40, nullptr, 1, false, nullptr, false);
    s.graph->AddCustomDrawer(&s.bar);
    graphics->AttachControl(s.graph);
    if (frame) DestroyWindow(frame);
    frame = nullptr;
    Open(std::string("zq change ") + std::to_string(&row - rows));
    auto shows = [&](const std::vector<Probe>& probes) {
      for (const Probe& p : probes)
        if ((screen_pixel(view, p.x, p.y) == p.colour) != p.equal) return false;
      return true;
    };
    ASSERT_TRUE(pump_until([&] { return shows(row.before); })) << "the scene never showed";
    ASSERT_TRUE(Quiet()) << "the view kept drawing";
    int wholeFrames = graphics->wholeFrames;
    row.change(s, view);
    pump_until([&] { return shows(row.after); });
    if (row.partial) {
      EXPECT_EQ(graphics->wholeFrames, wholeFrames) << "a whole frame showed the change";
    }
    for (const Probe& p : row.after)
      EXPECT_EQ(screen_pixel(view, p.x, p.y) == p.colour, p.equal)
          << "(" << p.x << ", " << p.y << ") is " << std::hex << screen_pixel(view, p.x, p.y);
  }
}

}  // namespace
