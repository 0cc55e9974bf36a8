// The whole program's frame rate on the software renderer, beside a peer
// game flying a mission in the same run, and beside other builds.
//
// Each run starts a program under its own Xvfb (1024 x 768), full screen at
// 1024 x 768 or in an 800 x 600 window:
//   - our game on a stage flies a scripted course. The game's frames are
//     counted over a window of its logic ticks (KORRIN_FRAME_STATS), from
//     tick kWarmupTicks (loading and the stage's banner are over) to the
//     window's end, where the game quits itself: every run covers the same
//     flight whatever its speed. Only the first frame after a tick shows a
//     new view; the frames drawn before the next tick repeat it.
//   - GL-117 (Debian's gl-117, an air-combat game on OpenGL and SDL 1.2) is
//     led through its menu to its training free flight by pointer clicks and
//     flown low over its hills with the nose near level, its elevator by the
//     pointer (its mouse stick) from what its screen shows, its rudder on a
//     course of our course's shape (XTest). Its clock is the real one, so
//     its window is the same span of flight time (ticks of 40 ms) after the
//     same lead-in from the mission's start. A preloaded library notes the
//     time of each of its frames and its fog's colour, and starts its random
//     numbers over at each click of its menu, so that its mission is laid
//     out the same way in every run. Each flight is judged from looks at its
//     screen twice a second (peer_view.h): one where ground filled too little
//     of the view in more than a fifth of the looks, the aircraft was
//     destroyed, a red-out or black-out hid the view, the picture froze or
//     the world went black is rejected and flown again.
// A round runs, for every stage, GL-117 and then the stage with every build
// (their order turning from round to round); the ratios are taken between
// these neighbouring runs and their median and spread over the rounds
// printed. Each run's line gives
// the processor time other programs took during its window (in cores) and
// the load average, so that a disturbed run shows.
//
//   bench_frames [--rounds N] [--ticks N] [--stages 1,36,28,33] [--threads 1,d]
//                [--modes full,window] [--no-peer] [--game path]... [--peer-shots folder]
//
// --game runs another build of the game (over this tree's data and assets),
// so that builds are compared in one run. --peer-shots saves a picture of
// the peer's screen each second of its runs, to check its flight by eye,
// into the folder (made when missing); a picture that cannot be saved
// makes the bench fail at its end.
// Threads: the rasteriser's (LP_NUM_THREADS); d leaves Mesa's default (one
// per core).
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "game_folder.h"
#include "peer_view.h"
#include "test_process.h"
#include "xvfb.h"

using namespace testsupport;

namespace {

const char kPeer[] = "/usr/games/gl-117";
// Loading and the stage's banner (210 frames, and every tick has its
// frame) are over by this tick.
const unsigned long kWarmupTicks = 210;
const double kTickSeconds = 0.040;
// GL-117 now and then crashes or misses a click of its menu: a run is
// flown again up to this many times.
const int kPeerAttempts = 5;

struct Options {
  int rounds = 3;
  unsigned long ticks = 500;
  std::vector<int> stages = {1, 36, 28, 33};
  std::vector<std::string> threads = {"1", "d"};
  std::vector<std::string> modes = {"full", "window"};
  bool peer = true;
  std::vector<std::string> games = {KORRIN_GAME_EXE};
  std::string peerShots;
};

std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  std::stringstream in(s);
  for (std::string w; std::getline(in, w, ',');)
    if (!w.empty()) out.push_back(w);
  return out;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return v[i];
}

