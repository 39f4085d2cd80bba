#pragma once
// Another program run to its end by a test, with what it printed.

#include <string>
#include <utility>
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

// For a test whose journey needs a process of its own (a library opened
// once per process, say): true in the process that runs the current test
// again on its own, with Env added to the environment; in the test's own
// process, runs that child, expects the test to pass there, and gives false.
bool InAChildProcess(const std::vector<std::pair<std::string, std::string>>& env = {});

// Whether the shared library Name is mapped into this process.
bool LibraryLoaded(const char* name);

}  // namespace vantorel::test
