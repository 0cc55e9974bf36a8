// DirectInput keyboard and mouse driven through SDL's event queue.
#include <SDL.h>
#include <dinput.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "devices.h"
#include "platform_testing.h"
#include "test_window.h"

namespace {

// Drives DirectInput keyboard and mouse devices with injected input and checks the returned codes
// and state bytes. Each test gets its own window and DirectInput object from the fixture. Most
// tests then make both devices, give the window the focus, acquire, and only then inject input,
// because a foreground device refuses acquisition without the focus and motion before it is not
// counted. Reads go through the fixture's two devices, and whatever a test leaves non-null is
// released at the end.
class DirectInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(hwnd, nullptr);
    ASSERT_EQ(DirectInput8Create(GetModuleHandleA(nullptr), DIRECTINPUT_VERSION, IID_IDirectInput8A,
                                 reinterpret_cast<void**>(&di), nullptr),
              DI_OK);
  }
  // Runs even when an assertion in SetUp stopped the test, and some tests never call MakeBoth, so
  // each pointer may still be null here. A test that releases one of these itself must also null
  // it.
  void TearDown() override {
    if (keyboard) keyboard->Release();
    if (mouse) mouse->Release();
    if (di) di->Release();
  }
  void MakeBoth() {
    keyboard = MakeDevice(di, hwnd, GUID_SysKeyboard, &c_dfDIKeyboard, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
    mouse = MakeDevice(di, hwnd, GUID_SysMouse, &c_dfDIMouse, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
  }
  // An array parameter is really a pointer, so the size is written out; sizeof out would give the
  // size of a pointer.
  HRESULT Keys(BYTE out[256]) { return keyboard->GetDeviceState(256, out); }
  HRESULT Mouse(DIMOUSESTATE* s) { return mouse->GetDeviceState(sizeof *s, s); }

  testsupport::TestWindow window{"DiTest"};
  // Must stay below window: members are initialised in declaration order, and this one reads
  // window.hwnd.
  HWND hwnd = window.hwnd;
  IDirectInput8A* di = nullptr;
  IDirectInputDevice8A* keyboard = nullptr;
  IDirectInputDevice8A* mouse = nullptr;
};

TEST_F(DirectInputTest, CreationWantsTheModuleHandleAndVersion8) {
  IDirectInput8A* other = nullptr;
  const auto full = reinterpret_cast<uintptr_t>(GetModuleHandleA(nullptr));
  // What a 32-bit read of a 64-bit handle gives.
  const auto cut = reinterpret_cast<HINSTANCE>(full & 0xFFFFFFFFu);
  // A handle that fits in 32 bits survives the cut and would be accepted, so the check is skipped
  // then. For example 0x7F1234567000 becomes 0x34567000, which differs.
  if (cut != GetModuleHandleA(nullptr)) {
    EXPECT_EQ(DirectInput8Create(cut, 0x0800, IID_IDirectInput8A, reinterpret_cast<void**>(&other), nullptr),
              DIERR_INVALIDPARAM);
  }
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(DirectInput8Create(GetModuleHandleA(nullptr), 0x0700, IID_IDirectInput8A,
                               reinterpret_cast<void**>(&other), nullptr),
            DIERR_OLDDIRECTINPUTVERSION);
  EXPECT_EQ(DirectInput8Create(GetModuleHandleA(nullptr), 0x0900, IID_IDirectInput8A,
                               reinterpret_cast<void**>(&other), nullptr),
            DIERR_BETADIRECTINPUTVERSION);
  // Module and version are valid here, so only the interface id, a device GUID, can cause the
  // refusal.
  EXPECT_EQ(DirectInput8Create(GetModuleHandleA(nullptr), 0x0800, GUID_SysMouse, reinterpret_cast<void**>(&other),
                               nullptr),
            DIERR_NOINTERFACE);
  IDirectInputDevice8A* d = nullptr;
  EXPECT_EQ(di->CreateDevice(IID_IDirectInput8A, &d, nullptr), DIERR_DEVICENOTREG);
  EXPECT_EQ(d, nullptr);
}

TEST_F(DirectInputTest, ForegroundDevicesNeedTheFocus) {
  MakeBoth();
  EXPECT_EQ(keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
  EXPECT_EQ(mouse->Acquire(), DIERR_OTHERAPPHASPRIO);
  BYTE keys[256];
  // A refused Acquire leaves the device merely not acquired; DIERR_INPUTLOST is for one that was
  // acquired and then lost the focus.
  EXPECT_EQ(Keys(keys), DIERR_NOTACQUIRED);
  ASSERT_TRUE(platform_testing::GiveFocus(hwnd));
  EXPECT_EQ(keyboard->Acquire(), DI_OK);
  // DI_NOEFFECT is a success code too, but a caller that compares with DI_OK would take it for a
  // failure.
  EXPECT_EQ(keyboard->Acquire(), DI_NOEFFECT);
  EXPECT_EQ(mouse->Acquire(), DI_OK);
}

TEST_F(DirectInputTest, KeysReadDownWhileHeld) {
  MakeBoth();
  platform_testing::GiveFocus(hwnd);
  ASSERT_EQ(keyboard->Acquire(), DI_OK);
  BYTE keys[256];
  platform_testing::PressKey(DIK_W);
  platform_testing::PressKey(DIK_LSHIFT);
  ASSERT_EQ(Keys(keys), DI_OK);
  EXPECT_EQ(keys[DIK_W], 0x80);
  EXPECT_EQ(keys[DIK_LSHIFT], 0x80);
  EXPECT_EQ(keys[DIK_S], 0);
  platform_testing::ReleaseKey(DIK_W);
  ASSERT_EQ(Keys(keys), DI_OK);
  EXPECT_EQ(keys[DIK_W], 0);
  EXPECT_EQ(keys[DIK_LSHIFT], 0x80);
  // One byte short of the 256 the keyboard format fills.
  EXPECT_EQ(keyboard->GetDeviceState(255, keys), DIERR_INVALIDPARAM);
}

// The window system repeats a held key as further presses; after its
// release the key reads up at once, as it always did.
TEST_F(DirectInputTest, RepeatsOfAHeldKeyAreNoNewPress) {
  MakeBoth();
  platform_testing::GiveFocus(hwnd);
  ASSERT_EQ(keyboard->Acquire(), DI_OK);
  BYTE keys[256];
  platform_testing::PressKey(DIK_W);
  ASSERT_EQ(Keys(keys), DI_OK);
  EXPECT_EQ(keys[DIK_W], 0x80);
  // Built by hand so that the repeat flag is set. SDL_PushEvent returns 1 only if the event was
  // queued, so the assertion below shows that no filter dropped it.
  SDL_Event repeat{};
  repeat.type = SDL_KEYDOWN;
  repeat.key.state = SDL_PRESSED;
  repeat.key.repeat = 1;
  repeat.key.keysym.scancode = SDL_SCANCODE_W;
  ASSERT_EQ(SDL_PushEvent(&repeat), 1);
  platform_testing::ReleaseKey(DIK_W);
  ASSERT_EQ(Keys(keys), DI_OK);
  // A press and release between two reads would read down once, so a repeat taken for a new press
  // would give 0x80 here.
  EXPECT_EQ(keys[DIK_W], 0);
}

// Every key code of the header (136 of them) has a key, which reads at its
// own index and only there.
TEST_F(DirectInputTest, EveryKeyCodeReachesItsByte) {
  MakeBoth();
  platform_testing::GiveFocus(hwnd);
  ASSERT_EQ(keyboard->Acquire(), DI_OK);
  int keysWithCode = 0;
  for (int dik = 1; dik < 256; ++dik) {
    // Codes without a key make PressKey return false and are not counted.
    if (!platform_testing::PressKey(static_cast<BYTE>(dik))) continue;
    ++keysWithCode;
    BYTE keys[256];
    ASSERT_EQ(Keys(keys), DI_OK);
    // Also catches a previous key that stayed down after its release. The assertion stops at the
    // first wrong byte instead of reporting up to 256 for each key.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(keys[i], i == dik ? 0x80 : 0) << "key " << dik << " byte " << i;
    platform_testing::ReleaseKey(static_cast<BYTE>(dik));
  }
  EXPECT_EQ(keysWithCode, 136);
  // The count alone would not tell which key is missing, so these are checked by name. The cast to
  // int prints a number, as a BYTE would print as a character.
  for (BYTE dik : {DIK_ESCAPE, DIK_F11, DIK_F12, DIK_LCONTROL, DIK_LMENU, DIK_TAB, DIK_SPACE, DIK_RCONTROL, DIK_UP,
                   DIK_NUMPADENTER, DIK_SYSRQ, DIK_PAUSE, DIK_LWIN, DIK_APPS})
    EXPECT_TRUE(platform_testing::PressKey(dik)) << int(dik);
}

TEST_F(DirectInputTest, LosingTheFocusLosesTheDevicesUntilAcquiredAgain) {
  MakeBoth();
  platform_testing::GiveFocus(hwnd);
  ASSERT_EQ(keyboard->Acquire(), DI_OK);
  ASSERT_EQ(mouse->Acquire(), DI_OK);
  // Leaves a key, a button and unread motion pending when the focus goes.
  platform_testing::PressKey(DIK_D);
  platform_testing::PressMouseButton(0);
  platform_testing::MoveMouse(5, 0);
  platform_testing::TakeFocus(hwnd);
  BYTE keys[256];
  DIMOUSESTATE m;
  // The loss is reported once per device: the second keyboard read gets DIERR_NOTACQUIRED, while
  // the mouse still has its own loss to report.
  EXPECT_EQ(Keys(keys), DIERR_INPUTLOST);
  EXPECT_EQ(Keys(keys), DIERR_NOTACQUIRED);
  EXPECT_EQ(Mouse(&m), DIERR_INPUTLOST);
  EXPECT_EQ(keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
  // Nothing counts while the window is in the background.
  platform_testing::PressKey(DIK_A);
  platform_testing::MoveMouse(7, 7);
  // Getting the focus back does not reacquire the devices; each needs its own Acquire, and neither
  // the 5 moved before the loss nor the 7 moved after it may show up.
  platform_testing::GiveFocus(hwnd);
  ASSERT_EQ(keyboard->Acquire(), DI_OK);
  ASSERT_EQ(mouse->Acquire(), DI_OK);
  ASSERT_EQ(Keys(keys), DI_OK);
  EXPECT_EQ(keys[DIK_D], 0);  // released with the focus
  EXPECT_EQ(keys[DIK_A], 0);
  ASSERT_EQ(Mouse(&m), DI_OK);
  EXPECT_EQ(m.lX, 0);
  EXPECT_EQ(m.lY, 0);
  EXPECT_EQ(m.rgbButtons[0], 0);
}

TEST_F(DirectInputTest, MouseMotionAndWheelAreSummedSinceTheLastRead) {
  MakeBoth();
  platform_testing::GiveFocus(hwnd);
  platform_testing::MoveMouse(50, 50);  // before the acquisition: not counted
  ASSERT_EQ(mouse->Acquire(), DI_OK);
  platform_testing::MoveMouse(3, 4);
  platform_testing::MoveMouse(-1, 2);
  platform_testing::TurnWheel(2);
  platform_testing::TurnWheel(-1);
  platform_testing::PressMouseButton(1);
  DIMOUSESTATE m;
  ASSERT_EQ(Mouse(&m), DI_OK);
  // The moves add up to 3 - 1 = 2 across and 4 + 2 = 6 down; the wheel turns 2 - 1 = 1 notch,
  // which is one WHEEL_DELTA.
  EXPECT_EQ(m.lX, 2);
  EXPECT_EQ(m.lY, 6);
  EXPECT_EQ(m.lZ, WHEEL_DELTA);
  EXPECT_EQ(m.rgbButtons[0], 0);
  EXPECT_EQ(m.rgbButtons[1], 0x80);
  // Reading resets the axes to zero, but buttons report their current state.
  ASSERT_EQ(Mouse(&m), DI_OK);
  EXPECT_EQ(m.lX, 0);
  EXPECT_EQ(m.lY, 0);
  EXPECT_EQ(m.lZ, 0);
  EXPECT_EQ(m.rgbButtons[1], 0x80);  // still held
  platform_testing::ReleaseMouseButton(1);
  ASSERT_EQ(Mouse(&m), DI_OK);
  EXPECT_EQ(m.rgbButtons[1], 0);
}

TEST_F(DirectInputTest, FormatAndLevelRules) {
  IDirectInputDevice8A* d = nullptr;
  ASSERT_EQ(di->CreateDevice(GUID_SysMouse, &d, nullptr), DI_OK);
  EXPECT_EQ(d->Acquire(), DIERR_INVALIDPARAM);  // no data format yet
  EXPECT_EQ(d->SetDataFormat(&c_dfDIKeyboard), DIERR_INVALIDPARAM);
  EXPECT_EQ(d->SetDataFormat(&c_dfDIMouse), DI_OK);
  EXPECT_EQ(d->SetCooperativeLevel(hwnd, DISCL_EXCLUSIVE | DISCL_BACKGROUND), DIERR_UNSUPPORTED);
  EXPECT_EQ(d->SetCooperativeLevel(hwnd, DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND), DIERR_INVALIDPARAM);
  EXPECT_EQ(d->SetCooperativeLevel(reinterpret_cast<HWND>(0x1234), DISCL_EXCLUSIVE | DISCL_FOREGROUND), E_HANDLE);
  // Background access reads without the focus.
  ASSERT_EQ(d->SetCooperativeLevel(hwnd, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND), DI_OK);
  ASSERT_EQ(d->Acquire(), DI_OK);
  // The format is locked while the device is acquired, even against setting the same one again.
  EXPECT_EQ(d->SetDataFormat(&c_dfDIMouse), DIERR_ACQUIRED);
  DIMOUSESTATE m;
  EXPECT_EQ(d->GetDeviceState(sizeof m, &m), DI_OK);
  EXPECT_EQ(d->Unacquire(), DI_OK);
  EXPECT_EQ(d->Unacquire(), DI_NOEFFECT);
  // This device is local to the test, so TearDown does not release it.
  d->Release();
}

// Devices keep their DirectInput object: any release order is safe.
TEST_F(DirectInputTest, DevicesOutliveTheirDirectInputObject) {
  MakeBoth();
  platform_testing::GiveFocus(hwnd);
  ASSERT_EQ(mouse->Acquire(), DI_OK);
  // Drops the fixture's reference while both devices live; without the null below, TearDown would
  // release the object a second time.
  di->Release();
  di = nullptr;
  platform_testing::MoveMouse(1, 1);
  DIMOUSESTATE m;
  EXPECT_EQ(Mouse(&m), DI_OK);
  EXPECT_EQ(m.lX, 1);
}

}  // namespace
