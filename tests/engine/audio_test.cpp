// CVantorAudio: slots, names, errors, and what reaches the ear through the
// loopback device.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "VantorAudio.h"
#include "in_folder.h"
#include "platform_testing.h"
#include "sound_support.h"

using testsupport::Measure;
using testsupport::Render;
using testsupport::WavSpec;

namespace {

constexpr DWORD kGameSet = VNT_AUDIO_3D | VNT_AUDIO_DISTANCE | VNT_AUDIO_LISTENER;  // 0x144

class VantorAudioTest : public InFolder {
 protected:
  void SetUp() override {
    InFolder::SetUp();
    platform_testing::UseAudioDevice(platform_testing::AudioDevice::Loopback);
    mkdir("Sound", 0755);
    Wav("Sound/a.wav");
    Wav("Sound/b.wav");
    audio = new CVantorAudio;
    ASSERT_EQ(audio->Initialize(nullptr, kSlots), VNT_OK);
    audio->SetSearchPath("Sound\\");
  }
  void TearDown() override {
    platform_testing::SetAudioChangeHook(nullptr);
    delete audio;
    platform_testing::UseAudioDevice(platform_testing::AudioDevice::Default);
    InFolder::TearDown();
  }
  static void Wav(const char* path, const WavSpec& w = WavSpec()) {
    testsupport::WriteFile(path, testsupport::WavBytes(w));
  }
  int Add(const char* file, const char* name = nullptr, DWORD flags = VNT_AUDIO_3D) {
    int i = -2;
    EXPECT_EQ(audio->Add(file, name, flags, nullptr, &i), VNT_OK) << file;
    return i;
  }
  // The game's positioning: place, distances, and the listener's changes.
  VNTRESULT Place(int i, float x, float y, float z, float minD, float maxD) {
    VNT_AUDIO_PARAMETER p = {};
    p.fX = x;
    p.fY = y;
    p.fZ = z;
    p.fMinDistance = minD;
    p.fMaxDistance = maxD;
    return audio->Set(i, kGameSet, &p);
  }
  // A slot playing a looping sound.
  int Looping(const char* file = "a.wav") {
    const int i = Add(file);
    EXPECT_EQ(audio->SetRepeat(i, 0xFFFFFFFFu, 0, 0), VNT_OK);
    EXPECT_EQ(audio->Play(i, true), VNT_OK);
    return i;
  }
  static testsupport::Rms Heard() {
    auto mix = Render(4096);
    return Measure(mix, 1024, 3072);
  }

