// The match: set-up, then rounds of one key each until Esc or a hit.
#include <string_view>

#include "platform/crt.h"
#include "platform/graph.h"
#include "game/game.h"

namespace drox {

Integer Player1X, Player1Y;
Integer Player2X, Player2Y;
Integer DrawColor;
Integer EraseColor;
Integer HitRange;
char Key;
char Action1, Action2;
char LastDir1, LastDir2;
Byte Hit;

namespace {

// The two key sets share no character, so one key press sets an action for at most one player.
constexpr std::string_view Player1Keys = "qweaszxc";
constexpr std::string_view Player2Keys = "78941532";

bool IsOneOf(char key, std::string_view keys) { return keys.find(key) != std::string_view::npos; }

void DrawFigures() {
  Circle(Player1X, Player1Y, PlayerRadius);
  Circle(Player2X, Player2Y, PlayerRadius);
}

void ErasePlayer1() {
  SetColor(EraseColor);
  Circle(Player1X, Player1Y, PlayerRadius);
}

void ErasePlayer2() {
  SetColor(EraseColor);
  Circle(Player2X, Player2Y, PlayerRadius);
}

void SetUpMatch() {
  Hit = 0;
  MatchDriver = Detect;
  InitGraph(MatchDriver, MatchMode, "");
  SetColor(10);
  EraseColor = 1;
  HitRange = 14;
  // From here on, drawing is relative to (20,20) and clipped, so the 640x480 bar fills only the
  // arena and player 2 at (500,300) appears at screen position (520,320).
  SetViewPort(20, 20, 620, 460, true);
  SetFillStyle(SolidFill, 1);
  Bar(0, 0, 640, 480);
  Player1Y = 453;
  Player2Y = 300;
  DrawColor = 10;
  Player1X = 200;
  Player2X = 500;
  DrawFigures();
}

void ApplyAction1() {
  switch (Action1) {
    case 's': Player1Y = Player1Y - MoveStep; break;
    case 'x': Player1Y = Player1Y + MoveStep; break;
    case 'c': Player1X = Player1X + MoveStep; break;
    case 'z': Player1X = Player1X - MoveStep; break;
    case 'q':
      DrawColor = DrawColor - 1;
      SetColor(DrawColor);
      break;
    default: break;
  }
}

void ApplyAction2() {
  switch (Action2) {
    case '5': Player2Y = Player2Y - MoveStep; break;
    case '2': Player2Y = Player2Y + MoveStep; break;
    case '3': Player2X = Player2X + MoveStep; break;
    case '1': Player2X = Player2X - MoveStep; break;
    case '7':
      DrawColor = DrawColor + 1;
      SetColor(DrawColor);
      break;
    default: break;
  }
}

void RunAttacks() {
  if (Action1 == 'w') PulseAttack(1);
  if (Action2 == '4') PulseAttack(2);
  if (Action1 == 'e') BurstAttack(1);
  if (Key == '9') BurstAttack(2);
  if (Action1 == 'a') BoltAttack(1);
  if (Action2 == '8') BoltAttack(2);
}

// Moves a figure that has passed an edge to the opposite one: an X of 0 becomes GetMaxX(), and an
// X above GetMaxX() becomes 1. The erase must come first because it draws at the current position.
// The figure then stays undrawn until the next round.
void WrapPositions() {
  if (Player1X < 1) {
    ErasePlayer1();
    Player1X = GetMaxX();
  }
  if (Player1X > GetMaxX()) {
    ErasePlayer1();
    Player1X = 1;
  }
  if (Player2X < 1) {
    ErasePlayer2();
    Player2X = GetMaxX();
  }
  if (Player2X > GetMaxX()) {
    ErasePlayer2();
    Player2X = 1;
  }
  if (Player1Y < 1) {
    ErasePlayer1();
    Player1Y = GetMaxY();
  }
  if (Player1Y > GetMaxY()) {
    ErasePlayer1();
    Player1Y = 1;
  }
  if (Player2Y < 1) {
    ErasePlayer2();
    Player2Y = GetMaxY();
  }
  if (Player2Y > GetMaxY()) {
    ErasePlayer2();
    Player2Y = 1;
  }
}

void PlayRound() {
  Key = ReadKey();
  if (IsOneOf(Key, Player1Keys)) Action1 = Key;
  if (IsOneOf(Key, Player2Keys)) Action2 = Key;

  // Both figures are painted over before the actions move them, because the old positions are not
  // kept.
  SetColor(EraseColor);
  DrawFigures();
  SetColor(DrawColor);
  ApplyAction1();
  ApplyAction2();
  DrawFigures();

  RunAttacks();

  // Keeps the colour cycling through 0 to 15: '7' at 15 gives 16 and then 0, 'q' at 0 gives -1 and
  // then 15.
  if (DrawColor > 15) DrawColor = 0;
  if (DrawColor < 0) DrawColor = 15;
  WrapPositions();

  if (!IsOneOf(Action1, "aqwe")) LastDir1 = Key;
  if (!IsOneOf(Action2, "8749")) LastDir2 = Key;
  // Without this reset, a player's last action would run again when the other player presses a
  // key.
  Action1 = NoAction;
  Action2 = NoAction;
  FlushKeys();
}

}  // namespace

void PlayMatch() {
  SetUpMatch();
  // The test follows the round, so Esc still goes through one full round, with no action for
  // either player.
  do {
    PlayRound();
  } while (Key != Esc && Hit != 1);
}

}  // namespace drox
