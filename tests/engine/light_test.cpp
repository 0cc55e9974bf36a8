// CVantorLight: the life of a record, its flags, and what reaches the device.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "VantorLight.h"
#include "offscreen_device.h"

namespace {

const DWORD kEveryField = 0xFFFF;  // every field, switched on
const DWORD kKept = kEveryField | VNT_LIGHT_KEEP;
const char kNotInitialised[] =
    "未正确初始化.[CVantorLight::Add()||Set()||Apply()]\n请先调用CVantorLight::Initialize().";
const char kBadSet[] = "参数dwFlags或pLightParameter不合法.[CVantorLight::Set()]\n";

VNT_LIGHT_PARAMETER PointLight(int life, float speed) {
  VNT_LIGHT_PARAMETER p = {};
  p.iType = D3DLIGHT_POINT;
  p.vPosition = D3DXVECTOR3(1, 2, 3);
  p.vDirection = D3DXVECTOR3(1, 0, 0);
  p.dwDiffuse = 0xFFFF8000;
  p.fRange = 50;
  p.fAttenuation0 = 1;
  p.iLife = life;
  p.fSpeed = speed;
  return p;
}

class VantorLightTable : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(dev.get(), nullptr);
    ASSERT_EQ(lights.Initialize(dev.get(), kCount), VNT_OK);
  }
  bool Enabled(int i) const {
    BOOL on = FALSE;
    dev.get()->GetLightEnable(static_cast<DWORD>(i), &on);
    return on != FALSE;
  }
  D3DLIGHT9 DeviceLight(int i) const {
    D3DLIGHT9 l = {};
    dev.get()->GetLight(static_cast<DWORD>(i), &l);
    return l;
  }
  // Adds a light and returns its index.
  int AddLight(const char* name, DWORD flags, const VNT_LIGHT_PARAMETER& p) {
    int i = -1;
    EXPECT_EQ(lights.Add(name, flags, &p, &i, true), VNT_OK);
    return i;
  }

  static constexpr int kCount = 4;
  OffscreenDevice dev;
  CVantorLight lights;
};

TEST_F(VantorLightTable, AddWithoutLifeLeavesTheRecordFree) {
  const int a = AddLight("a", kEveryField & ~VNT_LIGHT_LIFE, PointLight(5, 0));
  EXPECT_EQ(a, 0);
  EXPECT_EQ(lights.pLights[a].iLife, 0);
  EXPECT_TRUE(Enabled(a));  // applied all the same
  EXPECT_EQ(lights.Find("a"), a);
  // The next Add takes the same record and its name.
  EXPECT_EQ(AddLight("b", kEveryField, PointLight(5, 0)), a);
  EXPECT_EQ(lights.Find("a"), -1);
  EXPECT_EQ(lights.Find("b"), a);
  EXPECT_EQ(lights.Find(nullptr), -1);
}

TEST_F(VantorLightTable, KeptWithLifeZeroStaysAndDoesNotMove) {
  const int k = AddLight("kept", kKept, PointLight(0, 3));
  EXPECT_EQ(lights.pLights[k].iLife, VNT_LIGHT_LIFE_KEPT);
  EXPECT_EQ(AddLight("next", kEveryField, PointLight(-1, 0)), k + 1);
  lights.Update();
  EXPECT_EQ(lights.pLights[k].vPosition, D3DXVECTOR3(1, 2, 3));
  EXPECT_EQ(D3DXVECTOR3(DeviceLight(k).Position), D3DXVECTOR3(1, 2, 3));
}

TEST_F(VantorLightTable, LifeRunsOut) {
  const struct {
    DWORD flags;
    int finalLife;
  } cases[] = {{kEveryField, 0}, {kKept, VNT_LIGHT_LIFE_KEPT}};
  for (const auto& t : cases) {
    SCOPED_TRACE(t.flags);
    lights.AllOff();
    const int i = AddLight("short", t.flags, PointLight(3, 0));
    lights.Update();
    lights.Update();
    EXPECT_EQ(lights.pLights[i].iLife, 1);
    EXPECT_TRUE(Enabled(i));
    lights.Update();
    EXPECT_EQ(lights.pLights[i].iLife, t.finalLife);
    EXPECT_FALSE(Enabled(i));
  }
  // A kept record is not taken again; AllOff frees it.
  EXPECT_EQ(AddLight("other", kEveryField, PointLight(-1, 0)), 1);
  lights.AllOff();
  EXPECT_EQ(lights.pLights[0].iLife, 0);
  EXPECT_FALSE(Enabled(1));
}

