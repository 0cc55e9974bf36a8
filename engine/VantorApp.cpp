#include "VantorApp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "VantorScript.h"

CVantorApp* g_pApp = nullptr;
BYTE g_bAppClosed = 0;
D3DFORMAT g_BackBufferFormat = D3DFMT_UNKNOWN;

namespace {

const char kConfigFile[] = ".\\Config.cfg";
const char kSettingsTool[] = ".\\Pixtune.exe";
const char kSettingsWindow[] = "Pixtune";
// How long (by the clock) we wait for the display-settings tool to open its
// window after starting it; a tool that never does would otherwise hang
// start-up.
const DWORD kToolStartWaitMs = 30000;
// After this long waiting for the tool's window to close, say why we wait.
const DWORD kToolNoticeMs = 2000;

bool FileExists(const char* path) { return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

int ReadPixtuneInt(const char* key) {
  char value[99];
  GetPrivateProfileStringA("Pixtune", key, "0", value, sizeof(value), kConfigFile);
  return atoi(value);
}

}  // namespace

CVantorApp::CVantorApp()
    : m_dwLastTick(0),
      m_dwLastFrame(0),
      m_dwLoopTime(0),
      m_d3dpp(),
      m_uAdapter(0),
      m_szName("Vantor"),
      m_bActive(TRUE),
      m_bReady(FALSE),
      m_dwClearFlags(D3DCLEAR_ZBUFFER),
      m_szDeviceDesc(),
      m_DevType(D3DDEVTYPE_HAL),
      m_bFullScreen(FALSE),
      m_dwClearColor(0xFFFF0000),
      m_hWnd(nullptr),
      m_dwTickInterval(40),
      m_dwFrameGap(0),
      m_pD3D(nullptr),
      m_pDevice(nullptr),
      m_Caps() {
  g_pApp = this;
  // A scripted run fixes the clock before anything reads it.
  VantorScript().Load();
}

CVantorApp::~CVantorApp() {
  // The window may outlive the object: its messages must not reach it.
  if (g_pApp == this) g_pApp = nullptr;
  // The scripted run's copy of the last frame lives on the device.
  VantorScript().ReleaseFrame();
  if (m_pDevice) {
    m_pDevice->Release();
    m_pDevice = nullptr;
  }
  if (m_pD3D) {
    m_pD3D->Release();
    m_pD3D = nullptr;
  }
}

int CVantorApp::CreateMainWindow(HINSTANCE hInstance, const char* szTitle) {
  m_pD3D = Direct3DCreate9(D3D_SDK_VERSION);
  if (!m_pD3D) return 1;

  if (szTitle) CopyTextBounded(m_szName, sizeof(m_szName), szTitle);

  WNDCLASSA wc = {};
  wc.style = 0;
  wc.lpfnWndProc = WndProc;
  wc.hInstance = hInstance;
  wc.hIcon = LoadIconA(hInstance, MAKEINTRESOURCEA(100));
  if (!wc.hIcon) wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = m_szName;
  RegisterClassA(&wc);

  m_hWnd = CreateWindowExA(0, m_szName, szTitle ? szTitle : "Vantor", WS_POPUP | WS_VISIBLE, 0, 0,
                           800, 600, nullptr, nullptr, hInstance, nullptr);
  if (!m_hWnd) return 1;

  OneTimeInit();
  return 0;
}

int CVantorApp::Run() {
  CVantorScript& script = VantorScript();
  // A scripted run whose settings cannot be followed ends before it starts.
  if (script.Failed()) Quit();

  MSG msg = {};
  PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
  if (msg.message == WM_QUIT) return static_cast<int>(msg.wParam);

  while (msg.message != WM_QUIT) {
    m_dwLoopTime = timeGetTime();
    // Minimised, the program sleeps in the message wait.
    bool bGot = m_bActive ? PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) != FALSE
                          : GetMessageA(&msg, nullptr, 0, 0) > 0;
    if (bGot) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      continue;
    }
    if (m_bActive && m_bReady) {
      // One tick at most per pass; missed ticks are not made up.
      bool bTicked = false;
      if (m_dwLoopTime - m_dwLastTick > m_dwTickInterval) {
        script.BeforeTick(m_hWnd);
        FrameMove();
        m_dwLastTick = m_dwLoopTime;
        bTicked = true;
      }
      DrawFrame();
      if (bTicked && script.AfterFrame()) Quit();
    }
    script.AfterIdlePass();
  }
  return static_cast<int>(msg.wParam);
}

