// The duel game: its program-wide state and procedures.
//
// One cycle of the program is the title, one match and the game-over screen;
// the match is rounds of one key each, with moves, a shared colour, ring
// attacks and bolts. All state lives here and is zero when the program starts.
#pragma once
#include "platform/types.h"

namespace drox {

constexpr char Esc = 27;

// ---- Title --------------------------------------------------------------------

extern Integer ScreenMaxX, ScreenMaxY;
extern Integer SpriteLeft, SpriteTop, SpriteRight, SpriteBottom;
extern Integer BallX, BallY;
extern Integer BallDX, BallDY;
extern void* BallImage;
extern Word BallImageSize;
extern Word SweepFreq;
extern Integer TitleDriver, TitleMode;  // InitGraph's variables for the title
extern Integer MatchDriver, MatchMode;  // ... and for the match
extern char TitleKey;   // the key that stopped the ball
extern char PromptKey;  // the key that answered the game-over prompt

// ---- Match --------------------------------------------------------------------

constexpr Integer PlayerRadius = 10;
constexpr Integer MoveStep = 5;
constexpr char NoAction = 'h';

extern Integer Player1X, Player1Y;
extern Integer Player2X, Player2Y;
extern Integer DrawColor;   // both figures' colour
extern Integer EraseColor;  // the arena's colour
extern Integer HitRange;    // bolt hit box half-width
extern char Key;            // the key of the round
extern char Action1, Action2;
extern char LastDir1, LastDir2;  // remembered direction keys for bolts
extern Byte Hit;

// ---- Attacks ------------------------------------------------------------------

extern Integer RingRadius;
extern Integer ToneFreq;
extern Integer BoltX, BoltY;

// ---- Procedures ---------------------------------------------------------------

// Sets every program-wide variable to zero, as at program start.
void ResetGameState();
// The program body: title, match, game-over screen, until a way out.
void DroxMain();

void ShowTitle();
void PlayMatch();
void ShowGameOver();
void WaitKeyOrQuit();
void FlushKeys();

void PulseAttack(int player);
void BurstAttack(int player);
void BoltAttack(int player);

}  // namespace drox
