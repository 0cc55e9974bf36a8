// Explosions: frames, light pulse, end, refusal of unknown types, and what
// the template hands over.
#include "image_bytes.h"
#include "weapons_fixture.h"

namespace {

class ExplosionTest : public WeaponsTest {
 protected:
  static void Tick() {
    g_Scene.FrameMove(0, VNT_MASK_BILLBOARD, 0);
    g_Scene.RemoveDead();
  }
  static CExplosion* Last() {
    if (!g_Scene.pHead || g_Scene.pTail == g_Scene.pHead) return nullptr;
    return static_cast<CExplosion*>(static_cast<CVantorBillboard*>(g_Scene.pTail->pObject));
  }
  static float Range(int iLight) {
    VNT_LIGHT_PARAMETER p = {};
    g_Lights.Get(iLight, &p);
    return p.fRange;
  }
  // A sheet of 16 one-pixel cells named "Bomb": cell k is (16k + 8, 40, 200 - 8k).
  static D3DCOLOR Cell(int k) { return (static_cast<D3DCOLOR>(16 * k + 8) << 16) | (40 << 8) | (200 - 8 * k); }
  void AddBombSheet() {
    image_bytes::Bmp bmp;
    bmp.width = 16;
    bmp.height = 1;
    for (int k = 0; k < 16; ++k) {
      const D3DCOLOR c = Cell(k);
      bmp.pixels.push_back(c & 0xFF);
      bmp.pixels.push_back((c >> 8) & 0xFF);
      bmp.pixels.push_back((c >> 16) & 0xFF);
    }
    ASSERT_TRUE(image_bytes::WriteFile("bomb.bmp", bmp.File()));
    ASSERT_EQ(g_Textures.Add("bomb.bmp", "Bomb", 0, 1, 1, 16, 1, 0), VNT_OK);
  }
};

TEST_F(ExplosionTest, ABlastStepsSixteenFramesWithAPulsingLight) {
  DynamicLighting = TRUE;
  const D3DXVECTOR3 at(0, 0, 0);
  CreateExplosion(&at, EXPLOSION_SHOTDOWN);
  CExplosion* e = Last();
  ASSERT_NE(e, nullptr);
  const int light = e->iBombLight;
  ASSERT_GE(light, 0);
  EXPECT_EQ(LightsNamed("Bomb"), 1);
  const float ranges[16] = {30, 60, 90, 120, 150, 180, 210, 240, 210, 180, 150, 120, 90, 60, 30, 0};
  for (int tick = 1; tick <= 16; ++tick) {
    Tick();
    ASSERT_EQ(Last(), e) << tick;
    EXPECT_FLOAT_EQ(e->fBlastFrame, static_cast<float>(tick));
    EXPECT_FLOAT_EQ(Range(light), ranges[tick - 1]) << tick;
  }
  Tick();
  EXPECT_EQ(Last(), nullptr);
  EXPECT_EQ(LightsNamed("Bomb"), 0);
  // Freed at removal: nothing is parked.
  EXPECT_EQ(g_Scene.pRemoved, nullptr);
}

TEST_F(ExplosionTest, AMuzzleFlashShowsFramesThreeAndSixWithoutLight) {
  DynamicLighting = TRUE;
  const D3DXVECTOR3 at(1, 2, 3);
  CreateExplosion(&at, EXPLOSION_MUZZLE);
  CExplosion* e = Last();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->iBombLight, -1);
  Tick();
  EXPECT_FLOAT_EQ(e->fBlastFrame, 3.0f);
  Tick();
  EXPECT_FLOAT_EQ(e->fBlastFrame, 6.0f);
  Tick();
  EXPECT_EQ(Last(), nullptr);
  EXPECT_EQ(LightsNamed("Bomb"), 0);
}

TEST_F(ExplosionTest, WithoutDynamicLightingNoLightAndUnknownTypesMakeNothing) {
  const D3DXVECTOR3 at(0, 0, 0);
  CreateExplosion(&at, EXPLOSION_MISSILE);
  EXPECT_EQ(Last()->iBombLight, -1);
  EXPECT_EQ(LightsNamed("Bomb"), 0);
  for (int type : {-1, 7, 100}) {
    CreateExplosion(&at, type);
    EXPECT_EQ(CountNodes(VNT_NODE_BILLBOARD), 1) << type;
  }
  // The template hands its mesh and light to the copy every time.
  EXPECT_EQ(g_ExplosionTemplate.pMesh, nullptr);
  EXPECT_EQ(g_ExplosionTemplate.iBombLight, -1);
  EXPECT_NE(Last()->pMesh, nullptr);
}

TEST_F(ExplosionTest, EachBlastOwnsItsLightAndReleasesItWhateverTheStage) {
  DynamicLighting = TRUE;
  const D3DXVECTOR3 a(0, 0, 0), b(50, 0, 0);
  CreateExplosion(&a, EXPLOSION_GROUND);
  CExplosion* first = Last();
  for (int tick = 0; tick < 5; ++tick) Tick();
  CreateExplosion(&b, EXPLOSION_COLLISION);
  CExplosion* second = Last();
  ASSERT_NE(first->iBombLight, second->iBombLight);
  // The next stage has no dynamic lighting: the lights go all the same.
  DynamicLighting = FALSE;
  for (int tick = 0; tick < 12; ++tick) Tick();
  EXPECT_EQ(LightsNamed("Bomb"), 1);  // the first is gone, only its light with it
  EXPECT_EQ(Last(), second);
  for (int tick = 0; tick < 5; ++tick) Tick();
  EXPECT_EQ(LightsNamed("Bomb"), 0);
}

TEST_F(ExplosionTest, TheLastFrameShowsTheSheetsLastCellFacingTheViewer) {
  AddBombSheet();
  // Seen from the side: the quad must turn toward the eye.
  const D3DXVECTOR3 eye(-100, 0, 0), at(0, 0, 0);
  g_Control.SetCamera(&eye, &at);
  g_Control.ApplyCamera();
  CreateExplosion(&at, EXPLOSION_TERRAIN);
  CExplosion* e = Last();
  for (int tick = 0; tick < 16; ++tick) Tick();
  ASSERT_EQ(Last(), e);
  EXPECT_FLOAT_EQ(e->fBlastFrame, 16.0f);
  device_->Clear(0xff000000);
  dev()->BeginScene();
  EXPECT_EQ(e->Draw(), VNT_OK);
  dev()->EndScene();
  EXPECT_EQ(device_->Pixel(400, 300), Cell(15));
  EXPECT_EQ(device_->Pixel(5, 5), 0u);
}

TEST_F(ExplosionTest, ABlastMadeAfterTheStepCarriesItsFirstPicture) {
  AddBombSheet();
  // Made while dead aircraft are removed at the end of a tick, it is drawn
  // once before its first step: with the sheet, not as a blank square.
  const D3DXVECTOR3 at(0, 0, 0);
  CreateExplosion(&at, EXPLOSION_SHOTDOWN);
  EXPECT_NE(Last()->pTexture, nullptr);
  EXPECT_EQ(Last()->pTexture, g_Textures.Get("Bomb", 0.0f, nullptr));
}

}  // namespace
