// The game's entry: the launch gate, then the application's life.
#include <windows.h>

#include "GameApp.h"
#include "Settings.h"

namespace {
const char kDirectXMessage[] =
    "初始化失败.请确保您已经正确安装了DirectX9.0,或者本游戏不支持您的显卡.";
// A start that failed ends in order, and says so to whoever started it.
const int kStartFailed = 1;
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int) {
  if (!IsLaunchAccepted()) {
    MessageBoxA(nullptr, "请运行 Korrin.exe ", nullptr, MB_OK);
    return 1;
  }

  CGameApp app;
  app.m_dwClearColor = 0xFF00BFFF;
  if (app.CreateMainWindow(hInstance, "Korrin v1.0") != 0) {
    MessageBoxA(nullptr, kDirectXMessage, nullptr, MB_OK);
    // Ended in order like every failed start: the launcher opens the gate again.
    RevokeLaunch();
    return kStartFailed;
  }
  app.ReadDisplaySettings(0);

  int iResult = 0;
  if (GetFileAttributesA(".\\Planes.rul") == INVALID_FILE_ATTRIBUTES) {
    MessageBoxA(app.m_hWnd, "文件未找到:Planes.rul", nullptr, MB_OK);
    app.Quit();
    iResult = kStartFailed;
  }

  if (app.CreateDevice(VNT_FULLSCREEN | VNT_LOCKABLE_BACKBUFFER | VNT_CLEAR_STENCIL) != VNT_OK) {
    MessageBoxA(app.m_hWnd, kDirectXMessage, nullptr, MB_OK);
    app.Quit();
    iResult = kStartFailed;
  }

  app.Run();
  return iResult;
}
