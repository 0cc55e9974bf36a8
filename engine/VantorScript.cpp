#include "VantorScript.h"

#include <d3dx9.h>
#include <dinput.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <time.h>

#include "VantorMath.h"
#include "VantorString.h"
#include "platform_testing.h"

namespace {

// Exit code of a run that could not do what its settings ask.
const int kScriptFailure = 2;
const DWORD kMaxStep = 60000;

struct KeyName {
  const char* szName;
  BYTE byCode;
};

const KeyName kKeys[] = {
    {"ESCAPE", DIK_ESCAPE}, {"1", DIK_1}, {"2", DIK_2}, {"3", DIK_3}, {"4", DIK_4}, {"5", DIK_5},
    {"6", DIK_6}, {"7", DIK_7}, {"8", DIK_8}, {"9", DIK_9}, {"0", DIK_0}, {"MINUS", DIK_MINUS},
    {"EQUALS", DIK_EQUALS}, {"BACK", DIK_BACK}, {"TAB", DIK_TAB}, {"Q", DIK_Q}, {"W", DIK_W}, {"E", DIK_E},
    {"R", DIK_R}, {"T", DIK_T}, {"Y", DIK_Y}, {"U", DIK_U}, {"I", DIK_I}, {"O", DIK_O}, {"P", DIK_P},
    {"RETURN", DIK_RETURN}, {"LCONTROL", DIK_LCONTROL}, {"A", DIK_A}, {"S", DIK_S}, {"D", DIK_D},
    {"F", DIK_F}, {"G", DIK_G}, {"H", DIK_H}, {"J", DIK_J}, {"K", DIK_K}, {"L", DIK_L},
    {"LSHIFT", DIK_LSHIFT}, {"Z", DIK_Z}, {"X", DIK_X}, {"C", DIK_C}, {"V", DIK_V}, {"B", DIK_B},
    {"N", DIK_N}, {"M", DIK_M}, {"RSHIFT", DIK_RSHIFT}, {"LMENU", DIK_LMENU}, {"SPACE", DIK_SPACE},
    {"F1", DIK_F1}, {"F2", DIK_F2}, {"F3", DIK_F3}, {"F4", DIK_F4}, {"F5", DIK_F5}, {"F6", DIK_F6},
    {"F7", DIK_F7}, {"F8", DIK_F8}, {"F9", DIK_F9}, {"F10", DIK_F10}, {"F11", DIK_F11}, {"F12", DIK_F12},
    {"RCONTROL", DIK_RCONTROL}, {"RMENU", DIK_RMENU}, {"UP", DIK_UP}, {"LEFT", DIK_LEFT},
    {"RIGHT", DIK_RIGHT}, {"DOWN", DIK_DOWN},
};

// A whole decimal number from 0 to uMax.
bool ReadNumber(const std::string& text, unsigned long uMax, unsigned long* pValue) {
  return ReadWholeNumber(text.c_str(), uMax, pValue);
}

bool ReadSigned(const std::string& text, LONG* pValue) {
  const bool bNegative = !text.empty() && text[0] == '-';
  unsigned long v;
  if (!ReadNumber(bNegative ? text.substr(1) : text, 100000, &v)) return false;
  *pValue = bNegative ? -static_cast<LONG>(v) : static_cast<LONG>(v);
  return true;
}

// "L", "R", "M" in any order, or "-" for none.
bool ReadButtons(const std::string& text, int* pButtons) {
  if (text == "-") {
    *pButtons = 0;
    return true;
  }
  int buttons = 0;
  for (char c : text) {
    const char* letters = "LRM";
    const char* at = std::strchr(letters, c);
    if (!c || !at) return false;
    buttons |= 1 << (at - letters);
  }
  *pButtons = buttons;
  return !text.empty();
}

}  // namespace

BYTE CVantorScript::KeyCode(const char* szName) {
  if (!szName) return 0;
  for (const KeyName& k : kKeys)
    if (std::strcmp(k.szName, szName) == 0) return k.byCode;
  return 0;
}

bool CVantorScript::Fail(const std::string& why) {
  std::fprintf(stderr, "Scripted run: %s\n", why.c_str());
  m_bFailed = true;
  platform_testing::SetExitCode(kScriptFailure);
  return false;
}