double Now() {
  timespec ts = {};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void Sleep(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// ---- the machine's load ------------------------------------------------------

// The processors' busy time and that of this program and its children (the
// X server and the measured program), in clock ticks of /proc.
struct CpuSample {
  bool ok = false;
  double at = 0;
  long long busy = 0, own = 0;
};

// The fields of /proc/PID/stat from the third (the state) on; empty when
// the process has gone.
std::vector<std::string> StatFields(const std::string& pid) {
  std::ifstream f("/proc/" + pid + "/stat");
  std::string text;
  std::getline(f, text);
  std::vector<std::string> fields;
  const size_t close = text.rfind(')');  // the name may hold anything
  if (close == std::string::npos) return fields;
  std::istringstream w(text.substr(close + 1));
  for (std::string field; w >> field;) fields.push_back(field);
  return fields;
}

// Its user and system time (fields 14 and 15), -1 when it has gone.
long long ProcessTicks(int pid) {
  const std::vector<std::string> f = StatFields(std::to_string(pid));
  return f.size() < 13 ? -1 : std::atoll(f[11].c_str()) + std::atoll(f[12].c_str());
}

std::vector<int> OwnProcesses() {
  std::vector<int> pids = {getpid()};
  DIR* d = opendir("/proc");
  if (!d) return pids;
  while (dirent* e = readdir(d)) {
    const std::vector<std::string> f = StatFields(e->d_name);
    if (f.size() > 1 && std::atoi(f[1].c_str()) == getpid()) pids.push_back(std::atoi(e->d_name));
  }
  closedir(d);
  return pids;
}

CpuSample SampleCpu(const std::vector<int>& pids) {
  CpuSample s;
  s.at = Now();
  std::ifstream f("/proc/stat");
  std::string cpu;
  long long user, nice, system, idle, iowait, irq, softirq, steal;
  if (!(f >> cpu >> user >> nice >> system >> idle >> iowait >> irq >> softirq >> steal)) return s;
  s.busy = user + nice + system + irq + softirq + steal;
  for (int pid : pids) {
    const long long t = ProcessTicks(pid);
    if (t < 0) return s;  // one has ended: its time is no longer known
    s.own += t;
  }
  s.ok = true;
  return s;
}

struct Load {
  double others = -1;  // processors other programs kept busy, on average
  double average = -1;  // the one-minute load average at the window's end
};

Load LoadBetween(const CpuSample& a, const CpuSample& b) {
  Load l;
  if (a.ok && b.ok && b.at > a.at) {
    const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
    l.others = std::max(0.0, static_cast<double>((b.busy - a.busy) - (b.own - a.own)) / hz / (b.at - a.at));
  }
  std::ifstream f("/proc/loadavg");
  f >> l.average;
  return l;
}

// ---- our game --------------------------------------------------------------------

struct RunFigures {
  bool ok = false;
  std::string why;  // when not ok
  double fps = 0, views = 0;  // frames and new views per second
  double medMs = 0, p95Ms = 0;
  bool counted = false;  // the renderer's figures below are known
  std::string note;  // what the run showed, when it is worth a word
  double draws = 0, states = 0, programs = 0, uploads = 0, uploadKb = 0, vertexKb = 0, targets = 0;
  Load load;
};

// The window's frames from the game's figures: those of ticks after the
// first up to the last.
RunFigures CountGameFrames(const std::string& path, unsigned long first, unsigned long last) {
  RunFigures f;
  std::ifstream in(path);
  std::string line;
  std::vector<double> frameMs;
  double wall = 0;
  unsigned long lastTick = 0, views = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream w(line);
    unsigned long frame, tick;
    double ms, cpu, d, s, p, u, ub, vb, t;
    if (!(w >> frame >> tick >> ms >> cpu >> d >> s >> p >> u >> ub >> vb >> t)) continue;
    if (tick > first && tick <= last) {
      if (tick != lastTick) ++views;
      wall += ms;
      frameMs.push_back(ms);
      f.draws += d;
      f.states += s;
      f.programs += p;
      f.uploads += u;
      f.uploadKb += ub / 1024.0;
      f.vertexKb += vb / 1024.0;
      f.targets += t;
    }
    lastTick = tick;
  }
  if (lastTick < last || wall <= 0) {
    f.why = "the game's figures end at tick " + std::to_string(lastTick);
    return f;
  }
  const double n = static_cast<double>(frameMs.size());
  for (double* x : {&f.draws, &f.states, &f.programs, &f.uploads, &f.uploadKb, &f.vertexKb, &f.targets}) *x /= n;
  f.ok = f.counted = true;
  f.fps = n * 1000.0 / wall;
  f.views = static_cast<double>(views) * 1000.0 / wall;
  f.medMs = Percentile(frameMs, 0.5);
  f.p95Ms = Percentile(frameMs, 0.95);
  return f;
}

// The last tick in the game's figures so far, read as the file grows.
class TickWatch {
 public:
  explicit TickWatch(std::string path) : path_(std::move(path)) {}
  unsigned long Tick() {
    std::ifstream in(path_);
    in.seekg(static_cast<std::streamoff>(offset_));
    std::string line;
    while (std::getline(in, line) && !in.eof()) {
      offset_ += line.size() + 1;
      unsigned long frame, tick;
      if (line[0] != '#' && std::sscanf(line.c_str(), "%lu %lu", &frame, &tick) == 2) tick_ = tick;
    }
    return tick_;
  }

 private:
  std::string path_;
  size_t offset_ = 0;
  unsigned long tick_ = 0;
};

// A course that keeps the view moving over ground, sky and the enemies:
// wide turns both ways with climbs and dives between them.
std::string Course() {
  std::string s;
  for (int t = 40; t < 6000; t += 2) {
    const int phase = (t / 40) % 6;
    int dx = 0, dy = 0;
    if (phase == 0 || phase == 1) dx = 10;
    if (phase == 2) dy = -6;
    if (phase == 3 || phase == 4) dx = -10;
    if (phase == 5) dy = 6;
    s += "tick " + std::to_string(t) + " mouse " + std::to_string(dx) + " " + std::to_string(dy) + "\n";
  }
  return s;
}

std::vector<std::string> ThreadEnv(const std::string& threads) {
  if (threads == "d") return {};
  return {"LP_NUM_THREADS=" + threads};
}

RunFigures RunGame(const Options& o, const std::string& exe, int stage, const std::string& mode,
                   const std::string& threads) {
  TempDir dir;
  LayOutGameFolder(dir.path(), KORRIN_SOURCE_DIR, KORRIN_ASSETS, stage);
  const bool full = mode == "full";
  SetDisplaySize(dir.path(), full ? 1024 : 800, full ? 768 : 600);
  WriteFile(dir.File("course.txt"), Course());
  Xvfb x(1024, 768);
  RunFigures f;
  if (!x.Available()) {
    f.why = "no Xvfb";
    return f;
  }
  const unsigned long last = kWarmupTicks + o.ticks;
  std::vector<std::string> env = {"DISPLAY=" + x.Display(), "KORRIN_FRAME_STATS=" + dir.File("stats.txt"),
                                  "KORRIN_SCRIPT=" + dir.File("course.txt"), "KORRIN_RANDOM_SEED=7",
                                  "KORRIN_END_TICK=" + std::to_string(last), "ALSOFT_DRIVERS=null",
                                  "PLATFORM_MESSAGEBOX=stderr", "SDL_VIDEODRIVER=x11"};
  if (!full) env.push_back("PLATFORM_WINDOWED=1");
  for (const std::string& e : ThreadEnv(threads)) env.push_back(e);
  Process game(exe, dir.path(), env);
  if (!game.Started()) {
    f.why = exe + " did not start";
    return f;
  }
  // The load is sampled while the game is inside its window.
  TickWatch watch(dir.File("stats.txt"));
  std::vector<int> pids;
  CpuSample begin, end;
  const double deadline = Now() + 60.0 + 0.5 * static_cast<double>(last);
  while (game.Running() && Now() < deadline) {
    const unsigned long tick = watch.Tick();
    if (!begin.ok && tick >= kWarmupTicks) {
      pids = OwnProcesses();
      begin = SampleCpu(pids);
    } else if (begin.ok && tick < last) {
      const CpuSample s = SampleCpu(pids);
      if (s.ok) end = s;
    }
    Sleep(0.1);
  }
  const Load load = LoadBetween(begin, end);
  const ProcessResult r = game.Wait(0);
  f = CountGameFrames(dir.File("stats.txt"), kWarmupTicks, last);
  f.load = load;
  if (r.exitCode != 0 && f.ok) f.why = "it ended with " + std::to_string(r.exitCode);
  if (r.exitCode != 0) {
    f.ok = false;
    if (!r.stdErr.empty()) f.why += ": " + r.stdErr.substr(0, 300);
  }
  return f;
}

// ---- GL-117 ---------------------------------------------------------------------

// GL-117's window on its X server: found, looked at and driven through XTest.
class PeerScreen {
 public:
  explicit PeerScreen(const std::string& display) : dpy_(XOpenDisplay(display.c_str())) {
    // A window that goes while it is read gives an error, not the end of
    // the bench.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    int event, error, major, minor;
    if (dpy_ && !XTestQueryExtension(dpy_, &event, &error, &major, &minor)) {
      XCloseDisplay(dpy_);
      dpy_ = nullptr;
    }
  }
  ~PeerScreen() {
    if (dpy_) XCloseDisplay(dpy_);
  }
  bool Open() const { return dpy_ != nullptr; }

  // The top window shown on the screen (there is no window manager: its
  // position is on the screen).
  bool FindWindow() {
    Window root = DefaultRootWindow(dpy_), parent, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(dpy_, root, &root, &parent, &children, &n)) return false;
    bool found = false;
    for (unsigned int i = 0; i < n; ++i) {  // bottom to top
      XWindowAttributes a;
      if (!XGetWindowAttributes(dpy_, children[i], &a) || a.map_state != IsViewable || a.width < 64) continue;
      found = true;
      x_ = a.x;
      y_ = a.y;
      w_ = a.width;
      h_ = a.height;
    }
    if (children) XFree(children);
    return found;
  }

  // Pixels of a rectangle of the window as the screen shows them,
  // 0xRRGGBB row by row; empty when they cannot be read.
  std::vector<uint32_t> Grab(int left, int top, int width, int height) {
    std::vector<uint32_t> out;
    XImage* im = XGetImage(dpy_, DefaultRootWindow(dpy_), x_ + left, y_ + top, static_cast<unsigned>(width),
                           static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!im) return out;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) out.push_back(static_cast<uint32_t>(XGetPixel(im, x, y)) & 0xFFFFFF);
    XDestroyImage(im);
    return out;
  }
  uint32_t Pixel(double fx, double fy) {
    const std::vector<uint32_t> p =
        Grab(std::min(w_ - 1, static_cast<int>(fx * w_)), std::min(h_ - 1, static_cast<int>(fy * h_)), 1, 1);
    return p.empty() ? 0 : p[0];
  }

  // The length of the HUD's height bar (RHEIGHT, above ground), 0 to 1 of
  // its full length; the bar is a translucent yellow over the view, so it
  // reads as the column whose red stands well above its blue beside the
  // columns next to it.
  double HeightBar() {
    const int left = static_cast<int>(672 / 1024.0 * w_), bar = static_cast<int>(683 / 1024.0 * w_) - left,
              right = static_cast<int>(694 / 1024.0 * w_) - left;
    const int bottom = static_cast<int>(462 / 768.0 * h_), top = static_cast<int>(304 / 768.0 * h_);
    const int width = right + 1, height = bottom - top + 1;
    const std::vector<uint32_t> p = Grab(left, top, width, height);
    if (p.empty()) return -1;
    auto redOverBlue = [&](int x, int y) {
      const uint32_t c = p[static_cast<size_t>(y * width + x)];
      return static_cast<int>((c >> 16) & 0xFF) - static_cast<int>(c & 0xFF);
    };
    // From the bottom up; a line of the HUD may cross it.
    int hits = 0, length = 0;
    for (int y = height - 1; y >= 0; --y) {
      const int rise = redOverBlue(bar, y) - std::max(redOverBlue(0, y), redOverBlue(right, y));
      const int seen = height - y;
      if (rise > 50) {
        ++hits;
        length = seen;
      } else if (seen > 8 && hits * 10 < seen * 6) {
        break;
      }
    }
    return static_cast<double>(length) / static_cast<double>(height);
  }

  void MoveTo(double fx, double fy) {
    XTestFakeMotionEvent(dpy_, -1, x_ + static_cast<int>(fx * w_), y_ + static_cast<int>(fy * h_), CurrentTime);
    XFlush(dpy_);
  }
  void Click() {
    XTestFakeButtonEvent(dpy_, 1, True, CurrentTime);
    XFlush(dpy_);
    Sleep(0.05);
    XTestFakeButtonEvent(dpy_, 1, False, CurrentTime);
    XFlush(dpy_);
  }
  void Key(KeySym key, bool down) {
    XTestFakeKeyEvent(dpy_, XKeysymToKeycode(dpy_, key), down ? True : False, CurrentTime);
    XFlush(dpy_);
  }

  // What the view shows down a few columns clear of the HUD's larger
  // parts.
  peer_view::View ReadColumns() {
    std::vector<std::vector<uint32_t>> columns;
    for (double fx : {0.16, 0.3, 0.41, 0.59, 0.7, 0.9}) {
      columns.push_back(Grab(std::min(w_ - 1, static_cast<int>(fx * w_)), 0, 1, h_));
      if (columns.back().empty()) return peer_view::View();
    }
    return peer_view::Look(columns, fog_);
  }
  // The fog's colour, as the program set it (0xRRGGBB).
  void SetFog(uint32_t fog) { fog_ = fog; }

  // What the HUD shows (peer_view::ReadHud) at its radar disc at the
  // bottom, across its rim at six points. It is gone while the aircraft
  // explodes and in the menus.
  peer_view::Hud Hud() {
    constexpr double kX = 0.5, kY = 0.857, kRx = 0.083, kRy = 0.103;
    std::vector<std::pair<uint32_t, uint32_t>> rim;
    for (double a : {0.0, 0.8, 1.57, 2.35, 3.14, 4.0})
      rim.emplace_back(Pixel(kX + 0.9 * kRx * std::cos(a), kY - 0.9 * kRy * std::sin(a)),
                       Pixel(kX + 1.1 * kRx * std::cos(a), kY - 1.1 * kRy * std::sin(a)));
    return peer_view::ReadHud(rim);
  }

  // False and why when the picture was read but its file not written.
  bool Save(const std::string& path, std::string* why) {
    const std::vector<uint32_t> texels = Grab(0, 0, w_, h_);
    return texels.empty() || peer_view::SavePicture(path, w_, h_, texels, why);
  }

 private:
  Display* dpy_;
  int x_ = 0, y_ = 0, w_ = 0, h_ = 0;
  uint32_t fog_ = 0x808080;
};

