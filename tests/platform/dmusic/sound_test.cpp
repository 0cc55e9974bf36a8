// DirectMusic and DirectSound 3D over OpenAL Soft, heard through the
// loopback device.
#include <SDL.h>
#include <dmusici.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "in_folder.h"
#include "platform_testing.h"
#include "sound_support.h"

using testsupport::Measure;
using testsupport::Render;
using testsupport::WavSpec;

namespace {

constexpr int kRate = 44100;

class SoundTest : public InFolder {
 protected:
  void SetUp() override {
    InFolder::SetUp();
    platform_testing::UseAudioDevice(platform_testing::AudioDevice::Loopback, kRate);
    CoInitialize(nullptr);
    ASSERT_EQ(CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicLoader8,
                               reinterpret_cast<void**>(&loader)),
              S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC, IID_IDirectMusicPerformance8,
                               reinterpret_cast<void**>(&perf)),
              S_OK);
    ASSERT_EQ(perf->InitAudio(nullptr, nullptr, nullptr, DMUS_APATH_DYNAMIC_3D, 64, DMUS_AUDIOF_ALL, nullptr), S_OK);
    ASSERT_EQ(perf->CreateStandardAudioPath(DMUS_APATH_DYNAMIC_3D, 1, TRUE, &path), S_OK);
    ASSERT_EQ(path->GetObjectInPath(DMUS_PCHANNEL_ALL, DMUS_PATH_BUFFER, 0, GUID_NULL, 0, IID_IDirectSound3DBuffer,
                                    reinterpret_cast<void**>(&buffer3d)),
              S_OK);
    ASSERT_EQ(path->GetObjectInPath(0, DMUS_PATH_PRIMARY_BUFFER, 0, GUID_All_Objects, 0, IID_IDirectSound3DListener,
                                    reinterpret_cast<void**>(&listener)),
              S_OK);
  }
  void TearDown() override {
    platform_testing::SetAudioChangeHook(nullptr);
    for (IDirectMusicSegment8* s : segments) s->Release();
    if (buffer3d) buffer3d->Release();
    if (listener) listener->Release();
    if (path) path->Release();
    if (perf) {
      perf->CloseDown();
      perf->Release();
    }
    if (loader) loader->Release();
    CoUninitialize();
    platform_testing::UseAudioDevice(platform_testing::AudioDevice::Default);
    InFolder::TearDown();
  }

  HRESULT Load(const char* name, IDirectMusicSegment8** out) {
    std::wstring wide(name, name + std::char_traits<char>::length(name));
    return loader->LoadObjectFromFile(CLSID_DirectMusicSegment, IID_IDirectMusicSegment8, wide.data(),
                                      reinterpret_cast<void**>(out));
  }
  // A sine sound, loaded and downloaded to the test's path.
  IDirectMusicSegment8* Sound(const WavSpec& w = WavSpec(), const char* name = "s.wav") {
    testsupport::WriteFile(name, testsupport::WavBytes(w));
    IDirectMusicSegment8* s = nullptr;
    EXPECT_EQ(Load(name, &s), S_OK);
    if (!s) return nullptr;
    segments.push_back(s);
    EXPECT_EQ(s->Download(path), S_OK);
    return s;
  }
  // A sound that loops without end, for measures that take their time.
  IDirectMusicSegment8* Looping() {
    IDirectMusicSegment8* s = Sound();
    if (s) {
      EXPECT_EQ(s->SetRepeats(DMUS_SEG_REPEAT_INFINITE), S_OK);
    }
    return s;
  }
  HRESULT Play(IDirectMusicSegment8* s, bool secondary = true, IUnknown* on = nullptr) {
    return perf->PlaySegmentEx(s, nullptr, nullptr, DMUS_SEGF_DEFAULT | (secondary ? DMUS_SEGF_SECONDARY : 0), 0,
                               nullptr, nullptr, on ? on : path);
  }
  // RMS of a stretch of mix after the gain ramps have settled.
  testsupport::Rms Heard(int frames = 4096) {
    auto mix = Render(frames);
    return Measure(mix, 1024, static_cast<size_t>(frames - 1024));
  }
  void Place(float x, float y, float z, float minD = 1, float maxD = 1000) {
    ASSERT_EQ(buffer3d->SetMinDistance(minD, DS3D_IMMEDIATE), S_OK);
    ASSERT_EQ(buffer3d->SetMaxDistance(maxD, DS3D_IMMEDIATE), S_OK);
    ASSERT_EQ(buffer3d->SetPosition(x, y, z, DS3D_IMMEDIATE), S_OK);
  }

  IDirectMusicLoader8* loader = nullptr;
  IDirectMusicPerformance8* perf = nullptr;
  IDirectMusicAudioPath8* path = nullptr;
  IDirectSound3DBuffer* buffer3d = nullptr;
  IDirectSound3DListener* listener = nullptr;
  std::vector<IDirectMusicSegment8*> segments;
};

