// The enemy AI: its states by personality and distance, the game-wide
// alert, terrain avoidance and its escape search, and directions without a
// heading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "Callbacks.h"
#include "Missile.h"
#include "plane_support.h"

namespace {

using planetest::PlaneLab;
using planetest::Section;

const char* const kKeywords[8] = {"锈逗", "十窍通九窍", "没种", "有三下子", "猥琐", "猛男", "Nodrim", "狡猾狡猾地"};

bool Finite(const D3DXMATRIX& m) {
  for (int i = 0; i < 16; ++i)
    if (!std::isfinite(m.m[i / 4][i % 4])) return false;
  return true;
}

class PlaneAI : public PlaneLab {
 protected:
  // The player at vPlayer, and an enemy of the personality at vEnemy facing
  // -z. fViewMax: its sight.
  CPlane* Meet(int personality, const D3DXVECTOR3& vEnemy, const D3DXVECTOR3& vPlayer, int viewMax = 1000,
                const std::string& keys = "", int type = 1) {
    WriteRules(Section(0) + Section(type, std::string("AI=") + kKeywords[personality] + "\nViewMin=1\nViewMax=" +
                                              std::to_string(viewMax) + "\n" + keys));
    player = Spawn(0, vPlayer);
    return Spawn(type, vEnemy);
  }
  // The camera that the AI's screen tests use, at vEye looking at vAt.
  static void Camera(const D3DXVECTOR3& vEye, const D3DXVECTOR3& vAt) {
    g_Control.SetCamera(&vEye, &vAt);
    g_Control.SetProjection(0.785f, 1.333f, 1.0f, 5000.0f);
    g_Control.ApplyCamera();
  }
  // The command record slot that code (SetCommand's 1 to 6) writes holds
  // that code for ticks.
  static bool Holds(const CPlane* p, int code, int ticks) {
    if (code <= 2) return p->iYawCommand == code && p->iYawTicks == ticks;
    if (code <= 4) return p->iPitchCommand == code && p->iPitchTicks == ticks;
    return p->iThrottleCommand == (code == 5 ? 1 : -1) && p->iThrottleTicks == ticks;
  }
  CPlane* player = nullptr;
  CVantorModel rock;  // outlives the scene's release in TearDown
};

struct Range {
  int lo, hi;
};

// Pursuit: who breaks away at which distance, and for how long it runs.
TEST_F(PlaneAI, PursuitBreaksAwayByPersonalityAndDistance) {
  const float distances[] = {3, 50, 80, 120, 200, 280};
  // Run ticks of a break-away; lo > hi: never breaks away at these distances.
  const struct {
    float below;
    Range ticks;
  } breakAway[8] = {
      {0, {1, 0}}, {150, {240, 290}}, {300, {150, 320}}, {100, {130, 170}},
      {0, {1, 0}},  // the ambush jump: below
      {60, {190, 230}}, {5, {100, 130}}, {250, {140, 270}},
  };
  for (int personality = 0; personality < 8; ++personality) {
    if (personality == 4) continue;
    for (float d : distances) {
      SCOPED_TRACE(std::to_string(personality) + " at " + std::to_string(d));
      CPlane* p = Meet(personality, D3DXVECTOR3(0, 100, 0), D3DXVECTOR3(0, 100, -d));
      p->iState = PLANE_PURSUIT;
      p->Think();
      if (d < breakAway[personality].below) {
        EXPECT_EQ(p->iState, PLANE_RUN);
        EXPECT_GE(p->iRunTicks, breakAway[personality].ticks.lo);
        EXPECT_LE(p->iRunTicks, breakAway[personality].ticks.hi);
      } else {
        EXPECT_EQ(p->iState, PLANE_PURSUIT);
        EXPECT_EQ(g_pAlerter, p);  // it sees the player: it confirms the alert
      }
      // Every personality but the sniper closes in with the throttle open
      // or shut as it fights; none is left without a target.
      EXPECT_TRUE(std::isfinite(p->vTarget.x) && std::isfinite(p->vTarget.y) && std::isfinite(p->vTarget.z));
      g_bAlert = FALSE;
      g_pAlerter = nullptr;
    }
  }
}

// Fire control in pursuit: a burst of 50 only with the nose on the player,
// the player within range and no hill in the line of sight; the laser type
// fires through hills and turns at a twentieth of its agility while it
// fires. Not firing gives the agility back.
TEST_F(PlaneAI, FireControlByFacingRangeHillAndLaser) {
  for (int bits = 0; bits < 16; ++bits) {
    const bool facing = bits & 1, inRange = bits & 2, hill = bits & 4, laser = bits & 8;
    SCOPED_TRACE(std::string(facing ? "facing" : "aside") + (inRange ? ", in range" : ", out of range") +
                 (hill ? ", hill" : "") + (laser ? ", laser" : ""));
    Clear();
    // Range 300; the player 250 or 400 away, within one turn step of the
    // nose or 57 degrees aside.
    const float d = inRange ? 250.0f : 400.0f, a = facing ? 0.01f : 1.0f;
    const D3DXVECTOR3 E(0, 100, 0), Q(d * std::sin(a), 100, -d * std::cos(a));
    CPlane* p = Meet(0, E, Q, 1000, "Range=30\n", laser ? 8 : 1);
    // Across the line of sight, beyond the terrain look-ahead.
    if (hill) AddWall(E + 0.75f * (Q - E), 100, 300);
    p->iState = PLANE_PURSUIT;
    p->fAgility = 0.5f * p->fAgilityBase;
    p->Think();
    const bool fires = facing && inRange && (!hill || laser);
    EXPECT_EQ(p->bGunCommand, fires);
    EXPECT_EQ(p->iGunTicks, fires ? 50 : 0);
    EXPECT_FLOAT_EQ(p->fAgility, !fires ? p->fAgilityBase : (laser ? 0.05f : 0.5f) * p->fAgilityBase);
    // A laser that burns fires on wherever the player is.
    if (laser && !facing && !inRange) {
      p->iLaser = 100;
      p->Think();
      EXPECT_TRUE(p->bGunCommand);
      EXPECT_EQ(p->iGunTicks, 50);
      EXPECT_FLOAT_EQ(p->fAgility, 0.05f * p->fAgilityBase);
    }
  }
}

// Aim in pursuit behind a hill: a gun aircraft closes in level instead of
// through the hill, while a laser aircraft, whose line of sight is always
// free, turns its nose up to the player above it. Both start nose up.
TEST_F(PlaneAI, AimBehindAHillLevelsOffButTheLaserClimbsToThePlayer) {
  const struct {
    bool laser;
    int pitch;  // the command given: 3 up, 4 down
  } cases[] = {{false, 4}, {true, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.laser ? "laser" : "gun");
    Clear();
    // The player 250 ahead and 250 above, 45 degrees up; the nose 17 up.
    const D3DXVECTOR3 E(0, 100, 0), Q(0, 350, -250);
    CPlane* p = Meet(0, E, Q, 1000, "Range=30\n", c.laser ? 8 : 1);
    p->vAngles.x = 0.3f;
    p->Transform(VNT_WHOLE_MODEL, 0, 0, 0, VNT_ROTATE, VNT_TRANSFORM_ANGLES);
    ASSERT_GT(p->Forward().y, 0.2f);
    AddWall(E + 0.75f * (Q - E), 100, 300);
    p->vTarget = Q;
    ASSERT_EQ(p->ProbeTerrain(20), 1) << "the hill stands in the line of sight";
    p->iState = PLANE_PURSUIT;
    p->Think();
    EXPECT_EQ(p->iPitchCommand, c.pitch);
    EXPECT_EQ(p->iPitchTicks, 1);
  }
}

// Patrol: a player's missile within sight sends every personality but the
// sniper to where the player was, for 500 ticks; an aircraft that crossed
// the map's edge runs back toward the centre at its own height for 100
// ticks.
TEST_F(PlaneAI, PatrolInvestigatesAMissileAndReturnsFromTheMapEdge) {
  const D3DXVECTOR3 far(0, 100, 5000);
  const struct {
    int personality;
    float missileAway;
    bool investigates;
  } cases[] = {{0, 500, true}, {7, 999, true}, {4, 500, false}, {0, 1001, false}};
  CMissile missile;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.personality) + " " + std::to_string(c.missileAway));
    Clear();
    CPlane* p = Meet(c.personality, D3DXVECTOR3(0, 100, 0), far, 1000);
    D3DXMatrixTranslation(&missile.matWorld, c.missileAway, 100, 0);
    g_pCameraMissile = &missile;
    p->Think();
    g_pCameraMissile = nullptr;
    EXPECT_EQ(p->iState, c.investigates ? PLANE_RUN : PLANE_PATROL);
    EXPECT_EQ(p->iInvestigateTicks, c.investigates ? 500 : 0);
    if (c.investigates) {
      EXPECT_EQ(p->vInvestigate, far);
      EXPECT_EQ(p->vTarget, far);
    }
  }
  Clear();
  CPlane* p = Meet(0, D3DXVECTOR3(300, 70, -200), far, 1000);
  p->bOutOfMap = true;
  p->Think();
  EXPECT_EQ(p->iState, PLANE_RUN);
  EXPECT_EQ(p->iRunTicks, 100);
  EXPECT_EQ(p->vTarget, D3DXVECTOR3(0, 70, 0));
}

