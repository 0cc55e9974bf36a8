#include "DisplayModes.h"

#include <d3d9.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace pixtune {
namespace {

constexpr char kConfig[] = ".\\Config.cfg";
constexpr char kSection[] = "Pixtune";
// D3DFORMAT values: X8R8G8B8, R5G6B5; D24S8 for depth and stencil.
constexpr int kX8R8G8B8 = 22, kR5G6B5 = 23, kD24S8 = 75;
constexpr int kDeviceTypeHal = 1;

bool WriteInt(const char* key, int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return WritePrivateProfileStringA(kSection, key, text, kConfig) != FALSE;
}

}  // namespace

std::vector<DisplayMode> ListDisplayModes() {
  std::vector<DisplayMode> modes;
  IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
  if (!d3d) return modes;
  // The modes of the desktop's format, which the tool stores as the back
  // buffer's format too.
  D3DDISPLAYMODE desktop;
  if (d3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &desktop) == D3D_OK) {
    const UINT count = d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT, desktop.Format);
    for (UINT i = 0; i < count; ++i) {
      D3DDISPLAYMODE m;
      if (d3d->EnumAdapterModes(D3DADAPTER_DEFAULT, desktop.Format, i, &m) != D3D_OK) continue;
      DisplayMode mode;
      mode.width = int(m.Width);
      mode.height = int(m.Height);
      mode.refreshRate = int(m.RefreshRate);
      mode.format = int(m.Format);
      modes.push_back(mode);
    }
  }
  d3d->Release();
  // The layer lists the smallest first; the tool offers the largest first.
  std::reverse(modes.begin(), modes.end());
  return modes;
}

DisplayMode StoredMode() {
  DisplayMode mode;
  mode.width = int(GetPrivateProfileIntA(kSection, "Resolution_Width", 0, kConfig));
  mode.height = int(GetPrivateProfileIntA(kSection, "Resolution_Height", 0, kConfig));
  mode.refreshRate = int(GetPrivateProfileIntA(kSection, "RefreshRate", 0, kConfig));
  mode.format = int(GetPrivateProfileIntA(kSection, "BackFormat", kX8R8G8B8, kConfig));
  return mode;
}

bool SaveMode(const DisplayMode& mode) {
  bool ok = WritePrivateProfileStringA(kSection, "Device", kAdapterName, kConfig) != FALSE;
  ok = WriteInt("DeviceType", kDeviceTypeHal) && ok;
  ok = WriteInt("Resolution_Width", mode.width) && ok;
  ok = WriteInt("Resolution_Height", mode.height) && ok;
  ok = WriteInt("Format", mode.format) && ok;
  ok = WriteInt("RefreshRate", mode.refreshRate) && ok;
  ok = WriteInt("BackFormat", mode.format) && ok;
  ok = WriteInt("D/SFormat", kD24S8) && ok;
  return ok;
}

std::string Describe(const DisplayMode& mode) {
  std::string text = std::to_string(mode.width) + " x " + std::to_string(mode.height);
  if (mode.refreshRate > 0) text += ", " + std::to_string(mode.refreshRate) + " 赫兹";
  text += mode.format == kR5G6B5 ? ", 16 位" : ", 32 位";
  return text;
}

std::string Utf8(const std::string& gbk) {
  std::string out;
  if (gbk.empty()) return out;
  const int n = MultiByteToWideChar(CP_ACP, 0, gbk.data(), int(gbk.size()), nullptr, 0);
  std::vector<WCHAR> wide(size_t(n > 0 ? n : 0));
  if (n <= 0 || MultiByteToWideChar(CP_ACP, 0, gbk.data(), int(gbk.size()), wide.data(), n) != n) return out;
  for (WCHAR w : wide) {
    const uint32_t c = uint32_t(w);
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace pixtune
