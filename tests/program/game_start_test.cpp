// The game program as a whole, started in a fresh folder.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "game_folder.h"
#include "test_process.h"
#include "xvfb.h"

using namespace testsupport;

namespace {

const char kGame[] = KORRIN_GAME_EXE;
const std::string kGateMessage = u8"请运行 Korrin.exe ";
const std::string kRulesMessage = u8"文件未找到:Planes.rul";
const std::string kDirectXMessage =
    u8"初始化失败.请确保您已经正确安装了DirectX9.0,或者本游戏不支持您的显卡.";

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  size_t at = s.find(from);
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

struct GateCase {
  const char* name;
  const char* config;  // null: no settings file at all
  bool open;
  friend void PrintTo(const GateCase& c, std::ostream* os) { *os << c.name; }
};

const GateCase kGateCases[] = {
    {"NoFile", nullptr, false},
    {"NoKey", "[Game]\r\nStage=1\r\n", false},
    {"Zero", "; 设置\r\n[Game]\r\nAccept=0\r\nStage=2\r\n", false},
    {"Letters", "[Game]\r\nAccept=abc\r\n", false},
    {"One", "; 设置\r\n[Game]\r\nAccept=1\r\nStage=2\r\n", true},
    {"Two", "[Game]\nAccept=2\n", true},
    {"MinusOne", "[Game]\r\nAccept=-1\r\n", true},
};

class LaunchGate : public ::testing::TestWithParam<GateCase> {};

TEST_P(LaunchGate, OnlyTheLauncherOpensIt) {
  const GateCase& c = GetParam();
  TempDir dir;
  std::string cfg = dir.File("Config.cfg");
  if (c.config) WriteFile(cfg, c.config);

  Process game(kGame, dir.path(), {});
  ASSERT_TRUE(game.Started());
  ProcessResult r = game.Wait(60000);

  if (!c.open) {
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.stdErr.find(kGateMessage), std::string::npos) << r.stdErr;
    if (c.config)
      EXPECT_EQ(ReadFile(cfg), c.config);
    else
      EXPECT_FALSE(FileExists(cfg));
    return;
  }
  // Past the gate, the missing rules file ends the game in order: its
  // message, the gate closed again, and an exit code that tells a failed
  // start from a quit. No other byte changes.
  EXPECT_EQ(r.exitCode, 1) << r.stdErr;
  EXPECT_NE(r.stdErr.find(kRulesMessage), std::string::npos) << r.stdErr;
  EXPECT_EQ(r.stdErr.find(kGateMessage), std::string::npos);
  std::string before = c.config;
  size_t key = before.find("ccept");
  size_t value = before.find('=', key) + 1;
  size_t end = before.find_first_of("\r\n", value);
  EXPECT_EQ(ReadFile(cfg), before.substr(0, key - 1) + "Accept=0" + before.substr(end)) << ReadFile(cfg);
}

