// What tests of dialogs need beyond the MFC calls: when a window can take
// real input, the message boxes of the layer, and a way out of modal loops
// when a test fails. Nothing here changes what a person sees.
#pragma once

#include <afxwin.h>

#include <string>
#include <vector>

namespace afx_testing {

// Whether the dialog is on the screen and has the window system's keyboard
// focus, so that real key events reach it.
bool HasKeyboard(CWnd* dialog);
// Whether the dialog has drawn itself since it was shown.
bool Drawn(CWnd* dialog);
// Whether a message box of the layer is open; its text (UTF-8) and whether
// it has the keyboard.
bool MessageBoxOpen(std::string* text, bool* hasKeyboard);
// Ends every modal loop that runs, innermost first: dialogs with result,
// message boxes as answered.
void EndModalLoops(int result);
// Whether the control's text shows whole: the ink of its glyphs, where they
// are drawn, lies inside the control's rectangle and the room its widget
// gives the text (an edit: its text on one line fits the edit's text area);
// detail tells the sizes.
bool TextFits(CWnd* control, std::string* detail);
// The controls of a dialog in template order.
std::vector<CWnd*> Controls(CWnd* dialog);
// The dialog's base units: average character width and height in pixels.
void BaseUnits(CWnd* dialog, int* x, int* y);
// The period in milliseconds of the window's timer, 0 when it has none
// with this id.
UINT TimerPeriod(CWnd* window, UINT_PTR id);

}  // namespace afx_testing