// A point of a menu item's box clear of its text, as fractions of the
// window (the menu scales with it). A box is a translucent blue; the one
// under the pointer turns yellow.
struct MenuItem {
  const char* name;
  double x, y;
};
const MenuItem kTraining = {"TRAINING", 340 / 1024.0, 142 / 768.0};
const MenuItem kFreeFlight = {"FREE FLIGHT", 780 / 1024.0, 254 / 768.0};
const MenuItem kStartMission = {"START MISSION", 870 / 1024.0, 561 / 768.0};

bool IsBox(uint32_t c) {
  const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  return b > std::max(r, g) + 80;
}
bool IsLitBox(uint32_t c) {
  const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
  return r > 140 && g > 140 && b < 90;
}

bool Shows(PeerScreen& s, const MenuItem& item) {
  const uint32_t c = s.Pixel(item.x, item.y);
  return IsBox(c) || IsLitBox(c);
}

// Waits for the item to show, points at it until it lights up and clicks
// until the screen it leads to shows (a click is now and then lost).
bool ChooseItem(PeerScreen& s, int peer, const MenuItem& item, const std::function<bool()>& led, double again,
                double timeout) {
  const double end = Now() + timeout;
  s.FindWindow();  // the program may have opened another
  while (Now() < end && !Shows(s, item)) Sleep(0.1);
  while (Now() < end) {
    // The pointer's own cross is drawn where it points: it points beside
    // the place looked at.
    s.MoveTo(item.x - 0.06, item.y);
    for (double lit = Now() + 3.0; Now() < lit && !IsLitBox(s.Pixel(item.x, item.y));) Sleep(0.05);
    kill(peer, SIGUSR1);  // the click starts its random numbers over
    s.Click();
    for (const double wait = Now() + again; Now() < std::min(wait, end); Sleep(0.1))
      if (led()) return true;
  }
  return false;
}

