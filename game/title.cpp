// The program cycle, the title sequence and the game-over screen.
#include "platform/crt.h"
#include "platform/graph.h"
#include "platform/runtime.h"
#include "game/game.h"

namespace drox {

Integer ScreenMaxX, ScreenMaxY;
Integer SpriteLeft, SpriteTop, SpriteRight, SpriteBottom;
Integer BallX, BallY;
Integer BallDX, BallDY;
void* BallImage;
Word BallImageSize;
Word SweepFreq;
Integer TitleDriver, TitleMode;
Integer MatchDriver, MatchMode;
char TitleKey;
char PromptKey;

// The variables outlast a run, so a second DroxMain call in the same process would otherwise start
// from old values. The image pointer is only cleared, not freed.
void ResetGameState() {
  ScreenMaxX = ScreenMaxY = 0;
  SpriteLeft = SpriteTop = SpriteRight = SpriteBottom = 0;
  BallX = BallY = BallDX = BallDY = 0;
  BallImage = nullptr;
  BallImageSize = 0;
  SweepFreq = 0;
  TitleDriver = TitleMode = MatchDriver = MatchMode = 0;
  TitleKey = PromptKey = 0;
  Player1X = Player1Y = Player2X = Player2Y = 0;
  DrawColor = EraseColor = HitRange = 0;
  Key = Action1 = Action2 = LastDir1 = LastDir2 = 0;
  Hit = 0;
  RingRadius = ToneFreq = 0;
  BoltX = BoltY = 0;
}

void FlushKeys() {
  while (KeyPressed()) ReadKey();
}

void WaitKeyOrQuit() {
  while (!KeyPressed()) {
  }
  PromptKey = ReadKey();
  // Halt ends the program here, so after Esc at the game-over prompt DroxMain does not go on to
  // its CloseGraph.
  if (PromptKey == Esc) Halt(0);
}

namespace {

void ToneSweep() {
  SweepFreq = 200;
  // Both ends are included, which makes 81 tones; SweepFreq is left at 605.
  while (SweepFreq <= 600) {
    Sound(SweepFreq);
    SweepFreq = SweepFreq + 5;
    Delay(5000);
    NoSound();
  }
}

// Drawing the image twice with XOR restores the background, so no copy of it is needed. The limit
// of 70 is the 50-pixel margin plus the sprite's 20. With ScreenMaxX at 639, BallX climbs from 309
// to 570, passes 569, turns and steps back to 567, inside the range, so the next pass does not
// flip it again.
void BounceBall() {
  do {
    PutImage(BallX, BallY, BallImage, XORPut);
    Delay(130);
    PutImage(BallX, BallY, BallImage, XORPut);
    if (BallX < 50 || BallX > ScreenMaxX - 70) BallDX = -BallDX;
    if (BallY < 50 || BallY > ScreenMaxY - 70) BallDY = -BallDY;
    BallX = BallX + BallDX;
    BallY = BallY + BallDY;
  } while (!KeyPressed());
}

}  // namespace

void ShowTitle() {
  TitleDriver = Detect;
  InitGraph(TitleDriver, TitleMode, "");
  SetTextStyle(GothicFont, HorizDir, 5);
  OutTextXY(100, 5, "Brakvane presents:");
  SetTextStyle(DefaultFont, HorizDir, 2);
  OutTextXY(200, 200, "Loading...");
  ToneSweep();
  NoSound();
  SetTextStyle(GothicFont, HorizDir, 5);
  OutTextXY(420, 5, "Drox");

  ScreenMaxX = GetMaxX();
  ScreenMaxY = GetMaxY();
  SpriteLeft = ScreenMaxX / 2 - 10;
  SpriteTop = ScreenMaxY / 2 - 10;
  SpriteRight = SpriteLeft + 20;
  SpriteBottom = SpriteTop + 20;
  BallX = SpriteLeft;
  BallDX = 3;
  BallY = SpriteTop;
  BallDY = -1;

  SetFillStyle(SolidFill, 4);
  // The ball is drawn here only to be captured by GetImage; the bar below then paints over it, so
  // the capture must come first.
  PieSlice(SpriteLeft + 10, SpriteTop + 10, 0, 360, 10);
  BallImageSize = ImageSize(SpriteLeft, SpriteTop, SpriteRight, SpriteBottom);
  BallImage = GetMem(BallImageSize);
  GetImage(SpriteLeft, SpriteTop, SpriteRight, SpriteBottom, BallImage);
  SetFillStyle(CloseDotFill, 1);
  Bar(50, 50, ScreenMaxX - 50, ScreenMaxY - 50);
  Rectangle(50, 50, ScreenMaxX - 50, ScreenMaxY - 50);
  // Drops keys typed during the tone sweep, which would otherwise stop the ball after one pass.
  FlushKeys();

  BounceBall();
  TitleKey = ReadKey();
  if (TitleKey == Esc) Halt(0);
  FreeMem(BallImage, BallImageSize);
  BallImage = nullptr;
  CloseGraph();
}

void ShowGameOver() {
  ClearDevice();
  SetBkColor(0);
  SetColor(14);
  SetTextStyle(GothicFont, HorizDir, 5);
  OutText("                      GAME OVER!");
  Delay(60000);
  SetColor(1);
  OutTextXY(30, 100, "            Play again!!!");
  Delay(60000);
  WaitKeyOrQuit();
}

void DroxMain() {
  ResetGameState();
  for (;;) {
    ShowTitle();
    PlayMatch();
    ShowGameOver();
    CloseGraph();
    FlushKeys();
    // Key still holds the match's last key, since the prompt stores its answer in PromptKey. Esc
    // during the match therefore ends the program only after the game-over screen.
    if (Key == Esc) return;
  }
}

}  // namespace drox
