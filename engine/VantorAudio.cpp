#include "VantorAudio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "VantorString.h"

namespace {

// The operation in progress, completing TranslateResult's texts.
const char* g_szOperation = "";
const char kSetOperation[] = "Set()||SetPosition()||SetRepeat()";

char* CopyText(const char* text) {
  const size_t n = std::strlen(text);
  char* copy = new char[n + 1];
  std::memcpy(copy, text, n + 1);
  return copy;
}

// Sets the last-error text and returns the code.
VNTRESULT Fail(VNTRESULT code, const char* text) {
  SetErrorText(text, nullptr);
  return code;
}

template <typename T>
void ReleaseAndClear(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// Truncation toward zero that stays inside the target's range (NaN is 0).
LONG TruncLong(float f) {
  if (!(f == f)) return 0;
  if (f <= -2147483648.0f) return LONG(0x80000000u);
  if (f >= 2147483647.0f) return 0x7FFFFFFF;
  return static_cast<LONG>(f);
}

DWORD TruncDword(float f) {
  if (!(f > 0)) return 0;
  if (f >= 4294967295.0f) return 0xFFFFFFFFu;
  return static_cast<DWORD>(f);
}

}  // namespace

CVantorAudio::CVantorAudio()
    : pLoader(nullptr),
      pPerformance(nullptr),
      pMusic(nullptr),
      pSound(nullptr),
      pListener(nullptr),
      szSearchPath(nullptr),
      pSlots(nullptr),
      iCount(0),
      vListenerPosition{0, 0, 0},
      vListenerFront{0, 0, 1},
      fDistanceFactor(1),
      fDopplerFactor(1),
      fRolloffFactor(1),
      bPositionDirty(0),
      bFrontDirty(0),
      bFactorsDirty(0),
      iUpdateDepth(0) {}

CVantorAudio::~CVantorAudio() {
  // The layer stops every play before the sounds' data goes, and the device
  // lives on until the last object that uses it is released.
  if (pPerformance) pPerformance->CloseDown();
  ReleaseAndClear(pLoader);
  ReleaseAndClear(pPerformance);
  for (int i = 0; i < iCount; ++i) {
    VNT_AUDIO_SLOT& slot = pSlots[i];
    ReleaseAndClear(slot.pSegment);
    ReleaseAndClear(slot.pAudioPath);
    delete[] slot.szPath;
    delete[] slot.szName;
    delete slot.pParameter;
  }
  delete[] pSlots;
  delete[] szSearchPath;
  ReleaseAndClear(pMusic);
  ReleaseAndClear(pSound);
  ReleaseAndClear(pListener);
}

VNTRESULT CVantorAudio::TranslateResult(HRESULT hr) {
  if (hr == E_INVALIDARG || hr == E_POINTER) return VNT_ERR_INVALIDARG;
  if (hr == E_OUTOFMEMORY) {
    SetErrorText("内存不足![CVantorAudio::", g_szOperation);
    return VNT_ERR_MEMORY;
  }
  if (hr == DMUS_E_LOADER_FAILEDOPEN) return Fail(VNT_ERR_FILENOTFOUND, "文件打开错误![CVantorAudio::Add()]");
  SetErrorText("未知错误![CVantorAudio::", g_szOperation);
  return VNT_ERR_FAIL;
}

VNTRESULT CVantorAudio::Initialize(HWND hWnd, int n) {
  g_szOperation = "Initialize()";
  if (pSlots || pPerformance) return Fail(VNT_WARN_RETURNED, "已经初始化![CVantorAudio::Initialize()]");
  if (n < 0) return Fail(VNT_ERR_INVALIDARG, "参数n不合法![CVantorAudio::Initialize()]");
  // The capacity counts only once the slots exist.
  VNT_AUDIO_SLOT* slots = new (std::nothrow) VNT_AUDIO_SLOT[static_cast<size_t>(n)]();
  if (!slots) return Fail(VNT_ERR_MEMORY, "内存不足![CVantorAudio::Initialize()]");
  pSlots = slots;
  iCount = n;
  CoInitialize(nullptr);
  HRESULT hr = CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicLoader8,
                                reinterpret_cast<void**>(&pLoader));
  if (FAILED(hr)) return TranslateResult(hr);
  hr = CoCreateInstance(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC, IID_IDirectMusicPerformance8,
                        reinterpret_cast<void**>(&pPerformance));
  if (FAILED(hr)) return TranslateResult(hr);
  hr = pPerformance->InitAudio(&pMusic, &pSound, hWnd, DMUS_APATH_DYNAMIC_3D, 64, DMUS_AUDIOF_ALL, nullptr);
  if (FAILED(hr)) return TranslateResult(hr);
  return VNT_OK;
}

