// Aircraft commands: manoeuvres, the timed-command record of the AI, gun
// bursts and cooldowns, ammunition.
#include <gtest/gtest.h>

#include <cmath>

#include "plane_support.h"

namespace {

using planetest::PlaneLab;
using planetest::Section;

// A state outside patrol, pursuit and run: the AI then only dodges and
// keeps above 20, so the record plays what the test wrote.
const int kQuietState = 9;

class PlaneCommands : public PlaneLab {
 protected:
  CPlane* Enemy(int iType = 2, const std::string& keys = "") {
    WriteRules(Section(0) + Section(iType, keys));
    Spawn(0, D3DXVECTOR3(0, 60, 5000));
    CPlane* p = Spawn(iType, D3DXVECTOR3(0, 60, 0));
    p->iState = kQuietState;
    return p;
  }
};

TEST_F(PlaneCommands, TimedCommandsPlayForTheirTicksThenClear) {
  CPlane* p = Enemy();
  const float fStep = 0.003f * p->fAgility;
  p->SetCommand(1, 3);
  for (int t = 1; t <= 3; ++t) {
    const float yaw = p->vAngles.y;
    p->RunCommands();
    EXPECT_FLOAT_EQ(p->vAngles.y, yaw - fStep) << t;
    EXPECT_EQ(p->iYawCommand, 1);
    EXPECT_EQ(p->iYawTicks, 3 - t);
  }
  const float yaw = p->vAngles.y;
  p->RunCommands();
  EXPECT_EQ(p->iYawCommand, 0);  // the tick after the last clears it
  EXPECT_FLOAT_EQ(p->vAngles.y, yaw);

  // A hold refuses new yaw commands; with nothing ahead the AI lets it go
  // on the next tick, before it plays.
  p->SetCommand(2, PLANE_HOLD);
  p->SetCommand(1, 5);
  EXPECT_EQ(p->iYawCommand, 2);
  EXPECT_EQ(p->iYawTicks, PLANE_HOLD);
  p->RunCommands();
  EXPECT_EQ(p->iYawCommand, 0);
  EXPECT_FLOAT_EQ(p->vAngles.y, yaw);

  // A running sideways command is not replaced.
  p->SetCommand(10, 4);
  p->SetCommand(9, 7);
  EXPECT_EQ(p->iSlideCommand, 1);
  EXPECT_EQ(p->iSlideTicks, 4);

  // Throttle: 5 accelerates, 6 decelerates, within the speed range.
  p->fSpeed = p->fMinSpeed;
  p->SetCommand(5, 2);
  p->RunCommands();
  p->RunCommands();
  p->RunCommands();
  EXPECT_FLOAT_EQ(p->fSpeed, p->fMinSpeed + 2 * p->fAcceleration);
  p->SetCommand(6, 100);
  for (int t = 0; t < 20; ++t) p->RunCommands();
  EXPECT_FLOAT_EQ(p->fSpeed, p->fMinSpeed);
}

TEST_F(PlaneCommands, ABurstFiresWheneverTheCooldownAllows) {
  const struct {
    int type;
    unsigned bulletsPerShot;
  } cases[] = {{2, 2}, {1, 4}, {7, 4}, {10, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    CPlane* p = Enemy(c.type, "Reactivity=100000\n");
    ASSERT_EQ(p->iGunCooldown, 10);
    p->SetCommand(7, 50);
    for (int t = 0; t < 50; ++t) p->Update();
    EXPECT_FALSE(p->bGunCommand && p->iGunTicks != 0);
    EXPECT_EQ(p->Gun.Bullets.GetCount(), 5 * c.bulletsPerShot);  // ticks 10, 20, 30, 40 and 50
    p->bDead = 1;
    g_Scene.RemoveDead();
  }
}

TEST_F(PlaneCommands, ReactivityZeroLaunchesOnTheFirstGunTick) {
  CPlane* p = Enemy(3, "Reactivity=0\nCooldownTime1=0\nCooldownTime2=77\n");
  p->SetCommand(7, 1);
  p->Update();
  EXPECT_EQ(p->iMissileCooldown, 77);
  EXPECT_EQ(p->Gun.Bullets.GetCount(), 2u);
}

TEST_F(PlaneCommands, ThePlayersAmmunition) {
  WriteRules(Section(0, "CooldownTime1=4\nCooldownTime2=30\n"));
  CPlane* p = Spawn(0, D3DXVECTOR3(0, 60, 0));
  iAmmo = 1;
  p->iGunCooldown = 0;
  p->Command(PLANE_CMD_GUN, 0);
  EXPECT_EQ(iAmmo, 0);
  EXPECT_EQ(p->Gun.Bullets.GetCount(), 4u);
  EXPECT_EQ(p->iGunCooldown, 4);
  p->iGunCooldown = 0;
  p->Command(PLANE_CMD_GUN, 0);  // empty: silent
  EXPECT_EQ(p->Gun.Bullets.GetCount(), 4u);
  EXPECT_EQ(p->iGunCooldown, 0);

  // During the cooldown nothing changes, not even the count.
  iAmmo = 10;
  p->iGunCooldown = 2;
  p->Command(PLANE_CMD_GUN, 0);
  EXPECT_EQ(iAmmo, 10);
  // Without ammunition use the count stands.
  g_bNoAmmoUse = 1;
  p->iGunCooldown = 0;
  p->Command(PLANE_CMD_GUN, 0);
  EXPECT_EQ(iAmmo, 10);
  EXPECT_EQ(p->Gun.Bullets.GetCount(), 8u);
  g_bNoAmmoUse = 0;

  iMissile = 1;
  p->Command(PLANE_CMD_MISSILE, 0);
  EXPECT_EQ(iMissile, 0);
  EXPECT_EQ(p->iMissileCooldown, 30);
  p->iMissileCooldown = 0;
  p->Command(PLANE_CMD_MISSILE, 0);
  EXPECT_EQ(p->iMissileCooldown, 0);  // none left: refused
}

TEST_F(PlaneCommands, TheMuzzleLightMovesOnlyItsOwnRecord) {
  DynamicLighting = TRUE;
  WriteRules(Section(0, "CooldownTime1=0\n"));
  CPlane* p = Spawn(0, D3DXVECTOR3(0, 60, 0));
  ASSERT_GE(p->iLight, 0);
  p->Command(PLANE_CMD_GUN, 0);
  const D3DXVECTOR3 ahead = p->Position() + 10.0f * p->Forward();
  EXPECT_EQ(g_Lights.pLights[p->iLight].vPosition, ahead);
  EXPECT_EQ(g_Lights.pLights[p->iLight].iLife, 2);
  // The table is reset behind the aircraft's back and the record goes to
  // an explosion: the next shot must not move that light.
  const int index = p->iLight;
  g_Lights.AllOff();
  VNT_LIGHT_PARAMETER bomb = {};
  bomb.iType = D3DLIGHT_POINT;
  bomb.vPosition = D3DXVECTOR3(5, 6, 7);
  bomb.iLife = -1;
  int taken = -1;
  while (taken < index) ASSERT_EQ(g_Lights.Add("Bomb", 0xffff, &bomb, &taken, true), VNT_OK);
  ASSERT_EQ(taken, index);
  p->Command(PLANE_CMD_GUN, 0);
  EXPECT_EQ(g_Lights.pLights[index].vPosition, D3DXVECTOR3(5, 6, 7));
  EXPECT_EQ(g_Lights.pLights[index].iLife, -1);
  // Nor does the aircraft's end free it.
  p->bDead = 1;
  g_Scene.RemoveDead();
  EXPECT_EQ(g_Lights.pLights[index].iLife, -1);
}

TEST_F(PlaneCommands, AimSetsTheSpread) {
  for (int aim : {100, 0}) {
    SCOPED_TRACE(aim);
    WriteRules(Section(0, "Aim=" + std::to_string(aim) + "\nDamage=40\n"));
    CPlane* p = Spawn(0, D3DXVECTOR3(0, 60, 0), 0.7f);
    const D3DXVECTOR3 F = p->Forward();
    for (int shot = 0; shot < 20; ++shot) {
      p->iGunCooldown = 0;
      p->Command(PLANE_CMD_GUN, 0);
    }
    // The player's bullets fly at twice the damage per tick.
    unsigned n = 0;
    for (DWORD i = 0; i < p->Gun.Bullets.dwCapacity; ++i) {
      if (!p->Gun.Bullets.pLife[i]) continue;
      ++n;
      const D3DXVECTOR3 off = p->Gun.Bullets.pVelocities[i] / 80.0f - F;
      const float limit = aim == 100 ? 1e-6f : 0.05f + 1e-6f;
      EXPECT_LE(std::fabs(off.x), limit);
      EXPECT_LE(std::fabs(off.y), limit);
      EXPECT_LE(std::fabs(off.z), limit);
    }
    EXPECT_EQ(n, 80u);
  }
}

TEST_F(PlaneCommands, ThePlayersPitchIsLimited) {
  WriteRules(Section(0, "Elevator=Elevator\n"));
  CPlane* p = Spawn(0, D3DXVECTOR3(0, 60, 0));
  int accepted = 0;
  for (int i = 0; i < 200; ++i) {
    p->bSteered = false;
    p->Command(PLANE_CMD_PITCH, 0.001f);
    if (p->bSteered) ++accepted;
  }
  const float sine = p->Forward().y / p->fScale;
  EXPECT_GT(sine, 0.5235f - 0.011f);
  EXPECT_LT(sine, 0.5235f + 0.011f);
  EXPECT_LT(accepted, 200);
  // A refused command is no steering and does not move the elevator.
  const float elevator = p->fElevator;
  p->bSteered = false;
  p->Command(PLANE_CMD_PITCH, 0.001f);
  EXPECT_FALSE(p->bSteered);
  EXPECT_EQ(p->fElevator, elevator);
  // Down is still allowed; and a falling aircraft takes no pitch at all.
  p->Command(PLANE_CMD_PITCH, -0.001f);
  EXPECT_TRUE(p->bSteered);
  p->bFalling = true;
  const D3DXVECTOR3 angles = p->vAngles;
  p->Command(PLANE_CMD_PITCH, -0.001f);
  EXPECT_EQ(p->vAngles, angles);
}

TEST_F(PlaneCommands, SidewaysAndYaw) {
  WriteRules(Section(0, "Rudder=Rudder\n"));
  CPlane* p = Spawn(0, D3DXVECTOR3(0, 60, 0));
  // Heading along -z, the aircraft's right is -x.
  p->Command(PLANE_CMD_SLIDE, 0.5f);
  EXPECT_FLOAT_EQ(p->fBank, 0.03f);
  EXPECT_NEAR(p->Position().x, -0.5f * std::cos(0.03f), 1e-5f);
  EXPECT_FLOAT_EQ(p->Position().y, 60.0f);  // banked, the height stays
  for (int i = 0; i < 40; ++i) p->Command(PLANE_CMD_SLIDE, 0.5f);
  EXPECT_GE(p->fBank, 0.59f);  // the bank stops at 0.6
  EXPECT_LT(p->fBank, 0.64f);
  EXPECT_FLOAT_EQ(p->Position().y, 60.0f);

  PlaneLab::Face(p, 0.0f);
  p->Command(PLANE_CMD_YAW, 0.01f);
  EXPECT_FLOAT_EQ(p->vAngles.y, 0.01f * p->fAgility);
  EXPECT_FLOAT_EQ(p->fBank, 0.1f);
  EXPECT_FLOAT_EQ(p->fRudder, -0.01f);
  EXPECT_TRUE(p->bSteered);
}

}  // namespace