int CVantorApp::DrawFrame() {
  if (!m_pDevice) return VNT_ERR_NODEVICE;
  if (FAILED(m_pDevice->TestCooperativeLevel())) return VNT_WARN_DEVICELOST;
  if (m_dwLoopTime - m_dwLastFrame > m_dwFrameGap) {
    m_pDevice->Clear(0, nullptr, m_dwClearFlags, m_dwClearColor, 1.0f, 0);
    if (SUCCEEDED(m_pDevice->BeginScene())) {
      Render();
      m_pDevice->EndScene();
    }
    VantorScript().BeforePresent(m_pDevice);
    m_pDevice->Present(nullptr, nullptr, nullptr, nullptr);
    VantorScript().AfterPresent();
    m_dwLastFrame = m_dwLoopTime;
  }
  return VNT_OK;
}

LRESULT CVantorApp::MsgProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_SIZE:
      m_bActive = (wParam == SIZE_MINIMIZED || wParam == SIZE_MAXHIDE) ? FALSE : TRUE;
      break;
    case WM_CLOSE:
      Cleanup();
      DestroyWindow(hWnd);
      PostQuitMessage(0);
      g_pApp = nullptr;
      g_bAppClosed = 1;
      return 0;
    default:
      break;
  }
  return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

void CVantorApp::Quit() {
  PostQuitMessage(0);
  Cleanup();
}

LRESULT CALLBACK CVantorApp::WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (g_pApp && !g_bAppClosed) return g_pApp->MsgProc(hWnd, uMsg, wParam, lParam);
  return 0;
}

int CVantorApp::ReadDisplaySettings(int bForce) {
  if (!FileExists(kConfigFile) || bForce) {
    // Starting the tool is the test of its presence: the platform finds it
    // the way it starts it (".exe" may name a native program), and a tool
    // that cannot be started opens no window to wait for.
    HINSTANCE hStarted = ShellExecuteA(m_hWnd, nullptr, kSettingsTool, nullptr, ".\\", SW_SHOW);
    if (reinterpret_cast<INT_PTR>(hStarted) <= 32) return VNT_ERR_FILENOTFOUND;
    const DWORD dwStarted = timeGetTime();
    while (!FindWindowA(nullptr, kSettingsWindow) && timeGetTime() - dwStarted < kToolStartWaitMs) Sleep(1);
  }

  // The game always comes here directly: it waits while the tool is open.
  DWORD dwStart = timeGetTime();
  bool bNoticed = false;
  while (FindWindowA(nullptr, kSettingsWindow)) {
    if (!bNoticed && timeGetTime() - dwStart > kToolNoticeMs) {
      fprintf(stderr, "Waiting for the display-settings window \"Pixtune\" to close.\n");
      bNoticed = true;
    }
    Sleep(1);
  }

  char value[99];
  GetPrivateProfileStringA("Pixtune", "Device", "0", value, sizeof(value), kConfigFile);
  CopyTextBounded(m_szDeviceDesc, sizeof(m_szDeviceDesc), value);
  m_DevType = static_cast<D3DDEVTYPE>(ReadPixtuneInt("DeviceType"));
  m_d3dpp.BackBufferWidth = static_cast<UINT>(ReadPixtuneInt("Resolution_Width"));
  m_d3dpp.BackBufferHeight = static_cast<UINT>(ReadPixtuneInt("Resolution_Height"));
  m_d3dpp.BackBufferFormat = static_cast<D3DFORMAT>(ReadPixtuneInt("Format"));
  m_d3dpp.FullScreen_RefreshRateInHz = static_cast<UINT>(ReadPixtuneInt("RefreshRate"));
  m_d3dpp.BackBufferFormat = static_cast<D3DFORMAT>(ReadPixtuneInt("BackFormat"));
  g_BackBufferFormat = m_d3dpp.BackBufferFormat;
  ReadPixtuneInt("D/SFormat");  // read as the tool stores it; the depth format is fixed

  m_d3dpp.BackBufferCount = 1;
  m_d3dpp.MultiSampleType = D3DMULTISAMPLE_NONE;
  m_d3dpp.MultiSampleQuality = 0;
  m_d3dpp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  m_d3dpp.hDeviceWindow = m_hWnd;
  m_d3dpp.Windowed = FALSE;
  m_d3dpp.EnableAutoDepthStencil = TRUE;
  m_d3dpp.AutoDepthStencilFormat = D3DFMT_D24S8;
  m_d3dpp.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
  return VNT_OK;
}