TEST(Com, CreationNeedsInitialisationAndAKnownClass) {
  IUnknown* p = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicLoader8,
                             reinterpret_cast<void**>(&p)),
            CO_E_NOTINITIALIZED);
  EXPECT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  EXPECT_EQ(CoCreateInstance(CLSID_DirectMusicSegment, nullptr, CLSCTX_INPROC, IID_IDirectMusicSegment8,
                             reinterpret_cast<void**>(&p)),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicPerformance8,
                             reinterpret_cast<void**>(&p)),
            E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);
  CoUninitialize();
  CoUninitialize();
}

// Every size, channel count and rate the game's sounds may have.
TEST_F(SoundTest, WavFormatsLoadWithTheirLength) {
  struct Case {
    int channels, bits, rate, frames;
  } cases[] = {{1, 8, 11025, 1103}, {1, 16, 22050, 2205}, {2, 8, 44100, 4410}, {2, 16, 48000, 4800},
               {1, 16, 8000, 1},
               {1, 16, 8000, 0}};  // no samples at all (found by fuzzing: SDL gives no data then)
  for (const Case& c : cases) {
    WavSpec w;
    w.channels = c.channels;
    w.bits = c.bits;
    w.rate = c.rate;
    w.frames = c.frames;
    IDirectMusicSegment8* s = Sound(w);
    ASSERT_NE(s, nullptr) << c.channels << " " << c.bits << " " << c.rate;
    MUSIC_TIME length = 0;
    ASSERT_EQ(s->GetLength(&length), S_OK);
    // Two quarter notes of 768 ticks a second.
    EXPECT_EQ(length, (c.frames * 1536 + c.rate - 1) / c.rate);
    if (c.frames > 1) {
      ASSERT_EQ(Play(s), S_OK);
      EXPECT_GT(Heard(512 + 1024).Total(), 0.01) << c.channels << " " << c.bits << " " << c.rate;
      perf->Stop(nullptr, nullptr, 0, 0);
    }
  }
}

TEST_F(SoundTest, StereoIsMixedDownForThe3DBuffer) {
  WavSpec w;
  w.channels = 2;
  w.left = 0.5f;
  w.right = -0.5f;  // the halves cancel in the mix-down
  ASSERT_EQ(Play(Sound(w)), S_OK);
  EXPECT_LT(Heard().Total(), testsupport::kSilence);
}

TEST_F(SoundTest, BadFilesFailCleanly) {
  IDirectMusicSegment8* s = nullptr;
  EXPECT_EQ(Load("missing.wav", &s), DMUS_E_LOADER_FAILEDOPEN);
  std::string good = testsupport::WavBytes(WavSpec());
  std::string hugeData = good;
  hugeData[40] = hugeData[41] = hugeData[42] = static_cast<char>(0xFF);
  hugeData[43] = 0x7F;  // a data size far past the file's end
  std::string oddFormat = good;
  oddFormat[20] = 0x55;  // an unknown encoding
  const std::string bad[] = {"", "RIFF", good.substr(0, 30), "RIFF\x10\0\0\0WAVEjunk", oddFormat};
  for (const std::string& bytes : bad) {
    testsupport::WriteFile("bad.wav", bytes);
    EXPECT_EQ(Load("bad.wav", &s), DMUS_E_LOADER_FORMATNOTSUPPORTED) << bytes.size();
    EXPECT_EQ(s, nullptr);
  }
  // A file whose data runs short is read as far as it goes, or refused.
  testsupport::WriteFile("bad.wav", hugeData);
  const HRESULT hr = Load("bad.wav", &s);
  EXPECT_TRUE(hr == S_OK || hr == DMUS_E_LOADER_FORMATNOTSUPPORTED);
  if (s) s->Release();
}

