// The options and help dialogs, and how every text of the launcher fits
// its control in the installed font.
#include <afxwin.h>
#include <gtest/gtest.h>

#include <string>

#include "About.h"
#include "GameSet.h"
#include "KorrinDlg.h"
#include "launcher_fixture.h"

namespace {

// Queues steps of real input before a dialog exists, starts the script, and lets DoModal run the
// message loop in which the steps act on the open dialog. Results are gathered in locals that the
// steps capture by reference, and are compared once DoModal has returned. The options tests set a
// Config.cfg in the fixture's folder first and compare either the file or the checked controls
// afterwards. The text check uses a script of its own for each dialog it opens.
CWinApp g_app;

bool Checked(CWnd* dlg, int id) { return dlg->GetDlgItem(id)->SendMessage(BM_GETCHECK) == BST_CHECKED; }

// The checked controls among the options' radio buttons and check box.
std::string CheckedControls(CWnd* dlg) {
  // The ids come out in the order of the loop, each followed by a blank, so the expected strings
  // need the trailing blank too: easy, reverse and poor give "1004 1007 1011 ".
  std::string ids;
  for (int id : {IDC_DIFFICULTY_MONKEY, IDC_DIFFICULTY_EASY, IDC_DIFFICULTY_MEDIUM, IDC_DIFFICULTY_HARD, IDC_REVERSE,
                 IDC_QUALITY_GOOD, IDC_QUALITY_MEDIUM, IDC_QUALITY_POOR})
    if (Checked(dlg, id)) ids += std::to_string(id) + " ";
  return ids;
}

// One settings file, what the dialog must show for it, and the exact bytes it must leave.
struct StoredCase {
  const char* name;
  const char* config;
  const char* shown;    // the checked controls
  const char* written;  // the file after OK without a change
  // GoogleTest finds this by argument lookup and prints the case's name instead of the raw bytes
  // of the struct.
  friend void PrintTo(const StoredCase& c, std::ostream* os) { *os << c.name; }
};

// In "Defaults" the missing keys show as medium (1005) and good (1009), and OK adds them after
// Accept as 100, 0 and 0.
const StoredCase kStoredCases[] = {
    {"Stored", "[Game]\r\nAccept=0\r\nDifficulty=75\r\nQuality=2\r\nReverse=1\r\n", "1004 1007 1011 ",
     "[Game]\r\nAccept=0\r\nDifficulty=75\r\nQuality=2\r\nReverse=1\r\n"},
    {"Defaults", "[Game]\r\nAccept=0\r\n", "1005 1009 ",
     "[Game]\r\nAccept=0\r\nDifficulty=100\r\nQuality=0\r\nReverse=0\r\n"},
    // None of the four difficulties and none of the three qualities: no
    // button of the group is checked, and OK leaves the stored value.
    {"NoneOfTheChoices", "[Game]\r\nDifficulty=60\r\nQuality=5\r\nReverse=0\r\n", "",
     "[Game]\r\nDifficulty=60\r\nQuality=5\r\nReverse=0\r\n"},
    {"MinusOne", "[Game]\r\nDifficulty=-1\r\nQuality=1\r\nReverse=0\r\n", "1010 ",
     "[Game]\r\nDifficulty=-1\r\nQuality=1\r\nReverse=0\r\n"},
};

class OptionsAsStored : public LauncherTest, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(OptionsAsStored, AreShownAndOkWritesThemBack) {
  const StoredCase& c = GetParam();
  WriteConfig(c.config);
  CGameSet dlg;
  std::string shown;
  WaitForKeyboard(&dlg, "options");
  // Reading and clicking share one step, so the controls are read before OK can close the dialog.
  script_.Do("look and confirm", [&] {
    shown = CheckedControls(&dlg);
    Click(&dlg, IDOK);
  });
  script_.Start();
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(shown, c.shown);
  EXPECT_EQ(Config(), c.written);
}

// The name becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, OptionsAsStored, ::testing::ValuesIn(kStoredCases),
                         [](const auto& info) { return std::string(info.param.name); });

using Options = LauncherTest;

TEST_F(Options, OkWritesTheChoices) {
  WriteConfig("[Game]\r\nDifficulty=100\r\n");
  CGameSet dlg;
  WaitForKeyboard(&dlg, "options");
  script_.Do("choose", [&] {
    Click(&dlg, IDC_DIFFICULTY_HARD);
    Click(&dlg, IDC_QUALITY_MEDIUM);
    Click(&dlg, IDC_REVERSE);
  });
  // OK is clicked only once the dialog shows all three choices: 1006 is hard, 1007 reverse, 1010
  // medium quality.
  script_.Wait("chosen", [&] { return CheckedControls(&dlg) == "1006 1007 1010 "; });
  script_.Do("confirm", [&] { Click(&dlg, IDOK); });
  script_.Start();
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // Difficulty is replaced where it stood; the two keys the file lacked follow it.
  EXPECT_EQ(Config(), "[Game]\r\nDifficulty=120\r\nQuality=1\r\nReverse=1\r\n");
}

