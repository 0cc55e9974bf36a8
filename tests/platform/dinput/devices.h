// A device made the way the programs make theirs: data format and
// cooperative level set, not yet acquired.
#pragma once

#include <dinput.h>
#include <gtest/gtest.h>

inline IDirectInputDevice8A* MakeDevice(IDirectInput8A* di, HWND hwnd, REFGUID guid, const DIDATAFORMAT* format,
                                        DWORD level) {
  IDirectInputDevice8A* d = nullptr;
  EXPECT_EQ(di->CreateDevice(guid, &d, nullptr), DI_OK);
  EXPECT_EQ(d->SetDataFormat(format), DI_OK);
  EXPECT_EQ(d->SetCooperativeLevel(hwnd, level), DI_OK);
  return d;
}
