#define AL_ALEXT_PROTOTYPES
#include <AL/alext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

#include "audio.h"
#include "platform_testing.h"

namespace dmusic {
namespace {

// Buffers a voice keeps queued ahead, and the shortest piece of a loop
// queued as one buffer (a tenth of a second), so the queue never runs dry
// between two services.
constexpr int kAhead = 4;
constexpr uint32_t kChunksPerSecond = 10;
// Metres a second; the distance factor gives metres per unit.
constexpr float kSpeedOfSound = 343.3f;
constexpr auto kServicePeriod = std::chrono::milliseconds(20);

struct Settings {
  std::mutex mutex;
  platform_testing::AudioDevice kind = platform_testing::AudioDevice::Default;
  int rate = 44100;
  Device* newest = nullptr;  // no reference: the device clears it as it goes
  std::function<void()> changeHook;
};

Settings& S() {
  static Settings* settings = new Settings;  // devices may go at the very end
  return *settings;
}

}  // namespace

void AddRefDevice(Device* d) { d->AddRef(); }
void ReleaseDevice(Device* d) { d->Release(); }

DeviceChange::DeviceChange(Device* d) : d_(d), lock_(d->mutex) { d_->HoldUpdates(); }

DeviceChange::~DeviceChange() {
  d_->ReleaseUpdates();
  lock_.unlock();
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> lock(S().mutex);
    hook = S().changeHook;
  }
  if (hook) hook();
}

// ---- The device ---------------------------------------------------------------

Device* Device::Open() {
  Settings& s = S();
  platform_testing::AudioDevice kind;
  int rate;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    kind = s.kind;
    rate = s.rate;
  }
  Device* d = new Device;
  if (kind == platform_testing::AudioDevice::Loopback) {
    d->device_ = alcLoopbackOpenDeviceSOFT(nullptr);
    const ALCint attrs[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT,
                            ALC_FREQUENCY, rate, ALC_HRTF_SOFT, ALC_FALSE, ALC_OUTPUT_LIMITER_SOFT, ALC_FALSE, 0};
    if (d->device_) d->context_ = alcCreateContext(d->device_, attrs);
    d->loopback_ = true;
  } else if (kind == platform_testing::AudioDevice::Default) {
    d->device_ = alcOpenDevice(nullptr);
    if (d->device_) d->context_ = alcCreateContext(d->device_, nullptr);
  }
  if (d->device_ && !d->context_) {
    alcCloseDevice(d->device_);
    d->device_ = nullptr;
  }
  if (d->context_) {
    std::lock_guard<std::mutex> lock(d->mutex);
    d->Bind();
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    d->ApplyListener(kLPos | kLVel | kLOrient | kLDistance | kLDoppler | kLRolloff);
  }
  if (d->context_ && !d->loopback_) d->service_ = std::thread([d] { d->ServiceLoop(); });
  std::lock_guard<std::mutex> lock(s.mutex);
  s.newest = d;
  return d;
}

Device* Device::Newest() {
  Settings& s = S();
  std::lock_guard<std::mutex> lock(s.mutex);
  // A device whose count reached 0 is on its way out and not handed out.
  Device* d = s.newest;
  if (!d) return nullptr;
  int refs = d->refs_.load();
  while (refs > 0 && !d->refs_.compare_exchange_weak(refs, refs + 1)) {
  }
  return refs > 0 ? d : nullptr;
}

void Device::Release() {
  if (--refs_ == 0) delete this;
}

Device::~Device() {
  {
    Settings& s = S();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.newest == this) s.newest = nullptr;
  }
  if (service_.joinable()) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping_ = true;
    }
    wake_.notify_all();
    service_.join();
  }
  if (!context_) return;
  Bind();
  while (!voices_.empty()) EndVoice(voices_.size() - 1);
  for (auto& [pcm, set] : sets_)
    for (auto& [key, buffer] : set->buffers) alDeleteBuffers(1, &buffer);
  sets_.clear();
  alcSetThreadContext(nullptr);
  alcDestroyContext(context_);
  alcCloseDevice(device_);
}

void Device::Bind() {
  if (context_ && alcGetThreadContext() != context_) alcSetThreadContext(context_);
}

void Device::HoldUpdates() {
  if (!context_) return;
  Bind();
  alDeferUpdatesSOFT();
}

void Device::ReleaseUpdates() {
  if (!context_) return;
  Bind();
  alProcessUpdatesSOFT();
}

