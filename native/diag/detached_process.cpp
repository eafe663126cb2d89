/*
 * Starts a program that outlives its caller, with other commands to try before it. The caller
 * resolves paths and builds the argument arrays, then forks twice: the middle process exits at
 * once and the grandchild carries out the plan. The grandchild waits for the delay, tries the
 * steps in order and stops at the first success. The returned text covers lookup and fork
 * failures, not what the programs do later.
 */
#include "diag/detached_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace lumeno {
namespace {

// Everything the forked children use is prepared here, before fork: after it only
// async-signal-safe calls are allowed.
struct PreparedStep {
  std::string path;
  std::vector<std::string> args;
  // Points into the strings of `args` and ends with a null pointer as execv requires, so `args`
  // must not change once this is filled.
  std::vector<char*> argv;
};

[[noreturn]] void runPlan(const std::vector<PreparedStep>& steps, timespec delay) {
  int devNull = ::open("/dev/null", O_RDWR);
  if (devNull >= 0) {
    ::dup2(devNull, 0);
    ::dup2(devNull, 1);
    ::dup2(devNull, 2);
  }
  ::close_range(3, ~0U, 0);
  // Ignored signals and the signal mask survive exec, so both are reset for the programs started
  // here.
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &defaults, nullptr);
  ::sigaction(SIGCHLD, &defaults, nullptr);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);

  // An interrupted sleep writes the remaining time back into `delay`, so the loop resumes the wait
  // instead of restarting it.
  while (::nanosleep(&delay, &delay) != 0 && errno == EINTR) {
  }
  // Steps before the last run in a child whose exit status decides: 0 ends the plan, anything else
  // moves on. The last step replaces this process, so nothing follows it.
  for (std::size_t i = 0; i + 1 < steps.size(); ++i) {
    pid_t pid = ::fork();
    if (pid == 0) {
      ::execv(steps[i].path.c_str(), steps[i].argv.data());
      ::_exit(127);
    }
    if (pid < 0) continue;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) ::_exit(0);
  }
  ::execv(steps.back().path.c_str(), steps.back().argv.data());
  ::_exit(127);
}

}  // namespace

std::string findInPath(const std::string& program) {
  if (program.empty()) return {};
  if (program.find('/') != std::string::npos)
    return ::access(program.c_str(), X_OK) == 0 ? program : std::string();
  const char* pathEnv = std::getenv("PATH");
  std::string paths = pathEnv ? pathEnv : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  // "<=" lets an empty entry after a trailing colon be seen; it means the current directory.
  while (start <= paths.size()) {
    std::size_t end = paths.find(':', start);
    if (end == std::string::npos) end = paths.size();
    std::string dir = paths.substr(start, end - start);
    if (dir.empty()) dir = ".";
    std::string candidate = dir + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

std::string startDetached(const DetachedPlan& plan) {
  std::vector<PreparedStep> steps;
  for (const auto& args : plan.steps) {
    if (args.empty()) continue;
    std::string path = findInPath(args[0]);
    // Programs that are not installed drop out here, and the remaining steps keep their order.
    if (path.empty()) continue;
    steps.push_back({path, args, {}});
  }
  if (steps.empty()) {
    std::string wanted = plan.steps.empty() || plan.steps[0].empty() ? "" : plan.steps[0][0];
    return "exec: \"" + wanted + "\": executable file not found in $PATH";
  }
  for (auto& step : steps) {
    for (auto& arg : step.args) step.argv.push_back(arg.data());
    step.argv.push_back(nullptr);
  }
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(plan.delay);
  // Splits the delay as timespec needs it: 1500 ms becomes 1 s and 500000000 ns.
  timespec delay{
      static_cast<time_t>(seconds.count()),
      static_cast<long>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(plan.delay - seconds).count())};

  pid_t child = ::fork();
  if (child < 0) return std::string("fork: ") + std::strerror(errno);
  if (child == 0) {
    ::setsid();
    // The second fork leaves the grandchild outside the session leader's role, so it cannot gain a
    // controlling terminal by opening one. With its parent gone, the caller has no need to reap
    // it.
    pid_t grandchild = ::fork();
    if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
    runPlan(steps, delay);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "fork: could not detach the process";
  return {};
}

}  // namespace lumeno