// GL-117 is flown by its "mouse easy" controls: the pointer's place from
// the middle of the window is the stick, up and down the elevator, sideways
// the rudder (its configuration leaves the ailerons out of it).
constexpr double kStickY = 0.25;  // full elevator, of the window's height

// The rudder turns it on a course of the same shape as ours, phases of 40
// ticks: a right turn over two phases, one straight, a left turn over two,
// one straight. seconds: from the mission's start; the pointer's place
// sideways, of the window's width.
double PeerRudder(double seconds) {
  const double phase = 40 * kTickSeconds;
  constexpr double kRudder = 0.08;
  if (seconds < phase) return 0;
  const int at = static_cast<int>(seconds / phase - 1) % 6;
  return at < 2 ? kRudder : at == 3 || at == 4 ? -kRudder : 0.0;
}

// Keeps GL-117 low over its hills with the nose near level, so that its
// view shows ground and sky as ours does. The picture is its attitude: the
// share of the view below the horizon is held near a target, higher when
// the HUD's height bar says the aircraft is high or climbing, lower when it
// is low or sinking. Ground filling the view's upper half stands above the
// aircraft (the nose is near level): a hill ahead, which pulls up, as does
// the ground close below.
class PeerPilot {
 public:
  static constexpr double kHeld = 0.2;  // the height bar's length held
  // The elevator, -1 (nose down) to 1 (pull up). bar: the height bar's
  // length (0 to 1, -1 unread).
  double Step(double now, double bar, const peer_view::View& view) {
    const double below = view.below;
    if (below < 0) return 0;
    const double dt = lastAt_ >= 0 ? now - lastAt_ : 0;
    lastAt_ = now;
    // The bar reads wrong now and then where the HUD crosses it: the
    // middle of the last three readings.
    if (bar >= 0) {
      bars_[n_++ % 3] = bar;
      if (n_ >= 3) bar = std::max(std::min(bars_[0], bars_[1]), std::min(std::max(bars_[0], bars_[1]), bars_[2]));
    }
    if (dt > 0) {
      belowRate_ = 0.5 * belowRate_ + 0.5 * (below - lastBelow_) / dt;
      if (bar >= 0 && lastBar_ >= 0) barRate_ = 0.7 * barRate_ + 0.3 * (bar - lastBar_) / dt;
    }
    lastBelow_ = below;
    if (bar >= 0) lastBar_ = bar;
    // Height: the horizon higher in the view (the nose lower) when high or
    // climbing, lower when low or sinking. The nose's place that holds the
    // height moves with the speed: it is learnt as the flight goes (the
    // integral of the height's error).
    double target = 0.5;
    if (lastBar_ >= 0) {
      trim_ = std::clamp(trim_ + 0.2 * (lastBar_ - kHeld) * dt, -0.2, 0.2);
      target = std::clamp(0.5 + trim_ + 0.6 * (lastBar_ - kHeld) + 0.8 * barRate_, 0.3, 0.75);
    }
    double pitch = std::clamp(1.5 * (below - target) + 0.4 * belowRate_, -1.0, 1.0);
    // With the horizon out of the view the attitude is unknown: back gently.
    if (below < 0.08) pitch = std::max(pitch, -0.4);
    if (below > 0.95) pitch = std::min(pitch, 0.4);
    if (view.groundAbove > 0.45) pitch = std::max(pitch, view.groundAbove);
    if (lastBar_ >= 0 && lastBar_ < 0.08 && below > 0.35) pitch = std::max(pitch, 0.5);
    return pitch;
  }