void CVantorAudio::SetSearchPath(const char* szPath) {
  delete[] szSearchPath;
  szSearchPath = szPath ? CopyText(szPath) : nullptr;
}

void CVantorAudio::FreeSlot(VNT_AUDIO_SLOT& slot) {
  DropWaitingPlays(static_cast<int>(&slot - pSlots));
  delete[] slot.szPath;
  delete[] slot.szName;
  slot.szPath = nullptr;
  slot.szName = nullptr;
  // Unloading stops the slot's plays before their data goes.
  if (slot.pSegment)
    slot.pSegment->Unload(slot.pAudioPath ? static_cast<IUnknown*>(slot.pAudioPath)
                                          : static_cast<IUnknown*>(pPerformance));
  ReleaseAndClear(slot.pAudioPath);
  delete slot.pParameter;
  slot.pParameter = nullptr;
  ReleaseAndClear(slot.pSegment);
}

VNTRESULT CVantorAudio::Add(const char* szFile, const char* szName, DWORD dwFlags,
                            const VNT_AUDIO_PARAMETER* pAudioParameter, int* piIndex) {
  g_szOperation = "Add()";
  // Never the previous holder's slot: -1 until the sound is in.
  if (piIndex) *piIndex = -1;
  if (!pLoader || !pPerformance)
    return Fail(VNT_ERR_NOTINITIALISED, "未初始化![CVantorAudio::Add()]\n请先调用CVantorAudio::Initialize().");
  if (!szFile || !*szFile) return Fail(VNT_ERR_INVALIDARG, "参数szFile不能为NULL或空字符串.[CVantorAudio::Add()]");
  int i = 0;
  while (i < iCount && pSlots[i].szPath) ++i;
  if (i == iCount) return VNT_ERR_OVERFLOW;

  std::string full = szFile;
  if (szSearchPath && szFile[1] != ':') full = std::string(szSearchPath) + szFile;
  if (full.size() >= VNT_AUDIO_PATH_SIZE) return Fail(VNT_ERR_INVALIDARG, "参数szFile过长![CVantorAudio::Add()]");
  VNT_AUDIO_SLOT& slot = pSlots[i];
  slot.szPath = CopyText(full.c_str());
  slot.dwFlags = dwFlags;
  if (szName) {
    slot.szName = CopyText(szName);
  } else {
    char title[VNT_AUDIO_NAME_SIZE] = "";
    SplitPath(full.c_str(), nullptr, 0, title, sizeof title, nullptr, 0);
    slot.szName = CopyText(title);
  }
  if (dwFlags) {
    slot.pParameter = new VNT_AUDIO_PARAMETER();
    if (pAudioParameter) *slot.pParameter = *pAudioParameter;
  }

  // Every load uses a new loader.
  ReleaseAndClear(pLoader);
  HRESULT hr = CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicLoader8,
                                reinterpret_cast<void**>(&pLoader));
  if (SUCCEEDED(hr)) {
    WCHAR wide[VNT_AUDIO_PATH_SIZE];
    if (MultiByteToWideChar(CP_ACP, 0, full.c_str(), -1, wide, VNT_AUDIO_PATH_SIZE) == 0) wide[0] = 0;
    hr = pLoader->LoadObjectFromFile(CLSID_DirectMusicSegment, IID_IDirectMusicSegment8, wide,
                                     reinterpret_cast<void**>(&slot.pSegment));
  }
  if (SUCCEEDED(hr) && (dwFlags & (VNT_AUDIO_BUFFER | VNT_AUDIO_3D)))
    hr = pPerformance->CreateStandardAudioPath(DMUS_APATH_DYNAMIC_3D, 1, TRUE, &slot.pAudioPath);
  if (SUCCEEDED(hr))
    hr = slot.pSegment->Download(slot.pAudioPath ? static_cast<IUnknown*>(slot.pAudioPath)
                                                 : static_cast<IUnknown*>(pPerformance));
  if (FAILED(hr)) {
    const VNTRESULT code = TranslateResult(hr);
    // A sound that did not load leaves its slot free.
    FreeSlot(slot);
    return code;
  }
  if (piIndex) *piIndex = i;
  return VNT_OK;
}

