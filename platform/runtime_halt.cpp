#include <cstdio>
#include <string_view>

#include "platform/machine.h"
#include "platform/runtime.h"
#include "platform/runtime_parts.h"

namespace pc::runtime {
namespace {

std::string_view BaseName(std::string_view path) {
  std::size_t cut = path.find_last_of("/\\");
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

// The qualified name of the function without return type and parameters, so
// that compilers spelling signatures differently agree: "void a::F(int)" and
// "void a::F(int) const" both give "a::F". Lambdas give their enclosing
// function.
std::string FunctionKey(std::string_view signature) {
  std::string s(signature);
  for (std::string_view anon : {"(anonymous namespace)", "{anonymous}"}) {
    for (std::size_t at; (at = s.find(anon)) != std::string::npos;) s.replace(at, anon.size(), "@");
  }
  s = s.substr(0, s.find('('));
  std::size_t space = s.find_last_of(' ');
  if (space != std::string::npos) s = s.substr(space + 1);
  std::size_t name = s.find_first_not_of("*&");
  return name == std::string::npos ? std::string() : s.substr(name);
}

}  // namespace

// The address is FNV-1a (32 bits) of "<file name>:<line>:<function>", with the
// file name stripped of its directories and the function as FunctionKey gives
// it. Its top 12 bits make the segment (0000h..0FFFh, where a small program's
// code would lie) and its low 16 bits the offset. So a call site keeps its
// address across runs and builds of the same source.
std::uint32_t CallSiteAddress(const pc::CallSite& where) {
  std::string key = std::string(BaseName(where.file_name())) + ":" + std::to_string(where.line()) +
                    ":" + FunctionKey(where.function_name());
  std::uint32_t h = 2166136261u;
  for (char c : key) {
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return ((h >> 20) << 16) | (h & 0xFFFF);
}

}  // namespace pc::runtime

void Halt(Word code) {
  // DOS passes the exit code in one byte.
  throw pc::StopRun{pc::StopRun::Why::Halt, code & 0xFF, {}};
}

void RunError(Byte code, pc::CallSite where) {
  std::uint32_t address = pc::runtime::CallSiteAddress(where);
  char report[40];
  std::snprintf(report, sizeof report, "Runtime error %03u at %04X:%04X.", static_cast<unsigned>(code),
                static_cast<unsigned>(address >> 16), static_cast<unsigned>(address & 0xFFFF));
  throw pc::StopRun{pc::StopRun::Why::RuntimeError, code, report};
}

std::string RuntimeErrorMessage(Word code) {
  std::string_view text;
  switch (code) {
    case 1: text = "invalid function number"; break;
    case 2: text = "file not found"; break;
    case 3: text = "path not found"; break;
    case 4: text = "too many open files"; break;
    case 5: text = "file access denied"; break;
    case 6: text = "invalid file handle"; break;
    case 12: text = "invalid file access code"; break;
    case 15: text = "invalid drive number"; break;
    case 100: text = "disk read error"; break;
    case 101: text = "disk write error"; break;
    case 102: text = "file not assigned"; break;
    case 103: text = "file not open"; break;
    case 104: text = "file not open for input"; break;
    case 105: text = "file not open for output"; break;
    case 106: text = "invalid numeric format"; break;
    case 150: text = "disk is write-protected"; break;
    case 152: text = "drive not ready"; break;
    case 200: text = "division by zero"; break;
    case 201: text = "range check error"; break;
    case 202: text = "stack overflow error"; break;
    case 203: text = "heap overflow error"; break;
    case 204: text = "invalid pointer operation"; break;
    case 205: text = "floating point overflow"; break;
    default: text = "unknown error"; break;
  }
  char head[24];
  std::snprintf(head, sizeof head, "Runtime error %03u: ", static_cast<unsigned>(code));
  return head + std::string(text);
}