  static constexpr int kSlots = 4;
  CVantorAudio* audio = nullptr;
};

TEST_F(VantorAudioTest, SearchPathAndGeneratedNames) {
  EXPECT_EQ(Add("a.wav"), 0);
  EXPECT_STREQ(audio->pSlots[0].szPath, "Sound\\a.wav");
  EXPECT_STREQ(audio->pSlots[0].szName, "a");
  EXPECT_EQ(audio->Find("a"), 0);
  EXPECT_EQ(Add("b.wav", "engine"), 1);
  EXPECT_EQ(audio->Find("engine"), 1);
  EXPECT_EQ(audio->Find("b"), -1);
  EXPECT_EQ(audio->Find(nullptr), -1);
  // A drive letter leaves the search path out.
  int i = 7;
  EXPECT_EQ(audio->Add("C:\\a.wav", nullptr, VNT_AUDIO_3D, nullptr, &i), VNT_ERR_FILENOTFOUND);
  EXPECT_STREQ(GetErrorText(), "文件打开错误![CVantorAudio::Add()]");
  EXPECT_EQ(i, -1);
}

TEST_F(VantorAudioTest, FindTakesTheLowestAndDeleteFreesTheSlotFirst) {
  Add("a.wav", "x");
  Add("b.wav", "x");
  Add("a.wav", "y");
  EXPECT_EQ(audio->Find("x"), 0);
  EXPECT_EQ(audio->Delete(0), VNT_OK);
  EXPECT_EQ(audio->Find("x"), 1);
  EXPECT_EQ(Add("b.wav", "z"), 0);
  EXPECT_EQ(audio->Delete(kSlots), VNT_ERR_OVERFLOW);
  EXPECT_STREQ(GetErrorText(), "参数iNO导致溢出![CVantorAudio::Delete()]");
}

TEST_F(VantorAudioTest, AFullTableRefusesWithoutText) {
  for (int i = 0; i < kSlots; ++i) Add("a.wav");
  SetErrorText("before", nullptr);
  int i = 2;
  EXPECT_EQ(audio->Add("b.wav", nullptr, VNT_AUDIO_3D, nullptr, &i), VNT_ERR_OVERFLOW);
  EXPECT_STREQ(GetErrorText(), "before");
  EXPECT_EQ(i, -1);  // not the slot of the sound that held 2 before
}

// A failed add writes -1 and leaves no slot taken.
TEST_F(VantorAudioTest, FailedAddsLeaveNoSlot) {
  const std::string longName(300, 'n');
  struct Case {
    const char* file;
    VNTRESULT code;
  } cases[] = {
      {"missing.wav", VNT_ERR_FILENOTFOUND},
      {nullptr, VNT_ERR_INVALIDARG},
      {"", VNT_ERR_INVALIDARG},
      {longName.c_str(), VNT_ERR_INVALIDARG},
      {"bad.wav", VNT_ERR_FAIL},
  };
  testsupport::WriteFile("Sound/bad.wav", "RIFF....WAVEjunk");
  for (const Case& c : cases) {
    int i = 3;
    EXPECT_EQ(audio->Add(c.file, nullptr, VNT_AUDIO_3D, nullptr, &i), c.code) << (c.file ? c.file : "(null)");
    EXPECT_EQ(i, -1);
  }
  EXPECT_EQ(audio->Add("bad.wav", nullptr, VNT_AUDIO_3D, nullptr, nullptr), VNT_ERR_FAIL);
  EXPECT_STREQ(GetErrorText(), "未知错误![CVantorAudio::Add()");
  EXPECT_EQ(Add("a.wav"), 0);
}

TEST_F(VantorAudioTest, IndexSlotAndArgumentChecks) {
  EXPECT_EQ(audio->Play(-1, true), VNT_ERR_OVERFLOW);
  EXPECT_STREQ(GetErrorText(), "参数iNO导致溢出![CVantorAudio::Play()]");
  EXPECT_EQ(audio->Play(1, true), VNT_ERR_NULL);
  EXPECT_EQ(audio->Stop(1), VNT_ERR_NULL);
  EXPECT_STREQ(GetErrorText(), "索引号为iNO的位置中无数据![CVantorAudio::Stop()]");
  const int plain = Add("a.wav", nullptr, 0);  // no own path, no record
  EXPECT_EQ(audio->Set(plain, 0, nullptr), VNT_OK);
  EXPECT_EQ(audio->pSlots[plain].dwFlags, 0u);
  EXPECT_EQ(audio->SetPosition(plain, 1, 2, 3), VNT_ERR_NULL);
  EXPECT_STREQ(GetErrorText(), "索引号为iNO的位置中无数据![CVantorAudio::Set()||SetPosition()||SetRepeat()]");
  const int spatial = Add("a.wav");
  EXPECT_EQ(audio->Set(spatial, VNT_AUDIO_3D, nullptr), VNT_ERR_INVALIDARG);
  VNT_AUDIO_PARAMETER got;
  EXPECT_EQ(audio->Get(plain, &got), VNT_ERR_NULL);
  EXPECT_EQ(audio->Get(spatial, nullptr), VNT_ERR_INVALIDARG);
  EXPECT_EQ(Place(spatial, 1, 2, 3, 4, 5), VNT_OK);
  ASSERT_EQ(audio->Get(spatial, &got), VNT_OK);
  EXPECT_EQ(got.fZ, 3);
  EXPECT_EQ(got.fMaxDistance, 5);
  EXPECT_EQ(audio->SetListener(3, 0, 0, 0), VNT_WARN_RETURNED);
  EXPECT_EQ(audio->Initialize(nullptr, 8), VNT_WARN_RETURNED);
  EXPECT_EQ(audio->iCount, kSlots);
}

TEST_F(VantorAudioTest, UninitialisedTableRefusesEverything) {
  CVantorAudio fresh;
  EXPECT_EQ(fresh.Add("a.wav", nullptr, 0, nullptr, nullptr), VNT_ERR_NOTINITIALISED);
  EXPECT_EQ(fresh.Play(0, true), VNT_ERR_OVERFLOW);
  CVantorAudio negative;
  EXPECT_EQ(negative.Initialize(nullptr, -3), VNT_ERR_INVALIDARG);
  EXPECT_EQ(negative.iCount, 0);
  EXPECT_EQ(negative.Set(0, 0, nullptr), VNT_ERR_OVERFLOW);
}

TEST_F(VantorAudioTest, TheGamesPositioningPutsTheSoundWhereItIs) {
  const int i = Looping();
  audio->SetListener(VNT_LISTENER_POSITION, 0, 0, 0);
  audio->SetListener(VNT_LISTENER_FRONT, 0, 0, 1);
  ASSERT_EQ(Place(i, 30, 0, 0, 10, 500), VNT_OK);
  auto right = Heard();
  EXPECT_GT(right.right, 2 * right.left);
  ASSERT_EQ(Place(i, -30, 0, 0, 10, 500), VNT_OK);
  auto left = Heard();
  EXPECT_GT(left.left, 2 * left.right);
  // 1 : 1/2 : 1/4 at the minimum distance and twice and four times it.
  double level[3];
  for (int k = 0; k < 3; ++k) {
    ASSERT_EQ(Place(i, 0, 0, 10.0f * float(1 << k), 10, 500), VNT_OK);
    level[k] = Heard().Total();
  }
  EXPECT_NEAR(level[1] / level[0], 0.5, 0.01);
  EXPECT_NEAR(level[2] / level[0], 0.25, 0.01);
}

TEST_F(VantorAudioTest, ListenerChangesWaitForTheSetThatAppliesThem) {
  const int i = Looping();
  ASSERT_EQ(Place(i, 10, 0, 0, 1, 500), VNT_OK);
  audio->SetListener(VNT_LISTENER_POSITION, 20, 0, 0);  // the source is now on its left
  auto before = Heard();
  EXPECT_GT(before.right, 2 * before.left);
  EXPECT_EQ(audio->bPositionDirty, 1);
  VNT_AUDIO_PARAMETER p = {};
  p.fX = 10;
  p.fMinDistance = 1;
  p.fMaxDistance = 500;
  ASSERT_EQ(audio->Set(i, VNT_AUDIO_3D | VNT_AUDIO_DISTANCE, &p), VNT_OK);  // without the listener flag
  EXPECT_GT(Heard().right, 2 * Heard().left);
  ASSERT_EQ(Place(i, 10, 0, 0, 1, 500), VNT_OK);
  EXPECT_EQ(audio->bPositionDirty, 0);
  auto after = Heard();
  EXPECT_GT(after.left, 2 * after.right);
  // Only once per change: the listener moved by itself stays where it is.
  audio->pListener->SetPosition(0, 0, 0, DS3D_IMMEDIATE);
  ASSERT_EQ(Place(i, 10, 0, 0, 1, 500), VNT_OK);
  auto kept = Heard();
  EXPECT_GT(kept.right, 2 * kept.left);
}

// Every state the mixer could play while the table works: each moment at
// which the sound layer changed what it plays.
class Moments {
 public:
  Moments() {
    platform_testing::SetAudioChangeHook([this] { heard.push_back(Measure(Render(4096), 1024, 3072)); });
  }
  ~Moments() { platform_testing::SetAudioChangeHook(nullptr); }
  std::vector<testsupport::Rms> heard;
};

// The listener moved and turned by one Set, and the source placed by it,
// reach the mixer together: from (20, 0, 0) facing -z the source at
// (10, 0, 0) is on the right, as it was from the origin facing +z, while a
// listener moved but not yet turned would have it on its left.
TEST_F(VantorAudioTest, ASetIsHeardWhole) {
  const int i = Looping();
  ASSERT_EQ(Place(i, 10, 0, 0, 1, 500), VNT_OK);
  audio->SetListener(VNT_LISTENER_POSITION, 20, 0, 0);
  audio->SetListener(VNT_LISTENER_FRONT, 0, 0, -1);
  Moments m;
  ASSERT_EQ(Place(i, 10, 0, 0, 2, 500), VNT_OK);
  ASSERT_FALSE(m.heard.empty());
  for (const auto& r : m.heard) EXPECT_GT(r.right, 2 * r.left);
}

// Within an update nothing reaches the mixer, plays neither; its commit
// brings the listener's changes, the settings and the plays at once.
// Updates nest, and a play stopped or deleted before the commit never
// starts.
TEST_F(VantorAudioTest, AnUpdateIsHeardAtItsCommitWhole) {
  Wav("Sound/c.wav");
  const int i = Looping();
  audio->SetListener(VNT_LISTENER_POSITION, 20, 0, 0);
  audio->SetListener(VNT_LISTENER_FRONT, 0, 0, -1);
  ASSERT_EQ(Place(i, 10, 0, 0, 1, 500), VNT_OK);
  const int j = Add("b.wav"), k = Add("c.wav");
  ASSERT_EQ(audio->SetRepeat(j, 0xFFFFFFFFu, 0, 0), VNT_OK);
  Moments m;
  audio->BeginUpdate();
  audio->BeginUpdate();
  // Back at the origin facing +z, with a second sound at (30, 0, 0): all
  // on the right, where the old listener hears the new sound on its left.
  audio->SetListener(VNT_LISTENER_POSITION, 0, 0, 0);
  audio->SetListener(VNT_LISTENER_FRONT, 0, 0, 1);
  ASSERT_EQ(audio->Play(j, true), VNT_OK);
  VNT_AUDIO_PARAMETER p = {};
  p.fX = 30;
  p.fMinDistance = 1;
  p.fMaxDistance = 500;
  ASSERT_EQ(audio->Set(j, VNT_AUDIO_3D | VNT_AUDIO_DISTANCE, &p), VNT_OK);
  ASSERT_EQ(audio->Play(k, true), VNT_OK);
  ASSERT_EQ(audio->Stop(k), VNT_OK);
  ASSERT_EQ(audio->Play(k, true), VNT_OK);
  ASSERT_EQ(audio->Delete(k), VNT_OK);
  EXPECT_EQ(audio->CommitUpdate(), VNT_OK);
  EXPECT_EQ(platform_testing::PlayingVoices(), 1);
  EXPECT_EQ(audio->CommitUpdate(), VNT_OK);
  EXPECT_EQ(platform_testing::PlayingVoices(), 2);
  ASSERT_FALSE(m.heard.empty());
  for (const auto& r : m.heard) EXPECT_GT(r.right, 2 * r.left);
  EXPECT_EQ(audio->iUpdateDepth, 0);
  EXPECT_EQ(audio->CommitUpdate(), VNT_OK);  // none open: nothing waits
  EXPECT_EQ(audio->iUpdateDepth, 0);
}

// Frequency of the mix's first channel, from its zero crossings.
double Hz(const std::vector<float>& mix, size_t first, size_t count, int rate = 44100) {
  int crossings = 0;
  for (size_t f = first + 1; f < first + count && 2 * f < mix.size(); ++f)
    crossings += (mix[2 * f - 2] < 0) != (mix[2 * f] < 0);
  return crossings * 0.5 * rate / double(count);
}

// The buffer group reaches the voice: the volume in hundredths of a
// decibel and the frequency in Hz (0: the sound's own rate); a 3D buffer
// has no pan, so the pan changes nothing.
TEST_F(VantorAudioTest, TheBufferGroupReachesTheVoice) {
  const int i = Looping();  // 440 Hz at 44100 Hz
  ASSERT_EQ(Place(i, 0, 0, 1, 1, 500), VNT_OK);
  const struct {
    float pan, volume, frequency;
    double level, hz;
  } cases[] = {
      {0, 0, 0, 1, 440},
      {0, -600, 0, 0.50119, 440},
      {0, 0, 44100, 1, 880},           // twice the path's 22050 Hz
      {10000, 0, 11025, 1, 220},
      {-10000, -1200, 22050, 0.25119, 440},
  };
  std::vector<float> mix = Render(20000);
  const double full = Measure(mix, 2048, 16384).Total();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.pan) + " " + std::to_string(c.volume) + " " + std::to_string(c.frequency));
    VNT_AUDIO_PARAMETER p = {};
    p.fX = c.pan;
    p.fY = c.volume;
    p.fZ = c.frequency;
    ASSERT_EQ(audio->Set(i, VNT_AUDIO_BUFFER, &p), VNT_OK);
    mix = Render(20000);
    const testsupport::Rms r = Measure(mix, 2048, 16384);
    EXPECT_NEAR(r.Total() / full, c.level, 0.002);
    EXPECT_NEAR(r.left / r.right, 1.0, 0.01);
    EXPECT_NEAR(Hz(mix, 2048, 16384), c.hz, 0.02 * c.hz);
  }
}

