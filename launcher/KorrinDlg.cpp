#include "KorrinDlg.h"

#include <cstdio>
#include <cstring>

#include "About.h"
#include "GameSet.h"
#include "Settings.h"

namespace {

// A stage number has at most three digits: the stage box and the "Stage"
// key hold three characters.
constexpr int kMaxStage = 999;
constexpr UINT_PTR kDeviceTimer = 1;

}  // namespace

BEGIN_MESSAGE_MAP(CKorrinDlg, CDialog)
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_WM_ACTIVATE()
ON_WM_TIMER()
ON_BN_CLICKED(IDOK, OnStartGame)
ON_BN_CLICKED(IDC_DISPLAY_SETTINGS, OnDisplaySettings)
ON_BN_CLICKED(IDC_GAME_OPTIONS, OnGameOptions)
ON_BN_CLICKED(IDC_INSTRUCTIONS, OnInstructions)
END_MESSAGE_MAP()

CKorrinDlg::CKorrinDlg(CWnd* pParent) : CDialog(IDD, pParent) { m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME); }

void CKorrinDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_STAGE_SPIN, m_spinStage);
  DDX_Control(pDX, IDC_STAGE, m_editStage);
  DDX_Control(pDX, IDOK, m_btnStart);
}

BOOL CKorrinDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  return TRUE;
}

void CKorrinDlg::OnPaint() {
  if (IsIconic()) {
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    int cxIcon = GetSystemMetrics(SM_CXICON);
    int cyIcon = GetSystemMetrics(SM_CYICON);
    CRect rect;
    GetClientRect(&rect);
    int x = (rect.Width() - cxIcon + 1) / 2;
    int y = (rect.Height() - cyIcon + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
  } else {
    CDialog::OnPaint();
  }
}

HCURSOR CKorrinDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hIcon); }

void CKorrinDlg::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) {
  CDialog::OnActivate(nState, pWndOther, bMinimized);
  // The choice runs from 1 to the highest stage reached and starts there.
  // The stored value is clamped to what the box and the control can hold:
  // 0 or less would invert the range, and more than three digits would be
  // cut when the stage is written.
  int last = int(GetPrivateProfileInt("Game", "LastStage", 1, kConfigFile));
  if (last < 1) last = 1;
  if (last > kMaxStage) last = kMaxStage;
  m_spinStage.SetRange(1, short(last));
  char text[16];
  std::snprintf(text, sizeof text, "%d", last);
  m_editStage.SetWindowText(text);
  SetTimer(kDeviceTimer, 100, nullptr);
}

// Whether the display-settings tool has stored an adapter.
static bool AdapterStored() {
  char device[99];
  GetPrivateProfileString("Pixtune", "Device", "None", device, sizeof device, kConfigFile);
  return std::strcmp(device, "None") != 0;
}

void CKorrinDlg::OnTimer(UINT_PTR nIDEvent) {
  // Start waits until the display-settings tool has stored an adapter.
  m_btnStart.EnableWindow(AdapterStored());
  CDialog::OnTimer(nIDEvent);
}

void CKorrinDlg::OnStartGame() {
  // Enter comes here too: nothing starts while Start is disabled, nor in the
  // first 100 ms, before the timer has looked at the settings.
  if (!m_btnStart.IsWindowEnabled() || !AdapterStored()) return;
  char stage[4];
  m_editStage.GetWindowText(stage, sizeof stage);
  WritePrivateProfileString("Game", "Stage", stage, kConfigFile);
  WritePrivateProfileString("Game", "Accept", "1", kConfigFile);
  HINSTANCE started = ShellExecute(m_hWnd, nullptr, ".\\game.exe", nullptr, nullptr, SW_SHOWNORMAL);
  if (reinterpret_cast<INT_PTR>(started) <= 32) {
    // The game did not start: the gate closes again and the player is told.
    WritePrivateProfileString("Game", "Accept", "0", kConfigFile);
    MessageBox("无法启动游戏 game.exe 。", "Korrin", MB_OK | MB_ICONERROR);
    return;
  }
  EndDialog(IDOK);
}

void CKorrinDlg::OnDisplaySettings() {
  ShellExecute(m_hWnd, nullptr, ".\\Pixtune.exe", nullptr, nullptr, SW_SHOWNORMAL);
}

void CKorrinDlg::OnGameOptions() {
  CGameSet dlg;
  dlg.DoModal();
}

void CKorrinDlg::OnInstructions() {
  CAbout dlg;
  dlg.DoModal();
}