// A record that a kept light once had is a plain one for its next owner:
// turned off, it is free again.
TEST_F(VantorLightTable, ReusedRecordForgetsTheKeepFlag) {
  const int k = AddLight("kept", kKept, PointLight(-1, 0));
  lights.AllOff();
  EXPECT_EQ(AddLight("plain", kEveryField, PointLight(-1, 0)), k);
  lights.TurnOff(k);
  EXPECT_EQ(lights.pLights[k].iLife, 0);
  EXPECT_EQ(AddLight("again", kEveryField, PointLight(-1, 0)), k);
}

TEST_F(VantorLightTable, OnAndOffTogetherApplyTheLightOff) {
  const int i = AddLight("x", kEveryField, PointLight(-1, 0));
  VNT_LIGHT_PARAMETER p = PointLight(-1, 0);
  p.dwDiffuse = 0xFF0000FF;
  EXPECT_EQ(lights.Set(i, VNT_LIGHT_ON | VNT_LIGHT_OFF | VNT_LIGHT_DIFFUSE, &p, true), VNT_OK);
  EXPECT_EQ(lights.pLights[i].bOn, FALSE);
  EXPECT_FALSE(Enabled(i));
  EXPECT_FLOAT_EQ(DeviceLight(i).Diffuse.b, 1.0f);  // applied nonetheless
  EXPECT_FLOAT_EQ(DeviceLight(i).Diffuse.r, 0.0f);
}

TEST_F(VantorLightTable, OnOrOffAloneOnlySwitches) {
  const int i = AddLight("x", 0x17FFF, PointLight(-1, 0));  // every field, off
  EXPECT_FALSE(Enabled(i));
  EXPECT_EQ(lights.Set(i, VNT_LIGHT_ON, nullptr, false), VNT_OK);
  EXPECT_TRUE(Enabled(i));
  EXPECT_EQ(lights.pLights[i].bOn, TRUE);
  EXPECT_EQ(lights.Set(i, VNT_LIGHT_OFF, nullptr, false), VNT_OK);
  EXPECT_FALSE(Enabled(i));

  // With a field, a record is needed.
  EXPECT_EQ(lights.Set(i, VNT_LIGHT_ON | VNT_LIGHT_POSITION, nullptr, true), VNT_ERR_INVALIDARG);
  EXPECT_STREQ(GetErrorText(), kBadSet);
  EXPECT_FALSE(Enabled(i));
  EXPECT_EQ(lights.pLights[i].bOn, FALSE);
}

TEST_F(VantorLightTable, TurnOffKeepsTheOnFlag) {
  const int i = AddLight("x", kEveryField, PointLight(-1, 0));
  EXPECT_EQ(lights.TurnOff(i), VNT_OK);
  EXPECT_EQ(lights.pLights[i].iLife, 0);
  EXPECT_EQ(lights.pLights[i].bOn, TRUE);
  EXPECT_FALSE(Enabled(i));
  EXPECT_EQ(lights.Apply(i), VNT_OK);
  EXPECT_TRUE(Enabled(i));
}

TEST_F(VantorLightTable, FreeGivesAKeptRecordBack) {
  const int i = AddLight("Ammo", kKept, PointLight(2, 0));
  EXPECT_EQ(lights.TurnOff(i), VNT_OK);
  EXPECT_EQ(lights.pLights[i].iLife, VNT_LIGHT_LIFE_KEPT);  // kept: not free
  EXPECT_EQ(lights.Free(i), VNT_OK);
  EXPECT_EQ(lights.pLights[i].iLife, 0);
  EXPECT_FALSE(Enabled(i));
  // The next owner takes the record, and its own turning off frees it.
  const int j = AddLight("Bomb", kEveryField, PointLight(-1, 0));
  EXPECT_EQ(j, i);
  EXPECT_EQ(lights.TurnOff(j), VNT_OK);
  EXPECT_EQ(lights.pLights[j].iLife, 0);
  EXPECT_EQ(lights.Free(kCount), VNT_ERR_OVERFLOW);
}

