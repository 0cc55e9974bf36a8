// Hooks through which tests drive the platform layer in-process. The
// programs never call them; without them the layer behaves as for a player.
//
// Whole-program runs are driven through the environment instead:
//   PLATFORM_MESSAGEBOX=stderr  MessageBoxA writes "caption: text" (UTF-8)
//                               to standard error and answers at once with
//                               the default button, as it does without a
//                               display.
//   PLATFORM_WINDOWED=1         a full-screen device stays in its window
//                               (0 or not set: full screen as asked).
#pragma once

#include <windows.h>

#include <functional>

namespace platform_testing {

// ---- Clock (timeGetTime, GetTickCount) -----------------------------------
// From now on the clock reads ms until changed; Sleep does not move it.
void SetTime(DWORD ms);
// Moves the fixed clock on (32-bit wrap-around); starts from the real
// time when the clock was not fixed yet.
void AdvanceTime(DWORD ms);
// Back to the real clock.
void UseRealTime();

// ---- Message queue ----------------------------------------------------------
// Called each time GetMessageA finds no message and would wait. The hook
// must make progress (post a message, close a window); GetMessageA looks
// again after it returns. An empty function removes the hook.
void SetMessageWaitHook(std::function<void()> hook);
// Drops posted messages, a pending quit and events not yet taken from SDL.
void ResetMessageQueue();
// ResetMessageQueue, and also destroys every window (and the SDL windows
// kept for a GL context that nothing holds), unregisters every class,
// removes the wait hook and goes back to the real clock.
void ResetAll();

// ---- The window manager, as if the user acted ----------------------------
// Each goes through SDL's event queue and arrives as the window system's
// event would; false for a handle that is not one of our windows.
bool RequestClose(HWND hwnd);  // the close button: WM_CLOSE
bool Minimize(HWND hwnd);      // WM_SIZE, SIZE_MINIMIZED
bool Restore(HWND hwnd);       // WM_SIZE, SIZE_RESTORED with the client size
// The pointer moves to pixel (x, y) of the window's client area: where
// GetCursorPos reports it from then on.
bool PlaceCursor(HWND hwnd, int x, int y);

// ---- Exit code ----------------------------------------------------------------
// main() returns code in place of WinMain's result: how a scripted run of a
// whole program reports a failure of its own.
void SetExitCode(int code);
// The code set, or fallback when none was.
int ExitCode(int fallback);

}  // namespace platform_testing

// ==== Direct3D 9 device (platform/d3d9) ======================================
struct IDirect3DDevice9;

namespace platform_testing {

// Marks a device lost, as when the display was taken away: its
// TestCooperativeLevel and Present fail with D3DERR_DEVICELOST until the
// mark is cleared.
void SetDeviceLost(IDirect3DDevice9* device, bool lost);

// What the devices of the process have sent to GL so far: totals that a
// benchmark reads before and after a frame.
struct DrawCounters {
  unsigned long long draws;            // primitives calls that reached GL
  unsigned long long stateChanges;     // Set* calls that changed the state record
  unsigned long long programSwitches;  // generated programs made current
  unsigned long long textureUploads;   // texture levels sent to GL
  unsigned long long textureBytes;
  unsigned long long vertexBytes;      // vertex and index data sent to GL
  unsigned long long targetSwitches;   // render targets bound for drawing
  unsigned long long presents;
};
DrawCounters ReadDrawCounters();

// Whether the device draws its back buffer straight into its window.
bool BackBufferInWindow(IDirect3DDevice9* device);

// Reads a value of PLATFORM_WINDOWED (null or empty: not set): windowed
// for "1"; false for a value other than "1", "0" or none, which the
// devices take as not set and a whole-program run refuses.
bool ReadWindowedSetting(const char* value, bool* windowed);

}  // namespace platform_testing

// ==== Keyboard and mouse (platform/dinput) ====================================
// Each goes through SDL's event queue as the window system's event would and
// reaches the input devices at once. Keys, motion, wheel and buttons count
// only while one of our windows has the focus, as on the desktop.
namespace platform_testing {

bool PressKey(BYTE dik);  // DIK_* code; false for a code with no key
bool ReleaseKey(BYTE dik);
bool MoveMouse(LONG dx, LONG dy);
bool TurnWheel(int notches);  // positive: away from the user
bool PressMouseButton(int button);  // 0 left, 1 right, 2 middle, 3 side
bool ReleaseMouseButton(int button);
// The window gains or loses the keyboard focus (false for no window of ours).
bool GiveFocus(HWND hwnd);
bool TakeFocus(HWND hwnd);

}  // namespace platform_testing

// ==== Sound (platform/dmusic) ===================================================
namespace platform_testing {

enum class AudioDevice {
  Default,   // OpenAL's default device (silent play when there is none)
  Loopback,  // OpenAL's loopback device: sound comes only out of RenderAudio
  Silent,    // as on a machine without sound: everything plays silently
};
// The device the next InitAudio opens; loopback devices mix stereo float
// at loopbackRate.
void UseAudioDevice(AudioDevice kind, int loopbackRate = 44100);
// Mixes frames of interleaved stereo float from the newest device; false
// when it is no loopback device or is gone.
bool RenderAudio(float* out, int frames);
// Called after each change of what a device plays has reached its mixer (a
// setting applied at once, deferred settings committed, plays started or
// stopped), outside the layer's lock: the moments at which a mixer may mix.
// A test can mix there (RenderAudio) to hear every state the mixer could.
// An empty function removes the hook.
void SetAudioChangeHook(std::function<void()> hook);
// Plays still sounding on the newest device.
int PlayingVoices();
// Forgets the decoded sounds kept for later loads.
void ClearSoundCache();

}  // namespace platform_testing
