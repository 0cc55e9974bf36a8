// WAV sounds through the DirectMusic loader as the engine's sound table
// loads them (a new loader for each file, LoadObjectFromFile, Download to a
// 3D audio path), then played looping and mixed on the loopback device.
#include <dmusici.h>

#include <string>
#include <vector>

#include "fuzz_support.h"
#include "platform_testing.h"

namespace {

constexpr int kRate = 22050;
constexpr int kFrames = 512;

struct Audio {
  IDirectMusicPerformance8* performance = nullptr;
  IDirectMusicAudioPath* path = nullptr;
};

Audio& Sound() {
  static Audio audio = [] {
    Audio a;
    fuzz::UseTestEnvironment();
    platform_testing::UseAudioDevice(platform_testing::AudioDevice::Loopback, kRate);
    CoInitialize(nullptr);
    if (FAILED(CoCreateInstance(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC, IID_IDirectMusicPerformance8,
                                reinterpret_cast<void**>(&a.performance))) ||
        FAILED(a.performance->InitAudio(nullptr, nullptr, nullptr, DMUS_APATH_DYNAMIC_3D, 64, DMUS_AUDIOF_ALL,
                                        nullptr)) ||
        FAILED(a.performance->CreateStandardAudioPath(DMUS_APATH_DYNAMIC_3D, 1, TRUE, &a.path))) {
      std::fprintf(stderr, "no loopback sound device\n");
      std::abort();
    }
    return a;
  }();
  return audio;
}

void Mix() {
  static std::vector<float> mix(2 * kFrames);
  FUZZ_CHECK(platform_testing::RenderAudio(mix.data(), kFrames));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Audio& audio = Sound();
  // Each input is a new file to the loader, never one it decoded before.
  platform_testing::ClearSoundCache();
  const std::string file = fuzz::WriteInput("Sound.wav", data, size);
  WCHAR wide[4096];
  FUZZ_CHECK(MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, wide, 4096) > 0);

  IDirectMusicLoader8* loader = nullptr;
  FUZZ_CHECK(SUCCEEDED(CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicLoader8,
                                        reinterpret_cast<void**>(&loader))));
  IDirectMusicSegment8* segment = nullptr;
  const HRESULT hr = loader->LoadObjectFromFile(CLSID_DirectMusicSegment, IID_IDirectMusicSegment8, wide,
                                                reinterpret_cast<void**>(&segment));
  loader->Release();
  FUZZ_CHECK(SUCCEEDED(hr) == (segment != nullptr));
  if (!segment) return 0;

  FUZZ_CHECK(SUCCEEDED(segment->Download(audio.path)));
  // A loop over the second half of the sound, as the engine's loops run.
  MUSIC_TIME length = 0;
  FUZZ_CHECK(SUCCEEDED(segment->GetLength(&length)) && length >= 0);
  if (length > 1) segment->SetLoopPoints(length / 2, length);
  segment->SetRepeats(DMUS_SEG_REPEAT_INFINITE);
  if (SUCCEEDED(audio.performance->PlaySegmentEx(segment, nullptr, nullptr, DMUS_SEGF_SECONDARY, 0, nullptr, nullptr,
                                                 audio.path))) {
    Mix();
    Mix();
  }
  audio.performance->Stop(segment, nullptr, 0, 0);
  segment->Unload(audio.path);
  segment->Release();
  return 0;
}