// Patrol height: above its personality's height an aircraft whose nose
// points up is pushed down for a tick; below it, or level, it is not (but
// for a draw of 1 in 500). And one patrol tick in a hundred, by a draw,
// wanders with a yaw, pitch or throttle command of 3 to 10 ticks.
TEST_F(PlaneAI, PatrolKeepsItsHeightAndSometimesWanders) {
  const float heights[8] = {50, 55, 30, 45, 35, 60, 70, 40};
  // A seed that draws neither the wander nor the push.
  VantorSrand(1);
  ASSERT_NE(RandomInt(1, 100), 1);
  ASSERT_NE(RandomInt(1, 500), 1);
  for (int personality = 0; personality < 8; ++personality)
    for (float dy : {1.0f, -1.0f})
      for (bool noseUp : {true, false}) {
        SCOPED_TRACE(std::to_string(personality) + (dy > 0 ? " above" : " below") + (noseUp ? ", nose up" : ""));
        Clear();
        CPlane* p = Meet(personality, D3DXVECTOR3(0, heights[personality] + dy, 0), D3DXVECTOR3(0, 100, 9000), 100);
        if (noseUp) {
          p->vAngles.x = 0.3f;
          p->Transform(VNT_WHOLE_MODEL, 0, 0, 0, VNT_ROTATE, VNT_TRANSFORM_ANGLES);
          ASSERT_GT(p->Forward().y, 0.0f);
        }
        VantorSrand(1);
        p->Think();
        const bool pushed = dy > 0 && noseUp;
        EXPECT_EQ(p->iPitchCommand, pushed ? 4 : 0);
        EXPECT_EQ(p->iPitchTicks, pushed ? 1 : 0);
      }
  // A seed whose first draw is the wander's 1, and the command it gives.
  unsigned seed = 1;
  for (;; ++seed) {
    VantorSrand(seed);
    if (RandomInt(1, 100) == 1) break;
  }
  const int ticks = RandomInt(3, 10), code = RandomInt(1, 6);
  Clear();
  CPlane* p = Meet(0, D3DXVECTOR3(0, 40, 0), D3DXVECTOR3(0, 100, 9000), 100);
  VantorSrand(seed);
  p->Think();
  EXPECT_TRUE(Holds(p, code, ticks)) << code << " for " << ticks;
}

