// The DirectMusic objects: audio paths with their buffers, segments, the
// performance and the loader.
#include <algorithm>
#include <cmath>
#include <cwchar>

#include "audio.h"
#include "dmusic_classes.h"
#include "win32_bridge.h"

namespace dmusic {
namespace {

bool Finite(float a, float b, float c) { return std::isfinite(a) && std::isfinite(b) && std::isfinite(c); }

}  // namespace

// ---- Audio paths ------------------------------------------------------------------

AudioPath::AudioPath(Device* d, DWORD /*pchannels*/, bool isActive) : device(d), active(isActive) {
  device->AddRef();
}

HRESULT AudioPath::QueryInterface(REFIID riid, void** ppvObj) { return Face(riid, ppvObj); }

HRESULT AudioPath::Face(REFIID riid, void** ppvObj) {
  if (!ppvObj) return E_POINTER;
  *ppvObj = nullptr;
  if (riid == IID_IDirectMusicAudioPath)
    *ppvObj = static_cast<IDirectMusicAudioPath*>(this);
  else if (riid == IID_IDirectSoundBuffer)
    *ppvObj = static_cast<IDirectSoundBuffer*>(&buffer_);
  else if (riid == IID_IDirectSound3DBuffer)
    *ppvObj = static_cast<IDirectSound3DBuffer*>(&buffer3d_);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG AudioPath::Release() {
  const ULONG left = --refs_;
  if (left != 0) return left;
  {
    // What it plays goes with its buffer.
    DeviceChange made(device);
    device->ForgetPath(this);
  }
  Device* d = device;
  delete this;
  d->Release();
  return 0;
}

HRESULT AudioPath::GetObjectInPath(DWORD dwPChannel, DWORD dwStage, DWORD dwBuffer, REFGUID guidObject, DWORD dwIndex,
                                   REFGUID iidInterface, void** ppObject) {
  if (!ppObject) return E_POINTER;
  *ppObject = nullptr;
  const bool anyObject = guidObject == GUID_NULL || guidObject == GUID_All_Objects;
  if (!anyObject || dwIndex != 0 || dwBuffer != 0) return DMUS_E_NOT_FOUND;
  if (dwStage == DMUS_PATH_BUFFER) {
    if (dwPChannel != DMUS_PCHANNEL_ALL && dwPChannel != 0) return DMUS_E_NOT_FOUND;
    if (iidInterface != IID_IDirectSoundBuffer && iidInterface != IID_IDirectSound3DBuffer) return E_NOINTERFACE;
    return Face(iidInterface, ppObject);
  }
  if (dwStage == DMUS_PATH_PRIMARY_BUFFER) {
    if (iidInterface != IID_IDirectSound3DListener) return E_NOINTERFACE;
    return device->listener.QueryInterface(iidInterface, ppObject);
  }
  return DMUS_E_NOT_FOUND;
}

HRESULT AudioPath::Activate(BOOL fActivate) {
  DeviceChange made(device);
  active = fActivate != FALSE;
  if (!active) device->StopVoices([this](const Voice& v) { return v.path == this; });
  return S_OK;
}

HRESULT AudioPath::Buffer::SetVolume(LONG lVolume) {
  if (lVolume < DSBVOLUME_MIN || lVolume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
  DeviceChange made(p_->device);
  // Hundredths of a decibel to amplitude.
  p_->gain = std::pow(10.0f, static_cast<float>(lVolume) / 2000.0f);
  p_->device->UpdatePath(p_, kGain);
  return DS_OK;
}

HRESULT AudioPath::Buffer::SetPan(LONG) { return DSERR_CONTROLUNAVAIL; }

HRESULT AudioPath::Buffer::SetFrequency(DWORD dwFrequency) {
  if (dwFrequency != DSBFREQUENCY_ORIGINAL && (dwFrequency < DSBFREQUENCY_MIN || dwFrequency > DSBFREQUENCY_MAX))
    return DSERR_INVALIDPARAM;
  DeviceChange made(p_->device);
  p_->pitch = dwFrequency == DSBFREQUENCY_ORIGINAL ? 1.0f : static_cast<float>(dwFrequency) / kPathRate;
  p_->device->UpdatePath(p_, kPitch);
  return DS_OK;
}

template <typename Change>
HRESULT AudioPath::Buffer3D::Set(DWORD field, DWORD dwApply, Change change) {
  if (dwApply != DS3D_IMMEDIATE && dwApply != DS3D_DEFERRED) return DSERR_INVALIDPARAM;
  Device* d = p_->device;
  if (dwApply == DS3D_DEFERRED) {
    std::lock_guard<std::mutex> lock(d->mutex);
    change(p_->pending);
    p_->pendingMask |= field;
    d->DeferPath(p_);
    return DS_OK;
  }
  DeviceChange made(d);
  change(p_->pending);
  change(p_->applied);
  p_->pendingMask &= ~field;
  d->UpdatePath(p_, field);
  return DS_OK;
}

HRESULT AudioPath::Buffer3D::SetConeAngles(DWORD dwInside, DWORD dwOutside, DWORD dwApply) {
  if (dwInside > DS3D_MAXCONEANGLE || dwOutside > DS3D_MAXCONEANGLE || dwInside > dwOutside) return DSERR_INVALIDPARAM;
  return Set(k3dAngles, dwApply, [=](Params3D& p) {
    p.inside = dwInside;
    p.outside = dwOutside;
  });
}

HRESULT AudioPath::Buffer3D::SetConeOrientation(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD dwApply) {
  if (!Finite(x, y, z)) return DSERR_INVALIDPARAM;
  return Set(k3dCone, dwApply, [=](Params3D& p) { p.cone[0] = x, p.cone[1] = y, p.cone[2] = z; });
}

HRESULT AudioPath::Buffer3D::SetConeOutsideVolume(LONG lConeOutsideVolume, DWORD dwApply) {
  if (lConeOutsideVolume < DSBVOLUME_MIN || lConeOutsideVolume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
  return Set(k3dOutside, dwApply, [=](Params3D& p) { p.outsideVolume = lConeOutsideVolume; });
}

HRESULT AudioPath::Buffer3D::SetMaxDistance(D3DVALUE d, DWORD dwApply) {
  if (!(d >= 0) || !std::isfinite(d)) return DSERR_INVALIDPARAM;
  return Set(k3dMax, dwApply, [=](Params3D& p) { p.maxDistance = d; });
}

HRESULT AudioPath::Buffer3D::SetMinDistance(D3DVALUE d, DWORD dwApply) {
  if (!(d >= 0) || !std::isfinite(d)) return DSERR_INVALIDPARAM;
  return Set(k3dMin, dwApply, [=](Params3D& p) { p.minDistance = d; });
}

HRESULT AudioPath::Buffer3D::SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD dwApply) {
  if (!Finite(x, y, z)) return DSERR_INVALIDPARAM;
  return Set(k3dPos, dwApply, [=](Params3D& p) { p.pos[0] = x, p.pos[1] = y, p.pos[2] = z; });
}

HRESULT AudioPath::Buffer3D::SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD dwApply) {
  if (!Finite(x, y, z)) return DSERR_INVALIDPARAM;
  return Set(k3dVel, dwApply, [=](Params3D& p) { p.vel[0] = x, p.vel[1] = y, p.vel[2] = z; });
}

// ---- Segments ------------------------------------------------------------------------

Segment::Segment(PcmRef pcm) : pcm_(std::move(pcm)) {}

Segment::~Segment() {
  for (auto& dl : downloads_) {
    {
      DeviceChange made(dl.device);
      dl.device->StopVoices([this](const Voice& v) { return v.segment == this; });
      dl.device->ReleaseBuffers(dl.set);
    }
    dl.device->Release();
  }
}

HRESULT Segment::QueryInterface(REFIID riid, void** ppvObj) {
  return AnswerAs<IDirectMusicSegment8>(this, riid == IID_IDirectMusicSegment ? riid : IID_IDirectMusicSegment8,
                                        riid, ppvObj);
}

MUSIC_TIME Segment::Length() const {
  const long long ticks =
      (static_cast<long long>(pcm_->samples.size()) * kTicksPerSecond + pcm_->rate - 1) / pcm_->rate;
  return static_cast<MUSIC_TIME>(std::min<long long>(ticks, 0x7FFFFFFF));
}

uint32_t Segment::Sample(MUSIC_TIME mt) const {
  const long long s = static_cast<long long>(mt) * pcm_->rate / kTicksPerSecond;
  return static_cast<uint32_t>(std::min<long long>(s, static_cast<long long>(pcm_->samples.size())));
}

HRESULT Segment::GetLength(MUSIC_TIME* pmtLength) {
  if (!pmtLength) return E_POINTER;
  *pmtLength = Length();
  return S_OK;
}

HRESULT Segment::SetRepeats(DWORD dwRepeats) {
  repeats_ = dwRepeats;
  return S_OK;
}

HRESULT Segment::SetLoopPoints(MUSIC_TIME mtStart, MUSIC_TIME mtEnd) {
  if (!(mtStart == 0 && mtEnd == 0) && (mtStart < 0 || mtStart >= mtEnd || mtEnd > Length()))
    return DMUS_E_OUT_OF_RANGE;
  loopStart_ = mtStart;
  loopEnd_ = mtEnd;
  return S_OK;
}

// The device and the path (null: the performance's default) behind a
// download or play target.
HRESULT Segment::Target(IUnknown* target, Device** device, AudioPath** path) {
  *device = nullptr;
  *path = nullptr;
  if (!target) return E_POINTER;
  if (auto* p = dynamic_cast<AudioPath*>(target)) {
    *device = p->device;
    *path = p;
    return S_OK;
  }
  if (auto* perf = dynamic_cast<Performance*>(target)) {
    *device = perf->Live();
    *path = perf->DefaultPath();
    return *device ? S_OK : DMUS_E_NOT_INIT;
  }
  return E_INVALIDARG;
}

HRESULT Segment::Download(IUnknown* pAudioPath) {
  Device* device;
  AudioPath* path;
  const HRESULT hr = Target(pAudioPath, &device, &path);
  if (FAILED(hr)) return hr;
  for (auto& dl : downloads_)
    if (dl.target == pAudioPath) return S_FALSE;
  std::lock_guard<std::mutex> lock(device->mutex);
  device->AddRef();
  downloads_.push_back({pAudioPath, device, device->AcquireBuffers(pcm_)});
  return S_OK;
}

HRESULT Segment::Unload(IUnknown* pAudioPath) {
  auto it = std::find_if(downloads_.begin(), downloads_.end(), [&](const DL& dl) { return dl.target == pAudioPath; });
  if (it == downloads_.end()) return DMUS_E_NOT_FOUND;
  Device* device = it->device;
  Device* unused;
  AudioPath* path = nullptr;
  Target(pAudioPath, &unused, &path);
  const bool last = std::count_if(downloads_.begin(), downloads_.end(),
                                  [&](const DL& dl) { return dl.device == device; }) == 1;
  {
    // Its plays there lose their data: they stop before it goes.
    DeviceChange made(device);
    device->StopVoices([&](const Voice& v) { return v.segment == this && (last || v.path == path); });
    device->ReleaseBuffers(it->set);
  }
  downloads_.erase(it);
  device->Release();
  return S_OK;
}

BufferSet* Segment::DownloadedTo(Device* device) const {
  for (const auto& dl : downloads_)
    if (dl.device == device) return dl.set;
  return nullptr;
}

// ---- The performance -----------------------------------------------------------------

Performance::~Performance() { CloseDown(); }

HRESULT Performance::InitAudio(IDirectMusic** ppDirectMusic, IDirectSound** ppDirectSound, HWND,
                               DWORD dwDefaultPathType, DWORD dwPChannelCount, DWORD, DMUS_AUDIOPARAMS*) {
  if (device_ || closed_) return DMUS_E_ALREADY_INITED;
  if (dwDefaultPathType != 0 && dwDefaultPathType != DMUS_APATH_DYNAMIC_3D) return E_INVALIDARG;
  // Handing in objects of one's own is not supported: they must be empty.
  if ((ppDirectMusic && *ppDirectMusic) || (ppDirectSound && *ppDirectSound)) return E_INVALIDARG;
  device_ = Device::Open();
  if (dwDefaultPathType) defaultPath_ = new AudioPath(device_, dwPChannelCount, true);
  if (ppDirectMusic) {
    device_->AddRef();
    *ppDirectMusic = &device_->music;
  }
  if (ppDirectSound) {
    device_->AddRef();
    *ppDirectSound = &device_->sound;
  }
  return S_OK;
}

HRESULT Performance::CreateStandardAudioPath(DWORD dwType, DWORD dwPChannelCount, BOOL fActivate,
                                             IDirectMusicAudioPath** ppNewPath) {
  if (!ppNewPath) return E_POINTER;
  *ppNewPath = nullptr;
  if (!device_) return DMUS_E_NOT_INIT;
  if (dwType != DMUS_APATH_DYNAMIC_3D || dwPChannelCount == 0) return E_INVALIDARG;
  *ppNewPath = new AudioPath(device_, dwPChannelCount, fActivate != FALSE);
  return S_OK;
}

HRESULT Performance::PlaySegmentEx(IUnknown* pSource, WCHAR*, IUnknown* pTransition, DWORD dwFlags, LONGLONG,
                                   IDirectMusicSegmentState** ppSegmentState, IUnknown*, IUnknown* pAudioPath) {
  if (ppSegmentState) *ppSegmentState = nullptr;
  if (!device_) return DMUS_E_NOT_INIT;
  auto* segment = dynamic_cast<Segment*>(pSource);
  if (!segment) return E_POINTER;
  // Transitions and segment states are not part of this layer.
  if (pTransition || ppSegmentState) return E_NOTIMPL;
  AudioPath* path = defaultPath_;
  if (pAudioPath) {
    path = dynamic_cast<AudioPath*>(pAudioPath);
    if (!path || path->device != device_) return E_INVALIDARG;
  }
  if (!path) return DMUS_E_AUDIOPATHS_NOT_VALID;
  DeviceChange made(device_);
  if (!path->active) return DMUS_E_AUDIOPATH_INACTIVE;
  device_->Service();
  BufferSet* set = segment->DownloadedTo(device_);
  // A segment not downloaded to the device has nothing to sound with.
  if (!set) return S_OK;
  const bool primary = (dwFlags & DMUS_SEGF_SECONDARY) == 0;
  if (primary) device_->StopVoices([this](const Voice& v) { return v.performance == this && v.primary; });
  const uint32_t loopStart = segment->Sample(segment->LoopStart());
  const uint32_t loopEnd = segment->Sample(segment->LoopEnd());
  return device_->StartVoice(path, this, segment, set, segment->Repeats(), loopStart, loopEnd, primary);
}

HRESULT Performance::Stop(IDirectMusicSegment* pSegment, IDirectMusicSegmentState* pSegmentState, MUSIC_TIME, DWORD) {
  if (!device_) return DMUS_E_NOT_INIT;
  if (pSegmentState) return E_NOTIMPL;
  const void* segment = pSegment ? static_cast<const void*>(dynamic_cast<Segment*>(pSegment)) : nullptr;
  if (pSegment && !segment) return E_INVALIDARG;
  DeviceChange made(device_);
  device_->StopVoices(
      [&](const Voice& v) { return v.performance == this && (!segment || v.segment == segment); });
  return S_OK;
}

HRESULT Performance::CloseDown() {
  if (!device_) return S_OK;
  {
    DeviceChange made(device_);
    device_->StopVoices([this](const Voice& v) { return v.performance == this; });
  }
  if (defaultPath_) defaultPath_->Release();
  defaultPath_ = nullptr;
  device_->Release();
  device_ = nullptr;
  closed_ = true;
  return S_OK;
}

// ---- The loader ----------------------------------------------------------------------

namespace {

// Wide text (one WCHAR a character) to UTF-8.
std::string Utf8(const WCHAR* text, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = static_cast<uint32_t>(text[i]);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = '?';
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// The longest file name the loader takes, in characters.
constexpr size_t kMaxName = 32767;

}  // namespace

HRESULT Loader::LoadObjectFromFile(REFCLSID rguidClassID, REFIID iidInterfaceID, WCHAR* pwzFilePath,
                                   void** ppObject) {
  if (!ppObject) return E_POINTER;
  *ppObject = nullptr;
  if (rguidClassID != CLSID_DirectMusicSegment) return DMUS_E_TYPE_UNSUPPORTED;
  if (iidInterfaceID != IID_IDirectMusicSegment8 && iidInterfaceID != IID_IDirectMusicSegment) return E_NOINTERFACE;
  if (!pwzFilePath) return E_POINTER;
  const size_t n = wcsnlen(pwzFilePath, kMaxName + 1);
  if (n == 0 || n > kMaxName) return DMUS_E_LOADER_FAILEDOPEN;
  // The programs' paths are Windows paths in their code page.
  const std::string native = win32::MapPath(win32::Utf8ToGbk(Utf8(pwzFilePath, n).c_str()).c_str());
  PcmRef pcm;
  const HRESULT hr = LoadWave(native, &pcm);
  if (FAILED(hr)) return hr;
  *ppObject = static_cast<IDirectMusicSegment8*>(new Segment(std::move(pcm)));
  return S_OK;
}

}  // namespace dmusic