TEST_F(VantorLightTable, IndexOutOfRange) {
  VNT_LIGHT_PARAMETER p = PointLight(1, 0);
  D3DXVECTOR3 v;
  const std::string kApply = "参数iNO导致溢出.[CVantorLight::Apply()]";
  const struct {
    const char* what;
    std::function<VNTRESULT(int)> call;
    std::string text;
  } cases[] = {
      {"Apply", [&](int i) { return lights.Apply(i); }, kApply},
      {"TurnOff", [&](int i) { return lights.TurnOff(i); }, kApply},
      {"Get", [&](int i) { return lights.Get(i, &p); }, kApply},
      {"GetPDD", [&](int i) { return lights.GetPDD(i, &v, &v, nullptr); },
       "参数iNO导致溢出.[CVantorLight::GetPDD()]"},
      {"Set", [&](int i) { return lights.Set(i, VNT_LIGHT_ON, nullptr, true); },
       "参数iNO导致溢出.[CVantorLight::Set()]"},
      {"SetPDD", [&](int i) { return lights.SetPDD(i, &v, nullptr, 0); },
       "参数iNO导致溢出.[CVantorLight::SetPDD()]"},
  };
  for (const auto& t : cases) {
    for (int i : {kCount, -1}) {
      SCOPED_TRACE(testing::Message() << t.what << " " << i);
      SetErrorText("", nullptr);
      EXPECT_EQ(t.call(i), VNT_ERR_OVERFLOW);
      EXPECT_EQ(GetErrorText(), t.text);
    }
  }
}

TEST_F(VantorLightTable, SetPDDKeepsTheDiffuseForZero) {
  const int i = AddLight("x", kEveryField, PointLight(-1, 0));
  const D3DXVECTOR3 pos(7, 8, 9);
  EXPECT_EQ(lights.SetPDD(i, &pos, nullptr, 0), VNT_OK);
  D3DXVECTOR3 gotPos, gotDir;
  D3DCOLOR gotDiffuse = 0;
  EXPECT_EQ(lights.GetPDD(i, &gotPos, &gotDir, &gotDiffuse), VNT_OK);
  EXPECT_EQ(gotPos, pos);
  EXPECT_EQ(gotDir, D3DXVECTOR3(1, 0, 0));
  EXPECT_EQ(gotDiffuse, 0xFFFF8000u);
  EXPECT_EQ(D3DXVECTOR3(DeviceLight(i).Position), pos);

  EXPECT_EQ(lights.SetPDD(i, nullptr, nullptr, 0xFF0000FF), VNT_OK);
  EXPECT_EQ(lights.pLights[i].dwDiffuse, 0xFF0000FFu);
  EXPECT_FLOAT_EQ(DeviceLight(i).Diffuse.b, 1.0f);

  // Nothing given: only applied again.
  dev.get()->LightEnable(static_cast<DWORD>(i), FALSE);
  EXPECT_EQ(lights.SetPDD(i, nullptr, nullptr, 0), VNT_OK);
  EXPECT_TRUE(Enabled(i));
}

TEST_F(VantorLightTable, MovingLight) {
  const int i = AddLight("missile", kEveryField, PointLight(-1, 2));
  lights.Update();
  EXPECT_EQ(lights.pLights[i].vPosition, D3DXVECTOR3(3, 2, 3));
  EXPECT_EQ(D3DXVECTOR3(DeviceLight(i).Position), D3DXVECTOR3(3, 2, 3));
  lights.Update();
  EXPECT_EQ(D3DXVECTOR3(DeviceLight(i).Position), D3DXVECTOR3(5, 2, 3));
  EXPECT_TRUE(Enabled(i));
}

TEST_F(VantorLightTable, ExpiredMovingLightStaysPutAndOff) {
  const int i = AddLight("flash", kEveryField, PointLight(1, 2));
  for (int tick = 0; tick < 2; ++tick) {
    lights.Update();
    EXPECT_EQ(lights.pLights[i].iLife, 0);
    EXPECT_EQ(lights.pLights[i].vPosition, D3DXVECTOR3(1, 2, 3));
    EXPECT_EQ(D3DXVECTOR3(DeviceLight(i).Position), D3DXVECTOR3(1, 2, 3));
    EXPECT_FALSE(Enabled(i));
  }
}