// The largest single block SDL asks for while one of these lives.
class SdlAllocations {
 public:
  SdlAllocations() {
    SDL_GetMemoryFunctions(&malloc_, &calloc_, &realloc_, &free_);
    largest_ = 0;
    SDL_SetMemoryFunctions(Malloc, Calloc, Realloc, free_);
  }
  ~SdlAllocations() { SDL_SetMemoryFunctions(malloc_, calloc_, realloc_, free_); }
  size_t Largest() const { return largest_; }

 private:
  static void Note(size_t n) {
    size_t seen = largest_;
    while (n > seen && !largest_.compare_exchange_weak(seen, n)) {
    }
  }
  static void* Malloc(size_t n) {
    Note(n);
    return malloc_(n);
  }
  static void* Calloc(size_t count, size_t n) {
    Note(count * n);
    return calloc_(count, n);
  }
  static void* Realloc(void* p, size_t n) {
    Note(n);
    return realloc_(p, n);
  }
  static inline SDL_malloc_func malloc_;
  static inline SDL_calloc_func calloc_;
  static inline SDL_realloc_func realloc_;
  static inline SDL_free_func free_;
  static inline std::atomic<size_t> largest_{0};
};

// Found by fuzzing: a chunk that declares more bytes than the file holds
// made SDL allocate the declared size at once (up to 4 GB for a file of a
// few bytes). A cut file now costs what it holds and reads as far as it goes.
TEST_F(SoundTest, ChunksLongerThanTheFileCostOnlyTheFile) {
  WavSpec w;
  w.frames = 1000;
  std::string cut = testsupport::WavBytes(w);
  cut.replace(40, 4, "\xf0\xff\xff\xff");  // data: 4 GB
  std::string riff = cut;
  riff.replace(4, 4, "\xff\xff\xff\xff");  // and the RIFF chunk too
  const struct {
    const char* what;
    std::string bytes;
    MUSIC_TIME length;
  } cases[] = {
      {"data chunk", cut, (1000 * 1536 + 44099) / 44100},
      {"data and RIFF chunks", riff, (1000 * 1536 + 44099) / 44100},
      // The fuzzer's input: a bare WAVE with no RIFF header, 1.9 GB of data declared, none there.
      {"bare WAVE",
       std::string("\x57\x41\x56\x45\x66\x6d\x74\x20\x10\x00\x00\x00\x01\x00\x01\x00\x3e\x00\x00\x00"
                   "\x44\xac\x00\x00\x02\x00\x10\x00\x64\x61\x74\x61\xfa\xf4\xf8\x70",
                   36),
       0},
  };
  for (const auto& c : cases) {
    testsupport::WriteFile("cut.wav", c.bytes);
    platform_testing::ClearSoundCache();
    IDirectMusicSegment8* s = nullptr;
    SdlAllocations allocations;
    ASSERT_EQ(Load("cut.wav", &s), S_OK) << c.what;
    EXPECT_LT(allocations.Largest(), 1u << 20) << c.what;
    MUSIC_TIME length = -1;
    EXPECT_EQ(s->GetLength(&length), S_OK);
    EXPECT_EQ(length, c.length) << c.what;
    s->Release();
  }
}

TEST_F(SoundTest, ASourceOnTheRightIsLouderOnTheRight) {
  ASSERT_EQ(Play(Looping()), S_OK);
  Place(10, 0, 0);
  auto right = Heard();
  EXPECT_GT(right.right, 2 * right.left);
  Place(-10, 0, 0);
  auto left = Heard();
  EXPECT_GT(left.left, 2 * left.right);
  // Facing +x (Direct3D's axes: +z ahead, +x right), the right is -z.
  ASSERT_EQ(listener->SetOrientation(1, 0, 0, 0, 1, 0, DS3D_IMMEDIATE), S_OK);
  Place(0, 0, -10);
  auto turned = Heard();
  EXPECT_GT(turned.right, 2 * turned.left);
}

