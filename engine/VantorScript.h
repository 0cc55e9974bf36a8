// Scripted runs: environment settings with which a test or a user runs a
// program on this engine deterministically and without a person at the
// keys. The application loop consults the run; without the settings nothing
// changes.
//
//   KORRIN_CLOCK_STEP_MS=n  the clock stands at 0 from the application's
//                           construction and moves n ms (1 to 60000) after
//                           each pass of the message loop that found no
//                           message; n above the tick interval (40) gives
//                           one logic tick and one frame per such pass
//   KORRIN_SCRIPT=file      keyboard and mouse at given ticks, one line each:
//                             tick N key NAME down|up
//                             tick N mouse DX DY [BUTTONS]
//                           NAME is a key's name without its DIK_ prefix
//                           (ESCAPE, W, LSHIFT, F11, ...); BUTTONS are the
//                           mouse buttons held from then on, letters L, R
//                           and M, or - for none (left out: unchanged).
//                           Blank lines and text after '#' are skipped. The
//                           lines of tick N reach the input devices just
//                           before the N-th logic tick (the first is 1).
//   KORRIN_DUMP_TICKS=list  ticks (numbers separated by commas or blanks)
//                           whose frame is saved as frame_NNNNNN.png (the
//                           tick in six digits): the frame drawn after the
//                           tick, or the last one drawn before it when the
//                           tick drew none (what the screen shows then)
//   KORRIN_DUMP_DIR=folder  where the frames go (the folder must exist;
//                           default the working directory)
//   KORRIN_END_TICK=N       after tick N and its frame the program quits as
//                           its own quit command does (exit code 0)
//   KORRIN_FRAME_STATS=file one line per frame shown: the ticks so far, the
//                           frame's time on the real clock and in processor
//                           time, and what the frame asked of the renderer
//                           (draws, state changes, program switches, texture
//                           uploads, bytes sent, render-target switches);
//                           with or without the clock's step
//   KORRIN_RANDOM_SEED=n    the seed of the random numbers (the range is the
//                           engine generator's, VantorMath.h); checked here
//                           so that a bad one ends the run
//   PLATFORM_WINDOWED=1|0   the platform layer's: a full-screen device in
//                           its window, or not; checked here likewise
//
// A setting or script line that cannot be read (a script that is no text
// file, a frame listed after the end among them), and a frame that cannot
// be saved, is reported on standard error and ends the run at once with
// exit code 2.
#pragma once

#include <d3d9.h>
#include <windows.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class CVantorScript {
 public:
  struct Event {
    DWORD dwTick;
    bool bKey;      // a key, else the mouse
    BYTE byKey;     // DIK_* code
    bool bDown;
    LONG lDX, lDY;
    int iButtons;   // bit 0 left, 1 right, 2 middle; -1 unchanged
  };

  // Reads the settings from the environment and starts the run over (tick
  // 0, buttons up); fixes the clock when a step is set.
  void Load();
  // The same from given texts (null = not set), for tests; szScript is the
  // script's text, not a file name.
  void Configure(const char* szStep, const char* szScript, const char* szDumps, const char* szDir,
                 const char* szEnd);
  // Fails the run when a seed is set (not null or empty) that the engine's
  // generator does not take; true otherwise.
  bool CheckSeed(const char* szSeed);
  // Fails the run when PLATFORM_WINDOWED is set to a value the layer does
  // not take; true otherwise.
  bool CheckWindowed(const char* szWindowed);

  bool Active() const { return m_bActive; }
  // A setting or the script could not be read (the reason went to stderr).
  bool Failed() const { return m_bFailed; }
  DWORD Tick() const { return m_dwTick; }
  const std::vector<Event>& Events() const { return m_Events; }

  // Just before a logic tick: counts it and plays its script lines.
  void BeforeTick(HWND hWnd);
  // Each frame drawn and about to be shown: kept while frames are still to
  // be saved (a back buffer's pixels are undefined once it is presented).
  void BeforePresent(IDirect3DDevice9* pDevice);
  // After the frame that followed a tick, drawn or not: saves the last frame
  // kept when the tick is listed. True when the run ends now (its last
  // tick, or a frame that could not be saved).
  bool AfterFrame();
  // Lets go of the kept frame: before its device goes.
  void ReleaseFrame() { m_pLastFrame.reset(); }
  // After a pass of the loop that found no message: the clock's step.
  void AfterIdlePass();
  // After each frame shown: its line of figures when they are asked for.
  void AfterPresent();
  // Opens the file of per-frame figures (null or empty: none).
  void OpenFrameStats(const char* szPath);

  // The DIK_* code of a key name; 0 for none.
  static BYTE KeyCode(const char* szName);

 private:
  // Configure with the script's whole text (null: none), NUL bytes and all.
  void Start(const char* szStep, const std::string* pScript, const char* szDumps, const char* szDir,
             const char* szEnd);
  bool Fail(const std::string& why);
  bool ParseScript(const std::string& text);
  bool KeepFrame(IDirect3DDevice9* pDevice);
  bool SaveFrame();

  bool m_bActive = false;
  bool m_bFailed = false;
  DWORD m_dwStep = 0;  // 0: the real clock
  std::vector<Event> m_Events;  // in tick order
  size_t m_uNext = 0;
  std::vector<DWORD> m_Dumps;
  bool m_bDumpDue = false;  // this tick's frame is to be saved
  std::string m_DumpDir;
  DWORD m_dwEnd = 0;  // 0: no end
  DWORD m_dwTick = 0;
  int m_iButtons = 0;
  bool m_bFocused = false;
  struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<FILE, FileCloser> m_pStats;
  struct SurfaceReleaser {
    void operator()(IDirect3DSurface9* p) const { p->Release(); }
  };
  // The pixels of the last frame drawn, copied before its present.
  std::unique_ptr<IDirect3DSurface9, SurfaceReleaser> m_pLastFrame;
  unsigned long m_ulFrame = 0;
  long long m_llLastWallNs = 0, m_llLastCpuNs = 0;
  struct Counts {
    unsigned long long draws, states, programs, uploads, uploadBytes, vertexBytes, targets;
  } m_LastCounts = {};
};

// The run the application loop consults.
CVantorScript& VantorScript();