// Velocity reaches the voice with its flag only: a sound 10 ahead coming
// at 100 units a second is raised by 343.3 / (343.3 - 100), one going away
// lowered by 343.3 / (343.3 + 100), one passing sideways kept.
TEST_F(VantorAudioTest, VelocityReachesTheVoiceWithItsFlag) {
  const int i = Looping();
  const struct {
    DWORD flags;
    float vz, vx;
    double hz;
  } cases[] = {
      {VNT_AUDIO_VELOCITY, -100, 0, 440 * 343.3 / 243.3},
      {VNT_AUDIO_VELOCITY, 100, 0, 440 * 343.3 / 443.3},
      {VNT_AUDIO_VELOCITY, 0, 100, 440},
      {0, -100, 0, 440},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    VNT_AUDIO_PARAMETER p = {};
    p.fZ = 10;
    ASSERT_EQ(audio->Set(i, VNT_AUDIO_3D | VNT_AUDIO_VELOCITY, &p), VNT_OK);  // at rest
    p.vVelocity = {c.vx, 0, c.vz};
    ASSERT_EQ(audio->Set(i, VNT_AUDIO_3D | c.flags, &p), VNT_OK);
    EXPECT_NEAR(Hz(Render(20000), 2048, 16384), c.hz, 0.01 * c.hz);
  }
}

