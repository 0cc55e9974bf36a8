// Scripted runs: the settings read, the clock stepped per idle pass, input
// played at its ticks, frames saved, the end after N ticks.
#include <d3dx9.h>
#include <dinput.h>
#include <gtest/gtest.h>
#include <platform_testing.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "VantorApp.h"
#include "VantorInput.h"
#include "VantorScript.h"
#include "sdl_on_xvfb.h"
#include "test_process.h"

namespace pt = platform_testing;
using namespace testsupport;

namespace {

const char kAdapter[] = "OpenGL Display Adapter";

struct ParseCase {
  const char* name;
  const char* script;
  bool ok;
  friend void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }
};

const ParseCase kParseCases[] = {
    {"Empty", "", true},
    {"CommentsAndBlanks", "# nothing\n\n   \n", true},
    {"KeyDownUp", "tick 3 key W down\ntick 9 key W up # let go\n", true},
    {"MouseWithButtons", "tick 2 mouse -5 7 LR\ntick 4 mouse 0 0 -\n", true},
    {"MouseWithoutButtons", "tick 2 mouse 10 0\n", true},
    {"TickZero", "tick 0 key W down\n", false},
    {"UnknownKey", "tick 1 key WW down\n", false},
    {"LowerCaseKey", "tick 1 key w down\n", false},
    {"NeitherDownNorUp", "tick 1 key W pressed\n", false},
    {"BadButtons", "tick 1 mouse 0 0 X\n", false},
    {"MouseMissingDY", "tick 1 mouse 3\n", false},
    {"NegativeTick", "tick -1 key W down\n", false},
    {"HugeTick", "tick 99999999999 key W down\n", false},
    {"UnknownKind", "tick 1 joystick 0\n", false},
    {"NoTickWord", "at 1 key W down\n", false},
    {"PlusTick", "tick +3 key W down\n", false},
    {"PlusMotion", "tick 3 mouse +5 0\n", false},
};

class ScriptParse : public ::testing::TestWithParam<ParseCase> {
 protected:
  void TearDown() override {
    script.Configure(nullptr, nullptr, nullptr, nullptr, nullptr);
    pt::SetExitCode(0);
  }
  CVantorScript script;
};

