// Where a real host's program reads its standard input from: the console
// (keys typed on the PC's keyboard) when nothing was put in its place, that
// is when it is the controlling terminal the process was started on. A
// terminal host drives that very terminal; a window host's keyboard stands
// in for it. A file or a pipe is read as it is.
#pragma once

namespace pc::common {

bool StandardInputIsConsole();

}  // namespace pc::common
