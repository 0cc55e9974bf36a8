// The sound device under the performance: an OpenAL Soft device and
// context (or none: silent), the voices that play on it, the AL buffers of
// downloaded sounds and the 3D listener. Every object that uses the device
// holds a reference to it, so any release order is safe.
//
// Direct3D's axes are left-handed (+z ahead), OpenAL's right-handed (-z
// ahead): z is negated on the way in. Distances follow OpenAL's inverse
// distance clamped model (1 at the minimum distance, halved at twice it with
// the default rolloff, constant past the maximum), and a path's 3D buffer is
// silent past its maximum distance, as the standard paths' buffers are made.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>
#include <dmusici.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "wave.h"

namespace dmusic {

class Device;
class AudioPath;

// 3D settings of a path's buffer, in Direct3D's axes.
struct Params3D {
  float pos[3] = {0, 0, 0};
  float vel[3] = {0, 0, 0};
  float cone[3] = {0, 0, 1};
  DWORD inside = DS3D_DEFAULTCONEANGLE;
  DWORD outside = DS3D_DEFAULTCONEANGLE;
  LONG outsideVolume = DS3D_DEFAULTCONEOUTSIDEVOLUME;
  float minDistance = DS3D_DEFAULTMINDISTANCE;
  float maxDistance = DS3D_DEFAULTMAXDISTANCE;
};
enum : DWORD {
  k3dPos = 1, k3dVel = 2, k3dCone = 4, k3dAngles = 8, k3dMin = 16, k3dMax = 32, k3dOutside = 64, k3dAll = 127,
  // A voice's settings beside the 3D ones.
  kGain = 128, kPitch = 256, kMute = 512
};

struct ListenerParams {
  float pos[3] = {0, 0, 0};
  float vel[3] = {0, 0, 0};
  float front[3] = {0, 0, 1};
  float top[3] = {0, 1, 0};
  float distanceFactor = DS3D_DEFAULTDISTANCEFACTOR;
  float doppler = DS3D_DEFAULTDOPPLERFACTOR;
  float rolloff = DS3D_DEFAULTROLLOFFFACTOR;
};
enum : DWORD { kLPos = 1, kLVel = 2, kLOrient = 4, kLDistance = 8, kLDoppler = 16, kLRolloff = 32 };

// The AL buffers of one sound on one device: the whole sound and pieces of
// it for loops. Counted by downloads and voices; deleted at 0.
struct BufferSet {
  PcmRef pcm;
  int refs = 0;
  // (first sample, end sample, copies, with AL loop points)
  std::map<std::tuple<uint32_t, uint32_t, uint32_t, bool>, ALuint> buffers;
};

// One play of a segment on a path.
struct Voice {
  ALuint source = 0;
  AudioPath* path = nullptr;
  const void* performance = nullptr;  // identities only; each stops its
  const void* segment = nullptr;      // voices before it goes
  BufferSet* set = nullptr;
  bool primary = false;
  bool looping = false;  // one buffer looping without end
  bool muted = false;
  // Buffers still to queue: (buffer, times).
  std::vector<std::pair<ALuint, uint32_t>> program;
  size_t step = 0;
  uint32_t done = 0;  // times the current step's buffer was queued
  int queued = 0;
};

// QueryInterface of an object known by the one IID given.
template <typename I>
HRESULT AnswerAs(I* self, REFIID iid, REFIID riid, void** ppvObj) {
  if (!ppvObj) return E_POINTER;
  *ppvObj = nullptr;
  if (riid != iid) return E_NOINTERFACE;
  self->AddRef();
  *ppvObj = self;
  return S_OK;
}

// A reference-counted object known by one interface.
template <typename I, const IID& kIid>
class ComObject : public I {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObj) override {
    return AnswerAs<I>(this, kIid, riid, ppvObj);
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

void AddRefDevice(Device* d);
void ReleaseDevice(Device* d);

// A face of the device that the programs hold; its count is the device's.
template <typename I, const IID& kIid>
class DeviceFace final : public I {
 public:
  explicit DeviceFace(Device* d) : d_(d) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObj) override {
    return AnswerAs<I>(this, kIid, riid, ppvObj);
  }
  ULONG STDMETHODCALLTYPE AddRef() override {
    AddRefDevice(d_);
    return 1;
  }
  ULONG STDMETHODCALLTYPE Release() override {
    ReleaseDevice(d_);
    return 0;
  }