TEST_F(SoundTest, LevelHalvesWithEachDoublingPastTheMinimumDistance) {
  ASSERT_EQ(Play(Looping()), S_OK);
  Place(0, 0, 10, 10, 1000);
  const double at1 = Heard().Total();
  Place(0, 0, 20, 10, 1000);
  const double at2 = Heard().Total();
  Place(0, 0, 40, 10, 1000);
  const double at4 = Heard().Total();
  ASSERT_GT(at1, 0.05);
  EXPECT_NEAR(at2 / at1, 0.5, 0.01);
  EXPECT_NEAR(at4 / at1, 0.25, 0.01);
  // Closer than the minimum distance: full level.
  Place(0, 0, 2, 10, 1000);
  EXPECT_NEAR(Heard().Total() / at1, 1.0, 0.01);
  // The rolloff factor scales the law: 2 gives 1 / (1 + 2 (d - min) / min).
  ASSERT_EQ(listener->SetRolloffFactor(2, DS3D_IMMEDIATE), S_OK);
  Place(0, 0, 20, 10, 1000);
  EXPECT_NEAR(Heard().Total() / at1, 1.0 / 3.0, 0.01);
}

TEST_F(SoundTest, MaximumDistanceMutesAndMinimumZeroKeepsFullLevel) {
  ASSERT_EQ(Play(Looping()), S_OK);
  Place(0, 0, 5, 1, 50);
  const double near = Heard().Total();
  EXPECT_GT(near, 0.01);
  Place(0, 0, 60, 1, 50);
  EXPECT_LT(Heard().Total(), testsupport::kSilence);
  // Minimum 0: no rolloff; the same level near and far within the maximum.
  Place(0, 0, 1, 0, 50);
  const double full = Heard().Total();
  Place(0, 0, 45, 0, 50);
  EXPECT_NEAR(Heard().Total() / full, 1.0, 0.01);
  EXPECT_NEAR(full / near, 5.0, 0.05);
}

TEST_F(SoundTest, DeferredSettingsWaitForTheCommit) {
  ASSERT_EQ(Play(Looping()), S_OK);
  Place(10, 0, 0);
  ASSERT_EQ(listener->SetPosition(20, 0, 0, DS3D_DEFERRED), S_OK);
  ASSERT_EQ(buffer3d->SetMinDistance(5, DS3D_DEFERRED), S_OK);
  auto before = Heard();
  EXPECT_GT(before.right, 2 * before.left);
  ASSERT_EQ(listener->CommitDeferredSettings(), S_OK);
  auto after = Heard();
  EXPECT_GT(after.left, 2 * after.right);
  // 10 away with minimum 1 before (0.1), 10 away with minimum 5 after (0.5).
  EXPECT_NEAR(after.Total() / before.Total(), 5.0, 0.1);
}

// The change hook runs at each moment a mixer could mix: after every play
// and every setting applied at once. A deferred setting is no such moment;
// its commit is one, with all of it.
TEST_F(SoundTest, ACommitReachesTheMixerWhole) {
  std::vector<testsupport::Rms> moments;
  platform_testing::SetAudioChangeHook([&] { moments.push_back(Heard()); });
  ASSERT_EQ(Play(Looping()), S_OK);
  Place(10, 0, 0);
  EXPECT_EQ(moments.size(), 4u);
  // From (20, 0, 0) facing -z the source is on the right; moved but not
  // turned, or turned but not moved, the listener has it on its left.
  ASSERT_EQ(listener->SetPosition(20, 0, 0, DS3D_DEFERRED), S_OK);
  ASSERT_EQ(listener->SetOrientation(0, 0, -1, 0, 1, 0, DS3D_DEFERRED), S_OK);
  ASSERT_EQ(buffer3d->SetMinDistance(2, DS3D_DEFERRED), S_OK);
  EXPECT_EQ(moments.size(), 4u);
  ASSERT_EQ(listener->CommitDeferredSettings(), S_OK);
  ASSERT_EQ(moments.size(), 5u);
  EXPECT_GT(moments[4].right, 2 * moments[4].left);
  EXPECT_NEAR(moments[4].Total() / moments[3].Total(), 2.0, 0.05);
}