 private:
  double bars_[3] = {0, 0, 0};
  int n_ = 0;
  double lastAt_ = -1, lastBelow_ = 0, belowRate_ = 0, lastBar_ = -1, barRate_ = 0, trim_ = 0;
};

// The pictures of GL-117's screen (--peer-shots) whose file could not be
// written.
struct LostShots {
  int count = 0;
  std::string first;  // why the first could not
};

RunFigures RunPeer(const Options& o, const std::string& mode, const std::string& threads, const std::string& tag,
                   LostShots& lost) {
  RunFigures f;
  TempDir home;
  std::filesystem::create_directories(home.File(".gl-117"));
  const bool full = mode == "full";
  // Its own defaults (quality 2, view 50: what its configuration file names
  // as such) at the size of the case; keyboard piloting; sound off.
  WriteFile(home.File(".gl-117/conf"), std::string(" width = ") + (full ? "1024" : "800") +
                                            "\n height = " + (full ? "768" : "600") +
                                            "\n bpp = 32\n fullscreen = " + (full ? "1" : "0") +
                                            "\n quality = 2\n view = 50\n dithering = 1\n antialiasing = 1\n"
                                            " specialeffects = 1\n dynamiclighting = 1\n sound = 0\n music = 0\n"
                                            " controls = 1\n difficulty = 1\n brightness = 0\n physics = 0\n");
  // The mouse as the stick, its place from the middle (not its moves); its
  // sideways travel all rudder, none of it rolls.
  WriteFile(home.File(".gl-117/conf.interface"),
            " mouse_sensitivity = 100\n mouse_reverse = 0\n mouse_relative = 0\n mouse_autorudder = 100\n");
  Xvfb x(1024, 768);
  if (!x.Available()) {
    f.why = "no Xvfb";
    return f;
  }
  const std::string log = home.File("frames.txt");
  std::vector<std::string> env = {"DISPLAY=" + x.Display(), "HOME=" + home.path(), "SDL_AUDIODRIVER=dummy",
                                  "LD_PRELOAD=" KORRIN_PEER_HOOKS, "BENCH_FRAME_LOG=" + log,
                                  "BENCH_FOG_LOG=" + home.File("fog.txt")};
  for (const std::string& e : ThreadEnv(threads)) env.push_back(e);
  // The peer talks on its standard output: it goes to /dev/null, not into
  // the table.
  std::fflush(stdout);
  const int saved = dup(1);
  const int null = open("/dev/null", O_WRONLY);
  dup2(null, 1);
  Process peer(kPeer, home.path(), env);
  dup2(saved, 1);
  close(saved);
  close(null);

  PeerScreen s(x.Display());
  if (!s.Open()) {
    f.why = "no XTest on the X server";
    return f;
  }
  const double shown = Now() + 60.0;
  while (!s.FindWindow() && Now() < shown && peer.Running()) Sleep(0.2);
  if (!s.FindWindow()) {
    f.why = "GL-117 showed no window";
    return f;
  }
  int shot = 0;
  auto save = [&] {
    if (!o.peerShots.empty()) {
      char name[128];
      std::snprintf(name, sizeof(name), "/gl117_%s_%03d.png", tag.c_str(), shot++);
      std::string why;
      if (!s.Save(o.peerShots + name, &why) && !lost.count++) {
        // The first is told at once; the bench fails at its end.
        lost.first = why;
        std::fprintf(stderr, "bench_frames: %s\n", why.c_str());
      }
    }
  };
  auto box = [&](double x, double y) { return IsBox(s.Pixel(x, y)); };
  auto briefing = [&] { return Shows(s, kStartMission); };
  const std::vector<std::tuple<MenuItem, std::function<bool()>, double>> menu = {
      // The training list's heading is a box where the main menu shows a
      // grey one.
      {kTraining, [&] { return box(800 / 1024.0, 119 / 768.0); }, 5.0},
      {kFreeFlight, briefing, 5.0},
      // Its loading takes a while.
      {kStartMission, [&] { return !briefing(); }, 30.0}};
  for (const auto& [item, led, again] : menu) {
    if (!ChooseItem(s, peer.Pid(), item, led, again, 90.0)) {
      save();
      f.why = std::string("GL-117's menu item ") + item.name + " led nowhere";
      return f;
    }
  }
  const double start = Now();
  s.MoveTo(0.5, 0.5);  // keys go to the window under the pointer

  const double lead = static_cast<double>(kWarmupTicks) * kTickSeconds;
  const double span = static_cast<double>(o.ticks) * kTickSeconds;
  // Full throttle (9): its mission starts it at a speed that falls away,
  // and a slow aircraft sinks with its nose up.
  s.Key(XK_9, true);
  Sleep(0.1);
  s.Key(XK_9, false);
  PeerPilot pilot;
  peer_view::Flight flight;
  double nextReading = 0, nextFog = 0;
  peer_view::View view;  // the last reading, a tenth of a second old at most
  std::vector<int> pids;
  CpuSample begin;
  double nextLook = start + lead, nextShot = start;
  while (Now() < start + lead + span && peer.Running()) {
    const double t = Now();
    if (t >= nextFog) {
      std::ifstream fog(home.File("fog.txt"));
      int r, g, b;
      if (fog >> r >> g >> b) s.SetFog(static_cast<uint32_t>((r & 0xFF) << 16 | (g & 0xFF) << 8 | (b & 0xFF)));
      nextFog = t + 1.0;
    }
    if (t >= nextReading) {
      nextReading = t + 0.1;
      const double bar = s.HeightBar();
      view = s.ReadColumns();
      const double pitch = pilot.Step(t, bar, view);
      // The pointer above the middle pulls up.
      s.MoveTo(0.5 + PeerRudder(t - start), 0.5 - kStickY * pitch);
    }
    if (!begin.ok && t >= start + lead) {
      pids = OwnProcesses();
      begin = SampleCpu(pids);
    }
    if (begin.ok && t >= nextLook) {
      flight.Look(view, s.Hud());
      nextLook += 0.5;
    }
    if (!o.peerShots.empty() && t >= nextShot) {
      save();
      nextShot += 1.0;
    }
    Sleep(0.01);
  }
  const double windowEnd = Now();
  const CpuSample end = SampleCpu(pids);
  f.load = LoadBetween(begin, end);
  const bool alive = peer.Running();
  const ProcessResult ended = peer.Wait(0);
  if (!alive) {
    f.why = ended.exitCode >= 0 ? "GL-117 ended during its flight with " + std::to_string(ended.exitCode)
                                : std::string("GL-117 was ended by a signal during its flight");
    return f;
  }
  // Its frames shown inside the window.
  std::ifstream in(log);
  std::vector<double> times;
  for (long long ns; in >> ns;) {
    const double at = static_cast<double>(ns) * 1e-9;
    if (at > start + lead && at <= windowEnd) times.push_back(at);
  }
  if (times.size() < 2) {
    f.why = "GL-117 showed " + std::to_string(times.size()) + " frames in its window";
    return f;
  }
  std::vector<double> frameMs;
  for (size_t i = 1; i < times.size(); ++i) frameMs.push_back((times[i] - times[i - 1]) * 1000.0);
  f.fps = static_cast<double>(times.size()) / (windowEnd - start - lead);
  f.views = f.fps;  // its frames all count as new views
  f.medMs = Percentile(frameMs, 0.5);
  f.p95Ms = Percentile(frameMs, 0.95);
  f.note = flight.Text();
  std::string rejected = flight.Rejected();
  // A stall of a second is a frozen picture too, also between two looks.
  if (rejected.empty() && *std::max_element(frameMs.begin(), frameMs.end()) > 1000.0)
    rejected = "its picture froze";
  f.ok = rejected.empty();
  if (!f.ok) f.why = "rejected: " + rejected + "; " + f.note;
  return f;
}

