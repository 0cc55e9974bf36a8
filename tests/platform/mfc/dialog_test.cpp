// Dialogs of the MFC layer under Xvfb, driven by real input: templates and
// dialog units, activation with nested modal dialogs, Enter and Esc, radio
// groups, the up-down control, timers, clicks on statics and message boxes.
#include <afxcmn.h>
#include <afxwin.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dialog_fixture.h"

namespace {

enum {
  IDD_OUTER = 900,
  IDD_INNER = 920,
  IDC_INNER = 901,
  IDC_TEXT = 902,
  IDC_EDIT = 903,
  IDC_SPIN = 904,
  IDC_A1 = 905,
  IDC_A2 = 906,
  IDC_A3 = 907,
  IDC_CHECK = 908,
  IDC_B1 = 910,
  IDC_B2 = 911,
  IDC_EDIT2 = 912,
  IDC_SPIN2 = 913,
  IDD_TEXTS = 930,
};

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

const AFX_DLGITEM kOuterItems[] = {
    {IDOK, "BUTTON", "OK", kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 10, 110, 50, 14, 0},
    {IDCANCEL, "BUTTON", "取消", kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 70, 110, 50, 14, 0},
    {IDC_INNER, "BUTTON", "Inner", kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 130, 110, 50, 14, 0},
    {IDC_TEXT, "STATIC", "说明文字", kChild | SS_LEFT, 0, 10, 8, 80, 10, 0},
    {IDC_EDIT, "EDIT", "", kChild | WS_BORDER | ES_READONLY | ES_NUMBER | WS_TABSTOP, 0, 10, 24, 30, 12, 0},
    {IDC_SPIN, UPDOWN_CLASS, nullptr, kChild | UDS_SETBUDDYINT | UDS_AUTOBUDDY | UDS_ARROWKEYS, 0, 40, 24, 9, 12, 0},
    {IDC_A1, "BUTTON", "甲", kChild | BS_AUTORADIOBUTTON | WS_GROUP, 0, 10, 44, 40, 10, 0},
    {IDC_A2, "BUTTON", "乙", kChild | BS_AUTORADIOBUTTON, 0, 10, 56, 40, 10, 0},
    {IDC_A3, "BUTTON", "丙", kChild | BS_AUTORADIOBUTTON, 0, 10, 68, 40, 10, 0},
    {IDC_CHECK, "BUTTON", "Check", kChild | BS_AUTOCHECKBOX | WS_TABSTOP, 0, 10, 82, 60, 10, 0},
    {IDC_STATIC, "BUTTON", "Group", kChild | BS_GROUPBOX, 0, 100, 40, 80, 50, 0},
    {IDC_B1, "BUTTON", "One", kChild | BS_AUTORADIOBUTTON | WS_GROUP, 0, 110, 52, 50, 10, 0},
    {IDC_B2, "BUTTON", "Two", kChild | BS_AUTORADIOBUTTON, 0, 110, 66, 50, 10, 0},
    {IDC_EDIT2, "EDIT", "", kChild | WS_BORDER | WS_TABSTOP, 0, 100, 24, 40, 12, 0},
    {IDC_SPIN2, UPDOWN_CLASS, nullptr, kChild | UDS_SETBUDDYINT | UDS_AUTOBUDDY | UDS_NOTHOUSANDS, 0, 140, 24, 9, 12,
     0},
};

const AFX_DLGITEM kInnerItems[] = {
    {IDOK, "BUTTON", "OK", kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 10, 40, 50, 14, 0},
    {IDCANCEL, "BUTTON", "Cancel", kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 70, 40, 50, 14, 0},
};

// Texts with ideographs and Latin descenders in controls one line of the
// Latin dialog face high, and a button whose text changes.
const AFX_DLGITEM kTextItems[] = {
    {931, "STATIC", "gjpqy 说明文字", kChild | SS_LEFT, 0, 7, 7, 80, 9, 0},
    {932, "BUTTON", "简单 gjpqy", kChild | BS_AUTORADIOBUTTON | WS_GROUP, 0, 7, 20, 60, 9, 0},
    {933, "BUTTON", "上下颠倒 gjpqy", kChild | BS_AUTOCHECKBOX | WS_TABSTOP, 0, 7, 33, 80, 9, 0},
    {934, "BUTTON", "游戏难度 gjpqy", kChild | BS_GROUPBOX, 0, 7, 46, 80, 30, 0},
    {IDOK, "BUTTON", "确定 gjpqy", kChild | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 7, 80, 50, 13, 0},
    {IDCANCEL, "BUTTON", "取消", kChild | BS_PUSHBUTTON | WS_TABSTOP, 0, 60, 80, 50, 13, 0},
};

const AFX_DLGTEMPLATE kDialogs[] = {
    {IDD_OUTER, DS_SHELLFONT | WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 200, 130, "Outer", 9,
     "MS Shell Dlg", kOuterItems, int(sizeof kOuterItems / sizeof kOuterItems[0])},
    {IDD_INNER, DS_SHELLFONT | DS_MODALFRAME | WS_POPUP | WS_SYSMENU, 0, 0, 0, 130, 60, "", 9, "MS Shell Dlg",
     kInnerItems, int(sizeof kInnerItems / sizeof kInnerItems[0])},
    {IDD_TEXTS, DS_SHELLFONT | DS_MODALFRAME | WS_POPUP | WS_SYSMENU, 0, 0, 0, 120, 100, "", 9, "MS Shell Dlg",
     kTextItems, int(sizeof kTextItems / sizeof kTextItems[0])},
};

const AFX_RESOURCES kResources = {kDialogs, 3, nullptr, 0, nullptr, 0};
struct Register {
  Register() { AfxRegisterResources(&kResources); }
} g_register;

int MulDiv(int a, int b, int c) { return (a * b + c / 2) / c; }

// Records what reaches the dialog.
class Recorder : public CDialog {
 public:
  Recorder(UINT id, const char* name, std::vector<std::string>* log, CWnd* parent = nullptr)
      : CDialog(id, parent), name_(name), log_(log) {}