// The run's own manoeuvres, the player far away and the run's target
// straight ahead: 2 opens the throttle and steps aside, toward a free side
// for 20 ticks; 3 climbs or dives for 30 to 50 ticks where that way is
// free; 5, 6 and 7 open the throttle; 0 and 1 do nothing of their own.
// Within 0.015 of one of the screen's centre lines 5 counts its manoeuvre
// on, and 7 puts itself in the sights, and so dodges at once.
TEST_F(PlaneAI, RunManoeuvresByPersonality) {
  const struct {
    int personality;
    bool throttle, slide, climbOrDive;
  } cases[] = {
      {0, false, false, false}, {1, false, false, false}, {2, true, true, false}, {3, false, false, true},
      {5, true, false, false},  {6, true, false, false},  {7, true, false, false},
  };
  // Where the camera looks, and whether the aircraft then lies on a centre
  // line of the screen.
  const struct {
    float x, y;
    bool onLine;
  } sights[] = {{138, 103, false}, {5.5f, 4.1f, false}, {2.76f, 103, true}};
  for (const auto& sight : sights)
    for (const auto& c : cases) {
      SCOPED_TRACE(std::to_string(c.personality) + " looking at " + std::to_string(sight.x));
      Clear();
      const D3DXVECTOR3 E(0, 300, 0);
      CPlane* p = Meet(c.personality, E, D3DXVECTOR3(0, 300, 9000), 100);
      p->iState = PLANE_RUN;
      p->iRunTicks = 1000;
      p->vTarget = E + D3DXVECTOR3(0, 0, -1000);
      Camera(D3DXVECTOR3(0, 300, 500), E + D3DXVECTOR3(sight.x, sight.y, 0));
      const D3DXVECTOR3 q = *g_Control.ConvertPoint(&E, 2, FALSE);
      ASSERT_EQ(std::min(std::fabs(q.x), std::fabs(q.y)) < 0.015f, sight.onLine) << q.x << " " << q.y;
      // The draws the manoeuvres take: a side, or a way and its ticks.
      VantorSrand(5);
      const int first = RandomInt(0, 1), climbWay = 3 + first, climbTicks = RandomInt(30, 50);
      VantorSrand(5);
      p->Think();
      EXPECT_EQ(p->iThrottleCommand, c.throttle ? 1 : 0);
      const bool dodges = sight.onLine && c.personality == 7;
      EXPECT_EQ(p->iSlideCommand != 0, c.slide || dodges);
      if (c.slide) {
        EXPECT_EQ(p->iSlideCommand, first == 1 ? -1 : 1);
        EXPECT_EQ(p->iSlideTicks, 20);
      }
      if (dodges) {
        EXPECT_EQ(p->iSlideTicks, 20);
      }
      if (c.climbOrDive) {
        EXPECT_TRUE(Holds(p, climbWay, climbTicks)) << climbWay << " for " << climbTicks;
      } else if (!dodges) {
        EXPECT_EQ(p->iPitchTicks, 0);
      }
      EXPECT_EQ(p->iManoeuvreTicks, sight.onLine && c.personality == 5 ? 1 : 0);
      EXPECT_EQ(p->iState, PLANE_RUN);
      EXPECT_EQ(p->bInSights, 0);
    }
}