void Device::ServiceLoop() {
  std::unique_lock<std::mutex> lock(mutex);
  while (!stopping_) {
    wake_.wait_for(lock, kServicePeriod);
    if (!stopping_) Service();
  }
  alcSetThreadContext(nullptr);
}

BufferSet* Device::AcquireBuffers(const PcmRef& pcm) {
  auto& set = sets_[pcm.get()];
  if (!set) {
    set = std::make_unique<BufferSet>();
    set->pcm = pcm;
  }
  ++set->refs;
  return set.get();
}

void Device::ReleaseBuffers(BufferSet* set) {
  if (--set->refs > 0) return;
  if (context_) {
    Bind();
    for (auto& [key, buffer] : set->buffers) alDeleteBuffers(1, &buffer);
  }
  sets_.erase(set->pcm.get());
}

ALuint Device::Buffer(BufferSet* set, uint32_t first, uint32_t end, uint32_t copies, bool loopPoints) {
  const auto key = std::make_tuple(first, end, copies, loopPoints);
  auto it = set->buffers.find(key);
  if (it != set->buffers.end()) return it->second;
  const std::vector<int16_t>& all = set->pcm->samples;
  std::vector<int16_t> piece;
  const int16_t* data = all.data() + first;
  size_t count = end - first;
  if (loopPoints) {
    data = all.data();
    count = all.size();
  } else if (copies > 1) {
    piece.reserve(count * copies);
    for (uint32_t c = 0; c < copies; ++c) piece.insert(piece.end(), all.begin() + first, all.begin() + end);
    data = piece.data();
    count = piece.size();
  }
  alGetError();
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  if (alGetError() != AL_NO_ERROR) return 0;
  alBufferData(buffer, AL_FORMAT_MONO16, data, static_cast<ALsizei>(count * sizeof(int16_t)),
               static_cast<ALsizei>(set->pcm->rate));
  if (loopPoints) {
    const ALint points[2] = {static_cast<ALint>(first), static_cast<ALint>(end)};
    alBufferiv(buffer, AL_LOOP_POINTS_SOFT, points);
  }
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &buffer);
    return 0;
  }
  set->buffers.emplace(key, buffer);
  return buffer;
}

HRESULT Device::StartVoice(AudioPath* path, const void* performance, const void* segment, BufferSet* set,
                           DWORD repeats, uint32_t loopStart, uint32_t loopEnd, bool primary) {
  const uint32_t length = static_cast<uint32_t>(set->pcm->samples.size());
  if (!context_ || length == 0) return S_OK;  // nothing to hear
  Bind();
  if (loopEnd == 0 || loopEnd > length || loopStart >= loopEnd) {
    loopStart = 0;
    loopEnd = length;
  }
  auto v = std::make_unique<Voice>();
  v->path = path;
  v->performance = performance;
  v->segment = segment;
  v->primary = primary;
  ALuint single = 0;
  bool ok = true;
  if (repeats == 0) {
    v->program.emplace_back(Buffer(set, 0, length, 1, false), 1);
  } else if (repeats == DMUS_SEG_REPEAT_INFINITE) {
    v->looping = true;
    single = loopStart == 0 && loopEnd == length ? Buffer(set, 0, length, 1, false)
                                                 : Buffer(set, loopStart, loopEnd, 1, true);
    ok = single != 0;
  } else {
    // Up to the loop's end, the loop again `repeats` times, then the rest.
    const uint32_t loop = loopEnd - loopStart;
    const uint32_t chunk = std::max<uint32_t>(1, set->pcm->rate / kChunksPerSecond);
    const uint32_t copies = std::min<uint32_t>(repeats, std::max<uint32_t>(1, (chunk + loop - 1) / loop));
    v->program.emplace_back(Buffer(set, 0, loopEnd, 1, false), 1);
    if (repeats / copies) v->program.emplace_back(Buffer(set, loopStart, loopEnd, copies, false), repeats / copies);
    if (repeats % copies) v->program.emplace_back(Buffer(set, loopStart, loopEnd, 1, false), repeats % copies);
    if (loopEnd < length) v->program.emplace_back(Buffer(set, loopEnd, length, 1, false), 1);
  }
  for (auto& step : v->program) ok = ok && step.first != 0;
  if (!ok) return E_OUTOFMEMORY;
  alGetError();
  alGenSources(1, &v->source);
  if (alGetError() != AL_NO_ERROR) {
    // Sources finished since the last service may free one.
    Service();
    alGetError();
    alGenSources(1, &v->source);
    if (alGetError() != AL_NO_ERROR) return E_OUTOFMEMORY;
  }
  v->set = set;
  ++set->refs;
  path->voices.push_back(v.get());
  voices_.push_back(std::move(v));
  Voice& voice = *voices_.back();
  UpdateVoice(voice, k3dAll | kGain | kPitch | kMute);
  if (voice.looping) {
    alSourcei(voice.source, AL_BUFFER, static_cast<ALint>(single));
    alSourcei(voice.source, AL_LOOPING, AL_TRUE);
  } else {
    Refill(voice);
  }
  alSourcePlay(voice.source);
  return S_OK;
}

