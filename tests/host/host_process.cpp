// host_process.cpp - the host's tests run it through the shared child runner.
#include "host_process.h"

#include "child_run.h"

namespace hosttest {
namespace {

// Turns the arguments of RunHost and RunHostWithSignal into one ChildOptions, runs the host
// program and moves the child's status and output into a Result. RunHost passes zero for both the
// signal and its delay.
Result Run(const std::vector<std::string>& args, const std::vector<std::string>& env, int timeout_s,
           int sig, int after_ms) {
  testsupport::ChildOptions run;
  run.args = args;
  run.env = env;
  run.timeout_s = timeout_s;
  run.signal = sig;
  run.signal_after_ms = after_ms;
  testsupport::ChildResult child = testsupport::RunChild(testsupport::HostProgram(), run);
  // The braces fill Result by position, so this order must match its fields.
  return {child.status, std::move(child.out), std::move(child.err)};
}

}  // namespace

Result RunHost(const std::vector<std::string>& args, const std::vector<std::string>& env,
               int timeout_s) {
  return Run(args, env, timeout_s, 0, 0);
}

Result RunHostWithSignal(const std::vector<std::string>& args, const std::vector<std::string>& env,
                         int sig, int after_ms, int timeout_s) {
  return Run(args, env, timeout_s, sig, after_ms);
}

}  // namespace hosttest