// Dodging an aircraft in the sights: 2, 4 and 7 step aside for 20 ticks,
// toward the side a draw picks unless terrain is there; 4 and 7 also climb
// for 20 or dive for 15, away from terrain above or below; the others only
// forget it.
TEST_F(PlaneAI, DodgingByPersonality) {
  enum { kOpen, kCeiling, kFloor, kWallLeft, kWallRight };
  for (int personality = 0; personality < 8; ++personality)
    for (int terrain : {kOpen, kCeiling, kFloor, kWallLeft, kWallRight}) {
      SCOPED_TRACE(std::to_string(personality) + " terrain " + std::to_string(terrain));
      for (unsigned seed : {1u, 2u, 3u, 4u}) {
        Clear();
        const D3DXVECTOR3 E(0, 300, 0);  // heading along -z: its left is +x
        CPlane* p = Meet(personality, E, D3DXVECTOR3(0, 300, 9000), 100);
        if (terrain == kCeiling || terrain == kFloor)
          AddWall(E + D3DXVECTOR3(0, terrain == kCeiling ? 30.0f : -30.0f, -40), 400, 400, true);
        if (terrain == kWallLeft || terrain == kWallRight) {
          CVantorBillboard* wall = AddWall(D3DXVECTOR3(0, 0, 0), 200, 200);
          D3DXMATRIX turn, move;
          D3DXMatrixRotationY(&turn, 1.5707964f);
          D3DXMatrixTranslation(&move, terrain == kWallLeft ? 3.0f : -3.0f, 300, 0);
          wall->matWorld = turn * move;
        }
        p->iState = 9;  // no state's own manoeuvres
        p->bInSights = 1;
        VantorSrand(seed);
        const int side = RandomInt(0, 1);
        VantorSrand(seed);
        p->Think();
        EXPECT_EQ(p->bInSights, 0);
        const bool steps = personality == 2 || personality == 4 || personality == 7;
        const bool pitches = personality == 4 || personality == 7;
        const int away = terrain == kWallLeft ? 1 : terrain == kWallRight ? -1 : side == 0 ? 1 : -1;
        EXPECT_EQ(p->iSlideCommand, steps ? away : 0);
        EXPECT_EQ(p->iSlideTicks, steps ? 20 : 0);
        if (!pitches) {
          EXPECT_EQ(p->iPitchTicks, 0);
        } else if (terrain == kCeiling) {
          EXPECT_TRUE(Holds(p, 4, 15));
        } else if (terrain == kFloor) {
          EXPECT_TRUE(Holds(p, 3, 20));
        } else {
          EXPECT_TRUE(Holds(p, 3, 20) || Holds(p, 4, 15));
        }
      }
    }
}