TEST_F(Options, CancelAfterChangingEverythingLeavesTheFileAsItWas) {
  // The comment line is there to show that cancelling leaves even text outside the settings alone.
  std::string config = "; options\r\n[Game]\r\nDifficulty=50\r\nQuality=0\r\nReverse=0\r\n";
  WriteConfig(config);
  CGameSet dlg;
  WaitForKeyboard(&dlg, "options");
  script_.Do("change everything", [&] {
    Click(&dlg, IDC_DIFFICULTY_MEDIUM);
    Click(&dlg, IDC_QUALITY_POOR);
    Click(&dlg, IDC_REVERSE);
  });
  // Without this wait the test could pass with nothing changed: all three values must differ from
  // the stored 50, 0 and 0 before the cancel.
  script_.Wait("changed", [&] { return CheckedControls(&dlg) == "1005 1007 1011 "; });
  script_.Do("cancel", [&] { Click(&dlg, IDCANCEL); });
  script_.Start();
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(Config(), config);
}

TEST_F(Options, SwitchingAwayAndBackRestoresTheStoredValues) {
  WriteConfig("[Game]\r\nDifficulty=75\r\n");
  CGameSet dlg;
  std::string changed, restored;
  WaitForKeyboard(&dlg, "options");
  script_.Do("change", [&] { Click(&dlg, IDC_DIFFICULTY_HARD); });
  script_.Wait("changed", [&] { return Checked(&dlg, IDC_DIFFICULTY_HARD); });
  script_.Do("switch away", [&] {
    changed = CheckedControls(&dlg);
    input_->TakeFocus();
  });
  // The stored 75 (easy, 1004) must be back while the focus is still away, since the switch back
  // is a later step.
  script_.Wait("restored", [&] { return Checked(&dlg, IDC_DIFFICULTY_EASY); });
  script_.Do("switch back", [&] { input_->ReturnFocus(); });
  WaitForKeyboard(&dlg, "options again");
  script_.Do("look", [&] { restored = CheckedControls(&dlg); });
  Key("Escape");
  script_.Start();
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(changed, "1006 1009 ");
  EXPECT_EQ(restored, "1004 1009 ");
}

using Help = LauncherTest;

TEST_F(Help, AClickOnAnyTextClosesIt) {
  CAbout dlg;
  WaitForKeyboard(&dlg, "help");
  script_.Do("click a key's line", [&] {
    CWnd* line = afx_testing::Controls(&dlg).at(10);
    CRect r;
    line->GetWindowRect(&r);
    // GetWindowRect gives screen coordinates; the click lands 20 pixels in from the left edge, at
    // half the line's height.
    input_->Click(r.left + 20, r.CenterPoint().y);
  });
  script_.Start();
  // A click ends the dialog with 0, whereas Esc ends it with IDCANCEL.
  EXPECT_EQ(dlg.DoModal(), 0);
}

TEST_F(Help, EscClosesIt) {
  CAbout dlg;
  WaitForKeyboard(&dlg, "help");
  Key("Escape");
  script_.Start();
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

// Each dialog's texts on one line in the dialog font fit their controls.
void ExpectTextsFit(CDialog* dlg, const char* name) {
  testsupport::UiScript script;
  // A failed script ends the dialog with -2 rather than IDCANCEL, so DoModal returns and the check
  // of its result fails too.
  script.OnFailure([] { afx_testing::EndModalLoops(-2); });
  script.Wait(name, [dlg] { return afx_testing::HasKeyboard(dlg); });
  // Drawn once, for the screenshot.
  script.Wait(std::string(name) + " drawn", [dlg] { return afx_testing::Drawn(dlg); });
  script.Do("texts", [dlg, name] {
    int checked = 0;
    for (CWnd* c : afx_testing::Controls(dlg)) {
      char text[128] = "";
      c->GetWindowText(text, sizeof text);
      // Controls without text have nothing to measure and do not count as checked.
      if (!text[0]) continue;
      std::string detail;
      EXPECT_TRUE(afx_testing::TextFits(c, &detail)) << name << ": " << text << ": " << detail;
      ++checked;
    }
    // Keeps the test from passing when no control had a text.
    EXPECT_GT(checked, 0) << name;
    testsupport::SaveScreenshot(std::string("launcher-") + name);
    afx_testing::EndModalLoops(IDCANCEL);
  });
  script.Start();
  EXPECT_EQ(dlg->DoModal(), IDCANCEL);
  EXPECT_EQ(script.Failure(), "");
}

using Texts = LauncherTest;

TEST_F(Texts, FitTheirControlsInEveryDialog) {
  // The stored stage gives the main dialog a two-digit number to fit.
  WriteConfig("[Game]\r\nLastStage=12\r\n[Pixtune]\r\nDevice=OpenGL Display Adapter\r\n");
  CKorrinDlg main;
  ExpectTextsFit(&main, "main");
  CGameSet options;
  ExpectTextsFit(&options, "options");
  CAbout help;
  ExpectTextsFit(&help, "help");
}

}  // namespace