VNTRESULT CVantorAudio::Play(int iNO, bool bSecondary) {
  g_szOperation = "Play()";
  if (!ValidIndex(iNO)) return Fail(VNT_ERR_OVERFLOW, "参数iNO导致溢出![CVantorAudio::Play()]");
  if (!pSlots[iNO].pSegment) return VNT_ERR_NULL;
  // Within an update the play starts with the update's settings, at its
  // commit, never before them at the slot's old place.
  if (iUpdateDepth > 0) {
    waitingPlays_.emplace_back(iNO, bSecondary);
    return VNT_OK;
  }
  const HRESULT hr = StartPlay(iNO, bSecondary);
  return FAILED(hr) ? TranslateResult(hr) : VNT_OK;
}

HRESULT CVantorAudio::StartPlay(int iNO, bool bSecondary) {
  VNT_AUDIO_SLOT& slot = pSlots[iNO];
  const DWORD dwFlags = DMUS_SEGF_DEFAULT | (bSecondary ? DMUS_SEGF_SECONDARY : 0);
  return pPerformance->PlaySegmentEx(slot.pSegment, nullptr, nullptr, dwFlags, 0, nullptr, nullptr, slot.pAudioPath);
}

void CVantorAudio::DropWaitingPlays(int iNO) {
  auto& w = waitingPlays_;
  w.erase(std::remove_if(w.begin(), w.end(), [iNO](const std::pair<int, bool>& p) { return p.first == iNO; }),
          w.end());
}

HRESULT CVantorAudio::FetchListener(IDirectMusicAudioPath8* pPath) {
  IDirectSound3DListener* pNew = nullptr;
  const HRESULT hr = pPath->GetObjectInPath(0, DMUS_PATH_PRIMARY_BUFFER, 0, GUID_All_Objects, 0,
                                            IID_IDirectSound3DListener, reinterpret_cast<void**>(&pNew));
  if (FAILED(hr)) return hr;
  ReleaseAndClear(pListener);
  pListener = pNew;
  return hr;
}

void CVantorAudio::SendListener() {
  if (bPositionDirty) {
    pListener->SetPosition(vListenerPosition.x, vListenerPosition.y, vListenerPosition.z, DS3D_DEFERRED);
    bPositionDirty = 0;
  }
  if (bFrontDirty) {
    // A front of no length or straight along the top is refused by the
    // listener, which keeps its last valid orientation.
    pListener->SetOrientation(vListenerFront.x, vListenerFront.y, vListenerFront.z, 0, 1, 0, DS3D_DEFERRED);
    bFrontDirty = 0;
  }
  if (bFactorsDirty) {
    pListener->SetDistanceFactor(fDistanceFactor, DS3D_DEFERRED);
    pListener->SetDopplerFactor(fDopplerFactor, DS3D_DEFERRED);
    pListener->SetRolloffFactor(fRolloffFactor, DS3D_DEFERRED);
    bFactorsDirty = 0;
  }
}

void CVantorAudio::BeginUpdate() { ++iUpdateDepth; }

VNTRESULT CVantorAudio::CommitUpdate() {
  if (iUpdateDepth > 0 && --iUpdateDepth > 0) return VNT_OK;
  if (!pPerformance) {
    waitingPlays_.clear();
    return VNT_OK;
  }
  for (int i = 0; !pListener && i < iCount; ++i)
    if (pSlots[i].pAudioPath) FetchListener(pSlots[i].pAudioPath);
  if (pListener) {
    SendListener();
    pListener->CommitDeferredSettings();
  }
  std::vector<std::pair<int, bool>> plays;
  plays.swap(waitingPlays_);
  VNTRESULT result = VNT_OK;
  for (const auto& [iNO, bSecondary] : plays) {
    g_szOperation = "Play()";
    const HRESULT hr = StartPlay(iNO, bSecondary);
    if (FAILED(hr) && result == VNT_OK) result = TranslateResult(hr);
  }
  return result;
}

