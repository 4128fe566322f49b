// The language runtime and DOS services the programs call: program end and
// run-time errors, the command line, the heap, software interrupts, and files
// of bytes with I/O checking.
//
// Run-time errors end the program with the report
//   "Runtime error NNN at SSSS:OOOO." and a line end
// on standard output (after the host has given the screen back), and the error
// code as exit code. The address is the call site's: a stable value derived
// from the source position of the call that failed, so the same failure in the
// same build always reports the same address.
#pragma once
#if __has_include(<source_location>)
#include <source_location>
#endif
#include <string>
#include <string_view>

#include "platform/types.h"

namespace pc {

// The position of a call in the source, as the error report needs it: the
// standard type where the library has it, else the same from the compiler's
// builtins (clang before 15 with libstdc++ ships the header without the type).
#if defined(__cpp_lib_source_location)
using CallSite = std::source_location;
#else
class CallSite {
 public:
  static constexpr CallSite current(const char* file = __builtin_FILE(), const char* function = __builtin_FUNCTION(),
                                    unsigned line = __builtin_LINE()) noexcept {
    CallSite site;
    site.file_ = file;
    site.function_ = function;
    site.line_ = line;
    return site;
  }
  constexpr CallSite() noexcept = default;
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr const char* function_name() const noexcept { return function_; }
  constexpr unsigned line() const noexcept { return line_; }
  constexpr unsigned column() const noexcept { return 0; }

 private:
  const char* file_ = "";
  const char* function_ = "";
  unsigned line_ = 0;
};
#endif

}  // namespace pc

// ---- Program end -------------------------------------------------------------

// Ends the program at once with `code` as exit code. Unwinds back to the
// runner; never returns.
[[noreturn]] void Halt(Word code = 0);

// Ends the program with the run-time error report for `code`.
[[noreturn]] void RunError(Byte code, pc::CallSite where = pc::CallSite::current());

// The message a program may show for a run-time error code, such as
// "Runtime error 002: file not found" (one line, at most 53 characters).
std::string RuntimeErrorMessage(Word code);

// ---- Command line ------------------------------------------------------------

Word ParamCount();
// ParamStr(0) is the program's name; beyond ParamCount an empty string.
std::string ParamStr(Word index);

// ---- Heap ----------------------------------------------------------------------

// Allocates `size` bytes from a heap of a DOS-sized limit; run-time error 203
// when it cannot. Blocks come zero-filled only by chance: callers fill them.
void* GetMem(Word size, pc::CallSite where = pc::CallSite::current());
// Frees a block; run-time error 204 when the heap does not know the block or
// the size differs from the one allocated.
void FreeMem(void* block, Word size, pc::CallSite where = pc::CallSite::current());
// Free bytes in all, and the largest free block.
LongInt MemAvail();
LongInt MaxAvail();

// ---- Software interrupts -----------------------------------------------------

struct Registers {
  Word AX = 0, BX = 0, CX = 0, DX = 0, BP = 0, SI = 0, DI = 0, DS = 0, ES = 0, Flags = 0;
};

// Issues software interrupt `number` with `regs`. Interrupt 33h reaches the
// mouse driver (functions 0 reset, 1 show, 2 hide, 3 position and buttons).
// Other interrupts return the registers unchanged.
void Intr(Byte number, Registers& regs);

// ---- Files of bytes ------------------------------------------------------------
//
// A DOS file name is resolved on the host relative to the current directory:
// "\" and "/" both separate directories, an existing file or directory is found
// regardless of case, a new file keeps the case typed, CP437 bytes become their
// UTF-8 form. A drive letter ("A:") is accepted and ignored: every drive is the
// current host directory tree. An empty name is the standard input (Reset) or
// standard output (Rewrite) stream. A symbolic link is followed only while it
// stays inside the tree; one that leads out, and a FIFO, socket or other file
// that is neither a regular file nor a character device, give code 5.

struct ByteFile {
  std::string Name;   // as assigned, CP437
  int Handle = -1;    // host descriptor when open
  bool IsStd = false; // standard input or output
};

void Assign(ByteFile& f, std::string_view name);
// Starts the file afresh and opens it for writing (and reading): what is
// written goes to a new file that takes the name at Close, once all of it is
// on disk; until then, and if a write fails, the old file stays as it was.
void Rewrite(ByteFile& f, pc::CallSite where = pc::CallSite::current());
// Opens an existing file for reading, asking for read and write access, as the
// runtime's default file mode does: a read-only file (on the host, a regular
// file without any write permission bit) is refused with code 5.
void Reset(ByteFile& f, pc::CallSite where = pc::CallSite::current());
void Read(ByteFile& f, Byte& b, pc::CallSite where = pc::CallSite::current());
void Write(ByteFile& f, Byte b, pc::CallSite where = pc::CallSite::current());
// Writes are buffered: a failing write is reported by the Write that fills the
// buffer or, at the latest, by Close.
void Close(ByteFile& f, pc::CallSite where = pc::CallSite::current());

// I/O checking, on at start. With it off a failing file operation does not end
// the program: the error is kept for IOResult, and further file operations do
// nothing until IOResult has been called.
void SetIOCheck(bool on);
bool IOCheck();
// The code of the last failed file operation, 0 if none; reading it clears it.
Word IOResult();