INSTANTIATE_TEST_SUITE_P(Cases, LaunchGate, ::testing::ValuesIn(kGateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The sample settings with the gate open, and the rules file, in the
// folder: only the display can fail the start. The settings written.
std::string SampleFolder(const TempDir& dir,
                         const std::vector<std::pair<std::string, std::string>>& changes = {}) {
  std::string config = Replace(ReadFile(std::string(KORRIN_SOURCE_DIR) + "/data/Config.cfg"), "Accept=0", "Accept=1");
  for (const auto& change : changes) {
    EXPECT_NE(config.find(change.first), std::string::npos) << change.first;
    config = Replace(config, change.first, change.second);
  }
  WriteFile(dir.File("Config.cfg"), config);
  WriteFile(dir.File("Planes.rul"), ReadFile(std::string(KORRIN_SOURCE_DIR) + "/data/Planes.rul"));
  return config;
}

// Display settings the device cannot be made from: the game shows its
// DirectX message, closes the gate and ends with a non-zero exit code, so
// that whoever started it can tell the failure from a quit.
TEST(GameDevice, SettingsWithoutADeviceShowTheDirectXMessageAndFail) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::string>> changes;
  } cases[] = {
      {"UnlistedMode", {{"Resolution_Width=800", "Resolution_Width=1000"}}},
      {"OddSize", {{"Resolution_Width=800", "Resolution_Width=123"}, {"Resolution_Height=600", "Resolution_Height=77"}}},
      {"NoSuchAdapter", {{"Device=OpenGL Display Adapter", "Device=Another Adapter"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string config = SampleFolder(dir, c.changes);
    Process game(kGame, dir.path(), {});
    ASSERT_TRUE(game.Started());
    ProcessResult r = game.Wait(60000);
    EXPECT_EQ(r.exitCode, 1) << r.stdErr;
    EXPECT_NE(r.stdErr.find(kDirectXMessage), std::string::npos) << r.stdErr;
    EXPECT_EQ(ReadFile(dir.File("Config.cfg")), Replace(config, "Accept=1", "Accept=0"));
  }
}

// A display named that cannot be opened (its X server has ended) fails the
// start as every failed start does: at once, saying which display, the
// gate closed, exit code 1. The game never goes on to play unseen on the
// off-screen driver, whatever SDL_VIDEODRIVER asks.
TEST(GameWindow, ADisplayWithoutItsServerFailsTheStart) {
  const std::string display = DisplayWithoutServer();
  const char* drivers[] = {"SDL_VIDEODRIVER", "SDL_VIDEODRIVER=", "SDL_VIDEODRIVER=x11", "SDL_VIDEODRIVER=bogus"};
  for (const char* driver : drivers) {
    SCOPED_TRACE(driver);
    TempDir dir;
    const std::string config = SampleFolder(dir);
    Process game(kGame, dir.path(), {"DISPLAY=" + display, "WAYLAND_DISPLAY", driver});
    ASSERT_TRUE(game.Started());
    const ProcessResult r = game.Wait(60000);
    EXPECT_EQ(r.exitCode, 1) << r.stdErr;
    EXPECT_NE(r.stdErr.find("DISPLAY=" + display), std::string::npos) << r.stdErr;
    EXPECT_NE(r.stdErr.find(kDirectXMessage), std::string::npos) << r.stdErr;
    EXPECT_EQ(ReadFile(dir.File("Config.cfg")), Replace(config, "Accept=1", "Accept=0"));
  }
}

// Without Planes.rul the start fails also where the device is made (the
// sample settings, a mode the off-screen display lists): the rules'
// message, exit code 1, the gate closed.
TEST(GameRules, MissingRulesFailAStartThatHasItsDevice) {
  TempDir dir;
  LayOutGameFolder(dir.path(), KORRIN_SOURCE_DIR, KORRIN_ASSETS, 1);
  ASSERT_EQ(std::remove(dir.File("Planes.rul").c_str()), 0);
  const std::string config = ReadFile(dir.File("Config.cfg"));
  Process game(kGame, dir.path(), {});
  ASSERT_TRUE(game.Started());
  const ProcessResult r = game.Wait(120000);
  EXPECT_EQ(r.exitCode, 1) << r.stdErr;
  EXPECT_NE(r.stdErr.find(kRulesMessage), std::string::npos) << r.stdErr;
  EXPECT_EQ(r.stdErr.find(kDirectXMessage), std::string::npos) << r.stdErr;
  EXPECT_EQ(ReadFile(dir.File("Config.cfg")), Replace(config, "Accept=1", "Accept=0"));
}

// Full screen on a real X server takes the modes its output offers (one
// added through XRandR) and the common sizes that fit on its screen, shown
// scaled over it; any other size fails the start.
struct ModeCase {
  const char* name;
  int screenWidth, screenHeight;
  bool addMode;  // 1152 x 864 added to the output
  int width, height;
  bool starts;
  friend void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }
};

const ModeCase kModeCases[] = {
    {"AddedMode", 1600, 1200, true, 1152, 864, true},
    {"SizeNotListed", 1600, 1200, true, 1300, 700, false},
    {"LargerThanTheScreen", 1024, 768, false, 1920, 1080, false},
    {"SampleSettings", 1024, 768, false, 800, 600, true},
};

class FullScreenMode : public ::testing::TestWithParam<ModeCase> {};

// Width and height from a PNG file's header, 0 x 0 when it is none.
std::pair<int, int> PngSize(const std::string& bytes) {
  if (bytes.size() < 24 || bytes.compare(12, 4, "IHDR") != 0) return {0, 0};
  auto at = [&](size_t i) {
    return int(uint8_t(bytes[i])) << 24 | int(uint8_t(bytes[i + 1])) << 16 | int(uint8_t(bytes[i + 2])) << 8 |
           int(uint8_t(bytes[i + 3]));
  };
  return {at(16), at(20)};
}

TEST_P(FullScreenMode, StartsOnlyWhereTheDisplayListsIt) {
  const ModeCase& c = GetParam();
  Xvfb x(c.screenWidth, c.screenHeight);
  ASSERT_TRUE(x.Available()) << x.Why();
  if (c.addMode) {
    ASSERT_EQ(AddOutputMode(x.Display(), 1152, 864), "");
  }
  TempDir dir;
  LayOutGameFolder(dir.path(), KORRIN_SOURCE_DIR, KORRIN_ASSETS, 1);
  SetDisplaySize(dir.path(), c.width, c.height);
  const std::string config = ReadFile(dir.File("Config.cfg"));
  Process game(kGame, dir.path(),
               {"DISPLAY=" + x.Display(), "SDL_VIDEODRIVER=x11", "KORRIN_CLOCK_STEP_MS=41", "KORRIN_END_TICK=20",
                "KORRIN_DUMP_TICKS=20", "KORRIN_DUMP_DIR=" + dir.path()});
  ASSERT_TRUE(game.Started());
  // Whether the window ever covered the screen while the game ran.
  bool covered = false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (game.Running() && std::chrono::steady_clock::now() < end) {
    XWindowInfo info;
    covered = covered || (FindXWindow(x.Display(), "Korrin v1.0", &info) && info.width == c.screenWidth &&
                          info.height == c.screenHeight);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const ProcessResult r = game.Wait(120000);
  if (c.starts) {
    EXPECT_EQ(r.exitCode, 0) << r.stdErr;
    EXPECT_TRUE(covered);
    EXPECT_EQ(PngSize(ReadFile(dir.File(FrameFile(20)))), std::make_pair(c.width, c.height));
  } else {
    EXPECT_EQ(r.exitCode, 1) << r.stdErr;
    EXPECT_NE(r.stdErr.find(kDirectXMessage), std::string::npos) << r.stdErr;
    EXPECT_FALSE(FileExists(dir.File(FrameFile(20))));
    EXPECT_EQ(ReadFile(dir.File("Config.cfg")), Replace(config, "Accept=1", "Accept=0"));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, FullScreenMode, ::testing::ValuesIn(kModeCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GameWindow, OpensAndClosesOnRequest) {
  Xvfb x(800, 600);
  ASSERT_TRUE(x.Available()) << x.Why();
  TempDir dir;
  const std::string config = SampleFolder(dir);

  Process game(kGame, dir.path(), {"DISPLAY=" + x.Display(), "SDL_VIDEODRIVER=x11"});
  ASSERT_TRUE(game.Started());
  XWindowInfo info;
  bool found = false;
  for (int i = 0; i < 300 && !found && game.Running(); ++i) {
    found = FindXWindow(x.Display(), "Korrin v1.0", &info);
    if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_TRUE(found) << game.Wait(1000).stdErr;
  EXPECT_EQ(info.width, 800);
  EXPECT_EQ(info.height, 600);

  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(RequestXWindowClose(x.Display(), info.id));
  ProcessResult r = game.Wait(30000);
  EXPECT_EQ(r.exitCode, 0) << r.stdErr;
  std::string after = ReadFile(dir.File("Config.cfg"));
  EXPECT_EQ(after, Replace(config, "Accept=1", "Accept=0"));
}

// The window manager's close (Alt+F4 sends the same request) at moments of
// the start, full screen: whenever it comes, the game ends in order. Left
// full screen and withdrawn, the window is taken out of the manager's frame
// while the game still takes its window events; a late one must not lead
// to a request on the frame the manager destroys meanwhile (an X error,
// which ends the game with code 1 before its clean-up). That race is won or
// lost by the manager's timing, so each moment is tried a few times.
enum class Since {
  kShown,       // the window appears
  kFullScreen,  // it covers the screen: the device is made, the stage loads
  kDrawn,       // the stage shows on the screen
};

struct CloseMoment {
  const char* name;
  Since since;
  int afterMs;
  friend void PrintTo(const CloseMoment& m, std::ostream* os) { *os << m.name; }
};

const CloseMoment kCloseMoments[] = {
    {"WindowAppears", Since::kShown, 0},
    {"FullScreen", Since::kFullScreen, 0},
    {"Loading", Since::kFullScreen, 150},
    {"StageStarts", Since::kDrawn, 0},
    {"StageFirstSecond", Since::kDrawn, 800},
};
constexpr int kClosesPerMoment = 4;
constexpr int kScreenWidth = 1024, kScreenHeight = 768;

class CloseDuringStart : public ::testing::TestWithParam<CloseMoment> {
 protected:
  // One server and manager for the moments a run takes: the games come
  // one at a time.
  static void SetUpTestSuite() {
    x_ = new Xvfb(kScreenWidth, kScreenHeight);
    if (x_->Available()) wm_ = new WindowManager(x_->Display());
  }
  static void TearDownTestSuite() {
    delete wm_;
    delete x_;
    wm_ = nullptr;
    x_ = nullptr;
  }
  static Xvfb* x_;
  static WindowManager* wm_;
};
Xvfb* CloseDuringStart::x_ = nullptr;
WindowManager* CloseDuringStart::wm_ = nullptr;

// Waits until the condition holds while the game runs; false when the game
// ended first or the wait ran out.
bool WaitWhileRunning(Process& game, const std::function<bool()>& holds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(kXStartSeconds);
  while (game.Running() && std::chrono::steady_clock::now() < end) {
    if (holds()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST_P(CloseDuringStart, EndsInOrder) {
  const CloseMoment& m = GetParam();
  ASSERT_TRUE(x_->Available()) << x_->Why();
  ASSERT_TRUE(wm_->Available()) << wm_->Why();
  const std::string display = x_->Display();
  for (int i = 0; i < kClosesPerMoment; ++i) {
    SCOPED_TRACE("close " + std::to_string(i + 1));
    TempDir dir;
    LayOutGameFolder(dir.path(), KORRIN_SOURCE_DIR, KORRIN_ASSETS, 1);
    Process game(kGame, dir.path(), {"DISPLAY=" + display, "SDL_VIDEODRIVER=x11"});
    ASSERT_TRUE(game.Started());
    XWindowInfo info;
    ASSERT_TRUE(WaitWhileRunning(game, [&] { return FindXWindow(display, "Korrin v1.0", &info); }))
        << "no window: " << game.Wait(1000).stdErr;
    if (m.since != Since::kShown) {
      ASSERT_TRUE(WaitWhileRunning(game, [&] {
        return FindXWindow(display, "Korrin v1.0", &info) && info.width == kScreenWidth &&
               info.height == kScreenHeight;
      })) << "never full screen: " << game.Wait(1000).stdErr;
    }
    if (m.since == Since::kDrawn) {
      ASSERT_TRUE(WaitWhileRunning(game, [&] { return ScreenShowsPicture(display); }))
          << "the stage never showed: " << game.Wait(1000).stdErr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(m.afterMs));
    ASSERT_TRUE(RequestXWindowClose(display, info.id));
    const ProcessResult r = game.Wait(120000);
    EXPECT_EQ(r.exitCode, 0) << r.stdErr;
    EXPECT_EQ(r.stdErr.find("X Error"), std::string::npos) << r.stdErr;
    EXPECT_EQ(ProfileNumber(dir.File("Config.cfg"), "Accept"), 0);
    if (HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Moments, CloseDuringStart, ::testing::ValuesIn(kCloseMoments),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