TEST_F(SoundTest, DegenerateListenerOrientationIsRefusedAndKept) {
  ASSERT_EQ(Play(Looping()), S_OK);
  Place(10, 0, 0);
  EXPECT_EQ(listener->SetOrientation(0, 1, 0, 0, 1, 0, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
  EXPECT_EQ(listener->SetOrientation(0, 0, 0, 0, 1, 0, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
  EXPECT_EQ(listener->SetOrientation(NAN, 0, 1, 0, 1, 0, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
  auto kept = Heard();
  EXPECT_GT(kept.right, 2 * kept.left);
  EXPECT_EQ(buffer3d->SetConeAngles(90, 45, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer3d->SetMinDistance(-1, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer3d->SetPosition(0, 0, 0, 7), DSERR_INVALIDPARAM);
}

// A cone changes nothing heard until the buffer has an outside volume:
// beyond the outside angle the sound then has that volume, inside the
// inside angle its own, and in between a level between the two.
TEST_F(SoundTest, ConesAttenuateOnlyWithAnOutsideVolume) {
  ASSERT_EQ(Play(Looping()), S_OK);
  Place(0, 0, 10);
  const double full = Heard().Total();
  ASSERT_EQ(buffer3d->SetConeAngles(60, 120, DS3D_IMMEDIATE), S_OK);
  ASSERT_EQ(buffer3d->SetConeOrientation(0, 0, 1, DS3D_IMMEDIATE), S_OK);  // away from the listener
  EXPECT_NEAR(Heard().Total() / full, 1.0, 0.01);
  ASSERT_EQ(buffer3d->SetConeOutsideVolume(-2000, DS3D_IMMEDIATE), S_OK);
  EXPECT_NEAR(Heard().Total() / full, 0.1, 0.005);
  ASSERT_EQ(buffer3d->SetConeOrientation(0, 0, -1, DS3D_IMMEDIATE), S_OK);
  EXPECT_NEAR(Heard().Total() / full, 1.0, 0.01);
  ASSERT_EQ(buffer3d->SetConeOrientation(0.7071068f, 0, -0.7071068f, DS3D_IMMEDIATE), S_OK);  // 45 degrees off
  EXPECT_NEAR(Heard().Total() / full, 0.55, 0.02);
  EXPECT_EQ(buffer3d->SetConeOutsideVolume(1, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer3d->SetConeOutsideVolume(DSBVOLUME_MIN - 1, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
}

TEST_F(SoundTest, PathVolumeAndFrequency) {
  ASSERT_EQ(Play(Looping()), S_OK);
  Place(0, 0, 1);
  const double full = Heard().Total();
  IDirectSoundBuffer* b = nullptr;
  ASSERT_EQ(path->GetObjectInPath(DMUS_PCHANNEL_ALL, DMUS_PATH_BUFFER, 0, GUID_NULL, 0, IID_IDirectSoundBuffer,
                                  reinterpret_cast<void**>(&b)),
            S_OK);
  EXPECT_EQ(b->SetVolume(-600), S_OK);  // -6 dB
  EXPECT_NEAR(Heard().Total() / full, std::pow(10.0, -0.3), 0.01);
  EXPECT_EQ(b->SetPan(0), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->SetFrequency(50), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->SetFrequency(0), S_OK);
  b->Release();
}

TEST_F(SoundTest, EndlessLoopsSoundOnAndStopSilences) {
  IDirectMusicSegment8* s = Sound();  // 0.1 s
  ASSERT_EQ(s->SetRepeats(DMUS_SEG_REPEAT_INFINITE), S_OK);
  ASSERT_EQ(s->SetLoopPoints(0, 0), S_OK);
  ASSERT_EQ(Play(s), S_OK);
  auto mix = Render(4 * 4410);
  EXPECT_GT(Measure(mix, 3 * 4410, 4410).Total(), 0.05);
  EXPECT_EQ(platform_testing::PlayingVoices(), 1);
  ASSERT_EQ(perf->Stop(s, nullptr, 0, 0), S_OK);
  EXPECT_EQ(platform_testing::PlayingVoices(), 0);
  EXPECT_LT(Heard().Total(), testsupport::kSilence);
}

// Frames until the mix falls silent (in blocks of 441).
size_t SoundingFrames(const std::vector<float>& mix) {
  size_t end = 0;
  for (size_t f = 0; f + 441 <= mix.size() / 2; f += 441)
    if (Measure(mix, f, 441).Total() > 0.01) end = f + 441;
  return end;
}

TEST_F(SoundTest, FiniteRepeatsPlayTheLoopThenTheRest) {
  struct Case {
    int frames;
    MUSIC_TIME loopStart, loopEnd;  // in ticks of a 0.1 s sound: 154 ticks long
    DWORD repeats;
    size_t expected;  // frames
  } cases[] = {
      {4410, 0, 0, 0, 4410},
      {4410, 0, 0, 2, 3 * 4410},
      {4410, 38, 115, 2, 4410 + 2 * 2205},  // a loop of half the sound
      {441, 0, 0, 50, 51 * 441},            // many short loops: queued as they go
  };
  for (const Case& c : cases) {
    WavSpec w;
    w.frames = c.frames;
    IDirectMusicSegment8* s = Sound(w);
    ASSERT_EQ(s->SetLoopPoints(c.loopStart, c.loopEnd), S_OK);
    ASSERT_EQ(s->SetRepeats(c.repeats), S_OK);
    ASSERT_EQ(Play(s), S_OK);
    auto mix = Render(static_cast<int>(c.expected) + 4410);
    EXPECT_NEAR(static_cast<double>(SoundingFrames(mix)), static_cast<double>(c.expected), 441 * 1.5)
        << c.repeats << " repeats";
    EXPECT_EQ(platform_testing::PlayingVoices(), 0);
  }
  IDirectMusicSegment8* s = segments.back();
  EXPECT_EQ(s->SetLoopPoints(10, 5), DMUS_E_OUT_OF_RANGE);
  EXPECT_EQ(s->SetLoopPoints(0, 100000), DMUS_E_OUT_OF_RANGE);
}

TEST_F(SoundTest, PrimaryPlaysReplaceEachOtherSecondaryPlaysAdd) {
  IDirectMusicSegment8* a = Sound();
  IDirectMusicSegment8* b = Sound(WavSpec(), "b.wav");
  ASSERT_EQ(Play(a, false), S_OK);
  ASSERT_EQ(Play(b, false), S_OK);
  EXPECT_EQ(platform_testing::PlayingVoices(), 1);
  ASSERT_EQ(Play(a), S_OK);
  ASSERT_EQ(Play(a), S_OK);
  EXPECT_EQ(platform_testing::PlayingVoices(), 3);
  // Every play of a stops; the primary b goes on.
  ASSERT_EQ(perf->Stop(a, nullptr, 0, 0), S_OK);
  EXPECT_EQ(platform_testing::PlayingVoices(), 1);
}

TEST_F(SoundTest, OverlappingPlaysShareTheirPathsPosition) {
  IDirectMusicSegment8* s = Looping();
  ASSERT_EQ(Play(s), S_OK);
  ASSERT_EQ(Play(s), S_OK);
  EXPECT_EQ(platform_testing::PlayingVoices(), 2);
  Place(-10, 0, 0);
  auto both = Heard();
  EXPECT_GT(both.left, 2 * both.right);
}

TEST_F(SoundTest, OnlyDownloadedSegmentsSound) {
  testsupport::WriteFile("n.wav", testsupport::WavBytes(WavSpec()));
  IDirectMusicSegment8* s = nullptr;
  ASSERT_EQ(Load("n.wav", &s), S_OK);
  segments.push_back(s);
  EXPECT_EQ(Play(s), S_OK);
  EXPECT_EQ(platform_testing::PlayingVoices(), 0);
  ASSERT_EQ(s->Download(perf), S_OK);
  EXPECT_EQ(s->Download(perf), S_FALSE);
  EXPECT_EQ(Play(s, true, perf), E_INVALIDARG);  // the performance is no path
  ASSERT_EQ(perf->PlaySegmentEx(s, nullptr, nullptr, DMUS_SEGF_SECONDARY, 0, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(platform_testing::PlayingVoices(), 1);
  // Unloading stops what plays with the data.
  ASSERT_EQ(s->Unload(perf), S_OK);
  EXPECT_EQ(platform_testing::PlayingVoices(), 0);
  EXPECT_EQ(s->Unload(perf), DMUS_E_NOT_FOUND);
}

// Each object keeps the device: releasing in any order while sounds loop is
// safe (the sanitizers watch this).
TEST_F(SoundTest, AnyReleaseOrderWhilePlaying) {
  IDirectMusicSegment8* s = Sound();
  s->SetRepeats(DMUS_SEG_REPEAT_INFINITE);
  ASSERT_EQ(Play(s), S_OK);
  Render(1000);
  perf->Release();  // no CloseDown
  perf = nullptr;
  path->Release();
  path = nullptr;
  Render(1000);
  buffer3d->SetPosition(1, 2, 3, DS3D_IMMEDIATE);
  listener->SetPosition(1, 2, 3, DS3D_IMMEDIATE);
  loader->Release();
  loader = nullptr;
  EXPECT_EQ(platform_testing::PlayingVoices(), 0);
}

TEST_F(SoundTest, SilentDeviceTakesEverything) {
  platform_testing::UseAudioDevice(platform_testing::AudioDevice::Silent);
  IDirectMusicPerformance8* quiet = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC, IID_IDirectMusicPerformance8,
                             reinterpret_cast<void**>(&quiet)),
            S_OK);
  IDirectSound* sound = nullptr;
  ASSERT_EQ(quiet->InitAudio(nullptr, &sound, nullptr, DMUS_APATH_DYNAMIC_3D, 64, DMUS_AUDIOF_ALL, nullptr), S_OK);
  EXPECT_EQ(quiet->InitAudio(nullptr, nullptr, nullptr, DMUS_APATH_DYNAMIC_3D, 64, 0, nullptr), DMUS_E_ALREADY_INITED);
  IDirectMusicAudioPath8* p = nullptr;
  ASSERT_EQ(quiet->CreateStandardAudioPath(DMUS_APATH_DYNAMIC_3D, 1, TRUE, &p), S_OK);
  testsupport::WriteFile("q.wav", testsupport::WavBytes(WavSpec()));
  IDirectMusicSegment8* s = nullptr;
  ASSERT_EQ(Load("q.wav", &s), S_OK);
  ASSERT_EQ(s->Download(p), S_OK);
  EXPECT_EQ(quiet->PlaySegmentEx(s, nullptr, nullptr, DMUS_SEGF_SECONDARY, 0, nullptr, nullptr, p), S_OK);
  EXPECT_EQ(platform_testing::PlayingVoices(), 0);
  EXPECT_FALSE(platform_testing::RenderAudio(nullptr, 0));
  quiet->CloseDown();
  quiet->Release();
  s->Release();
  p->Release();
  sound->Release();
}

}  // namespace

namespace {

// OpenAL's default device (the null output in the tests) mixes on its own
// clock; a service thread keeps the voices' queues filled and ends them.
TEST(DefaultDevice, PlaysInRealTimeAndEndsItsVoices) {
  testsupport::TempDir dir;
  const std::string file = dir.path() + "/r.wav";
  WavSpec w;
  w.frames = 441;  // 10 ms, repeated 29 times: 0.3 s
  testsupport::WriteFile(file, testsupport::WavBytes(w));
  platform_testing::UseAudioDevice(platform_testing::AudioDevice::Default);
  CoInitialize(nullptr);
  IDirectMusicLoader8* loader = nullptr;
  IDirectMusicPerformance8* perf = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicLoader8,
                             reinterpret_cast<void**>(&loader)),
            S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC, IID_IDirectMusicPerformance8,
                             reinterpret_cast<void**>(&perf)),
            S_OK);
  ASSERT_EQ(perf->InitAudio(nullptr, nullptr, nullptr, DMUS_APATH_DYNAMIC_3D, 64, DMUS_AUDIOF_ALL, nullptr), S_OK);
  std::wstring wide(file.begin(), file.end());
  IDirectMusicSegment8* s = nullptr;
  ASSERT_EQ(loader->LoadObjectFromFile(CLSID_DirectMusicSegment, IID_IDirectMusicSegment8, wide.data(),
                                       reinterpret_cast<void**>(&s)),
            S_OK);
  ASSERT_EQ(s->Download(perf), S_OK);
  ASSERT_EQ(s->SetRepeats(29), S_OK);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(perf->PlaySegmentEx(s, nullptr, nullptr, DMUS_SEGF_SECONDARY, 0, nullptr, nullptr, nullptr), S_OK);
  const bool audible = platform_testing::PlayingVoices() == 1;
  while (platform_testing::PlayingVoices() > 0 && std::chrono::steady_clock::now() - start < std::chrono::seconds(5))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Without any output at all the device is silent and plays nothing.
  if (audible) {
    EXPECT_GE(seconds, 0.25);
    EXPECT_EQ(platform_testing::PlayingVoices(), 0);
  }
  s->Release();
  perf->CloseDown();
  perf->Release();
  loader->Release();
  CoUninitialize();
}

}  // namespace