// Cone orientation and angles reach the voice. The table gives no outside
// volume, and without one a cone changes nothing; with one set on the
// slot's buffer, a listener inside the cone hears the sound whole, one
// beyond its outside angle not at all, one in between partly.
TEST_F(VantorAudioTest, TheConeReachesTheVoice) {
  const int i = Looping();
  ASSERT_EQ(Place(i, 0, 0, 10, 10, 500), VNT_OK);
  const double full = Heard().Total();
  IDirectSound3DBuffer* buffer = nullptr;
  ASSERT_EQ(audio->pSlots[i].pAudioPath->GetObjectInPath(DMUS_PCHANNEL_ALL, DMUS_PATH_BUFFER, 0, GUID_NULL, 0,
                                                         IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&buffer)),
            S_OK);
  ASSERT_EQ(buffer->SetConeOutsideVolume(DSBVOLUME_MIN, DS3D_IMMEDIATE), S_OK);
  buffer->Release();
  const struct {
    DWORD flags;
    VNT_AUDIO_VECTOR toward;
    DWORD inside, outside;
    double level;
  } cases[] = {
      {VNT_AUDIO_CONEORIENTATION | VNT_AUDIO_CONEANGLES, {0, 0, -1}, 60, 120, 1},
      {VNT_AUDIO_CONEORIENTATION | VNT_AUDIO_CONEANGLES, {0, 0, 1}, 60, 120, 0},
      {VNT_AUDIO_CONEORIENTATION | VNT_AUDIO_CONEANGLES, {0.7071068f, 0, -0.7071068f}, 60, 120, 0.5},
      {VNT_AUDIO_CONEORIENTATION | VNT_AUDIO_CONEANGLES, {0, 0, 1}, 360, 360, 1},
      {VNT_AUDIO_CONEORIENTATION, {0, 0, 1}, 60, 120, 1},  // the angles stay the last ones: all round
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.toward.x) + " " + std::to_string(c.toward.z) + " " + std::to_string(c.inside));
    VNT_AUDIO_PARAMETER p = {};
    p.fZ = 10;
    p.vConeOrientation = c.toward;
    p.dwInsideConeAngle = c.inside;
    p.dwOutsideConeAngle = c.outside;
    ASSERT_EQ(audio->Set(i, VNT_AUDIO_3D | c.flags, &p), VNT_OK);
    EXPECT_NEAR(Heard().Total() / full, c.level, 0.02);
  }
}