int CVantorApp::CreateDevice(DWORD dwFlags) {
  if (!m_pD3D) return VNT_ERR_NOSUITABLEDEVICE;
  m_bFullScreen = (dwFlags & VNT_FULLSCREEN) ? TRUE : FALSE;
  if (dwFlags & VNT_CLEAR_TARGET) m_dwClearFlags |= D3DCLEAR_TARGET;
  if (dwFlags & VNT_CLEAR_STENCIL) m_dwClearFlags |= D3DCLEAR_STENCIL;
  m_d3dpp.Flags = (dwFlags & VNT_LOCKABLE_BACKBUFFER) ? D3DPRESENTFLAG_LOCKABLE_BACKBUFFER : 0;

  UINT uCount = m_pD3D->GetAdapterCount();
  UINT uAdapter = 0;
  for (; uAdapter < uCount; ++uAdapter) {
    D3DADAPTER_IDENTIFIER9 id = {};
    if (SUCCEEDED(m_pD3D->GetAdapterIdentifier(uAdapter, 0, &id)) &&
        strcmp(id.Description, m_szDeviceDesc) == 0)
      break;
  }
  if (uAdapter == uCount) return VNT_ERR_NOSUITABLEDEVICE;
  m_uAdapter = uAdapter;
  if (FAILED(m_pD3D->GetDeviceCaps(m_uAdapter, m_DevType, &m_Caps))) return VNT_ERR_NOSUITABLEDEVICE;

  const bool bHwTnL = (m_Caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
  const bool bPure = (m_Caps.DevCaps & D3DDEVCAPS_PUREDEVICE) != 0;
  const struct {
    bool bOffered;
    DWORD dwBehavior;
  } modes[] = {
      {bHwTnL && bPure, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE},
      {bHwTnL, D3DCREATE_HARDWARE_VERTEXPROCESSING},
      {bHwTnL, D3DCREATE_MIXED_VERTEXPROCESSING},
      {true, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
  };
  DWORD dwBehavior = 0;
  bool bAccepted = false;
  for (const auto& mode : modes) {
    if (mode.bOffered && ConfirmDevice(&m_Caps, mode.dwBehavior, g_BackBufferFormat) == 0) {
      dwBehavior = mode.dwBehavior;
      bAccepted = true;
      break;
    }
  }
  if (!bAccepted) return VNT_ERR_NOSUITABLEDEVICE;

  if (!m_bFullScreen) {
    m_d3dpp = D3DPRESENT_PARAMETERS();
    m_d3dpp.Windowed = TRUE;
    m_d3dpp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    m_d3dpp.BackBufferFormat = D3DFMT_UNKNOWN;
    // The frame clears the depth buffer, so a windowed device needs one too.
    m_d3dpp.EnableAutoDepthStencil = TRUE;
    m_d3dpp.AutoDepthStencilFormat = D3DFMT_D24S8;
  }

  if (FAILED(m_pD3D->CreateDevice(m_uAdapter, m_DevType, m_hWnd, dwBehavior, &m_d3dpp, &m_pDevice))) {
    m_pDevice = nullptr;
    return VNT_ERR_NOSUITABLEDEVICE;
  }

  InitDeviceObjects();
  m_bReady = TRUE;
  return VNT_OK;
}