VNTRESULT CVantorAudio::Set(int iNO, DWORD dwFlags, const VNT_AUDIO_PARAMETER* pAudioParameter) {
  g_szOperation = kSetOperation;
  if (!ValidIndex(iNO))
    return Fail(VNT_ERR_OVERFLOW, "参数iNO导致溢出![CVantorAudio::Set()||SetPosition()||SetRepeat()]");
  VNT_AUDIO_SLOT& slot = pSlots[iNO];
  if (!slot.pSegment || ((dwFlags & (VNT_AUDIO_BUFFER | VNT_AUDIO_3D)) && !slot.pAudioPath))
    return Fail(VNT_ERR_NULL, "索引号为iNO的位置中无数据![CVantorAudio::Set()||SetPosition()||SetRepeat()]");
  if (dwFlags && !pAudioParameter) {
    SetErrorText(
        "参数dwFlags或pAudioParameter不合法![CVantorAudio::Set()]\n当dwFlags不为0时,pAudioParameter不能为NULL.",
        nullptr);
    return VNT_ERR_INVALIDARG;
  }
  slot.dwFlags = dwFlags;
  if (pAudioParameter) {
    if (!slot.pParameter) slot.pParameter = new VNT_AUDIO_PARAMETER();
    *slot.pParameter = *pAudioParameter;
  }
  if (!dwFlags) return VNT_OK;
  const VNT_AUDIO_PARAMETER& p = *slot.pParameter;

  HRESULT hr;
  if (dwFlags & VNT_AUDIO_REPEAT) {
    hr = slot.pSegment->SetLoopPoints(p.lLoopStart, p.lLoopEnd);
    if (SUCCEEDED(hr)) hr = slot.pSegment->SetRepeats(p.dwRepeats);
    if (FAILED(hr)) return TranslateResult(hr);
  }
  if (dwFlags & VNT_AUDIO_BUFFER) {
    IDirectSoundBuffer* pBuffer = nullptr;
    hr = slot.pAudioPath->GetObjectInPath(DMUS_PCHANNEL_ALL, DMUS_PATH_BUFFER, 0, GUID_NULL, 0, IID_IDirectSoundBuffer,
                                          reinterpret_cast<void**>(&pBuffer));
    if (FAILED(hr)) return TranslateResult(hr);
    pBuffer->SetVolume(TruncLong(p.fY));
    pBuffer->SetPan(TruncLong(p.fX));
    pBuffer->SetFrequency(TruncDword(p.fZ));
    pBuffer->Release();
  }
  if (dwFlags & VNT_AUDIO_3D) {
    IDirectSound3DBuffer* p3D = nullptr;
    hr = slot.pAudioPath->GetObjectInPath(DMUS_PCHANNEL_ALL, DMUS_PATH_BUFFER, 0, GUID_NULL, 0,
                                          IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&p3D));
    if (FAILED(hr)) return TranslateResult(hr);
    HRESULT hrListener = S_OK;
    if ((dwFlags & VNT_AUDIO_LISTENER) || !pListener) hrListener = FetchListener(slot.pAudioPath);
    // Deferred, and committed together with the listener's changes, so
    // that no mix hears half of them; without a listener to commit
    // through, at once.
    const DWORD dwApply = pListener ? DS3D_DEFERRED : DS3D_IMMEDIATE;
    if (dwFlags & VNT_AUDIO_DISTANCE) {
      p3D->SetMinDistance(p.fMinDistance, dwApply);
      p3D->SetMaxDistance(p.fMaxDistance, dwApply);
    }
    if (dwFlags & VNT_AUDIO_CONEORIENTATION)
      p3D->SetConeOrientation(p.vConeOrientation.x, p.vConeOrientation.y, p.vConeOrientation.z, dwApply);
    if (dwFlags & VNT_AUDIO_CONEANGLES) p3D->SetConeAngles(p.dwInsideConeAngle, p.dwOutsideConeAngle, dwApply);
    if (dwFlags & VNT_AUDIO_VELOCITY) p3D->SetVelocity(p.vVelocity.x, p.vVelocity.y, p.vVelocity.z, dwApply);
    p3D->SetPosition(p.fX, p.fY, p.fZ, dwApply);
    p3D->Release();

    const bool bListenerFailed = (dwFlags & VNT_AUDIO_LISTENER) && FAILED(hrListener);
    if ((dwFlags & VNT_AUDIO_LISTENER) && !bListenerFailed) SendListener();
    if (iUpdateDepth == 0 && pListener) pListener->CommitDeferredSettings();
    if (bListenerFailed) return TranslateResult(hrListener);
  }
  return VNT_OK;
}

