// The launcher of the browser build: every program runs on the web host, with
// the arguments the page gives, and the page hears how the run ended.
#include <string>

#include "host/launch.h"
#include "host/web/page_calls.h"
#include "host/web/web_host.h"
#include "host/web/web_session.h"
#include "platform/runtime.h"

namespace pc {

int LaunchProgram(const ProgramInfo& program, int argc, char** argv) {
  MachineConfig config;
  config.programName = std::string(program.name);
  for (int i = 1; i < argc; ++i) config.args.push_back(DosArgument(argv[i]));
  config.consoleInput = true;  // a page has no other standard input: it is the page's keyboard
  web::PageSession session(config);  // the record, and a match with a friend's page
  web::WebHost host(web::WebOptionsFromPage());
  RunResult result = RunProgram(host, program, config);
  session.Finish(host.Now(), result.why);
  // Beside a runtime error's report (the program's own line, as printed),
  // the words of its code for a person.
  std::string words;
  if (result.why == StopRun::Why::RuntimeError) words = RuntimeErrorMessage(static_cast<Word>(result.exitCode));
  web::page::Ended(result.exitCode, result.report, words);
  return result.exitCode;
}

}  // namespace pc