// ---- the table -------------------------------------------------------------------

void Row(const std::string& what, const RunFigures& f) {
  std::printf("%-22s", what.c_str());
  if (f.fps > 0) {
    std::printf(" %6.1f", f.fps);
    if (f.counted)
      std::printf(" %6.1f", f.views);
    else
      std::printf(" %6s", "");
    std::printf(" %7.2f %7.2f", f.medMs, f.p95Ms);
  } else {
    std::printf(" %6s %6s %7s %7s", "", "", "", "");
  }
  if (f.counted)
    std::printf(" %6.0f %6.0f %5.0f %5.1f %7.1f %7.1f %4.1f", f.draws, f.states, f.programs, f.uploads, f.uploadKb,
                f.vertexKb, f.targets);
  else
    std::printf(" %6s %6s %5s %5s %7s %7s %4s", "", "", "", "", "", "", "");
  if (f.load.others >= 0)
    std::printf(" %6.2f", f.load.others);
  else
    std::printf(" %6s", "?");
  std::printf(" %5.2f", f.load.average);
  if (!f.ok) std::printf("  %s", f.why.c_str());
  if (f.ok && !f.note.empty()) std::printf("  %s", f.note.c_str());
  std::printf("\n");
  std::fflush(stdout);
}

// A ratio over the rounds: its median, lowest and highest.
struct Spread {
  std::vector<double> v;
  std::string Text() const {
    if (v.empty()) return "-";
    std::vector<double> sorted = v;
    std::sort(sorted.begin(), sorted.end());
    const size_t n = sorted.size();
    const double median = n % 2 ? sorted[n / 2] : 0.5 * (sorted[n / 2 - 1] + sorted[n / 2]);
    char s[64];
    std::snprintf(s, sizeof(s), "%.2f x [%.2f, %.2f]", median, sorted.front(), sorted.back());
    return s;
  }
};