namespace {

// The whole file, or false with the reason (a folder cannot be read as one).
bool ReadWholeFile(const char* szPath, std::string* pText, std::string* pWhy) {
  FILE* f = std::fopen(szPath, "rb");
  if (!f) {
    *pWhy = std::strerror(errno);
    return false;
  }
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) pText->append(buffer, n);
  const int err = errno;
  const bool bRead = !std::ferror(f);
  std::fclose(f);
  if (!bRead) *pWhy = std::strerror(err);
  return bRead;
}

}  // namespace

void CVantorScript::Load() {
  const char* szFile = std::getenv("KORRIN_SCRIPT");
  const bool bScript = szFile && *szFile;
  std::string text, why;
  const bool bRead = !bScript || ReadWholeFile(szFile, &text, &why);
  Start(std::getenv("KORRIN_CLOCK_STEP_MS"), bScript && bRead ? &text : nullptr, std::getenv("KORRIN_DUMP_TICKS"),
        std::getenv("KORRIN_DUMP_DIR"), std::getenv("KORRIN_END_TICK"));
  OpenFrameStats(std::getenv("KORRIN_FRAME_STATS"));
  CheckSeed(std::getenv("KORRIN_RANDOM_SEED"));
  CheckWindowed(std::getenv("PLATFORM_WINDOWED"));
  if (!bRead) {
    m_bActive = true;
    Fail(std::string("cannot read the script ") + szFile + ": " + why);
  }
}

void CVantorScript::Configure(const char* szStep, const char* szScript, const char* szDumps, const char* szDir,
                              const char* szEnd) {
  const std::string script = szScript ? szScript : "";
  Start(szStep, szScript ? &script : nullptr, szDumps, szDir, szEnd);
}

void CVantorScript::Start(const char* szStep, const std::string* pScript, const char* szDumps, const char* szDir,
                          const char* szEnd) {
  *this = CVantorScript();
  auto set = [](const char* s) { return s && *s; };
  m_bActive = set(szStep) || pScript || set(szDumps) || set(szEnd);
  if (!m_bActive) return;

  unsigned long v;
  if (set(szStep)) {
    if (!ReadNumber(szStep, kMaxStep, &v) || v == 0) {
      Fail(std::string("KORRIN_CLOCK_STEP_MS must be 1 to 60000, not ") + szStep);
      return;
    }
    m_dwStep = static_cast<DWORD>(v);
    // Every reading of the clock from here on is the run's own.
    platform_testing::SetTime(0);
  }
  if (set(szEnd)) {
    if (!ReadNumber(szEnd, 0xFFFFFFFFul, &v) || v == 0) {
      Fail(std::string("KORRIN_END_TICK must be a tick number, not ") + szEnd);
      return;
    }
    m_dwEnd = static_cast<DWORD>(v);
  }
  if (set(szDumps)) {
    std::string list = szDumps;
    std::replace(list.begin(), list.end(), ',', ' ');
    std::istringstream in(list);
    std::string word;
    while (in >> word) {
      if (!ReadNumber(word, 0xFFFFFFFFul, &v) || v == 0) {
        Fail("KORRIN_DUMP_TICKS holds " + word + ", not a tick number");
        return;
      }
      m_Dumps.push_back(static_cast<DWORD>(v));
    }
    std::sort(m_Dumps.begin(), m_Dumps.end());
    // The run ends before such a tick: its frame would never be saved.
    if (m_dwEnd && !m_Dumps.empty() && m_Dumps.back() > m_dwEnd) {
      Fail("KORRIN_DUMP_TICKS holds " + std::to_string(m_Dumps.back()) + ", after KORRIN_END_TICK " +
           std::to_string(m_dwEnd) + ": the run ends before that tick");
      return;
    }
  }
  m_DumpDir = set(szDir) ? szDir : ".";
  if (pScript) ParseScript(*pScript);
}

bool CVantorScript::CheckSeed(const char* szSeed) {
  unsigned int uSeed;
  if (!szSeed || !*szSeed || ReadRandomSeed(szSeed, &uSeed)) return true;
  // Seeded from the clock instead, the run could not be repeated.
  m_bActive = true;
  return Fail(std::string("KORRIN_RANDOM_SEED must be a whole number from 0 to ") + std::to_string(kMaxRandomSeed) +
              ", not " + szSeed);
}

bool CVantorScript::CheckWindowed(const char* szWindowed) {
  bool bWindowed;
  if (platform_testing::ReadWindowedSetting(szWindowed, &bWindowed)) return true;
  // Taken as full screen, the run would not be what was asked for.
  m_bActive = true;
  return Fail(std::string("PLATFORM_WINDOWED must be 1 (in a window) or 0 (full screen), not ") + szWindowed);
}