void Device::Refill(Voice& v) {
  while (v.queued < kAhead && v.step < v.program.size()) {
    alSourceQueueBuffers(v.source, 1, &v.program[v.step].first);
    ++v.queued;
    if (++v.done == v.program[v.step].second) {
      ++v.step;
      v.done = 0;
    }
  }
}

void Device::Service() {
  if (!context_) return;
  Bind();
  for (size_t i = 0; i < voices_.size();) {
    Voice& v = *voices_[i];
    if (v.looping) {
      ++i;
      continue;
    }
    ALint processed = 0, state = 0;
    alGetSourcei(v.source, AL_BUFFERS_PROCESSED, &processed);
    if (processed > 0) {
      ALuint done[kAhead];
      processed = std::min(processed, kAhead);
      alSourceUnqueueBuffers(v.source, processed, done);
      v.queued -= processed;
    }
    Refill(v);
    alGetSourcei(v.source, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED) {
      if (v.queued == 0) {
        EndVoice(i);
        continue;
      }
      alSourcePlay(v.source);  // it ran dry before this service: go on
    }
    ++i;
  }
}

void Device::EndVoice(size_t i) {
  Voice* v = voices_[i].get();
  Bind();
  alSourceStop(v->source);
  alSourcei(v->source, AL_BUFFER, 0);
  alDeleteSources(1, &v->source);
  auto& own = v->path->voices;
  own.erase(std::remove(own.begin(), own.end(), v), own.end());
  BufferSet* set = v->set;
  voices_.erase(voices_.begin() + static_cast<long>(i));
  ReleaseBuffers(set);
}

void Device::UpdateVoice(Voice& v, DWORD fields) {
  const Params3D& a = v.path->applied;
  const ALuint s = v.source;
  if (fields & k3dPos) alSource3f(s, AL_POSITION, a.pos[0], a.pos[1], -a.pos[2]);
  if (fields & k3dVel) alSource3f(s, AL_VELOCITY, a.vel[0], a.vel[1], -a.vel[2]);
  if (fields & k3dCone) alSource3f(s, AL_DIRECTION, a.cone[0], a.cone[1], -a.cone[2]);
  if (fields & k3dAngles) {
    alSourcef(s, AL_CONE_INNER_ANGLE, static_cast<float>(a.inside));
    alSourcef(s, AL_CONE_OUTER_ANGLE, static_cast<float>(a.outside));
  }
  if (fields & k3dOutside)
    alSourcef(s, AL_CONE_OUTER_GAIN, std::pow(10.0f, static_cast<float>(a.outsideVolume) / 2000.0f));
  if (fields & k3dMin) {
    // A minimum distance of 0 means no distance rolloff at all: the sound
    // keeps its full volume out to the maximum distance.
    alSourcef(s, AL_REFERENCE_DISTANCE, a.minDistance > 0 ? a.minDistance : 1.0f);
    alSourcef(s, AL_ROLLOFF_FACTOR, a.minDistance > 0 ? applied.rolloff : 0.0f);
  }
  if (fields & (k3dMin | k3dMax)) alSourcef(s, AL_MAX_DISTANCE, std::max(a.maxDistance, a.minDistance));
  if (fields & kMute) {
    const float dx = a.pos[0] - applied.pos[0], dy = a.pos[1] - applied.pos[1], dz = a.pos[2] - applied.pos[2];
    const bool muted = std::sqrt(dx * dx + dy * dy + dz * dz) > a.maxDistance;
    if (muted != v.muted) fields |= kGain;
    v.muted = muted;
  }
  if (fields & kGain) alSourcef(s, AL_GAIN, v.muted ? 0.0f : v.path->gain);
  if (fields & kPitch) alSourcef(s, AL_PITCH, v.path->pitch);
}