  Recorder* inner = nullptr;
  INT_PTR innerResult = 0;
  int timers = 0;  // ticks of timer 7
  int otherTimers = 0;  // ticks of the others
  int innerTimersSeen = 0;
  CPoint lastClick{-1, -1};
  int radioA = 0, radioB = 0, check = 0;
  bool exchange = false;

 protected:
  void DoDataExchange(CDataExchange* pDX) override {
    if (!exchange) return;
    DDX_Radio(pDX, IDC_A1, radioA);
    DDX_Radio(pDX, IDC_B1, radioB);
    DDX_Check(pDX, IDC_CHECK, check);
  }
  void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) {
    CDialog::OnActivate(nState, pWndOther, bMinimized);
    std::string other = "none";
    if (pWndOther) other = pWndOther == inner ? "inner" : "other";
    if (auto* r = dynamic_cast<Recorder*>(pWndOther)) other = r->name_;
    log_->push_back(name_ + (nState == WA_INACTIVE ? " inactive, " : " active, ") + other);
  }
  void OnTimer(UINT_PTR id) {
    if (id == 7)
      ++timers;
    else
      ++otherTimers;
    CDialog::OnTimer(id);
  }
  void OnLButtonDown(UINT, CPoint point) { lastClick = point; }
  void OnInner() {
    if (!inner) return;
    int before = timers;
    innerResult = inner->DoModal();
    innerTimersSeen = timers - before;
  }

  std::string name_;
  std::vector<std::string>* log_;

  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Recorder, CDialog)
ON_WM_ACTIVATE()
ON_WM_TIMER()
ON_WM_LBUTTONDOWN()
ON_BN_CLICKED(IDC_INNER, OnInner)
END_MESSAGE_MAP()

class MfcDialog : public DialogTest {
 protected:
  std::vector<std::string> log_;
};