TEST_P(ScriptParse, AcceptsOnlyWellFormedLines) {
  const ParseCase& c = GetParam();
  script.Configure(nullptr, c.script, nullptr, nullptr, nullptr);
  EXPECT_TRUE(script.Active());
  EXPECT_EQ(script.Failed(), !c.ok);
  EXPECT_EQ(pt::ExitCode(0), c.ok ? 0 : 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptParse, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScriptSettings, EventsKeepTheirOrderWithinATick) {
  CVantorScript s;
  s.Configure(nullptr, "tick 5 key A down\ntick 2 mouse 1 2 R\ntick 5 key A up\n", nullptr, nullptr, nullptr);
  ASSERT_FALSE(s.Failed());
  ASSERT_EQ(s.Events().size(), 3u);
  EXPECT_EQ(s.Events()[0].dwTick, 2u);
  EXPECT_EQ(s.Events()[0].iButtons, 2);
  EXPECT_TRUE(s.Events()[1].bDown);
  EXPECT_FALSE(s.Events()[2].bDown);
  EXPECT_EQ(s.Events()[2].byKey, DIK_A);
}

TEST(ScriptSettings, BadNumbersFail) {
  const char* steps[] = {"0", "abc", "60001", "-4", "4x", "+41"};
  for (const char* step : steps) {
    CVantorScript s;
    s.Configure(step, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(s.Failed()) << step;
  }
  // Dumps and the end: tick numbers, and no frame listed after the end,
  // whose run would end before saving it.
  const struct {
    const char* dumps;
    const char* end;
    bool ok;
  } ticks[] = {{"10,x", nullptr, false}, {nullptr, "0", false},  {"+10", nullptr, false}, {nullptr, "+5", false},
               {"10,40", "30", false},   {"40 10", "39", false}, {"10,30", "30", true},   {"40", nullptr, true}};
  for (const auto& c : ticks) {
    CVantorScript s;
    s.Configure(nullptr, nullptr, c.dumps, nullptr, c.end);
    EXPECT_EQ(s.Failed(), !c.ok) << (c.dumps ? c.dumps : "-") << " / " << (c.end ? c.end : "-");
  }
  // The seed takes the whole 32-bit range and nothing else; not set is fine.
  const struct {
    const char* seed;
    bool ok;
  } seeds[] = {{"0", true},    {"4294967295", true}, {"4294967296", false}, {"-1", false}, {"abc", false},
               {"7x", false},  {" 7", false},        {"+7", false},         {nullptr, true}, {"", true}};
  for (const auto& c : seeds) {
    CVantorScript seeded;
    EXPECT_EQ(seeded.CheckSeed(c.seed), c.ok) << (c.seed ? c.seed : "(not set)");
    EXPECT_EQ(seeded.Failed(), !c.ok) << (c.seed ? c.seed : "(not set)");
  }
  // The window setting: 1 or 0, or not set.
  const struct {
    const char* value;
    bool ok;
  } windowed[] = {{"1", true},      {"0", true},    {"", true},   {nullptr, true},
                  {"true", false},  {"yes", false}, {"01", false}, {" 1", false}};
  for (const auto& c : windowed) {
    CVantorScript s;
    EXPECT_EQ(s.CheckWindowed(c.value), c.ok) << (c.value ? c.value : "(not set)");
    EXPECT_EQ(s.Failed(), !c.ok) << (c.value ? c.value : "(not set)");
  }
  CVantorScript s;
  s.Configure(nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(s.Active());
  EXPECT_FALSE(s.Failed());
  pt::SetExitCode(0);
  pt::UseRealTime();
}

// The script is read whole as text: what cannot be read so ends the run,
// a NUL byte among it too (a reader stopping there would drop the lines
// after it, a bad one among them).
TEST(ScriptSettings, ScriptFilesThatAreNoTextFail) {
  TempDir dir;
  WriteFile(dir.File("good.txt"), "tick 1 key W down\ntick 2 key W up\n");
  WriteFile(dir.File("nul.txt"), std::string("tick 1 key W down\n") + '\0' + "tick 2 key NOSUCHKEY down\n");
  WriteFile(dir.File("nul_in_comment.txt"), std::string("# a") + '\0' + "\ntick 2 key W down\n");
  const struct {
    std::string file;
    const char* says;  // null: read
  } cases[] = {
      {dir.File("good.txt"), nullptr},
      {dir.path(), "Is a directory"},
      {dir.File("missing.txt"), "No such file or directory"},
      {dir.File("nul.txt"), "script line 2: a NUL byte"},
      {dir.File("nul_in_comment.txt"), "script line 1: a NUL byte"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    setenv("KORRIN_SCRIPT", c.file.c_str(), 1);
    CVantorScript s;
    testing::internal::CaptureStderr();
    s.Load();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(s.Active());
    EXPECT_EQ(s.Failed(), c.says != nullptr);
    EXPECT_EQ(pt::ExitCode(0), c.says ? 2 : 0);
    if (c.says) {
      EXPECT_NE(said.find(c.says), std::string::npos) << said;
    } else {
      EXPECT_EQ(s.Events().size(), 2u);
    }
    pt::SetExitCode(0);
  }
  unsetenv("KORRIN_SCRIPT");
}

TEST(ScriptSettings, KeyNamesAreTheDikNames) {
  EXPECT_EQ(CVantorScript::KeyCode("ESCAPE"), DIK_ESCAPE);
  EXPECT_EQ(CVantorScript::KeyCode("LSHIFT"), DIK_LSHIFT);
  EXPECT_EQ(CVantorScript::KeyCode("F12"), DIK_F12);
  EXPECT_EQ(CVantorScript::KeyCode("LCONTROL"), DIK_LCONTROL);
  EXPECT_EQ(CVantorScript::KeyCode("LMENU"), DIK_LMENU);
  EXPECT_EQ(CVantorScript::KeyCode("DIK_W"), 0);
  EXPECT_EQ(CVantorScript::KeyCode(nullptr), 0);
}

// A program on the engine under a scripted run: records each tick's input
// and clears each frame to a colour that counts the ticks.
class ScriptedApp : public CVantorApp {
 public:
  std::string log;  // T tick, F frame
  std::vector<DWORD> tickTimes;
  std::vector<std::string> held;  // per tick: keys W/Esc down, buttons, motion
  int cleanups = 0;
  CVantorInput input;

  int OneTimeInit() override { return 0; }
  int FrameMove() override {
    log += 'T';
    tickTimes.push_back(m_dwLoopTime);
    // The program's own quit, as its quit command gives it.
    if (int(tickTimes.size()) == quitAtTick) Quit();
    input.UpdateKeyLatches();
    input.Update(VNT_INPUT_KEYBOARD | VNT_INPUT_MOUSE);
    std::string s;
    if (input.m_Keys[DIK_W]) s += 'W';
    if (input.m_Keys[DIK_ESCAPE]) s += 'E';
    if (input.m_MouseState.rgbButtons[0]) s += 'L';
    if (input.m_MouseState.rgbButtons[1]) s += 'R';
    if (input.m_MouseState.lX || input.m_MouseState.lY)
      s += "(" + std::to_string(input.m_MouseState.lX) + "," + std::to_string(input.m_MouseState.lY) + ")";
    held.push_back(s);
    return 0;
  }
  int Render() override {
    log += 'F';
    return 0;
  }
  int InitDeviceObjects() override { return 0; }
  int Cleanup() override {
    ++cleanups;
    return 0;
  }
  int ConfirmDevice(D3DCAPS9*, DWORD, D3DFORMAT) override { return 0; }
  int DrawFrame() override {
    const DWORD colour = 0xFF000000u | (static_cast<DWORD>(log.size()) * 0x00101010u);
    m_dwClearColor = colour;
    const int r = CVantorApp::DrawFrame();
    // A presented back buffer may hold anything: here a colour of no frame.
    if (scribble) m_pDevice->Clear(0, nullptr, D3DCLEAR_TARGET, kScribble, 1.0f, 0);
    return r;
  }
  static constexpr DWORD kScribble = 0xFFFF00FF;
  bool scribble = false;
  int quitAtTick = 0;  // 0: none
};

// The colour of the first pixel of the frame saved for a tick (0 when none
// could be read).
DWORD SavedColour(IDirect3DDevice9* device, const TempDir& dir, int tick, UINT* width = nullptr) {
  char name[32];
  std::snprintf(name, sizeof(name), "frame_%06d.png", tick);
  LPDIRECT3DTEXTURE9 tex = nullptr;
  if (FAILED(D3DXCreateTextureFromFileExA(device, dir.File(name).c_str(), 0, 0, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                          D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &tex)))
    return 0;
  D3DSURFACE_DESC desc;
  tex->GetLevelDesc(0, &desc);
  if (width) *width = desc.Width;
  DWORD texel = 0;
  D3DLOCKED_RECT lr;
  if (SUCCEEDED(tex->LockRect(0, &lr, nullptr, D3DLOCK_READONLY))) {
    std::memcpy(&texel, lr.pBits, 4);
    tex->UnlockRect(0);
  }
  tex->Release();
  return texel & 0x00FFFFFFu;
}

// The clear colour of the frame drawn after n entries of the log.
DWORD FrameColour(int entries) { return (static_cast<DWORD>(entries) * 0x00101010u) & 0x00FFFFFFu; }

class ScriptedLoop : public ::testing::Test {
 protected:
  void SetUp() override { pt::ResetAll(); }
  void TearDown() override {
    VantorScript().Configure(nullptr, nullptr, nullptr, nullptr, nullptr);
    pt::SetExitCode(0);
    pt::ResetAll();
  }
  // Configures the run, then makes the window and device as a program does.
  // A back-buffer format given: full screen at 640 x 480 in that format, as
  // the display settings ask for it.
  void Start(const char* step, const char* script, const char* dumps, const char* dir, const char* end,
             D3DFORMAT backFormat = D3DFMT_UNKNOWN) {
    app_ = std::make_unique<ScriptedApp>();
    // The constructor read the environment, which sets nothing here.
    VantorScript().Configure(step, script, dumps, dir, end);
    ASSERT_EQ(app_->CreateMainWindow(nullptr, "Scripted"), 0);
    std::strcpy(app_->m_szDeviceDesc, kAdapter);
    app_->m_DevType = D3DDEVTYPE_HAL;
    DWORD flags = VNT_CLEAR_TARGET;
    if (backFormat != D3DFMT_UNKNOWN) {
      D3DPRESENT_PARAMETERS& pp = app_->m_d3dpp;
      pp = D3DPRESENT_PARAMETERS();
      pp.BackBufferWidth = 640;
      pp.BackBufferHeight = 480;
      pp.BackBufferFormat = backFormat;
      pp.BackBufferCount = 1;
      pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
      pp.hDeviceWindow = app_->m_hWnd;
      pp.EnableAutoDepthStencil = TRUE;
      pp.AutoDepthStencilFormat = D3DFMT_D24S8;
      pp.FullScreen_RefreshRateInHz = 60;
      flags |= VNT_FULLSCREEN | VNT_LOCKABLE_BACKBUFFER;
    }
    ASSERT_EQ(app_->CreateDevice(flags), VNT_OK);
    ASSERT_TRUE(app_->input.Create(app_->m_hWnd, VNT_INPUT_KEYBOARD | VNT_INPUT_MOUSE));
  }
  void ExpectTickWithoutAFrameSavedAsTheLastDrawn(bool inWindow);
  // A private X server for a test in a shown window: it outlives the
  // program's window and device.
  std::unique_ptr<Xvfb> xvfb_;
  std::unique_ptr<ScriptedApp> app_;
};

TEST_F(ScriptedLoop, StepAboveTheIntervalTicksEveryPassAndEndsAfterN) {
  Start("41", nullptr, nullptr, nullptr, "5");
  EXPECT_EQ(app_->Run(), 0);
  EXPECT_EQ(app_->log, "TFTFTFTFTF");
  EXPECT_EQ(app_->tickTimes, (std::vector<DWORD>{41, 82, 123, 164, 205}));
  EXPECT_EQ(app_->cleanups, 1);
  EXPECT_EQ(VantorScript().Tick(), 5u);
  EXPECT_EQ(pt::ExitCode(0), 0);
}

// A 17 ms step (a 60 Hz display) ticks on every third frame: the 40 ms
// rule gives 20 ticks a second there, not 25.
TEST_F(ScriptedLoop, SixtyHertzStepTicksEveryThirdFrame) {
  Start("17", nullptr, nullptr, nullptr, "4");
  app_->Run();
  EXPECT_EQ(app_->log, "FFTFFFTFFFTFFFTF");
  EXPECT_EQ(app_->tickTimes, (std::vector<DWORD>{51, 102, 153, 204}));
}

TEST_F(ScriptedLoop, InputReachesTheDevicesAtItsTick) {
  Start("41",
        "tick 2 key W down\n"
        "tick 3 mouse 5 -3 L\n"
        "tick 4 key W up\n"
        "tick 4 mouse 0 0 R\n"
        "tick 5 key ESCAPE down\n"
        "tick 6 mouse 0 0 -\n",
        nullptr, nullptr, "6");
  app_->Run();
  EXPECT_EQ(app_->held, (std::vector<std::string>{"", "W", "WL(5,-3)", "R", "ER", "E"}));
}

// The program quits at tick 4 with tick 9 still listed: the frame kept for
// it goes with the program, and so does the device it lives on.
TEST_F(ScriptedLoop, DumpedFramesAreTheFramesOfTheirTicks) {
  TempDir dir;
  Start("41", nullptr, "2, 4, 9", dir.path().c_str(), nullptr);
  app_->quitAtTick = 4;
  app_->Run();
  EXPECT_EQ(pt::ExitCode(0), 0);
  EXPECT_FALSE(FileExists(dir.File("frame_000001.png")));
  EXPECT_FALSE(FileExists(dir.File("frame_000003.png")));
  for (int tick : {2, 4}) {
    SCOPED_TRACE(tick);
    UINT width = 0;
    // Tick n's frame was cleared after 2n - 1 log entries.
    EXPECT_EQ(SavedColour(app_->m_pDevice, dir, tick, &width), FrameColour(2 * tick - 1));
    EXPECT_EQ(width, app_->m_d3dpp.BackBufferWidth ? app_->m_d3dpp.BackBufferWidth : 800u);
  }
  IDirect3DDevice9* device = app_->m_pDevice;
  ASSERT_NE(device, nullptr);
  device->AddRef();
  app_.reset();
  EXPECT_EQ(device->Release(), 0u) << "something still holds the device after the program";
}

// Every back-buffer format the device takes saves its frames: the 16-bit
// ones widened to 8 bits a channel (within a step of their precision).
TEST_F(ScriptedLoop, FramesOfEveryBackBufferFormatAreSaved) {
  for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5, D3DFMT_A1R5G5B5}) {
    SCOPED_TRACE(format);
    TempDir dir;
    Start("41", nullptr, "2", dir.path().c_str(), "2", format);
    ASSERT_EQ(app_->m_d3dpp.BackBufferFormat, format);
    app_->Run();
    EXPECT_EQ(pt::ExitCode(0), 0);
    UINT width = 0;
    const DWORD saved = SavedColour(app_->m_pDevice, dir, 2, &width);
    EXPECT_EQ(width, 640u);
    for (int shift : {0, 8, 16}) {
      const int got = (saved >> shift) & 0xFF, want = (FrameColour(3) >> shift) & 0xFF;
      EXPECT_NEAR(got, want, 8) << "channel at bit " << shift << " of " << std::hex << saved;
    }
    app_.reset();
    pt::SetExitCode(0);
  }
}

// A frame gap longer than the clock's step: ticks 1 and 3 draw no frame,
// and the screen still shows the frame before. A listed tick without a frame
// is saved with the last frame drawn, never with what the back buffer holds
// after that frame's present (undefined: here the program paints it over):
// first in the list, and after a tick saved before it.
void ScriptedLoop::ExpectTickWithoutAFrameSavedAsTheLastDrawn(bool inWindow) {
  for (const char* dumps : {"3, 4", "2, 3, 4"}) {
    SCOPED_TRACE(dumps);
    TempDir dir;
    Start("41", nullptr, dumps, dir.path().c_str(), "4");
    app_->m_dwFrameGap = 60;
    app_->scribble = true;
    app_->Run();
    ASSERT_EQ(app_->log, "TTFTTF");
    EXPECT_EQ(pt::ExitCode(0), 0);
    EXPECT_EQ(pt::BackBufferInWindow(app_->m_pDevice), inWindow);
    if (dumps[0] == '2') {
      EXPECT_EQ(SavedColour(app_->m_pDevice, dir, 2), FrameColour(2));
    }
    EXPECT_EQ(SavedColour(app_->m_pDevice, dir, 3), FrameColour(2));  // tick 2's frame
    EXPECT_EQ(SavedColour(app_->m_pDevice, dir, 4), FrameColour(5));
    app_.reset();
  }
}

TEST_F(ScriptedLoop, ATickWithoutAFrameIsSavedWithTheLastFrameDrawn) {
  ExpectTickWithoutAFrameSavedAsTheLastDrawn(false);
}

// The same in a shown window, whose back buffer is the window's own.
TEST_F(ScriptedLoop, ATickWithoutAFrameIsSavedWithTheLastFrameDrawnInAWindow) {
  xvfb_ = std::make_unique<Xvfb>();
  ASSERT_EQ(SdlOnXvfb(*xvfb_), "");
  ExpectTickWithoutAFrameSavedAsTheLastDrawn(true);
}

// A folder that cannot be written, or a listed tick before any frame was
// drawn: nothing to save, and the run ends at that tick.
TEST_F(ScriptedLoop, FrameThatCannotBeSavedEndsTheRunWithCode2) {
  const struct {
    const char* dumps;
    const char* dir;
    DWORD gap;
    const char* log;
  } cases[] = {{"2", "/nonexistent-folder/below", 0, "TFTF"}, {"1", ".", 60, "T"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    Start("41", nullptr, c.dumps, c.dir, "9");
    app_->m_dwFrameGap = c.gap;
    app_->Run();
    EXPECT_EQ(app_->log, c.log);
    EXPECT_EQ(pt::ExitCode(0), 2);
    EXPECT_EQ(app_->cleanups, 1);
    pt::SetExitCode(0);
  }
}

TEST_F(ScriptedLoop, BadScriptEndsBeforeTheFirstTick) {
  Start("41", "tick 1 key NOPE down\n", nullptr, nullptr, "9");
  app_->Run();
  EXPECT_EQ(app_->log, "");
  EXPECT_EQ(pt::ExitCode(0), 2);
}

}  // namespace