TEST_F(VantorAudioTest, ALookStraightUpKeepsTheLastOrientation) {
  const int i = Looping();
  audio->SetListener(VNT_LISTENER_FRONT, 1, 0, 0);  // facing +x: the right is -z
  ASSERT_EQ(Place(i, 0, 0, -10, 1, 500), VNT_OK);
  auto turned = Heard();
  EXPECT_GT(turned.right, 2 * turned.left);
  audio->SetListener(VNT_LISTENER_FRONT, 0, 5, 0);  // along the fixed top
  ASSERT_EQ(Place(i, 0, 0, -10, 1, 500), VNT_OK);
  auto kept = Heard();
  EXPECT_GT(kept.right, 2 * kept.left);
}

TEST_F(VantorAudioTest, MinimumDistanceZeroIsFullLevelUpToTheMaximum) {
  const int i = Looping();
  // The player's own engine: minimum 0, maximum 50.
  ASSERT_EQ(Place(i, 0, 0, 1, 0, 50), VNT_OK);
  const double near = Heard().Total();
  ASSERT_EQ(Place(i, 0, 0, 40, 0, 50), VNT_OK);
  EXPECT_NEAR(Heard().Total() / near, 1.0, 0.01);
  ASSERT_EQ(Place(i, 0, 0, 60, 0, 50), VNT_OK);
  EXPECT_LT(Heard().Total(), testsupport::kSilence);
}

