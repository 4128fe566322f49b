// gyfview: shows one picture file full screen until a key is pressed.
#pragma once
#include <string_view>

#include "platform/program.h"

extern const pc::ProgramInfo GyfViewProgram;

// The title of the window in which a picture's name is typed.
extern const std::string_view ViewerPromptTitle;

void GyfViewMain();
void AskPictureName();