void Device::UpdatePath(AudioPath* path, DWORD fields) {
  if (!context_ || path->voices.empty()) return;
  Bind();
  if (fields & (k3dPos | k3dMax | k3dMin)) fields |= kMute;
  for (Voice* v : path->voices) UpdateVoice(*v, fields);
}

void Device::ApplyListener(DWORD fields) {
  if (!context_) return;
  Bind();
  const ListenerParams& l = applied;
  if (fields & kLPos) alListener3f(AL_POSITION, l.pos[0], l.pos[1], -l.pos[2]);
  if (fields & kLVel) alListener3f(AL_VELOCITY, l.vel[0], l.vel[1], -l.vel[2]);
  if (fields & kLOrient) {
    const float at[6] = {l.front[0], l.front[1], -l.front[2], l.top[0], l.top[1], -l.top[2]};
    alListenerfv(AL_ORIENTATION, at);
  }
  if (fields & kLDistance) alSpeedOfSound(kSpeedOfSound / l.distanceFactor);
  if (fields & kLDoppler) alDopplerFactor(l.doppler);
  if (fields & (kLPos | kLRolloff))
    for (auto& v : voices_)
      UpdateVoice(*v, ((fields & kLPos) ? DWORD(kMute) : 0) | ((fields & kLRolloff) ? DWORD(k3dMin) : 0));
}

void Device::DeferPath(AudioPath* path) {
  if (std::find(deferred_.begin(), deferred_.end(), path) == deferred_.end()) deferred_.push_back(path);
}

void Device::ForgetPath(AudioPath* path) {
  deferred_.erase(std::remove(deferred_.begin(), deferred_.end(), path), deferred_.end());
  StopVoices([path](const Voice& v) { return v.path == path; });
}

namespace {

void Copy3(float* dst, const float* src) { std::copy(src, src + 3, dst); }

}  // namespace

void Device::CommitDeferred() {
  const DWORD mask = pendingMask;
  if (mask & kLPos) Copy3(applied.pos, pending.pos);
  if (mask & kLVel) Copy3(applied.vel, pending.vel);
  if (mask & kLOrient) {
    Copy3(applied.front, pending.front);
    Copy3(applied.top, pending.top);
  }
  if (mask & kLDistance) applied.distanceFactor = pending.distanceFactor;
  if (mask & kLDoppler) applied.doppler = pending.doppler;
  if (mask & kLRolloff) applied.rolloff = pending.rolloff;
  pendingMask = 0;
  // Paths first, so that the listener's mute test sees their new places.
  std::vector<AudioPath*> paths;
  paths.swap(deferred_);
  for (AudioPath* p : paths) {
    const DWORD m = p->pendingMask;
    Params3D& a = p->applied;
    const Params3D& n = p->pending;
    if (m & k3dPos) Copy3(a.pos, n.pos);
    if (m & k3dVel) Copy3(a.vel, n.vel);
    if (m & k3dCone) Copy3(a.cone, n.cone);
    if (m & k3dAngles) {
      a.inside = n.inside;
      a.outside = n.outside;
    }
    if (m & k3dOutside) a.outsideVolume = n.outsideVolume;
    if (m & k3dMin) a.minDistance = n.minDistance;
    if (m & k3dMax) a.maxDistance = n.maxDistance;
    p->pendingMask = 0;
    UpdatePath(p, m);
  }
  ApplyListener(mask);
}

bool Device::Render(float* out, int frames) {
  if (!loopback_ || !context_ || frames < 0 || (!out && frames > 0)) return false;
  constexpr int kChunk = 512;
  for (int done = 0; done < frames;) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      Service();
    }
    const int n = std::min(kChunk, frames - done);
    alcRenderSamplesSOFT(device_, out + 2 * static_cast<size_t>(done), n);
    done += n;
  }
  return true;
}

// ---- The listener ---------------------------------------------------------------

HRESULT Listener::QueryInterface(REFIID riid, void** ppvObj) {
  return AnswerAs<IDirectSound3DListener>(this, IID_IDirectSound3DListener, riid, ppvObj);
}
ULONG Listener::AddRef() {
  d_->AddRef();
  return 1;
}
ULONG Listener::Release() {
  d_->Release();
  return 0;
}

template <typename Change>
HRESULT Listener::Set(DWORD field, DWORD dwApply, Change change) {
  if (dwApply != DS3D_IMMEDIATE && dwApply != DS3D_DEFERRED) return DSERR_INVALIDPARAM;
  if (dwApply == DS3D_DEFERRED) {
    std::lock_guard<std::mutex> lock(d_->mutex);
    change(d_->pending);
    d_->pendingMask |= field;
    return DS_OK;
  }
  DeviceChange made(d_);
  change(d_->pending);
  change(d_->applied);
  d_->pendingMask &= ~field;
  d_->ApplyListener(field);
  return DS_OK;
}

