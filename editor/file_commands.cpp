#include <string>

#include "editor/editor.h"
#include "picture/picture.h"
#include "platform/crt.h"
#include "platform/runtime.h"
#include "textui/input.h"
#include "textui/windows.h"

const std::string_view BadNameChars = ". +=|\\,?\"*;:`~";
const std::string_view NameErrorMessage = "           Error in name of file !  Shit ! ";
const std::string_view TextNameErrorMessage = "               Error in name of file !   ";

namespace {

constexpr std::size_t SaveNameChars = 8;
constexpr std::size_t OpenNameChars = 12;
constexpr Byte ErrorBoxWidth = 53;  // interior cells of the error box

// The name prompt: a one-row window; the line is read in it and cut to
// `chars` characters.
std::string PromptForName(std::string_view title, bool flushFirst, std::size_t chars) {
  OpenWindow(8, 9, 72, 13, title, 3, 0, 0, true, true);
  if (flushFirst) FlushKeys();
  std::string name;
  ReadLn(name, chars);
  return name;
}

// Runs a file operation with the runtime's I/O check off, so that a failure
// comes back as its code instead of ending the program and losing the picture.
template <typename Op>
Word WithoutIOCheck(Op op) {
  bool was = IOCheck();
  SetIOCheck(false);
  Word code = op();
  SetIOCheck(was);
  return code;
}

// Saves under the typed name, cleaned, with `extension`; refuses a name that
// comes out empty or would leave the current directory.
void SaveUnderTypedName(std::string_view title, std::string_view refusal, std::string_view extension,
                        Word (*write)(std::string_view)) {
  Byte attr = TextAttr;
  Byte x = WhereX(), y = WhereY();
  std::string name = PromptForName(title, false, SaveNameChars);
  CleanFileName(name);
  if (!IsSaveName(name)) {
    ShowNameError(refusal);
  } else {
    name += extension;
    if (Word code = WithoutIOCheck([&] { return write(name); })) ShowFileError(code);
  }
  CloseWindow();
  TextAttr = attr;
  GotoXY(x, y);
}

}  // namespace

void CleanFileName(std::string& name) {
  bool deleted;
  do {
    deleted = false;
    for (char bad : BadNameChars) {
      std::size_t at = name.find(bad);
      if (at != std::string::npos) {
        name.erase(at, 1);
        deleted = true;
      }
    }
  } while (deleted);
}

bool IsSaveName(std::string_view name) { return !name.empty() && name.find('/') == std::string_view::npos; }

void ShowNameError(std::string_view message) {
  OpenWindow(10, 10, 68, 14, " ERROR ", 4, 14, 14, true, true);
  Write(message);
  ErrorTone();
  WaitKey();
  CloseWindow();
  FlushKeys();
}

void ShowFileError(Word code) {
  std::string message = RuntimeErrorMessage(code);
  if (message.size() > ErrorBoxWidth) message.resize(ErrorBoxWidth);
  // Centred like the box's other messages.
  message.insert(0, (ErrorBoxWidth - message.size()) / 2, ' ');
  ShowNameError(message);
}

void SavePicture() { SaveUnderTypedName(" Save : enter name of file ", NameErrorMessage, ".gyf", WritePictureFile); }

void SaveAsText() { SaveUnderTypedName("\xF9 Save as text \xF9 ", TextNameErrorMessage, ".txt", WriteTextFile); }

void OpenPicture() {
  Byte attr = TextAttr;
  Byte x = WhereX(), y = WhereY();
  std::string name = PromptForName(" Open ", true, OpenNameChars);
  if (name.empty()) {
    ShowNameError(NameErrorMessage);
    CloseWindow();
    return;
  }
  // Read aside first: a short or unreadable file leaves the picture alone.
  PictureBuffer loaded;
  if (Word code = WithoutIOCheck([&] { return ReadPictureFileInto(name, loaded); })) {
    ShowFileError(code);
    CloseWindow();
  } else {
    Picture = loaded;
    CloseWindow();
    RepaintPicture();
  }
  TextAttr = attr;
  GotoXY(x, y);
}
