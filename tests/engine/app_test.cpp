// The application framework: loop pacing, window messages, display
// settings and the choice of adapter and vertex processing.
#include <gtest/gtest.h>
#include <platform_testing.h>
#include <sys/stat.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VantorApp.h"
#include "in_folder.h"
#include "test_process.h"
#include "xvfb.h"

namespace pt = platform_testing;
using namespace testsupport;

namespace {

const char kAdapter[] = "OpenGL Display Adapter";

class TestApp : public CVantorApp {
 public:
  std::string log;  // T for a tick, F for a drawn frame, W for a wait
  int cleanups = 0;
  int passes = 0;
  std::function<void(TestApp&)> onTick, onDraw;
  std::function<int(DWORD)> confirm = [](DWORD) { return 0; };
  std::vector<DWORD> offered;
  std::vector<int> results;  // what each DrawFrame returned

  int OneTimeInit() override { return 0; }
  int FrameMove() override {
    log += 'T';
    if (onTick) onTick(*this);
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
  int ConfirmDevice(D3DCAPS9*, DWORD dwBehavior, D3DFORMAT) override {
    offered.push_back(dwBehavior);
    return confirm(dwBehavior);
  }
  int DrawFrame() override {
    ++passes;
    int r = CVantorApp::DrawFrame();
    results.push_back(r);
    if (onDraw) onDraw(*this);
    return r;
  }
};

class AppLoop : public ::testing::Test {
 protected:
  void SetUp() override {
    pt::ResetAll();
    pt::SetTime(1000);
    ASSERT_EQ(app.CreateMainWindow(nullptr, "Loop"), 0);
    strcpy(app.m_szDeviceDesc, kAdapter);
    app.m_DevType = D3DDEVTYPE_HAL;
    ASSERT_EQ(app.CreateDevice(0), VNT_OK);
  }
  void TearDown() override { pt::ResetAll(); }
  TestApp app;
};

TEST_F(AppLoop, SlowTickAlternatesWithFramesAndNeverCatchesUp) {
  app.onTick = [](TestApp&) { pt::AdvanceTime(100); };
  app.onDraw = [](TestApp& a) {
    if (a.log.size() >= 6) a.Quit();
  };
  EXPECT_EQ(app.Run(), 0);
  EXPECT_EQ(app.log, "TFTFTF");
  EXPECT_EQ(app.cleanups, 1);
}

TEST_F(AppLoop, FrameOnlyWhenTheClockMoved) {
  app.onDraw = [](TestApp& a) {
    if (a.passes == 3) pt::AdvanceTime(1);  // a frame, but too soon for a tick
    if (a.passes == 6) a.Quit();
  };
  app.Run();
  EXPECT_EQ(app.log, "TFF");
  EXPECT_EQ(app.passes, 6);
}

// A tick needs more than the 40 ms interval since the last one: a clock
// that moved exactly 40 ms gives a frame without a tick, 41 ms a tick. The
// difference is unsigned, so a clock that wraps round 2^32 counts on.
TEST_F(AppLoop, TickOnlyWhenMoreThanTheIntervalPassed) {
  const struct {
    DWORD start, step;
    const char* log;
  } cases[] = {
      {1000, 39, "TFF"}, {1000, 40, "TFF"}, {1000, 41, "TFTF"}, {0xFFFFFFE0u, 40, "TFF"}, {0xFFFFFFE0u, 41, "TFTF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " + " + std::to_string(c.step));
    pt::SetTime(c.start);
    app.m_dwLastTick = app.m_dwLastFrame = 0;
    app.log.clear();
    app.passes = 0;
    app.onDraw = [&c](TestApp& a) {
      if (a.passes == 1) pt::AdvanceTime(c.step);
      if (a.passes == 2) a.Quit();
    };
    app.Run();
    EXPECT_EQ(app.log, c.log);
  }
}

// Once the device is lost no frame is drawn for the rest of the run, and
// DrawFrame says so with -3, while the logic ticks go on.
TEST_F(AppLoop, LostDeviceSkipsFramesWhileTicksGoOn) {
  app.onDraw = [](TestApp& a) {
    if (a.passes == 1) pt::SetDeviceLost(a.m_pDevice, true);
    pt::AdvanceTime(41);
  };
  app.onTick = [](TestApp& a) {
    if (a.log.size() == 5) a.Quit();
  };
  // A loop that stopped ticking would never quit by itself.
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(m);
    if (!cv.wait_for(lock, std::chrono::seconds(5), [&] { return done; })) PostQuitMessage(1);
  });
  EXPECT_EQ(app.Run(), 0);
  {
    std::lock_guard<std::mutex> lock(m);
    done = true;
  }
  cv.notify_one();
  watchdog.join();
  EXPECT_EQ(app.log, "TFTTT");
  EXPECT_EQ(app.results, (std::vector<int>{VNT_OK, VNT_WARN_DEVICELOST, VNT_WARN_DEVICELOST, VNT_WARN_DEVICELOST}));
  pt::SetDeviceLost(app.m_pDevice, false);
}

TEST_F(AppLoop, MinimisedWindowWaitsThenTicksAtOnce) {
  bool minimised = false;
  app.onDraw = [&](TestApp& a) {
    if (!minimised) {
      minimised = true;
      pt::Minimize(a.m_hWnd);
    } else if (a.log.size() >= 5) {
      a.Quit();
    }
  };
  pt::SetMessageWaitHook([&] {
    app.log += 'W';
    pt::AdvanceTime(5000);
    pt::Restore(app.m_hWnd);
  });
  app.Run();
  EXPECT_EQ(app.log.substr(0, 5), "TFWTF");
  EXPECT_TRUE(app.m_bActive);
}

TEST_F(AppLoop, CloseRequestCleansUpOnceAndDetaches) {
  HWND hWnd = app.m_hWnd;
  app.onDraw = [](TestApp& a) {
    if (a.passes == 1) pt::RequestClose(a.m_hWnd);
  };
  EXPECT_EQ(app.Run(), 0);
  EXPECT_EQ(app.cleanups, 1);
  EXPECT_FALSE(IsWindow(hWnd));
  EXPECT_EQ(g_pApp, nullptr);
  // Later messages are answered with 0 and reach no object.
  app.m_bActive = TRUE;
  EXPECT_EQ(CVantorApp::WndProc(hWnd, WM_SIZE, SIZE_MINIMIZED, 0), 0);
  EXPECT_TRUE(app.m_bActive);
  g_bAppClosed = 0;
}

TEST(AppWindow, NullTitleNamesClassAndWindowVantor) {
  pt::ResetAll();
  TestApp app;
  ASSERT_EQ(app.CreateMainWindow(nullptr, nullptr), 0);
  EXPECT_STREQ(app.m_szName, "Vantor");
  char title[64] = {};
  GetWindowTextA(app.m_hWnd, title, sizeof(title));
  EXPECT_STREQ(title, "Vantor");
  pt::ResetAll();
}

// The window outlives the object when the program ends by Quit: its later
// messages (here its destruction) reach no destroyed object.
TEST(AppWindow, DestroyedObjectLeavesNoPointer) {
  pt::ResetAll();
  HWND hWnd = nullptr;
  {
    TestApp app;
    ASSERT_EQ(app.CreateMainWindow(nullptr, "Gone"), 0);
    hWnd = app.m_hWnd;
    EXPECT_EQ(g_pApp, &app);
  }
  EXPECT_EQ(g_pApp, nullptr);
  EXPECT_EQ(CVantorApp::WndProc(hWnd, WM_SIZE, SIZE_MINIMIZED, 0), 0);
  pt::ResetAll();
}

TEST(AppWindow, LongTitleIsCutForTheClassName) {
  pt::ResetAll();
  TestApp app;
  std::string title(80, 'k');
  ASSERT_EQ(app.CreateMainWindow(nullptr, title.c_str()), 0);
  EXPECT_EQ(std::string(app.m_szName), title.substr(0, VNT_APP_NAME_SIZE - 1));
  pt::ResetAll();
}

// A Direct3D object with the adapters and capabilities a test asks for; it
// records the device request and refuses it.
class FakeD3D : public IDirect3D9 {
 public:
  std::vector<std::string> adapters;
  D3DCAPS9 caps = {};
  int createCalls = 0;
  UINT createdAdapter = 99;
  DWORD createdBehavior = 0;
  D3DPRESENT_PARAMETERS createdParams = {};

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  UINT STDMETHODCALLTYPE GetAdapterCount() override { return static_cast<UINT>(adapters.size()); }
  HRESULT STDMETHODCALLTYPE GetAdapterIdentifier(UINT a, DWORD, D3DADAPTER_IDENTIFIER9* id) override {
    if (a >= adapters.size()) return D3DERR_INVALIDCALL;
    *id = D3DADAPTER_IDENTIFIER9();
    strcpy(id->Description, adapters[a].c_str());
    return D3D_OK;
  }
  UINT STDMETHODCALLTYPE GetAdapterModeCount(UINT, D3DFORMAT) override { return 0; }
  HRESULT STDMETHODCALLTYPE EnumAdapterModes(UINT, D3DFORMAT, UINT, D3DDISPLAYMODE*) override {
    return D3DERR_INVALIDCALL;
  }
  HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT, D3DDISPLAYMODE*) override { return D3DERR_INVALIDCALL; }
  HRESULT STDMETHODCALLTYPE CheckDeviceType(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, BOOL) override { return D3D_OK; }
  HRESULT STDMETHODCALLTYPE CheckDeviceFormat(UINT, D3DDEVTYPE, D3DFORMAT, DWORD, D3DRESOURCETYPE,
                                              D3DFORMAT) override {
    return D3D_OK;
  }
  HRESULT STDMETHODCALLTYPE CheckDeviceMultiSampleType(UINT, D3DDEVTYPE, D3DFORMAT, BOOL, D3DMULTISAMPLE_TYPE,
                                                       DWORD*) override {
    return D3DERR_NOTAVAILABLE;
  }
  HRESULT STDMETHODCALLTYPE CheckDepthStencilMatch(UINT, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT) override {
    return D3D_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDeviceCaps(UINT, D3DDEVTYPE, D3DCAPS9* pCaps) override {
    *pCaps = caps;
    return D3D_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateDevice(UINT a, D3DDEVTYPE, HWND, DWORD behavior, D3DPRESENT_PARAMETERS* pp,
                                         IDirect3DDevice9** out) override {
    ++createCalls;
    createdAdapter = a;
    createdBehavior = behavior;
    createdParams = *pp;
    *out = nullptr;
    return D3DERR_NOTAVAILABLE;
  }
};

const DWORD kPure = D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;
const DWORD kHard = D3DCREATE_HARDWARE_VERTEXPROCESSING;
const DWORD kMixed = D3DCREATE_MIXED_VERTEXPROCESSING;
const DWORD kSoft = D3DCREATE_SOFTWARE_VERTEXPROCESSING;

struct ModeCase {
  const char* name;
  DWORD devCaps;
  std::vector<DWORD> refused;
  std::vector<DWORD> offered;
  DWORD chosen;  // 0: none accepted
};

class ModeOffer : public ::testing::TestWithParam<ModeCase> {};

TEST_P(ModeOffer, OffersModesInOrderUntilOneIsAccepted) {
  const ModeCase& c = GetParam();
  TestApp app;
  FakeD3D d3d;
  d3d.adapters = {kAdapter};
  d3d.caps.DevCaps = c.devCaps;
  app.m_pD3D = &d3d;
  strcpy(app.m_szDeviceDesc, kAdapter);
  app.confirm = [&](DWORD b) {
    for (DWORD r : c.refused)
      if (r == b) return 1;
    return 0;
  };
  EXPECT_EQ(app.CreateDevice(VNT_FULLSCREEN), VNT_ERR_NOSUITABLEDEVICE);  // the fake refuses the device
  EXPECT_EQ(app.offered, c.offered);
  EXPECT_EQ(d3d.createCalls, c.chosen ? 1 : 0);
  if (c.chosen) {
    EXPECT_EQ(d3d.createdBehavior, c.chosen);
  }
  app.m_pD3D = nullptr;
}

const DWORD kTnL = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
INSTANTIATE_TEST_SUITE_P(
    Cases, ModeOffer,
    ::testing::Values(ModeCase{"PureAccepted", kTnL | D3DDEVCAPS_PUREDEVICE, {}, {kPure}, kPure},
                      ModeCase{"HardwareRefused", kTnL | D3DDEVCAPS_PUREDEVICE, {kPure, kHard},
                               {kPure, kHard, kMixed}, kMixed},
                      ModeCase{"NoPureDevice", kTnL, {kHard}, {kHard, kMixed}, kMixed},
                      ModeCase{"MixedRefusedToo", kTnL, {kHard, kMixed}, {kHard, kMixed, kSoft}, kSoft},
                      ModeCase{"NoTransformAndLighting", D3DDEVCAPS_PUREDEVICE, {}, {kSoft}, kSoft},
                      ModeCase{"AllRefused", kTnL | D3DDEVCAPS_PUREDEVICE, {kPure, kHard, kMixed, kSoft},
                               {kPure, kHard, kMixed, kSoft}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AdapterMatch, FirstExactDescriptionWins) {
  const struct {
    const char* wanted;
    UINT adapter;  // 99: none
  } cases[] = {{"B", 1}, {"b", 99}, {"B ", 99}, {"0", 99}, {"", 99}};
  for (const auto& c : cases) {
    TestApp app;
    FakeD3D d3d;
    d3d.adapters = {"A", "B", "B"};
    app.m_pD3D = &d3d;
    strcpy(app.m_szDeviceDesc, c.wanted);
    EXPECT_EQ(app.CreateDevice(VNT_FULLSCREEN), VNT_ERR_NOSUITABLEDEVICE);
    EXPECT_EQ(d3d.createdAdapter, c.adapter) << c.wanted;
    if (c.adapter == 99) {
      EXPECT_TRUE(app.offered.empty()) << c.wanted;
    }
    app.m_pD3D = nullptr;
  }
}

TEST(AdapterMatch, WindowedDeviceKeepsItsDepthStencilBuffer) {
  TestApp app;
  FakeD3D d3d;
  d3d.adapters = {kAdapter};
  app.m_pD3D = &d3d;
  strcpy(app.m_szDeviceDesc, kAdapter);
  app.m_d3dpp.BackBufferWidth = 640;
  app.CreateDevice(VNT_CLEAR_STENCIL);
  EXPECT_TRUE(d3d.createdParams.Windowed);
  EXPECT_EQ(d3d.createdParams.BackBufferWidth, 0u);
  EXPECT_EQ(d3d.createdParams.BackBufferFormat, D3DFMT_UNKNOWN);
  EXPECT_TRUE(d3d.createdParams.EnableAutoDepthStencil);
  EXPECT_EQ(d3d.createdParams.AutoDepthStencilFormat, D3DFMT_D24S8);
  EXPECT_EQ(app.m_dwClearFlags, static_cast<DWORD>(D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL));
  app.m_pD3D = nullptr;
}


using DisplaySettings = InFolder;

TEST_F(DisplaySettings, ReadsTheToolsSection) {
  WriteFile("Config.cfg",
            "[Pixtune]\r\nDevice=OpenGL Display Adapter\r\nDeviceType=1\r\nResolution_Width=1024\r\n"
            "Resolution_Height=768\r\nFormat=21\r\nRefreshRate=75\r\nBackFormat=22\r\nD/SFormat=77\r\n");
  TestApp app;
  EXPECT_EQ(app.ReadDisplaySettings(0), VNT_OK);
  EXPECT_STREQ(app.m_szDeviceDesc, kAdapter);
  EXPECT_EQ(app.m_DevType, D3DDEVTYPE_HAL);
  EXPECT_EQ(app.m_d3dpp.BackBufferWidth, 1024u);
  EXPECT_EQ(app.m_d3dpp.BackBufferHeight, 768u);
  EXPECT_EQ(app.m_d3dpp.BackBufferFormat, D3DFMT_X8R8G8B8);  // BackFormat, not Format
  EXPECT_EQ(g_BackBufferFormat, D3DFMT_X8R8G8B8);
  EXPECT_EQ(app.m_d3dpp.FullScreen_RefreshRateInHz, 75u);
  EXPECT_EQ(app.m_d3dpp.AutoDepthStencilFormat, D3DFMT_D24S8);
  EXPECT_TRUE(app.m_d3dpp.EnableAutoDepthStencil);
  EXPECT_FALSE(app.m_d3dpp.Windowed);
  EXPECT_EQ(app.m_d3dpp.BackBufferCount, 1u);
}

TEST_F(DisplaySettings, MissingKeysReadZeroAndAnOverlongDeviceIsCut) {
  WriteFile("Config.cfg", "[Pixtune]\nDevice=" + std::string(300, 'd') + "\nResolution_Width=abc\n");
  TestApp app;
  EXPECT_EQ(app.ReadDisplaySettings(0), VNT_OK);
  EXPECT_EQ(std::string(app.m_szDeviceDesc), std::string(98, 'd'));
  EXPECT_EQ(app.m_d3dpp.BackBufferWidth, 0u);
  EXPECT_EQ(app.m_d3dpp.BackBufferFormat, D3DFMT_UNKNOWN);
}

// Full screen takes only a mode the adapter lists; any other size or
// refresh rate from the settings ends in "no suitable device".
TEST_F(DisplaySettings, FullScreenNeedsAListedMode) {
  const struct {
    const char* size;
    const char* rate;
    int want;
  } cases[] = {{"800", "60", VNT_OK}, {"800", "0", VNT_OK}, {"801", "60", VNT_ERR_NOSUITABLEDEVICE},
               {"800", "75", VNT_ERR_NOSUITABLEDEVICE}};
  for (const auto& c : cases) {
    WriteFile("Config.cfg", std::string("[Pixtune]\nDevice=OpenGL Display Adapter\nDeviceType=1\nResolution_Width=") +
                                c.size + "\nResolution_Height=600\nRefreshRate=" + c.rate + "\nBackFormat=22\n");
    TestApp app;
    ASSERT_EQ(app.CreateMainWindow(nullptr, "Modes"), 0);
    ASSERT_EQ(app.ReadDisplaySettings(0), VNT_OK);
    EXPECT_EQ(app.CreateDevice(VNT_FULLSCREEN | VNT_LOCKABLE_BACKBUFFER | VNT_CLEAR_STENCIL), c.want)
        << c.size << "x600 at " << c.rate;
    EXPECT_EQ(app.m_pDevice != nullptr, c.want == VNT_OK);
    EXPECT_EQ(app.m_bReady, c.want == VNT_OK);
    pt::ResetAll();
  }
}

TEST_F(DisplaySettings, MissingToolWhenNeeded) {
  TestApp app;
  app.m_d3dpp.BackBufferWidth = 7;
  EXPECT_EQ(app.ReadDisplaySettings(0), VNT_ERR_FILENOTFOUND);  // no Config.cfg, no tool
  WriteFile("Config.cfg", "[Pixtune]\nResolution_Width=640\n");
  EXPECT_EQ(app.ReadDisplaySettings(1), VNT_ERR_FILENOTFOUND);  // forced, no tool
  EXPECT_EQ(app.m_d3dpp.BackBufferWidth, 7u);
}

// A stand-in for the display-settings tool under its native name (no
// ".exe"): it saves its settings and marks that it ran, but opens no
// window. The engine starts it, waits for its window until the clock has
// moved 30 s on (however many passes that takes), then reads what it saved.
TEST_F(DisplaySettings, StartsTheToolAndWaitsForItsWindowByTheClock) {
  WriteFile("Pixtune",
            "#!/bin/sh\n"
            "printf '[Pixtune]\\nDevice=Stand-in\\nResolution_Width=640\\n' > Config.cfg\n"
            ": > started\n");
  ASSERT_EQ(chmod("Pixtune", 0755), 0);
  pt::SetTime(5000);
  std::atomic<bool> returned{false};
  std::thread clock([&] {
    for (int i = 0; i < 5000 && !testsupport::FileExists("started"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(returned) << "gave up while the clock stood still";
    pt::AdvanceTime(29999);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(returned) << "gave up before 30 s had passed";
    pt::AdvanceTime(2);
  });
  TestApp app;
  const auto start = std::chrono::steady_clock::now();
  const int result = app.ReadDisplaySettings(0);
  returned = true;
  const auto waited = std::chrono::steady_clock::now() - start;
  clock.join();
  pt::UseRealTime();
  EXPECT_EQ(result, VNT_OK);
  EXPECT_TRUE(testsupport::FileExists("started"));
  EXPECT_STREQ(app.m_szDeviceDesc, "Stand-in");
  EXPECT_EQ(app.m_d3dpp.BackBufferWidth, 640u);
  EXPECT_LT(waited, std::chrono::seconds(10));
}

// A tool that exists but cannot be started is missing all the same.
TEST_F(DisplaySettings, ToolThatCannotStartCountsAsMissing) {
  WriteFile("Pixtune.exe", "not a program");
  ASSERT_EQ(chmod("Pixtune.exe", 0644), 0);
  TestApp app;
  app.m_d3dpp.BackBufferWidth = 7;
  EXPECT_EQ(app.ReadDisplaySettings(1), VNT_ERR_FILENOTFOUND);
  EXPECT_EQ(app.m_d3dpp.BackBufferWidth, 7u);
}

TEST_F(DisplaySettings, WaitsWhileTheToolsWindowIsOpen) {
  Xvfb x;
  ASSERT_TRUE(x.Available()) << x.Why();
  setenv("DISPLAY", x.Display().c_str(), 1);
  WriteFile("Config.cfg", "[Pixtune]\nResolution_Width=640\n");

  // Another program's window titled "Pixtune", which saves and closes later.
  ::Display* dpy = XOpenDisplay(x.Display().c_str());
  ASSERT_NE(dpy, nullptr);
  Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 100, 100, 0, 0, 0);
  XStoreName(dpy, w, "Pixtune");
  XMapWindow(dpy, w);
  XSync(dpy, False);
  ASSERT_TRUE(WaitUntilViewable(dpy, w));
  TestApp app;
  std::atomic<bool> closing{false};
  std::thread tool([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    WriteFile("Config.cfg", "[Pixtune]\nResolution_Width=1280\n");
    closing = true;
    XDestroyWindow(dpy, w);
    XSync(dpy, False);
  });

  EXPECT_EQ(app.ReadDisplaySettings(0), VNT_OK);
  // It returned once the window had gone, not before (however late it began).
  EXPECT_TRUE(closing);
  tool.join();
  XCloseDisplay(dpy);
  EXPECT_EQ(app.m_d3dpp.BackBufferWidth, 1280u);
}

}  // namespace
