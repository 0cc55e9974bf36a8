// What the display-settings tool offers and stores: the one adapter of the
// Direct3D layer and the full-screen modes it lists (those its devices
// take), written as the keys of section "Pixtune" of .\Config.cfg that the
// game reads.
#pragma once

#include <string>
#include <vector>

namespace pixtune {

// The description of the layer's one adapter; the game takes the adapter
// whose description equals "Device" exactly.
constexpr char kAdapterName[] = "OpenGL Display Adapter";

struct DisplayMode {
  int width = 0;
  int height = 0;
  int refreshRate = 0;  // hertz; 0 when the display does not say
  int format = 22;      // D3DFORMAT of the back buffer
};

// The adapter's modes in the desktop's format, largest first, each size
// and rate once. Empty without a display.
std::vector<DisplayMode> ListDisplayModes();

// The stored mode, or none (width 0).
DisplayMode StoredMode();

// Writes the adapter and the mode to section "Pixtune"; false when the file
// cannot be written.
bool SaveMode(const DisplayMode& mode);

// "1024 x 768, 60 赫兹, 32 位": the tool speaks the launcher's language, and
// like the launcher's its texts are GBK.
std::string Describe(const DisplayMode& mode);

// GBK text as UTF-8, for GTK; empty when it does not convert.
std::string Utf8(const std::string& gbk);

}  // namespace pixtune