namespace {

bool Finite(float a) { return std::isfinite(a); }
bool Finite(float a, float b, float c) { return Finite(a) && Finite(b) && Finite(c); }

}  // namespace

HRESULT Listener::CommitDeferredSettings() {
  DeviceChange made(d_);
  d_->CommitDeferred();
  return DS_OK;
}

HRESULT Listener::SetDistanceFactor(D3DVALUE f, DWORD dwApply) {
  if (!Finite(f) || f <= 0) return DSERR_INVALIDPARAM;
  return Set(kLDistance, dwApply, [f](ListenerParams& l) { l.distanceFactor = f; });
}

HRESULT Listener::SetDopplerFactor(D3DVALUE f, DWORD dwApply) {
  if (!(f >= DS3D_MINDOPPLERFACTOR && f <= DS3D_MAXDOPPLERFACTOR)) return DSERR_INVALIDPARAM;
  return Set(kLDoppler, dwApply, [f](ListenerParams& l) { l.doppler = f; });
}

HRESULT Listener::SetRolloffFactor(D3DVALUE f, DWORD dwApply) {
  if (!(f >= DS3D_MINROLLOFFFACTOR && f <= DS3D_MAXROLLOFFFACTOR)) return DSERR_INVALIDPARAM;
  return Set(kLRolloff, dwApply, [f](ListenerParams& l) { l.rolloff = f; });
}

HRESULT Listener::SetOrientation(D3DVALUE xf, D3DVALUE yf, D3DVALUE zf, D3DVALUE xt, D3DVALUE yt, D3DVALUE zt,
                                 DWORD dwApply) {
  if (!Finite(xf, yf, zf) || !Finite(xt, yt, zt)) return DSERR_INVALIDPARAM;
  // Front and top must span a plane: no length, or parallel, is no orientation.
  const double f2 = double(xf) * xf + double(yf) * yf + double(zf) * zf;
  const double t2 = double(xt) * xt + double(yt) * yt + double(zt) * zt;
  const double cx = double(yf) * zt - double(zf) * yt, cy = double(zf) * xt - double(xf) * zt,
               cz = double(xf) * yt - double(yf) * xt;
  if (f2 <= 0 || t2 <= 0 || cx * cx + cy * cy + cz * cz <= 1e-12 * f2 * t2) return DSERR_INVALIDPARAM;
  return Set(kLOrient, dwApply, [=](ListenerParams& l) {
    l.front[0] = xf, l.front[1] = yf, l.front[2] = zf;
    l.top[0] = xt, l.top[1] = yt, l.top[2] = zt;
  });
}

HRESULT Listener::SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD dwApply) {
  if (!Finite(x, y, z)) return DSERR_INVALIDPARAM;
  return Set(kLPos, dwApply, [=](ListenerParams& l) { l.pos[0] = x, l.pos[1] = y, l.pos[2] = z; });
}

HRESULT Listener::SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD dwApply) {
  if (!Finite(x, y, z)) return DSERR_INVALIDPARAM;
  return Set(kLVel, dwApply, [=](ListenerParams& l) { l.vel[0] = x, l.vel[1] = y, l.vel[2] = z; });
}

}  // namespace dmusic

// ---- Test settings -----------------------------------------------------------------

namespace platform_testing {

void UseAudioDevice(AudioDevice kind, int loopbackRate) {
  dmusic::Settings& s = dmusic::S();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.kind = kind;
  s.rate = loopbackRate > 0 ? loopbackRate : 44100;
}

void SetAudioChangeHook(std::function<void()> hook) {
  dmusic::Settings& s = dmusic::S();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.changeHook = std::move(hook);
}

bool RenderAudio(float* out, int frames) {
  dmusic::Device* d = dmusic::Device::Newest();
  if (!d) return false;
  const bool ok = d->Render(out, frames);
  d->Release();
  return ok;
}

int PlayingVoices() {
  dmusic::Device* d = dmusic::Device::Newest();
  if (!d) return 0;
  int n;
  {
    std::lock_guard<std::mutex> lock(d->mutex);
    d->Service();
    n = d->VoiceCount();
  }
  d->Release();
  return n;
}

void ClearSoundCache() { dmusic::ClearWaveCache(); }

}  // namespace platform_testing