 private:
  Device* d_;
};
using DeviceSound = DeviceFace<IDirectSound, IID_IDirectSound>;
using DeviceMusic = DeviceFace<IDirectMusic, IID_IDirectMusic>;

class Listener final : public IDirectSound3DListener {
 public:
  explicit Listener(Device* d) : d_(d) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObj) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE CommitDeferredSettings() override;
  HRESULT STDMETHODCALLTYPE SetDistanceFactor(D3DVALUE f, DWORD dwApply) override;
  HRESULT STDMETHODCALLTYPE SetDopplerFactor(D3DVALUE f, DWORD dwApply) override;
  HRESULT STDMETHODCALLTYPE SetOrientation(D3DVALUE xFront, D3DVALUE yFront, D3DVALUE zFront, D3DVALUE xTop,
                                           D3DVALUE yTop, D3DVALUE zTop, DWORD dwApply) override;
  HRESULT STDMETHODCALLTYPE SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD dwApply) override;
  HRESULT STDMETHODCALLTYPE SetRolloffFactor(D3DVALUE f, DWORD dwApply) override;
  HRESULT STDMETHODCALLTYPE SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD dwApply) override;

 private:
  template <typename Change>
  HRESULT Set(DWORD field, DWORD dwApply, Change change);
  Device* d_;
};

class Device {
 public:
  // A device as the test settings choose: OpenAL's default device (silent
  // when there is none), a loopback device, or none at all.
  static Device* Open();

  void AddRef() { ++refs_; }
  void Release();

  DeviceSound sound{this};
  DeviceMusic music{this};
  Listener listener{this};

  std::mutex mutex;
  // Everything below under the mutex.
  bool Audible() const { return context_ != nullptr; }
  bool Loopback() const { return loopback_; }
  // Makes the device's context current on this thread.
  void Bind();
  BufferSet* AcquireBuffers(const PcmRef& pcm);
  void ReleaseBuffers(BufferSet* set);
  // Starts a play of the set's sound on the path (repeats and loop in
  // samples; loopEnd 0 = the whole sound).
  HRESULT StartVoice(AudioPath* path, const void* performance, const void* segment, BufferSet* set, DWORD repeats,
                     uint32_t loopStart, uint32_t loopEnd, bool primary);
  template <typename Pred>
  void StopVoices(Pred pred) {
    for (size_t i = 0; i < voices_.size();)
      if (pred(*voices_[i]))
        EndVoice(i);
      else
        ++i;
  }
  // Queues what voices need next and ends those that finished.
  void Service();
  int VoiceCount() const { return static_cast<int>(voices_.size()); }
  // Sends the path's applied settings (the fields given) to its voices.
  void UpdatePath(AudioPath* path, DWORD fields);
  void DeferPath(AudioPath* path);
  void ForgetPath(AudioPath* path);
  void CommitDeferred();
  ListenerParams applied, pending;
  DWORD pendingMask = 0;
  void ApplyListener(DWORD fields);

  // AL updates made between these two reach the mixer together.
  void HoldUpdates();
  void ReleaseUpdates();

  // Renders frames of interleaved stereo float (loopback devices only).
  bool Render(float* out, int frames);
  // The newest device opened, with a reference; null when none is left.
  static Device* Newest();

 private:
  Device() = default;
  ~Device();
  void EndVoice(size_t i);
  void UpdateVoice(Voice& v, DWORD fields);
  ALuint Buffer(BufferSet* set, uint32_t first, uint32_t end, uint32_t copies, bool loopPoints);
  void Refill(Voice& v);
  void ServiceLoop();

