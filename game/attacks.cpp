// The attacks: the pulse and the burst of rings round the firer, and the bolt
// that flies to the arena edge and sweeps back across it.
#include <cstdlib>

#include "platform/crt.h"
#include "platform/graph.h"
#include "game/game.h"

namespace drox {

Integer RingRadius;
Integer ToneFreq;
Integer BoltX, BoltY;

namespace {

constexpr Integer BoltRadius = 5;
constexpr Integer BoltColor = 14;
constexpr Integer BoltStep = 8;

Integer FirerX(int player) { return player == 1 ? Player1X : Player2X; }
Integer FirerY(int player) { return player == 1 ? Player1Y : Player2Y; }
Integer TargetX(int player) { return player == 1 ? Player2X : Player1X; }
Integer TargetY(int player) { return player == 1 ? Player2Y : Player1Y; }

// A square box on the two centres, whoever fired.
void RingHitTest(Integer halfWidth) {
  Integer dx = static_cast<Integer>(Player1X - Player2X);
  Integer dy = static_cast<Integer>(Player1Y - Player2Y);
  if (std::abs(dx) < halfWidth && std::abs(dy) < halfWidth) Hit = 1;
}

void RedrawFigures() {
  SetColor(DrawColor);
  Circle(Player1X, Player1Y, PlayerRadius);
  Circle(Player2X, Player2Y, PlayerRadius);
}

enum class Leg { Outward, Return };

struct Flight {
  bool vertical = false;
  Integer outMove = 0;  // +8 or -8 on the outward leg; the return sweep moves the other way
};

// The direction a remembered key gives the firer; false when it is none of
// the firer's four direction keys.
bool FlightFor(int player, char dir, Flight& flight) {
  const char* keys = player == 1 ? "czsx" : "3152";  // right, left, up, down
  if (dir == keys[0]) flight = {false, BoltStep};
  else if (dir == keys[1]) flight = {false, -BoltStep};
  else if (dir == keys[2]) flight = {true, -BoltStep};
  else if (dir == keys[3]) flight = {true, BoltStep};
  else return false;
  return true;
}

// Whether the leg is over once the bolt has moved to `pos`.
bool LegEnds(Leg leg, Integer move, bool vertical, Integer pos) {
  Integer high = vertical ? 450 : 610;
  if (move > 0) return pos > high;
  return pos < (leg == Leg::Outward ? 35 : 25);
}

void BoltStepOnce(int player, const Flight& flight, Leg leg) {
  SetColor(BoltColor);
  Circle(BoltX, BoltY, BoltRadius);
  NoSound();
  Delay(100);
  Sound(100);
  SetColor(EraseColor);
  Circle(BoltX, BoltY, BoltRadius);
  Integer dx = static_cast<Integer>(BoltX - TargetX(player));
  Integer dy = static_cast<Integer>(BoltY - TargetY(player));
  if (std::abs(dx) < HitRange && std::abs(dy) < HitRange) Hit = 1;
  Integer move = leg == Leg::Outward ? flight.outMove : static_cast<Integer>(-flight.outMove);
  if (flight.vertical) {
    BoltY = BoltY + move;
  } else {
    BoltX = BoltX + move;
  }
}

void FlyLeg(int player, const Flight& flight, Leg leg) {
  Integer move = leg == Leg::Outward ? flight.outMove : static_cast<Integer>(-flight.outMove);
  do {
    BoltStepOnce(player, flight, leg);
  } while (!LegEnds(leg, move, flight.vertical, flight.vertical ? BoltY : BoltX) && Hit != 1);
}

}  // namespace

void PulseAttack(int player) {
  Integer cx = FirerX(player), cy = FirerY(player);
  RingRadius = 10;
  ToneFreq = 400;
  SetColor(DrawColor + 1);
  while (RingRadius <= 60) {
    Circle(cx, cy, RingRadius);
    Delay(1000);
    Sound(ToneFreq);
    Delay(10);
    ToneFreq = ToneFreq + 20;
    RingRadius = RingRadius + 6;
  }
  NoSound();
  SetColor(EraseColor);
  RingRadius = RingRadius - 6;
  Delay(1000);
  RingHitTest(60);
  if (Hit == 0) {
    while (RingRadius >= 5) {
      Circle(cx, cy, RingRadius);
      RingRadius = RingRadius - 6;
      Delay(1000);
      ToneFreq = ToneFreq - 30;
      Sound(ToneFreq);
      Delay(10);
    }
    NoSound();
  }
  RedrawFigures();
  FlushKeys();
}

void BurstAttack(int player) {
  Integer cx = FirerX(player), cy = FirerY(player);
  RingRadius = 10;
  ToneFreq = 400;
  while (RingRadius <= 80) {
    SetColor(DrawColor + 1);
    Circle(cx, cy, RingRadius);
    Delay(50);
    Sound(ToneFreq);
    Delay(10);
    Circle(cx, cy, RingRadius - 5);
    Circle(cx, cy, RingRadius - 10);
    Delay(10);
    SetColor(EraseColor);
    Circle(cx, cy, RingRadius);
    Circle(cx, cy, RingRadius - 5);
    Circle(cx, cy, RingRadius - 10);
    ToneFreq = ToneFreq + 20;
    RingRadius = RingRadius + 1;
  }
  NoSound();
  RingHitTest(70);
  RedrawFigures();
}

void BoltAttack(int player) {
  BoltX = FirerX(player);
  BoltY = FirerY(player);
  Flight flight;
  if (FlightFor(player, player == 1 ? LastDir1 : LastDir2, flight)) {
    FlyLeg(player, flight, Leg::Outward);
    FlyLeg(player, flight, Leg::Return);
  }
  SetColor(DrawColor);
  Circle(FirerX(player), FirerY(player), PlayerRadius);
  NoSound();
}

}  // namespace drox