TEST_F(VantorLightTable, ApplySendsTheRecord) {
  VNT_LIGHT_PARAMETER p = PointLight(-1, 0);
  p.iType = D3DLIGHT_SPOT;
  p.dwDiffuse = 0x80FF4020;
  p.dwSpecular = 0xFF0000FF;
  p.dwAmbient = 0x00010203;
  p.fAttenuation0 = 0;  // all zero: passed on as it is
  p.fFalloff = 2;
  p.fTheta = 0.25f;
  p.fPhi = 0.5f;
  const int i = AddLight("spot", kEveryField, p);
  const D3DLIGHT9 l = DeviceLight(i);
  EXPECT_EQ(l.Type, D3DLIGHT_SPOT);
  EXPECT_FLOAT_EQ(l.Diffuse.r, 1.0f);
  EXPECT_FLOAT_EQ(l.Diffuse.g, 0x40 / 255.0f);
  EXPECT_FLOAT_EQ(l.Diffuse.b, 0x20 / 255.0f);
  EXPECT_FLOAT_EQ(l.Diffuse.a, 0x80 / 255.0f);
  EXPECT_FLOAT_EQ(l.Specular.b, 1.0f);
  EXPECT_FLOAT_EQ(l.Ambient.b, 3 / 255.0f);
  EXPECT_EQ(D3DXVECTOR3(l.Direction), D3DXVECTOR3(1, 0, 0));
  EXPECT_FLOAT_EQ(l.Range, 50);
  EXPECT_FLOAT_EQ(l.Falloff, 2);
  EXPECT_FLOAT_EQ(l.Attenuation0, 0);
  EXPECT_FLOAT_EQ(l.Attenuation1, 0);
  EXPECT_FLOAT_EQ(l.Attenuation2, 0);
  EXPECT_FLOAT_EQ(l.Theta, 0.25f);
  EXPECT_FLOAT_EQ(l.Phi, 0.5f);

  VNT_LIGHT_PARAMETER got = {};
  EXPECT_EQ(lights.Get(i, &got), VNT_OK);
  EXPECT_STREQ(got.szName, "spot");
  EXPECT_EQ(lights.Get(i, nullptr), VNT_ERR_INVALIDARG);
  EXPECT_STREQ(GetErrorText(), "参数pLightParameter不能为NULL.[CVantorLight::Get()]");
}

TEST_F(VantorLightTable, AddRefusals) {
  VNT_LIGHT_PARAMETER p = PointLight(-1, 0);
  int i = 77;
  EXPECT_EQ(lights.Add("x", 0, &p, &i, true), VNT_ERR_INVALIDARG);
  EXPECT_STREQ(GetErrorText(), "参数dwFlags或pLightParameter不合法.[CVantorLight::Add()]");
  EXPECT_EQ(lights.Add("x", VNT_LIGHT_ON, nullptr, &i, true), VNT_ERR_INVALIDARG);
  EXPECT_EQ(i, 77);
  for (int n = 0; n < kCount; ++n) AddLight(nullptr, kEveryField, p);
  EXPECT_EQ(lights.Add("x", kEveryField, &p, &i, true), VNT_ERR_OVERFLOW);
  EXPECT_STREQ(GetErrorText(), "溢出.[CVantorLight::Add()]");
  EXPECT_EQ(lights.Find("x"), -1);
}

TEST(VantorLightTableNoDevice, DeviceCallsAreRefusedAndLeaveTheTable) {
  CVantorLight lights;
  EXPECT_EQ(lights.Initialize(nullptr, -1), VNT_ERR_INVALIDARG);
  ASSERT_EQ(lights.Initialize(nullptr, 2), VNT_OK);
  VNT_LIGHT_PARAMETER p = PointLight(-1, 0);
  int i = -1;
  EXPECT_EQ(lights.Add("x", kEveryField, &p, &i, true), VNT_ERR_NOTINITIALISED);
  EXPECT_STREQ(GetErrorText(), kNotInitialised);
  EXPECT_EQ(i, 0);
  EXPECT_EQ(lights.pLights[0].iLife, 0);  // still free
  EXPECT_EQ(lights.Set(0, VNT_LIGHT_ON, nullptr, false), VNT_ERR_NOTINITIALISED);
  EXPECT_EQ(lights.pLights[0].bOn, FALSE);
  EXPECT_EQ(lights.Apply(1), VNT_ERR_NOTINITIALISED);
  // The record alone can still be kept without a device.
  EXPECT_EQ(lights.Set(0, kEveryField, &p, false), VNT_OK);
  EXPECT_EQ(lights.pLights[0].iLife, -1);
  EXPECT_EQ(lights.TurnOff(0), VNT_OK);
  EXPECT_EQ(lights.pLights[0].iLife, 0);
  lights.AllOff();
  lights.EnableLighting(true);
  EXPECT_EQ(lights.Update(), VNT_OK);
}

TEST_F(VantorLightTable, LightingSwitches) {
  lights.EnableLighting(false);
  lights.EnableSpecular(true);
  DWORD lighting = 7, specular = 7;
  dev.get()->GetRenderState(D3DRS_LIGHTING, &lighting);
  dev.get()->GetRenderState(D3DRS_SPECULARENABLE, &specular);
  EXPECT_EQ(lighting, static_cast<DWORD>(FALSE));
  EXPECT_EQ(specular, static_cast<DWORD>(TRUE));
}

}  // namespace