TEST_F(VantorAudioTest, EndlessLoopsOutlastThreeLengthsAndStopSilences) {
  const int i = Looping();  // 0.1 s
  ASSERT_EQ(Place(i, 0, 0, 1, 1, 500), VNT_OK);
  auto mix = Render(4 * 4410);
  EXPECT_GT(Measure(mix, 3 * 4410, 4410).Total(), 0.05);
  ASSERT_EQ(audio->Stop(i), VNT_OK);
  EXPECT_LT(Heard().Total(), testsupport::kSilence);
  // Played again, and twice at once: Stop ends every play.
  audio->Play(i, true);
  audio->Play(i, true);
  EXPECT_EQ(platform_testing::PlayingVoices(), 2);
  ASSERT_EQ(audio->Stop(i), VNT_OK);
  EXPECT_EQ(platform_testing::PlayingVoices(), 0);
}

TEST_F(VantorAudioTest, DeletingAPlayingSlotStopsIt) {
  const int looping = Looping();
  const int plain = Add("b.wav", nullptr, 0);  // on the default path
  audio->SetRepeat(plain, 0xFFFFFFFFu, 0, 0);
  audio->Play(plain, true);
  EXPECT_EQ(platform_testing::PlayingVoices(), 2);
  EXPECT_EQ(audio->Delete(looping), VNT_OK);
  EXPECT_EQ(audio->Delete(plain), VNT_OK);
  EXPECT_EQ(platform_testing::PlayingVoices(), 0);
  EXPECT_LT(Heard().Total(), testsupport::kSilence);
  EXPECT_EQ(audio->Play(looping, true), VNT_ERR_NULL);
}

TEST_F(VantorAudioTest, DestroyingTheTableWhileLoopsPlay) {
  for (int k = 0; k < kSlots; ++k) Looping();
  audio->SetListener(VNT_LISTENER_POSITION, 1, 2, 3);
  Place(0, 0, 0, 1, 1, 100);  // the table now holds the listener too
  Render(512);
  delete audio;
  audio = nullptr;
  EXPECT_FALSE(platform_testing::RenderAudio(nullptr, 0));  // the device went with the last holder
}

TEST_F(VantorAudioTest, WithoutASoundDeviceTheTableWorksSilently) {
  platform_testing::UseAudioDevice(platform_testing::AudioDevice::Silent);
  CVantorAudio quiet;
  ASSERT_EQ(quiet.Initialize(nullptr, 2), VNT_OK);
  quiet.SetSearchPath("Sound\\");
  int i = -1;
  ASSERT_EQ(quiet.Add("a.wav", nullptr, VNT_AUDIO_3D, nullptr, &i), VNT_OK);
  EXPECT_EQ(quiet.SetRepeat(i, 0xFFFFFFFFu, 0, 0), VNT_OK);
  EXPECT_EQ(quiet.Play(i, true), VNT_OK);
  VNT_AUDIO_PARAMETER p = {};
  p.fMaxDistance = 5;
  EXPECT_EQ(quiet.Set(i, kGameSet, &p), VNT_OK);
  EXPECT_EQ(quiet.Stop(i), VNT_OK);
  EXPECT_EQ(quiet.Delete(i), VNT_OK);
}

}  // namespace