TEST_F(PlaneAI, TheSniperJumpsToAPointThatSeesThePlayer) {
  // A range of 1000.
  CPlane* p = Meet(4, D3DXVECTOR3(0, 100, 0), D3DXVECTOR3(0, 100, -200), 1000, "Range=100\n");
  p->iState = PLANE_PURSUIT;
  p->Think();
  EXPECT_EQ(p->iState, PLANE_RUN);
  EXPECT_EQ(p->fSpeed, 0.0f);
  const D3DXVECTOR3 c = p->Position();
  EXPECT_GE(c.y, 20.0f);
  EXPECT_LE(c.y, 80.0f);
  EXPECT_LE(std::fabs(c.x), 300.0f);
  EXPECT_LE(std::fabs(c.z), 300.0f);
  // From there it shoots single shots while the player is in range, and
  // gives up beyond it.
  p->Think();
  EXPECT_TRUE(p->bGunCommand);
  EXPECT_EQ(p->iGunTicks, 1);
  PlaneLab::Face(player, 0);
  const D3DXVECTOR3 away(c.x, c.y, c.z - 1500);
  player->SetPosDir(&away, nullptr);
  p->Think();
  EXPECT_EQ(p->iState, PLANE_PATROL);
}

// The end of a run: back to pursuit when the player is far enough, or
// another run.
TEST_F(PlaneAI, ARunEndsByPersonalityAndDistance) {
  const float distances[] = {3, 150, 250, 350, 450};
  const struct {
    float from;  // pursuit from this distance on; < 0: the run goes on
    Range ticks;
  } end[8] = {
      {-1, {0, 0}}, {200, {210, 300}}, {400, {150, 320}}, {180, {140, 155}},
      {-1, {0, 0}}, {130, {50, 80}},   {5, {90, 100}},    {300, {20, 60}},
  };
  for (int personality = 0; personality < 8; ++personality) {
    if (personality == 4) continue;
    for (float d : distances) {
      SCOPED_TRACE(std::to_string(personality) + " at " + std::to_string(d));
      // Beyond its sight, so that nothing else draws it into pursuit.
      CPlane* p = Meet(personality, D3DXVECTOR3(0, 100, 0), D3DXVECTOR3(0, 100, -d), 2);
      p->iState = PLANE_RUN;
      p->iRunTicks = 1;
      p->Think();
      if (end[personality].from < 0) {
        EXPECT_EQ(p->iState, PLANE_RUN);
        EXPECT_EQ(p->iRunTicks, 0);
      } else if (d >= end[personality].from) {
        EXPECT_EQ(p->iState, PLANE_PURSUIT);
      } else {
        EXPECT_EQ(p->iState, PLANE_RUN);
        EXPECT_GE(p->iRunTicks, end[personality].ticks.lo);
        EXPECT_LE(p->iRunTicks, end[personality].ticks.hi);
      }
    }
  }
}