// One case against another, round by round: frames a second and new views
// a second (GL-117's frames count as its views).
struct Comparison {
  std::string what, against;
  Spread frames, views;
};

void Measure(const Options& o, const std::string& mode, const std::string& threads, LostShots& lost) {
  const std::string where = (mode == "full" ? "1024x768 full" : "800x600 window") + std::string(", threads ") +
                            (threads == "d" ? "default" : threads);
  std::printf("-- %s\n", where.c_str());
  std::printf("%-22s %6s %6s %7s %7s %6s %6s %5s %5s %7s %7s %4s %6s %5s\n", "round, case", "fps", "views",
              "med ms", "p95 ms", "draws", "states", "progs", "texup", "tex KB", "vert KB", "RTs", "others",
              "load");
  const size_t games = o.games.size();
  auto name = [&](int stage, size_t g) {
    std::string n = "stage " + std::to_string(stage);
    if (games > 1) n += " (game " + std::to_string(g + 1) + ")";
    return n;
  };
  std::vector<Comparison> comparisons;
  auto compare = [&](const std::string& what, const std::string& against, const RunFigures& a,
                     const RunFigures& b) {
    auto c = std::find_if(comparisons.begin(), comparisons.end(),
                          [&](const Comparison& x) { return x.what == what && x.against == against; });
    if (c == comparisons.end()) c = comparisons.insert(comparisons.end(), {what, against, {}, {}});
    c->frames.v.push_back(a.fps / b.fps);
    c->views.v.push_back(a.views / b.views);
  };
  const bool peer = o.peer && access(kPeer, X_OK) == 0;
  for (int round = 1; round <= o.rounds; ++round) {
    const std::string r = std::to_string(round) + " ";
    // With no stages given GL-117 flies alone (stage 0 stands for none).
    for (int stage : o.stages.empty() ? std::vector<int>{0} : o.stages) {
      // GL-117 flies just before each stage's runs, so that a ratio is
      // taken between runs minutes apart at most.
      RunFigures peerRun;
      for (int attempt = 0; peer && attempt < kPeerAttempts && !peerRun.ok; ++attempt) {
        peerRun = RunPeer(o, mode, threads,
                          mode + "_t" + threads + "_r" + std::to_string(round) + "_s" + std::to_string(stage) + "_a" +
                              std::to_string(attempt),
                          lost);
        Row(r + "GL-117 flying", peerRun);
      }
      if (stage == 0) continue;
      std::vector<RunFigures> runs(games);
      // The builds take turns at going first.
      for (size_t k = 0; k < games; ++k) {
        const size_t g = (k + static_cast<size_t>(round - 1)) % games;
        runs[g] = RunGame(o, o.games[g], stage, mode, threads);
        Row(r + name(stage, g), runs[g]);
      }
      for (size_t g = 0; g < games; ++g) {
        if (!runs[g].ok) continue;
        if (peerRun.ok) compare(name(stage, g), "GL-117 flying", runs[g], peerRun);
        // The first build against each other one.
        for (size_t h = 1; g == 0 && h < games; ++h)
          if (runs[h].ok) compare(name(stage, g), "game " + std::to_string(h + 1), runs[g], runs[h]);
      }
    }
  }
  std::printf("-- %s: ratios of frames a second and of new views a second, median [lowest, highest] of "
              "the rounds\n",
              where.c_str());
  for (const Comparison& c : comparisons)
    std::printf("%-22s against %-14s frames %-22s views %-22s (%zu rounds)\n", c.what.c_str(), c.against.c_str(),
                c.frames.Text().c_str(), c.views.Text().c_str(), c.frames.v.size());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  bool gamesGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const std::string v = i + 1 < argc ? argv[i + 1] : "";
    if (a == "--rounds") o.rounds = std::max(1, std::atoi(v.c_str())), ++i;
    else if (a == "--ticks") o.ticks = static_cast<unsigned long>(std::max(10, std::atoi(v.c_str()))), ++i;
    else if (a == "--stages") {
      o.stages.clear();
      for (const std::string& s : Split(v)) o.stages.push_back(std::atoi(s.c_str()));
      ++i;
    } else if (a == "--threads") o.threads = Split(v), ++i;
    else if (a == "--modes") o.modes = Split(v), ++i;
    else if (a == "--no-peer") o.peer = false;
    else if (a == "--peer-shots") o.peerShots = v, ++i;
    else if (a == "--game") {
      if (!gamesGiven) o.games.clear();
      gamesGiven = true;
      // The game runs in a folder of its own.
      o.games.push_back(std::filesystem::absolute(v).string()), ++i;
    } else {
      std::fprintf(stderr,
                   "usage: %s [--rounds N] [--ticks N] [--stages 1,36] [--threads 1,d] [--modes full,window] "
                   "[--no-peer] [--game path]... [--peer-shots folder]\n",
                   argv[0]);
      return 2;
    }
  }
  std::string why;
  if (!o.peerShots.empty() && !peer_view::MakeFolder(o.peerShots, &why)) {
    std::fprintf(stderr, "bench_frames: %s\n", why.c_str());
    return 1;
  }
  setenv("NO_AT_BRIDGE", "1", 0);
  // The rasteriser's threads are each case's own choice.
  unsetenv("LP_NUM_THREADS");
  if (o.peer && access(kPeer, X_OK) != 0)
    std::printf("GL-117 is not installed (Debian's gl-117): its figures are left out.\n");
  std::printf("%d rounds; each run counts ticks %lu to %lu (GL-117: %.1f s to %.1f s of its mission).\n"
              "fps: frames a second; views: frames showing a new view a second (the first after each tick);\n"
              "others: processors kept busy by other programs during the window; load: the load average.\n",
              o.rounds, kWarmupTicks, kWarmupTicks + o.ticks, static_cast<double>(kWarmupTicks) * kTickSeconds,
              static_cast<double>(kWarmupTicks + o.ticks) * kTickSeconds);
  LostShots lost;
  for (const std::string& threads : o.threads)
    for (const std::string& mode : o.modes) Measure(o, mode, threads, lost);
  if (lost.count) {
    std::fprintf(stderr, "bench_frames: %d of GL-117's pictures could not be saved; the first: %s\n", lost.count,
                 lost.first.c_str());
    return 1;
  }
  return 0;
}
