// The editor's program-wide state and procedures: the main loop (typing,
// cursor keys, mouse painting), the information and colour dialogs, and the
// file commands with their name prompt.
#pragma once
#include <string>
#include <string_view>

#include "platform/types.h"

// ---- Main loop ------------------------------------------------------------------

extern Byte BrushChar;      // the shade the left button paints: 176, 177, 178 or 219
extern Byte LastKey;        // the key character read last
extern bool ExtKeyPending;  // the next key character is an extended key's scan code
extern Integer MouseX, MouseY;
extern bool LeftButton, MiddleButton, RightButton;

void GyfEditMain();
void InitEditor();
void RunMainLoop();
// One pass of the loop: mouse, then at most one key. False once F10 has
// been read, when the loop ends.
bool MainLoopPass();
// Looks up LastKey in the key table and carries out its action.
void DispatchKey();
void PutTypedChar();
void PaintAtMouse();
void CycleBrush();
void MiddleClick();

// ---- Information and colour dialogs ------------------------------------------------

void ShowAbout();
void ShowHelp();
void ShowStatus();
void AdvancedSymbols();
void ChooseTextColor();
void ChooseBackground();

// The about box and help texts, line by line.
extern const std::string_view AboutLines[6];
extern const std::string_view HelpLines[14];

// ---- File commands ------------------------------------------------------------------

void SavePicture();
void OpenPicture();
void SaveAsText();

// The characters removed from a name before saving, in the order of removal.
extern const std::string_view BadNameChars;
extern const std::string_view NameErrorMessage;      // F2 and F3
extern const std::string_view TextNameErrorMessage;  // F9

void CleanFileName(std::string& name);
// A cleaned name the editor saves under: not empty, and naming a file in the
// current directory (no directory separator of any kind).
bool IsSaveName(std::string_view name);
// The error box over the current window: Message, the error tone, a key.
void ShowNameError(std::string_view message);
// The error box for a failed file operation: the runtime's message for `code`.
void ShowFileError(Word code);