TEST_F(PlaneAI, LosingThePlayer) {
  // Chase factor 1.3 of a sight of 100: lost beyond 130, unless another
  // enemy's alert stands.
  CPlane* p = Meet(0, D3DXVECTOR3(0, 100, 0), D3DXVECTOR3(0, 100, -200), 100);
  p->iState = PLANE_PURSUIT;
  g_bAlert = TRUE;
  g_pAlerter = player;  // someone else's alert
  p->Think();
  EXPECT_EQ(p->iState, PLANE_PURSUIT);
  g_pAlerter = p;  // its own: it calls the alert off
  p->Think();
  EXPECT_EQ(p->iState, PLANE_PATROL);
  EXPECT_FALSE(g_bAlert);
  EXPECT_EQ(g_pAlerter, nullptr);
}

TEST_F(PlaneAI, OneEnemySeesThePlayerAndAllPursueUntilItDies) {
  WriteRules(Section(0) + Section(1, "ViewMax=500\n"));
  // A model that is no aircraft (a missile's name, a plain model's size):
  // the reset pass must leave it alone.
  g_Scene.AddModel(&rock, g_szMissileNode, 0, 0, 0, 0);
  Spawn(0, D3DXVECTOR3(0, 60, 0));
  CPlane* far1 = Spawn(1, D3DXVECTOR3(2500, 60, 0));
  CPlane* far2 = Spawn(1, D3DXVECTOR3(-2500, 60, 0));
  CPlane* seer = Spawn(1, D3DXVECTOR3(0, 60, 300));
  Tick();
  EXPECT_EQ(g_pAlerter, seer);
  EXPECT_TRUE(g_bAlert);
  Tick();
  EXPECT_EQ(far1->iState, PLANE_PURSUIT);
  EXPECT_EQ(far2->iState, PLANE_PURSUIT);
  Tick(3);
  EXPECT_EQ(far1->iState, PLANE_PURSUIT);  // beyond its chase, kept by the alert

  // The alerter's end calls everyone back to patrol.
  seer->bDead = 1;
  g_Scene.RemoveDead();
  EXPECT_FALSE(g_bAlert);
  EXPECT_EQ(g_pAlerter, nullptr);
  EXPECT_EQ(far1->iState, PLANE_PATROL);
  EXPECT_EQ(far2->iState, PLANE_PATROL);
  Tick();
  EXPECT_EQ(far1->iState, PLANE_PATROL);
  EXPECT_EQ(far2->iState, PLANE_PATROL);
}

TEST_F(PlaneAI, TwoSeeThePlayerInOneTickTheLaterAlerts) {
  WriteRules(Section(0) + Section(1, "ViewMax=500\n"));
  Spawn(0, D3DXVECTOR3(0, 60, 0));
  Spawn(1, D3DXVECTOR3(100, 60, 0));
  CPlane* later = Spawn(1, D3DXVECTOR3(-100, 60, 0));
  // The first raises the alert, which puts the second into pursuit; from
  // then on both confirm it every tick, the later one last.
  Tick(2);
  EXPECT_EQ(g_pAlerter, later);
}

TEST_F(PlaneAI, APlayerStraightAboveOrBelowLeavesTheHeading) {
  for (float dy : {150.0f, -40.0f}) {
    SCOPED_TRACE(dy);
    for (int state : {PLANE_PURSUIT, PLANE_RUN}) {
      CPlane* p = Meet(4, D3DXVECTOR3(0, 60, 0), D3DXVECTOR3(0, 60 + dy, 0));
      PlaneLab::Face(p, 0.4f);
      p->iState = state;
      p->iRunTicks = 1000;
      p->fSpeed = 0.0f;
      for (int t = 0; t < 5; ++t) {
        p->Update();
        ASSERT_TRUE(Finite(p->matWorld));
        ASSERT_TRUE(std::isfinite(p->vDirAngles.y));
      }
    }
  }
}

// Terrain avoidance: the held turn away from a wall, and the escape search.
class PlaneTerrain : public PlaneAI {
 protected:
  // An enemy at (0, 50, 0) heading along -z, the player far away; a wall
  // 60 ahead across x from xFrom to xTo and up to yTop.
  CPlane* FaceWall(float xFrom, float xTo, float yTop) {
    CPlane* p = Meet(0, D3DXVECTOR3(0, 50, 0), D3DXVECTOR3(0, 50, 9000), 100);
    p->iState = 9;  // no state's own manoeuvres
    AddWall(D3DXVECTOR3((xFrom + xTo) / 2, (yTop - 100) / 2, -60), xTo - xFrom, yTop + 100);
    return p;
  }
};

