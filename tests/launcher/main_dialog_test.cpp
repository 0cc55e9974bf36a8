// The launcher's main dialog: the stage choice from "LastStage", the Start
// button that waits for the display settings, and the start of the game.
#include <afxcmn.h>
#include <afxwin.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "KorrinDlg.h"
#include "launcher_fixture.h"

namespace {

CWinApp g_app;  // the dialog takes its icon from the application

const char kDevice[] = "[Pixtune]\r\nDevice=OpenGL Display Adapter\r\n";

// The dialog binds its own up-down object to the control.
CSpinButtonCtrl* Spin(CWnd* dlg) { return dynamic_cast<CSpinButtonCtrl*>(dlg->GetDlgItem(IDC_STAGE_SPIN)); }
bool StartEnabled(CWnd* dlg) { return dlg->GetDlgItem(IDOK)->IsWindowEnabled(); }

// The main dialog as it is, with the state of Start after each tick of its
// timer recorded: Start follows the settings at the ticks, however late a
// loaded machine runs them.
class Observed : public CKorrinDlg {
 public:
  std::vector<bool> startAfterTick;

 protected:
  void OnTimer(UINT_PTR nIDEvent) {
    CKorrinDlg::OnTimer(nIDEvent);
    startAfterTick.push_back(StartEnabled(this));
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Observed, CKorrinDlg)
ON_WM_TIMER()
END_MESSAGE_MAP()

class MainDialogTest : public LauncherTest {
 protected:
  // The timer has looked at the display settings once.
  void WaitForTick(Observed* dlg) {
    script_.Wait("a tick of the timer", [dlg] { return !dlg->startAfterTick.empty(); });
  }
};

struct StageCase {
  const char* name;
  const char* config;  // null: no settings file
  int upper;
  const char* shown;
  bool start;
  friend void PrintTo(const StageCase& c, std::ostream* os) { *os << c.name; }
};

const StageCase kStageCases[] = {
    {"NoFile", nullptr, 1, "1", false},
    {"Seven", "[Game]\r\nLastStage=7\r\n[Pixtune]\r\nDevice=OpenGL Display Adapter\r\n", 7, "7", true},
    {"DeviceNone", "[Game]\r\nLastStage=3\r\n[Pixtune]\r\nDevice=None\r\n", 3, "3", false},
    // Only the exact text None keeps Start disabled; the profile functions
    // trim blanks around a value, quotes keep them.
    {"DeviceNoneBlank", "[Pixtune]\r\nDevice=\"None \"\r\n", 1, "1", true},
    {"DeviceLowerCase", "[Pixtune]\r\nDevice=none\r\n", 1, "1", true},
    {"DeviceMissing", "[Game]\r\nLastStage=2\r\n", 2, "2", false},
    // Stored stages the box cannot offer are clamped to 1..999.
    {"StageZero", "[Game]\r\nLastStage=0\r\n", 1, "1", false},
    {"StageNegative", "[Game]\r\nLastStage=-3\r\n", 1, "1", false},
    {"StageLetters", "[Game]\r\nLastStage=abc\r\n", 1, "1", false},
    {"Stage999", "[Game]\r\nLastStage=999\r\n", 999, "999", false},
    {"Stage1000", "[Game]\r\nLastStage=1000\r\n", 999, "999", false},
    {"Stage70000", "[Game]\r\nLastStage=70000\r\n", 999, "999", false},
};

class StageChoice : public MainDialogTest, public ::testing::WithParamInterface<StageCase> {};

TEST_P(StageChoice, FollowsTheSettingsAndEscWritesNothing) {
  const StageCase& c = GetParam();
  if (c.config) WriteConfig(c.config);
  Observed dlg;
  int lower = 0, upper = 0;
  std::string shown;
  bool start = !c.start;
  WaitForKeyboard(&dlg, "main");
  WaitForTick(&dlg);
  script_.Do("look", [&] {
    Spin(&dlg)->GetRange(lower, upper);
    shown = Text(&dlg, IDC_STAGE);
    start = StartEnabled(&dlg);
  });
  Key("Escape");
  script_.Start();
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(lower, 1);
  EXPECT_EQ(upper, c.upper);
  EXPECT_EQ(shown, c.shown);
  EXPECT_EQ(start, c.start);
  if (c.config)
    EXPECT_EQ(Config(), c.config);
  else
    EXPECT_FALSE(testsupport::FileExists(dir_.File("Config.cfg")));
}

INSTANTIATE_TEST_SUITE_P(Cases, StageChoice, ::testing::ValuesIn(kStageCases),
                         [](const auto& info) { return std::string(info.param.name); });

using MainDialog = MainDialogTest;

TEST_F(MainDialog, StartIsEnabledAtTheFirstTickAfterTheDisplaySettingsAreStored) {
  WriteConfig("[Game]\r\nLastStage=2\r\n");
  Observed dlg;
  bool disabledBefore = false;
  size_t ticksBefore = 0;
  UINT period = 0;
  WaitForKeyboard(&dlg, "main");
  WaitForTick(&dlg);
  script_.Do("store the adapter", [&] {
    disabledBefore = !StartEnabled(&dlg);
    ticksBefore = dlg.startAfterTick.size();
    period = afx_testing::TimerPeriod(&dlg, 1);
    WritePrivateProfileString("Pixtune", "Device", "OpenGL Display Adapter", ".\\Config.cfg");
  });
  script_.Wait("Start enabled", [&] { return StartEnabled(&dlg); });
  Key("Escape");
  script_.Start();
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_TRUE(disabledBefore);
  // Timer 1 ticks every 100 ms, and the first tick after the write enables
  // Start: the player waits at most 100 ms on an idle machine.
  EXPECT_EQ(period, 100u);
  ASSERT_GT(dlg.startAfterTick.size(), ticksBefore);
  EXPECT_TRUE(dlg.startAfterTick[ticksBefore]);
  std::printf("Start enabled %ld ms after the adapter was stored\n", script_.Took("Start enabled"));
}

TEST_F(MainDialog, EnterWhileStartIsDisabledDoesNothing) {
  std::string config = "[Game]\r\nLastStage=4\r\n[Pixtune]\r\nDevice=None\r\n";
  WriteConfig(config);
  Install(STANDIN_GAME_EXE, "game");
  Observed dlg;
  WaitForKeyboard(&dlg, "main");
  Key("Return");  // before or after the first tick: Start must not act
  WaitForTick(&dlg);
  Key("Return");
  script_.Do("focus the stage box", [&] { Click(&dlg, IDC_STAGE); });
  Key("Return");
  script_.Wait("still open", [&] { return afx_testing::HasKeyboard(&dlg) && !StartEnabled(&dlg); });
  Key("Escape");
  script_.Start();
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(Config(), config);
  EXPECT_FALSE(testsupport::FileExists(dir_.File("standin.txt")));
}

TEST_F(MainDialog, ArrowsChooseTheStageAndStartHandsItToTheGame) {
  WriteConfig(std::string("[Game]\r\nAccept=0\r\nStage=1\r\nLastStage=5\r\n") + kDevice);
  Install(STANDIN_GAME_EXE, "game");
  Observed dlg;
  std::string chosen;
  WaitForKeyboard(&dlg, "main");
  WaitForTick(&dlg);
  script_.Do("focus the stage box", [&] { Click(&dlg, IDC_STAGE); });
  Key("Down");
  Key("Down");
  script_.Do("start", [&] {
    chosen = Text(&dlg, IDC_STAGE);
    Click(&dlg, IDOK);
  });
  script_.Start();
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(chosen, "3");
  std::string record = WaitForRecord();
  char* folder = realpath(dir_.path().c_str(), nullptr);
  EXPECT_EQ(record, std::string("Stage=3\nAccept=1\nFolder=") + folder + "\n");
  free(folder);
}

TEST_F(MainDialog, AThreeDigitStageReachesTheGameWhole) {
  WriteConfig(std::string("[Game]\r\nLastStage=120\r\n") + kDevice);
  Install(STANDIN_GAME_EXE, "game");
  Observed dlg;
  WaitForKeyboard(&dlg, "main");
  WaitForTick(&dlg);
  script_.Do("start", [&] { Click(&dlg, IDOK); });
  script_.Start();
  EXPECT_EQ(dlg.DoModal(), IDOK);
  std::string record = WaitForRecord();
  EXPECT_EQ(record.substr(0, record.find("Folder")), "Stage=120\nAccept=1\n");
}

TEST_F(MainDialog, AFailedGameStartClosesTheGateSaysSoAndStaysOpen) {
  const char* mode = std::getenv("PLATFORM_MESSAGEBOX");
  std::string saved = mode ? mode : "";
  unsetenv("PLATFORM_MESSAGEBOX");
  WriteConfig(std::string("[Game]\r\nAccept=0\r\nLastStage=2\r\n") + kDevice);
  Observed dlg;
  std::string shown, configDuringBox;
  bool boxKeyboard = false;
  WaitForKeyboard(&dlg, "main");
  WaitForTick(&dlg);
  // No game in the folder. The box runs its loop inside the click, and the
  // script goes on ticking in it.
  script_.Do("start without a game", [&] { Click(&dlg, IDOK); });
  script_.Wait("the message box", [&] { return afx_testing::MessageBoxOpen(&shown, &boxKeyboard) && boxKeyboard; });
  script_.Do("read the file", [&] { configDuringBox = Config(); });
  Key("Return");
  script_.Wait("the box is gone", [&] { return !afx_testing::MessageBoxOpen(nullptr, nullptr); });
  WaitForKeyboard(&dlg, "main again");
  Key("Escape");
  script_.Start();
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  if (mode) setenv("PLATFORM_MESSAGEBOX", saved.c_str(), 1);
  EXPECT_NE(shown.find("game.exe"), std::string::npos) << shown;
  EXPECT_EQ(configDuringBox, std::string("[Game]\r\nAccept=0\r\nLastStage=2\r\nStage=2\r\n") + kDevice);
}

TEST_F(MainDialog, TheTitlePictureAndTheButtonsSitTogether) {
  WriteConfig(std::string("[Game]\r\nLastStage=3\r\n") + kDevice);
  CKorrinDlg dlg;
  int bx = 0, by = 0;
  CRect picture, window;
  std::vector<CRect> buttons;
  WaitForKeyboard(&dlg, "main");
  script_.Do("measure", [&] {
    afx_testing::BaseUnits(&dlg, &bx, &by);
    afx_testing::Controls(&dlg).at(1)->GetWindowRect(&picture);
    dlg.GetWindowRect(&window);
    for (int id : {IDOK, IDC_GAME_OPTIONS, IDC_DISPLAY_SETTINGS, IDC_INSTRUCTIONS}) {
      CRect r;
      dlg.GetDlgItem(id)->GetWindowRect(&r);
      buttons.push_back(r);
    }
  });
  Key("Escape");
  script_.Start();
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // The 384 x 171 picture (and its border) fills its rectangle, which ends
  // 10 units above the row of buttons: the buttons sit that far below it.
  ASSERT_EQ(buttons.size(), 4u);
  EXPECT_EQ(picture.Width(), 386);
  EXPECT_EQ(picture.Height(), 173);
  int gap = (10 * by + 4) / 8;
  for (const CRect& b : buttons) {
    EXPECT_GE(b.top, picture.bottom);
    EXPECT_LE(b.top - picture.bottom, gap + 1) << "base units " << bx << " x " << by;
    EXPECT_LE(b.bottom, window.bottom);
  }
  std::printf("base units %d x %d; between the picture and the buttons %ld px\n", bx, by,
              long(buttons[0].top - picture.bottom));
}

TEST_F(MainDialog, ReturningFromTheOptionsShowsTheHighestStageAgain) {
  WriteConfig(std::string("[Game]\r\nLastStage=7\r\n") + kDevice);
  CKorrinDlg dlg;
  std::string before, after;
  WaitForKeyboard(&dlg, "main");
  script_.Do("focus the stage box", [&] { Click(&dlg, IDC_STAGE); });
  for (int i = 0; i < 4; ++i) Key("Down");
  script_.Do("open the options", [&] {
    before = Text(&dlg, IDC_STAGE);
    Click(&dlg, IDC_GAME_OPTIONS);
  });
  script_.Wait("the options have the keyboard", [&] {
    CWnd* active = CWnd::GetActiveWindow();
    return active && active != &dlg && afx_testing::HasKeyboard(active);
  });
  Key("Escape");
  WaitForKeyboard(&dlg, "main again");
  script_.Do("look", [&] { after = Text(&dlg, IDC_STAGE); });
  Key("Escape");
  script_.Start();
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(before, "3");
  EXPECT_EQ(after, "7");
}

TEST_F(MainDialog, TheDisplaySettingsToolStoresTheAdapterAndStartFollows) {
  WriteConfig("[Game]\r\nLastStage=1\r\n");
  Install(PIXTUNE_EXE, "Pixtune");
  Observed dlg;
  testsupport::XInput toTheTool(testsupport::InputTarget::OtherProgram);
  WaitForKeyboard(&dlg, "main");
  WaitForTick(&dlg);
  script_.Do("open the display settings", [&] { Click(&dlg, IDC_DISPLAY_SETTINGS); });
  // The game waits for this window by its title.
  script_.Wait("the tool's window", [] { return FindWindowA(nullptr, "Pixtune") != nullptr; });
  script_.Wait("the tool has the keyboard", [] { return testsupport::HasInputFocus("Pixtune"); });
  script_.Do("key Return to the tool", [&] { toTheTool.Key("Return"); });
  script_.Wait("the tool's window is gone", [] { return FindWindowA(nullptr, "Pixtune") == nullptr; });
  script_.Wait("Start enabled", [&] { return StartEnabled(&dlg); });
  // Without a window manager nothing gives the dialog the keyboard back.
  script_.Do("close", [] { afx_testing::EndModalLoops(IDCANCEL); });
  script_.Start();
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  char device[100] = "";
  GetPrivateProfileString("Pixtune", "Device", "", device, sizeof device, ".\\Config.cfg");
  EXPECT_STREQ(device, "OpenGL Display Adapter");
}

}  // namespace