TEST_F(MfcDialog, ControlsSitAtTheirTemplateRectanglesInDialogUnitsOfTheFont) {
  Recorder dlg(IDD_OUTER, "outer", &log_);
  int bx = 0, by = 0;
  CRect client, dialog, text, spin;
  WaitForKeyboard(&dlg, "outer");
  script_.Do("measure", [&] {
    afx_testing::BaseUnits(&dlg, &bx, &by);
    dlg.GetClientRect(&client);
    dlg.GetWindowRect(&dialog);
    dlg.GetDlgItem(IDC_TEXT)->GetWindowRect(&text);
    dlg.GetDlgItem(IDC_SPIN)->GetWindowRect(&spin);
  });
  Key("Escape");
  script_.Start();
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);

  // The units of the 9-point shell face come from the Latin face of its
  // metrics at 12 pixels, Liberation Sans: 52 letters are 368 pixels wide, a
  // line 14 high (the texts' CJK face would give a line of 18).
  EXPECT_EQ(bx, 7);
  EXPECT_EQ(by, 14);
  EXPECT_EQ(client.Width(), MulDiv(200, bx, 4));
  EXPECT_EQ(client.Height(), MulDiv(130, by, 8));
  // No window manager: no frame, the client area is the window.
  EXPECT_EQ(text.left - dialog.left, MulDiv(10, bx, 4));
  EXPECT_EQ(text.top - dialog.top, MulDiv(8, by, 8));
  EXPECT_EQ(text.Width(), MulDiv(80, bx, 4));
  EXPECT_EQ(text.Height(), MulDiv(10, by, 8));
  EXPECT_EQ(spin.Width(), MulDiv(9, bx, 4));
  EXPECT_EQ(spin.Height(), MulDiv(12, by, 8));
}

TEST_F(MfcDialog, TextsShowWholeInControlsOneLatinLineHigh) {
  CDialog dlg(IDD_TEXTS);
  std::vector<std::string> clipped;
  int checked = 0;
  WaitForKeyboard(&dlg, "texts");
  script_.Wait("drawn", [&] { return afx_testing::Drawn(&dlg); });
  script_.Do("look", [&] {
    for (CWnd* c : afx_testing::Controls(&dlg)) {
      std::string detail;
      char text[64] = "";
      c->GetWindowText(text, sizeof text);
      if (!afx_testing::TextFits(c, &detail)) clipped.push_back(std::string(text) + ": " + detail);
      ++checked;
    }
  });
  // A button's new text keeps to the line as well.
  script_.Do("change a text", [&] { dlg.GetDlgItem(933)->SetWindowText("gjpqy 鼠标方向"); });
  script_.Wait("the new text shows whole", [&] { return afx_testing::TextFits(dlg.GetDlgItem(933), nullptr); });
  Key("Escape");
  script_.Start();
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(checked, 6);
  EXPECT_EQ(clipped, std::vector<std::string>());
}

TEST_F(MfcDialog, EnterOnAFocusedButtonOpensANestedDialogAndActivationMovesThereAndBack) {
  Recorder outer(IDD_OUTER, "outer", &log_);
  Recorder inner(IDD_INNER, "inner", &log_, &outer);
  outer.inner = &inner;
  WaitForKeyboard(&outer, "outer");
  // OK, the first tab stop, has the focus; two Tabs along the row reach
  // Inner, and Enter presses the focused button, not the default one.
  Key("Tab");
  Key("Tab");
  Key("Return");
  WaitForKeyboard(&inner, "inner");
  Key("Escape");
  WaitForKeyboard(&outer, "outer again");
  Key("Escape");
  script_.Start();
  EXPECT_EQ(outer.DoModal(), IDCANCEL);
  EXPECT_EQ(outer.innerResult, IDCANCEL);
  std::vector<std::string> want = {"outer active, none",    "outer inactive, inner", "inner active, outer",
                                   "inner inactive, outer", "outer active, inner",   "outer inactive, none"};
  EXPECT_EQ(log_, want);
}

TEST_F(MfcDialog, SwitchingToAnotherProgramAndBackDeactivatesAndReactivates) {
  Recorder dlg(IDD_OUTER, "outer", &log_);
  WaitForKeyboard(&dlg, "outer");
  script_.Do("switch away", [&] { input_->TakeFocus(); });
  script_.Wait("outer deactivated", [&] { return log_.size() == 2; });
  script_.Do("switch back", [&] { input_->ReturnFocus(); });
  WaitForKeyboard(&dlg, "outer again");
  Key("Escape");
  script_.Start();
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  std::vector<std::string> want = {"outer active, none", "outer inactive, none", "outer active, none",
                                   "outer inactive, none"};
  EXPECT_EQ(log_, want);
}