TEST_F(PlaneTerrain, TheEscapeSearchFindsTheNearestFreePoint) {
  // Seen from the aircraft its right is -x. A pick is a hit when it crosses
  // the wall and its far end, seen straight on, lies on it: the point k x
  // 6.67 aside at 100 ahead is free beyond the wall's side, the point above
  // once 50 + 5k is over its top.
  const struct {
    float xFrom, xTo, yTop;
    int result;
  } cases[] = {
      {-30, 80, 300, 51},    // right free from k = 5
      {-80, 30, 300, 52},    // left free from k = 5
      {-62, 200, 300, 101},  // right free from k = 10
      {-500, 500, 52, 13},   // only above, at once
      {-500, 500, 92, 93},   // above, from k = 9
      {-500, 500, 500, -1},  // nowhere
      {-2, 500, 300, 11},    // right at once, whichever side is tried first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.result);
    for (unsigned seed : {1u, 2u, 3u}) {
      CPlane* p = FaceWall(c.xFrom, c.xTo, c.yTop);
      VantorSrand(seed);
      EXPECT_EQ(p->ProbeTerrain(0), 1);
      EXPECT_EQ(p->ProbeTerrain(100), c.result);
      Clear();
    }
  }
}

TEST_F(PlaneTerrain, AWallAheadHoldsTheTurnUntilTheWayIsFree) {
  CPlane* p = FaceWall(-30, 80, 300);  // 51
  p->Think();
  EXPECT_EQ(p->iYawCommand, 1);
  EXPECT_EQ(p->iYawTicks, PLANE_HOLD);
  EXPECT_EQ(p->iPitchTicks, 0);
  // Held: steering cannot change it, and it turns every tick.
  p->SetCommand(2, 3);
  EXPECT_EQ(p->iYawCommand, 1);
  const float yaw = p->vAngles.y;
  p->fSpeed = 0.0f;
  p->RunCommands();
  p->RunCommands();
  EXPECT_EQ(p->iYawTicks, PLANE_HOLD);
  EXPECT_FLOAT_EQ(p->vAngles.y, yaw - 2 * 0.003f * p->fAgility);
  // Once nothing is ahead the hold ends.
  const D3DXVECTOR3 clear(1000, 50, 0);
  p->SetPosDir(&clear, nullptr);
  p->RunCommands();
  EXPECT_EQ(p->iYawCommand, 0);
}

TEST_F(PlaneTerrain, AFarEscapeAlsoClimbsAndNoEscapePullsUp) {
  CPlane* p = FaceWall(-62, 200, 300);  // 101: k above 8
  p->Think();
  EXPECT_EQ(p->iYawCommand, 1);
  EXPECT_EQ(p->iPitchCommand, 3);
  EXPECT_EQ(p->iPitchTicks, 4);
  Clear();
  p = FaceWall(-500, 500, 92);  // 93: a held climb, nothing more
  p->Think();
  EXPECT_EQ(p->iPitchCommand, 3);
  EXPECT_EQ(p->iPitchTicks, PLANE_HOLD);
  EXPECT_EQ(p->iYawCommand, 0);
  Clear();
  p = FaceWall(-500, 500, 500);  // nowhere: five ticks up, and the dodge
  p->bInSights = 1;
  p->Think();
  EXPECT_EQ(p->iPitchCommand, 3);
  EXPECT_EQ(p->iPitchTicks, 5);
  EXPECT_EQ(p->bInSights, 0);
}

TEST_F(PlaneTerrain, NoTerrainDuringTheIntro) {
  CPlane* p = FaceWall(-500, 500, 500);
  g_iIntroCountdown = 10;
  EXPECT_EQ(p->ProbeTerrain(0), 0);
  const int r = p->ProbeTerrain(100);  // every pick free: k = 1, either side
  EXPECT_TRUE(r == 11 || r == 12) << r;
  g_iIntroCountdown = 0;
  g_Scene.pfnPickFilter = nullptr;
  EXPECT_EQ(p->ProbeTerrain(7), 0);
  EXPECT_NE(g_Scene.pfnPickFilter, nullptr);
}

}  // namespace