  std::atomic<int> refs_{1};
  ALCdevice* device_ = nullptr;
  ALCcontext* context_ = nullptr;
  bool loopback_ = false;
  std::map<const Pcm*, std::unique_ptr<BufferSet>> sets_;
  std::vector<std::unique_ptr<Voice>> voices_;
  std::vector<AudioPath*> deferred_;
  std::thread service_;
  std::condition_variable wake_;
  bool stopping_ = false;
};

// One change of what a device plays, made under its lock: the mixer takes
// it whole, never half of it, and the tests' change hook sees it once the
// lock is free again.
class DeviceChange {
 public:
  explicit DeviceChange(Device* d);
  ~DeviceChange();
  DeviceChange(const DeviceChange&) = delete;
  DeviceChange& operator=(const DeviceChange&) = delete;

 private:
  Device* d_;
  std::unique_lock<std::mutex> lock_;
};

// A standard 3D audio path: one 3D buffer that everything it plays shares.
class AudioPath final : public IDirectMusicAudioPath {
 public:
  AudioPath(Device* device, DWORD pchannels, bool active);

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObj) override;
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetObjectInPath(DWORD dwPChannel, DWORD dwStage, DWORD dwBuffer, REFGUID guidObject,
                                            DWORD dwIndex, REFGUID iidInterface, void** ppObject) override;
  HRESULT STDMETHODCALLTYPE Activate(BOOL fActivate) override;

  Device* const device;
  // Under the device's mutex.
  bool active;
  Params3D applied, pending;
  DWORD pendingMask = 0;
  float gain = 1;   // the buffer's volume
  float pitch = 1;  // the buffer's frequency over its own
  std::vector<Voice*> voices;

 private:
  class Buffer final : public IDirectSoundBuffer {
   public:
    explicit Buffer(AudioPath* p) : p_(p) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObj) override { return p_->Face(riid, ppvObj); }
    ULONG STDMETHODCALLTYPE AddRef() override { return p_->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return p_->Release(); }
    HRESULT STDMETHODCALLTYPE SetVolume(LONG lVolume) override;
    HRESULT STDMETHODCALLTYPE SetPan(LONG lPan) override;
    HRESULT STDMETHODCALLTYPE SetFrequency(DWORD dwFrequency) override;

   private:
    AudioPath* p_;
  };
  class Buffer3D final : public IDirectSound3DBuffer {
   public:
    explicit Buffer3D(AudioPath* p) : p_(p) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObj) override { return p_->Face(riid, ppvObj); }
    ULONG STDMETHODCALLTYPE AddRef() override { return p_->AddRef(); }
    ULONG STDMETHODCALLTYPE Release() override { return p_->Release(); }
    HRESULT STDMETHODCALLTYPE SetConeAngles(DWORD dwInside, DWORD dwOutside, DWORD dwApply) override;
    HRESULT STDMETHODCALLTYPE SetConeOrientation(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD dwApply) override;
    HRESULT STDMETHODCALLTYPE SetConeOutsideVolume(LONG lConeOutsideVolume, DWORD dwApply) override;
    HRESULT STDMETHODCALLTYPE SetMaxDistance(D3DVALUE d, DWORD dwApply) override;
    HRESULT STDMETHODCALLTYPE SetMinDistance(D3DVALUE d, DWORD dwApply) override;
    HRESULT STDMETHODCALLTYPE SetPosition(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD dwApply) override;
    HRESULT STDMETHODCALLTYPE SetVelocity(D3DVALUE x, D3DVALUE y, D3DVALUE z, DWORD dwApply) override;

   private:
    template <typename Change>
    HRESULT Set(DWORD field, DWORD dwApply, Change change);
    AudioPath* p_;
  };

  ~AudioPath() override = default;
  HRESULT Face(REFIID riid, void** ppvObj);
  std::atomic<ULONG> refs_{1};
  Buffer buffer_{this};
  Buffer3D buffer3d_{this};
};

// The sample rate a path's buffer mixes at; its frequency is relative to it.
constexpr DWORD kPathRate = 22050;

// Music time at the default tempo: DMUS_PPQ ticks a quarter note, two
// quarter notes a second.
constexpr long long kTicksPerSecond = 2 * DMUS_PPQ;

}  // namespace dmusic
