#pragma once
// A clean runner process for tests: what the runner and the core stand-in keep once per
// process (debug log, core set-up, cached answers, counters) is forgotten. Qt-free, so
// the runner's own tests and the app's tests over the runner plug-in share it.

namespace runnertest {

void resetProcessState();

} // namespace runnertest