bool CVantorScript::ParseScript(const std::string& text) {
  std::istringstream lines(text);
  std::string line;
  for (int iLine = 1; std::getline(lines, line); ++iLine) {
    // Text only: a reader that stopped at the byte would drop the rest.
    if (line.find('\0') != std::string::npos)
      return Fail("script line " + std::to_string(iLine) + ": a NUL byte; a script is text");
    line = line.substr(0, line.find('#'));
    std::istringstream in(line);
    std::vector<std::string> w;
    for (std::string word; in >> word;) w.push_back(word);
    if (w.empty()) continue;
    const std::string where = "script line " + std::to_string(iLine) + ": ";
    unsigned long tick;
    if (w.size() < 3 || w[0] != "tick" || !ReadNumber(w[1], 0xFFFFFFFFul, &tick) || tick == 0)
      return Fail(where + "expected \"tick N key NAME down|up\" or \"tick N mouse DX DY [BUTTONS]\"");
    Event e = {static_cast<DWORD>(tick), false, 0, false, 0, 0, -1};
    if (w[2] == "key") {
      e.bKey = true;
      e.byKey = w.size() == 5 ? KeyCode(w[3].c_str()) : 0;
      if (!e.byKey) return Fail(where + "unknown key or missing part");
      if (w[4] != "down" && w[4] != "up") return Fail(where + "a key goes down or up, not " + w[4]);
      e.bDown = w[4] == "down";
    } else if (w[2] == "mouse") {
      if ((w.size() != 5 && w.size() != 6) || !ReadSigned(w[3], &e.lDX) || !ReadSigned(w[4], &e.lDY) ||
          (w.size() == 6 && !ReadButtons(w[5], &e.iButtons)))
        return Fail(where + "expected \"mouse DX DY [BUTTONS]\" with BUTTONS of L, R, M or -");
    } else {
      return Fail(where + "unknown kind " + w[2]);
    }
    m_Events.push_back(e);
  }
  // Lines of one tick keep the order they were written in.
  std::stable_sort(m_Events.begin(), m_Events.end(),
                   [](const Event& a, const Event& b) { return a.dwTick < b.dwTick; });
  return true;
}

void CVantorScript::BeforeTick(HWND hWnd) {
  if (!m_bActive) return;
  ++m_dwTick;
  m_bDumpDue = std::binary_search(m_Dumps.begin(), m_Dumps.end(), m_dwTick);
  if (!m_bFocused && !m_Events.empty()) {
    // Input counts only while a window of ours has the focus.
    platform_testing::GiveFocus(hWnd);
    m_bFocused = true;
  }
  for (; m_uNext < m_Events.size() && m_Events[m_uNext].dwTick <= m_dwTick; ++m_uNext) {
    const Event& e = m_Events[m_uNext];
    if (e.bKey) {
      if (e.bDown)
        platform_testing::PressKey(e.byKey);
      else
        platform_testing::ReleaseKey(e.byKey);
      continue;
    }
    if (e.lDX || e.lDY) platform_testing::MoveMouse(e.lDX, e.lDY);
    if (e.iButtons < 0) continue;
    for (int b = 0; b < 3; ++b) {
      const bool bNow = (e.iButtons >> b) & 1, bWas = (m_iButtons >> b) & 1;
      if (bNow && !bWas) platform_testing::PressMouseButton(b);
      if (!bNow && bWas) platform_testing::ReleaseMouseButton(b);
    }
    m_iButtons = e.iButtons;
  }
}

bool CVantorScript::KeepFrame(IDirect3DDevice9* pDevice) {
  IDirect3DSurface9* pBack = nullptr;
  D3DSURFACE_DESC back = {}, kept = {};
  HRESULT hr = pDevice ? pDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &pBack) : E_FAIL;
  if (SUCCEEDED(hr)) hr = pBack->GetDesc(&back);
  if (SUCCEEDED(hr) && (!m_pLastFrame || FAILED(m_pLastFrame->GetDesc(&kept)) || kept.Width != back.Width ||
                        kept.Height != back.Height || kept.Format != back.Format)) {
    m_pLastFrame.reset();
    IDirect3DSurface9* pCopy = nullptr;
    hr = pDevice->CreateRenderTarget(back.Width, back.Height, back.Format, D3DMULTISAMPLE_NONE, 0, TRUE, &pCopy,
                                     nullptr);
    m_pLastFrame.reset(pCopy);
  }
  if (SUCCEEDED(hr)) hr = pDevice->StretchRect(pBack, nullptr, m_pLastFrame.get(), nullptr, D3DTEXF_NONE);
  if (pBack) pBack->Release();
  if (FAILED(hr)) {
    m_pLastFrame.reset();
    return Fail("cannot keep the frame drawn after tick " + std::to_string(m_dwTick));
  }
  return true;
}

