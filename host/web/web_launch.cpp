// The launcher of the browser build: every program runs on the web host, with
// the arguments the page gives, and the page hears how the run ended.
#include <string>

#include "host/launch.h"
#include "host/web/page_calls.h"
#include "host/web/web_host.h"

namespace pc {

int LaunchProgram(const ProgramInfo& program, int argc, char** argv) {
  MachineConfig config;
  config.programName = std::string(program.name);
  for (int i = 1; i < argc; ++i) config.args.push_back(DosArgument(argv[i]));
  web::WebHost host(web::WebOptionsFromPage());
  RunResult result = RunProgram(host, program, config);
  web::page::Ended(result.exitCode, result.report, std::string(DescribeEnd(result.why)).c_str());
  return result.exitCode;
}

}  // namespace pc
