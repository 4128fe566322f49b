#include "viewer/gyfview.h"

#include <string>

#include "picture/picture.h"
#include "platform/crt.h"
#include "platform/runtime.h"
#include "textui/windows.h"

const std::string_view ViewerPromptTitle = " Glyphomatics Viewer v1 ";

namespace {

constexpr std::size_t NameChars = 12;

}  // namespace

// The picture is read with the window still open: a failing read ends the
// program with the window on the screen.
void AskPictureName() {
  OpenWindow(8, 9, 72, 13, ViewerPromptTitle, 3, 0, 0, true, true);
  std::string name;
  ReadLn(name, NameChars);
  ReadPictureFile(name);
  CloseWindow();
  RepaintPicture();
}

void GyfViewMain() {
  TopWindow = nullptr;
  Picture = PictureBuffer{};

  ClrScr();
  if (ParamCount() > 0) {
    ReadPictureFile(ParamStr(1));
    RepaintPicture();
  } else {
    AskPictureName();
  }
  // The key is left pending: it goes to whatever reads the keyboard next.
  while (!KeyPressed()) {
  }
}

const pc::ProgramInfo GyfViewProgram{"gyfview", "shows a picture file until a key is pressed", GyfViewMain,
                                     pc::Preference::Terminal};