bool CVantorScript::SaveFrame() {
  char szName[32];
  std::snprintf(szName, sizeof(szName), "frame_%06lu.png", static_cast<unsigned long>(m_dwTick));
  const std::string path = m_DumpDir + "/" + szName;
  if (!m_pLastFrame) return Fail("no frame drawn by tick " + std::to_string(m_dwTick) + " to save as " + path);
  if (FAILED(D3DXSaveSurfaceToFileA(path.c_str(), D3DXIFF_PNG, m_pLastFrame.get(), nullptr, nullptr)))
    return Fail("cannot save " + path);
  return true;
}

void CVantorScript::BeforePresent(IDirect3DDevice9* pDevice) {
  // A listed tick that draws no frame is saved with the last one drawn, so
  // every frame is kept while a listed tick is still to come.
  if (!m_bActive || m_bFailed || m_Dumps.empty() || m_Dumps.back() < m_dwTick) return;
  KeepFrame(pDevice);
}

bool CVantorScript::AfterFrame() {
  if (!m_bActive || m_bFailed) return m_bFailed;
  if (m_bDumpDue) {
    m_bDumpDue = false;
    if (!SaveFrame()) return true;
  }
  if (m_Dumps.empty() || m_Dumps.back() <= m_dwTick) m_pLastFrame.reset();
  return m_dwEnd != 0 && m_dwTick >= m_dwEnd;
}

void CVantorScript::AfterIdlePass() {
  if (m_dwStep) platform_testing::AdvanceTime(m_dwStep);
}

namespace {

long long ClockNs(clockid_t clock) {
  timespec ts = {};
  clock_gettime(clock, &ts);
  return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

}  // namespace

void CVantorScript::OpenFrameStats(const char* szPath) {
  if (!szPath || !*szPath) return;
  m_bActive = true;
  m_pStats.reset(std::fopen(szPath, "w"));
  if (!m_pStats) {
    Fail(std::string("cannot write the frame figures to ") + szPath);
    return;
  }
  std::fprintf(m_pStats.get(),
               "# frame tick wall_ms cpu_ms draws state_changes program_switches texture_uploads "
               "texture_bytes vertex_bytes target_switches\n");
  m_llLastWallNs = ClockNs(CLOCK_MONOTONIC);
  m_llLastCpuNs = ClockNs(CLOCK_PROCESS_CPUTIME_ID);
  const platform_testing::DrawCounters c = platform_testing::ReadDrawCounters();
  m_LastCounts = {c.draws, c.stateChanges, c.programSwitches, c.textureUploads, c.textureBytes, c.vertexBytes,
                  c.targetSwitches};
}

void CVantorScript::AfterPresent() {
  if (!m_pStats) return;
  const long long wall = ClockNs(CLOCK_MONOTONIC), cpu = ClockNs(CLOCK_PROCESS_CPUTIME_ID);
  const platform_testing::DrawCounters c = platform_testing::ReadDrawCounters();
  const Counts now = {c.draws, c.stateChanges, c.programSwitches, c.textureUploads, c.textureBytes, c.vertexBytes,
                      c.targetSwitches};
  const Counts& was = m_LastCounts;
  // Each line reaches the file at once: a benchmark may end the program
  // at any moment.
  std::fprintf(m_pStats.get(), "%lu %lu %.3f %.3f %llu %llu %llu %llu %llu %llu %llu\n", ++m_ulFrame,
               static_cast<unsigned long>(m_dwTick), static_cast<double>(wall - m_llLastWallNs) / 1e6,
               static_cast<double>(cpu - m_llLastCpuNs) / 1e6, now.draws - was.draws, now.states - was.states,
               now.programs - was.programs, now.uploads - was.uploads, now.uploadBytes - was.uploadBytes,
               now.vertexBytes - was.vertexBytes, now.targets - was.targets);
  std::fflush(m_pStats.get());
  m_llLastWallNs = wall;
  m_llLastCpuNs = cpu;
  m_LastCounts = now;
}

CVantorScript& VantorScript() {
  static CVantorScript script;
  return script;
}