TEST_F(MfcDialog, EnterPressesTheDefaultButtonUnlessItIsDisabled) {
  Recorder dlg(IDD_OUTER, "outer", &log_);
  WaitForKeyboard(&dlg, "outer");
  script_.Do("disable OK", [&] { dlg.GetDlgItem(IDOK)->EnableWindow(FALSE); });
  Key("Return");
  script_.Wait("still open", [&] { return afx_testing::HasKeyboard(&dlg); });
  script_.Do("enable OK, focus the edit", [&] {
    dlg.GetDlgItem(IDOK)->EnableWindow(TRUE);
    Click(&dlg, IDC_EDIT);
  });
  Key("Return");
  script_.Start();
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(MfcDialog, TheWindowManagersCloseCancels) {
  Recorder dlg(IDD_OUTER, "outer", &log_);
  WaitForKeyboard(&dlg, "outer");
  script_.Do("close", [&] {
    testsupport::XWindowInfo info;
    ASSERT_TRUE(testsupport::FindXWindow(testsupport::SharedXvfb().Display(), "Outer", &info));
    testsupport::RequestXWindowClose(testsupport::SharedXvfb().Display(), info.id);
  });
  script_.Start();
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(MfcDialog, RadioGroupsMayHaveNothingCheckedAndStayApart) {
  Recorder dlg(IDD_OUTER, "outer", &log_);
  dlg.exchange = true;
  dlg.radioA = -1;  // none checked
  dlg.radioB = 7;   // outside the group: none checked
  dlg.check = 1;
  int afterLoadA = -2, afterLoadB = -2, afterLoadCheck = -2;
  int clickedA = -2, clickedB = -2, finalCheck = -2;
  WaitForKeyboard(&dlg, "outer");
  script_.Do("read back", [&] {
    dlg.UpdateData(TRUE);
    afterLoadA = dlg.radioA;
    afterLoadB = dlg.radioB;
    afterLoadCheck = dlg.check;
    Click(&dlg, IDC_A3);
  });
  script_.Wait("third checked", [&] { return dlg.GetDlgItem(IDC_A3)->SendMessage(BM_GETCHECK) == BST_CHECKED; });
  script_.Do("click the second group and the check box", [&] {
    Click(&dlg, IDC_B2);
    Click(&dlg, IDC_CHECK);
  });
  script_.Wait("check box cleared",
               [&] { return dlg.GetDlgItem(IDC_CHECK)->SendMessage(BM_GETCHECK) == BST_UNCHECKED; });
  script_.Do("read back again", [&] {
    dlg.UpdateData(TRUE);
    clickedA = dlg.radioA;
    clickedB = dlg.radioB;
    finalCheck = dlg.check;
    // Towards the dialog again: -1 clears the group.
    dlg.radioA = -1;
    dlg.UpdateData(FALSE);
    dlg.UpdateData(TRUE);
  });
  Key("Escape");
  script_.Start();
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(afterLoadA, -1);
  EXPECT_EQ(afterLoadB, -1);
  EXPECT_EQ(afterLoadCheck, 1);
  EXPECT_EQ(clickedA, 2);  // the check box between the groups does not end group A
  EXPECT_EQ(clickedB, 1);
  EXPECT_EQ(finalCheck, 0);
  EXPECT_EQ(dlg.radioA, -1);
}

TEST_F(MfcDialog, UpDownStepsItsBuddyWithinTheRangeWithoutWrapping) {
  Recorder dlg(IDD_OUTER, "outer", &log_);
  std::vector<std::string> seen;
  CSpinButtonCtrl control;
  auto spin = [&] { return &control; };
  WaitForKeyboard(&dlg, "outer");
  script_.Do("range 1..5 at 4", [&] {
    control.SubclassDlgItem(IDC_SPIN, &dlg);
    spin()->SetRange(1, 5);
    dlg.GetDlgItem(IDC_EDIT)->SetWindowText("4");
    Click(&dlg, IDC_EDIT);
  });
  // Each key steps once and the ends hold: no wrapping.
  for (const char* key : {"Up", "Up", "Up"}) Key(key);
  script_.Do("look", [&] { seen.push_back(Text(&dlg, IDC_EDIT)); });
  for (int i = 0; i < 6; ++i) Key("Down");
  script_.Do("look", [&] { seen.push_back(Text(&dlg, IDC_EDIT)); });
  script_.Do("click the upper arrow", [&] {
    CRect r;
    spin()->GetWindowRect(&r);
    input_->Click(r.CenterPoint().x, r.top + 3);
  });
  script_.Wait("2 after the up arrow", [&] { return Text(&dlg, IDC_EDIT) == "2"; });
  script_.Do("turned round", [&] {
    // A lower bound above the upper one turns the arrows round.
    spin()->SetRange(9, 1);
    dlg.GetDlgItem(IDC_EDIT)->SetWindowText("5");
  });
  Key("Up");
  script_.Do("look", [&] { seen.push_back(Text(&dlg, IDC_EDIT)); });
  Key("Escape");
  script_.Start();
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  std::vector<std::string> want = {"5", "1", "4"};
  EXPECT_EQ(seen, want);
}

TEST_F(MfcDialog, UpDownWritesThousandsSeparatorsUnlessTold) {
  Recorder dlg(IDD_OUTER, "outer", &log_);
  std::string withSeparators, without;
  int parsed = 0;
  WaitForKeyboard(&dlg, "outer");
  CSpinButtonCtrl first, second;
  script_.Do("positions", [&] {
    first.SubclassDlgItem(IDC_SPIN, &dlg);
    second.SubclassDlgItem(IDC_SPIN2, &dlg);
    CSpinButtonCtrl* a = &first;
    CSpinButtonCtrl* b = &second;
    a->SetRange(0, 30000);
    b->SetRange(0, 30000);
    a->SetPos(12345);
    b->SetPos(12345);
    withSeparators = Text(&dlg, IDC_EDIT);
    without = Text(&dlg, IDC_EDIT2);
    dlg.GetDlgItem(IDC_EDIT)->SetWindowText("1,500");
    parsed = short(LOWORD(a->GetPos()));
  });
  Key("Escape");
  script_.Start();
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(withSeparators, "12,345");
  EXPECT_EQ(without, "12345");
  EXPECT_EQ(parsed, 1500);
}

TEST_F(MfcDialog, TimersTickRestartAndStopAlsoUnderANestedDialog) {
  Recorder outer(IDD_OUTER, "outer", &log_);
  Recorder inner(IDD_INNER, "inner", &log_, &outer);
  outer.inner = &inner;
  int afterKill = -1, underInner = -1;
  WaitForKeyboard(&outer, "outer");
  script_.Do("start", [&] {
    outer.SetTimer(7, 20, nullptr);
    outer.SetTimer(7, 20, nullptr);  // the same timer again: one timer
  });
  script_.Wait("ticks", [&] { return outer.timers >= 3; });
  script_.Do("open the inner dialog", [&] { Click(&outer, IDC_INNER); });
  WaitForKeyboard(&inner, "inner");
  script_.Do("count", [&] { underInner = outer.timers; });
  script_.Wait("ticks under the inner dialog", [&] { return outer.timers >= underInner + 3; });
  Key("Escape");
  WaitForKeyboard(&outer, "outer again");
  script_.Do("stop", [&] {
    EXPECT_TRUE(outer.KillTimer(7));
    EXPECT_FALSE(outer.KillTimer(7));
    afterKill = outer.timers;
    outer.SetTimer(8, 20, nullptr);
  });
  // A timer of the same period ticks on: a timer 7 left running would too.
  script_.Wait("ticks of another timer", [&] { return outer.otherTimers >= 5; });
  script_.Do("stop the other", [&] { EXPECT_TRUE(outer.KillTimer(8)); });
  Key("Escape");
  script_.Start();
  EXPECT_EQ(outer.DoModal(), IDCANCEL);
  EXPECT_GE(outer.innerTimersSeen, 3);
  EXPECT_EQ(outer.timers, afterKill);
}

TEST_F(MfcDialog, AClickOnAStaticTextReachesTheDialog) {
  Recorder dlg(IDD_OUTER, "outer", &log_);
  CRect text, dialog;
  WaitForKeyboard(&dlg, "outer");
  script_.Do("click the text", [&] {
    dlg.GetDlgItem(IDC_TEXT)->GetWindowRect(&text);
    dlg.GetWindowRect(&dialog);
    input_->Click(text.left + 5, text.top + 4);
  });
  script_.Wait("the click", [&] { return dlg.lastClick.x >= 0; });
  Key("Escape");
  script_.Start();
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.lastClick.x, text.left + 5 - dialog.left);
  EXPECT_EQ(dlg.lastClick.y, text.top + 4 - dialog.top);
}

TEST_F(MfcDialog, WindowTextIsGbkAndNeverCutInsideACharacter) {
  Recorder dlg(IDD_OUTER, "outer", &log_);
  char whole[32] = "", cut[4] = "";
  int wholeLength = -1, cutLength = -1;
  BOOL wasDisabled = -1, nowDisabled = -1;
  WaitForKeyboard(&dlg, "outer");
  script_.Do("texts", [&] {
    CWnd* edit = dlg.GetDlgItem(IDC_EDIT2);
    edit->SetWindowText("1甲乙");
    wholeLength = edit->GetWindowText(whole, sizeof whole);
    cutLength = edit->GetWindowText(cut, sizeof cut);  // room for 3 bytes: "1" and one character
    wasDisabled = edit->EnableWindow(FALSE);
    nowDisabled = edit->EnableWindow(TRUE);
  });
  Key("Escape");
  script_.Start();
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_STREQ(whole, "1甲乙");
  EXPECT_EQ(wholeLength, 5);
  EXPECT_STREQ(cut, "1甲");
  EXPECT_EQ(cutLength, 3);
  EXPECT_FALSE(wasDisabled);
  EXPECT_TRUE(nowDisabled);
}

TEST_F(MfcDialog, MessageBoxIsModalAndEnterAnswersOk) {
  const char* mode = std::getenv("PLATFORM_MESSAGEBOX");
  std::string saved = mode ? mode : "";
  unsetenv("PLATFORM_MESSAGEBOX");
  Recorder dlg(IDD_OUTER, "outer", &log_);
  std::string shown;
  int answer = 0;
  WaitForKeyboard(&dlg, "outer");
  script_.Do("ask", [&] { answer = dlg.MessageBox("出错了", "Korrin", MB_OK | MB_ICONERROR); });
  script_.Start();

  // The box runs its own loop inside the step: a second script drives it.
  testsupport::UiScript box;
  box.OnFailure([] { afx_testing::EndModalLoops(-2); });
  bool hasKeyboard = false;
  testsupport::ShownBox onScreen;
  box.Wait("the box has the keyboard", [&] { return afx_testing::MessageBoxOpen(&shown, &hasKeyboard) && hasKeyboard; });
  box.Do("read what it shows", [&] { testsupport::FindShownMessageBox(&onScreen); });
  box.Do("answer", [&] { input_->Key("Return"); });
  box.Wait("the box is gone", [&] { return !afx_testing::MessageBoxOpen(nullptr, nullptr); });
  WaitForKeyboard(&dlg, "outer again");
  Key("Escape");
  box.Start();
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  if (mode) setenv("PLATFORM_MESSAGEBOX", saved.c_str(), 1);
  EXPECT_EQ(box.Failure(), "");
  EXPECT_EQ(answer, IDOK);
  EXPECT_EQ(shown, u8"出错了");
  EXPECT_EQ(onScreen.title, "Korrin");
  EXPECT_EQ(onScreen.text, u8"出错了");
  EXPECT_EQ(onScreen.fonts, "Noto Sans CJK SC");
  EXPECT_EQ(onScreen.missingGlyphs, 0);
  std::vector<std::string> want = {"outer active, none", "outer inactive, other", "outer active, other",
                                   "outer inactive, none"};
  EXPECT_EQ(log_, want);
}

}  // namespace
