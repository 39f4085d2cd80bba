#pragma once
// Another program run to its end by a test, with what it printed.

#include <string>
#include <vector>

namespace vantorel::test {

struct TProcessRun {
  int ExitCode = -1;  // -2 when a signal ended it
  std::string Output;
};
// Runs Args[0] with Args and the environment Env ("NAME=value" each) to its
// end; Output collects its standard error, and its standard output too when
// WithStandardOutput.
TProcessRun RunProcess(const std::vector<std::string>& args, const std::vector<std::string>& env,
                       bool withStandardOutput);

}  // namespace vantorel::test
