// A scripted run of the real game in a folder of its own, and its saved
// frames read back.
#pragma once

#include <png.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "game_folder.h"
#include "test_process.h"

namespace played {

using namespace testsupport;

inline const char kGame[] = KORRIN_GAME_EXE;
#if defined(__SANITIZE_ADDRESS__)
inline const bool kSanitized = true;
#else
inline const bool kSanitized = false;
#endif
// Frames of 640 x 480, the smallest mode the adapter lists: the runs stay
// short, also under the sanitizers.
inline const int kWidth = 640, kHeight = 480;

struct Image {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
  // Pixels of rows [y0, y1), left of the radar, that pass the test on
  // (r, g, b).
  int Count(int y0, int y1, const std::function<bool(int, int, int)>& pass) const {
    int n = 0;
    for (int y = std::max(y0, 0); y < std::min(y1, height); ++y)
      for (int x = 0; x < width - 140; ++x) {
        const unsigned char* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
        n += pass(p[0], p[1], p[2]) ? 1 : 0;
      }
    return n;
  }
};

inline Image ReadPng(const std::string& path) {
  Image img;
  png_image png = {};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return img;
  png.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> buffer(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, buffer.data(), 0, nullptr)) return img;
  img.width = static_cast<int>(png.width);
  img.height = static_cast<int>(png.height);
  img.rgb.swap(buffer);
  return img;
}

// Keys pressed together on one tick and let go on another.
inline std::string Keys(int down, int up, std::initializer_list<const char*> keys) {
  std::string s;
  for (const char* k : keys) s += "tick " + std::to_string(down) + " key " + k + " down\n";
  for (const char* k : keys) s += "tick " + std::to_string(up) + " key " + k + " up\n";
  return s;
}

// A game folder at stage iStage and one scripted run in it.
class GameRun {
 public:
  explicit GameRun(int iStage) {
    LayOutGameFolder(dir_.path(), KORRIN_SOURCE_DIR, KORRIN_ASSETS, iStage);
    SetDisplaySize(dir_.path(), kWidth, kHeight);
  }
  std::string File(const std::string& name) const { return dir_.File(name); }
  // A stage file of the run's own (the folder's are links to the data's).
  void WriteStage(int n, const std::string& text) const {
    const std::string path = dir_.File("Stage/Stage" + std::to_string(n) + ".stg");
    std::remove(path.c_str());
    WriteFile(path, text);
  }
  void Start(const std::string& script, int endTick, const std::vector<int>& dumps, unsigned seed = 7) {
    WriteFile(dir_.File("script.txt"), script);
    std::string list;
    for (int t : dumps) list += (list.empty() ? "" : ",") + std::to_string(t);
    game_ = std::make_unique<Process>(
        kGame, dir_.path(),
        std::vector<std::string>{"KORRIN_RANDOM_SEED=" + std::to_string(seed), "KORRIN_CLOCK_STEP_MS=41",
                                 "KORRIN_END_TICK=" + std::to_string(endTick), "KORRIN_DUMP_TICKS=" + list,
                                 "KORRIN_DUMP_DIR=" + dir_.path(), "KORRIN_SCRIPT=" + dir_.File("script.txt")});
  }
  Process& game() { return *game_; }
  ProcessResult Wait() { return game_->Wait(kSanitized ? 1800000 : 600000); }
  Image Frame(int tick) const { return ReadPng(dir_.File(FrameFile(tick))); }
  int LastStage() const { return ProfileNumber(dir_.File("Config.cfg"), "LastStage"); }
  int Accept() const { return ProfileNumber(dir_.File("Config.cfg"), "Accept"); }

 private:
  TempDir dir_;
  std::unique_ptr<Process> game_;
};

}  // namespace played