VNTRESULT CVantorAudio::SetPosition(int iNO, float x, float y, float z) {
  VNT_AUDIO_PARAMETER p = {};
  p.fX = x;
  p.fY = y;
  p.fZ = z;
  return Set(iNO, VNT_AUDIO_3D, &p);
}

VNTRESULT CVantorAudio::SetRepeat(int iNO, DWORD dwRepeats, int iLoopStart, int iLoopEnd) {
  VNT_AUDIO_PARAMETER p = {};
  p.dwRepeats = dwRepeats;
  p.lLoopStart = iLoopStart;
  p.lLoopEnd = iLoopEnd;
  return Set(iNO, VNT_AUDIO_REPEAT, &p);
}

VNTRESULT CVantorAudio::Stop(int iNO) {
  g_szOperation = "Stop()";
  if (!ValidIndex(iNO)) return Fail(VNT_ERR_OVERFLOW, "参数iNO导致溢出![CVantorAudio::Stop()]");
  if (!pSlots[iNO].pSegment) return Fail(VNT_ERR_NULL, "索引号为iNO的位置中无数据![CVantorAudio::Stop()]");
  DropWaitingPlays(iNO);
  const HRESULT hr = pPerformance->Stop(pSlots[iNO].pSegment, nullptr, 0, 0);
  return FAILED(hr) ? TranslateResult(hr) : VNT_OK;
}

VNTRESULT CVantorAudio::Delete(int iNO) {
  if (!ValidIndex(iNO)) return Fail(VNT_ERR_OVERFLOW, "参数iNO导致溢出![CVantorAudio::Delete()]");
  FreeSlot(pSlots[iNO]);
  return VNT_OK;
}

int CVantorAudio::Find(const char* szName) const {
  if (!szName) return -1;
  for (int i = 0; i < iCount; ++i)
    if (pSlots[i].szPath && pSlots[i].szName && std::strcmp(pSlots[i].szName, szName) == 0) return i;
  return -1;
}

VNTRESULT CVantorAudio::Get(int iNO, VNT_AUDIO_PARAMETER* pAudioParameter) {
  if (!ValidIndex(iNO)) return Fail(VNT_ERR_OVERFLOW, "参数iNO导致溢出![CVantorAudio::Get()");
  if (!pSlots[iNO].pAudioPath) return Fail(VNT_ERR_NULL, "索引号为iNO的位置中无数据![CVantorAudio::Get()");
  if (!pAudioParameter) return Fail(VNT_ERR_INVALIDARG, "参数pAudioParameter不能为NULL.[CVantorAudio::Get()]");
  *pAudioParameter = pSlots[iNO].pParameter ? *pSlots[iNO].pParameter : VNT_AUDIO_PARAMETER();
  return VNT_OK;
}

VNTRESULT CVantorAudio::SetListener(int iKind, float a, float b, float c) {
  switch (iKind) {
    case VNT_LISTENER_POSITION:
      vListenerPosition = {a, b, c};
      bPositionDirty = 1;
      return VNT_OK;
    case VNT_LISTENER_FRONT:
      vListenerFront = {a, b, c};
      bFrontDirty = 1;
      return VNT_OK;
    case VNT_LISTENER_FACTORS:
      fDistanceFactor = a;
      fDopplerFactor = b;
      fRolloffFactor = c;
      bFactorsDirty = 1;
      return VNT_OK;
    default:
      return VNT_WARN_RETURNED;
  }
}
