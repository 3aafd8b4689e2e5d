/*
 * Forks one process per engine and case, and turns the lines it writes to a pipe into an outcome.
 * In the child, run_in_child hands over to run_engine_child, which runs a built-in engine on a
 * big-stack thread, or to run_perl_child, which replaces the process with Perl; neither returns.
 * The parent polls the pipe until end of file, the deadline or too much output, feeds complete
 * lines to parse_line, then reaps the child. A status line decides the result first, then the
 * timings gathered, and last the way the process ended.
 */
#include "child.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {

double outcome::median() const {
  if (seconds.empty()) return 0;
  // Sorts a copy, so seconds keeps its run order. An even count averages the middle two: 1, 2, 4,
  // 9 gives (2 + 4) / 2 = 3.
  std::vector<double> sorted = seconds;
  std::sort(sorted.begin(), sorted.end());
  size_t n = sorted.size();
  return n % 2 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

namespace {

// Bundles the arguments because a thread takes one pointer. The pointers and the view are
// borrowed; the job itself lives in run_engine_child's frame, which the join keeps alive.
struct child_job {
  const engine_entry* engine;
  const bench_case* c;
  std::string_view haystack;
  run_limits limits;
  int fd;
};

void* child_thread(void* arg) {
  auto* job = static_cast<child_job*>(arg);
  job->engine->run(*job->c, job->haystack, job->limits, job->fd);
  return nullptr;
}

// Recursive peers (std::regex above all) need far more stack than the
// default 8 MiB on long matches; the run gets its own large stack.
[[noreturn]] void run_engine_child(child_job job) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, size_t(1) << 30);
  pthread_t thread;
  // If the large stack is refused, the run still happens on the ordinary one.
  if (pthread_create(&thread, &attr, child_thread, &job) != 0) {
    child_thread(&job);
  } else {
    pthread_join(thread, nullptr);
  }
  // _exit skips the exit handlers and stdio buffers inherited from the parent. The status is 0
  // even after an engine error, since results travel only through the pipe.
  _exit(0);
}

[[noreturn]] void run_perl_child(const bench_case& c, const run_limits& limits,
                                 const perl_setup& perl, int fd) {
  if (dup2(fd, 1) < 0) _exit(126);
  const char* flags = c.caseless ? (c.unicode ? "iu" : "i") : (c.unicode ? "u" : "-");
  std::string runs = std::to_string(limits.runs);
  char cap[32];
  std::snprintf(cap, sizeof cap, "%g", limits.cap_seconds);
  const char* argv[] = {"perl", perl.runner.c_str(),        c.model_name.c_str(),
                        flags,  perl.haystack_file.c_str(), runs.c_str(),
                        cap,    c.pattern.c_str(),          nullptr};
  execvp("perl", const_cast<char* const*>(argv));
  // Reached only when execvp fails; descriptor 1 is already the pipe, so the parent reads this
  // line.
  write_line(1, "na perl not found");
  _exit(127);
}

void parse_line(std::string_view line, outcome& out, bool& said_status) {
  if (line.substr(0, 4) == "run ") {
    long long count = 0;
    double seconds = 0;
    std::string text(line.substr(4));
    if (std::sscanf(text.c_str(), "%lld %lf", &count, &seconds) != 2) return;
    // Counts are compared from the second run on: 5, 5, 6 turns into an error at the third.
    if (!out.seconds.empty() && out.count != count) {
      out.status = outcome_status::error;
      out.text = "counts differ between runs";
      said_status = true;
      return;
    }
    out.count = count;
    out.seconds.push_back(seconds);
  } else if (line.substr(0, 3) == "na ") {
    out.status = outcome_status::not_applicable;
    out.text = line.substr(3);
    said_status = true;
  } else if (line.substr(0, 6) == "error ") {
    out.status = outcome_status::error;
    out.text = line.substr(6);
    said_status = true;
  }
}

}  // namespace

outcome run_in_child(const engine_entry& engine, const bench_case& c, std::string_view haystack,
                     const run_limits& limits, const perl_setup& perl) {
  outcome out;
  int fds[2];
  if (pipe(fds) != 0) {
    out.text = "cannot create a pipe";
    return out;
  }
  // Output still buffered at the fork would exist in both processes and could be printed twice.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    out.text = "cannot fork";
    return out;
  }
  if (pid == 0) {
    close(fds[0]);
    if (engine.run)
      run_engine_child(child_job{&engine, &c, haystack, limits, fds[1]});
    else
      run_perl_child(c, limits, perl, fds[1]);
  }
  // While the parent held this write end open, read would never report end of file.
  close(fds[1]);

  // A run that starts just before the cap may take as long again; the slack
  // covers compiling and process start.
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::duration<double>(limits.cap_seconds * 1.5 + 2);
  std::string pending;
  bool said_status = false, killed = false;
  char buffer[4096];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) continue;
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buffer, static_cast<size_t>(n));
    // A child that floods the pipe is cut off rather than buffered forever.
    if (pending.size() > (size_t(1) << 20)) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    size_t nl;
    // A partial line waits in pending for the next read.
    while ((nl = pending.find('\n')) != std::string::npos) {
      parse_line(std::string_view(pending).substr(0, nl), out, said_status);
      pending.erase(0, nl + 1);
    }
  }
  close(fds[0]);
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
  }
  if (said_status) return out;
  if (!out.seconds.empty()) {
    out.status = outcome_status::ok;
    out.cut_short = killed;
    return out;
  }
  // Our own kill is tested before WIFSIGNALED, because SIGKILL would otherwise look like a crash.
  if (killed) {
    out.status = outcome_status::timeout;
  } else if (WIFSIGNALED(wstatus)) {
    out.status = outcome_status::crash;
    out.text = std::string("killed by ") + strsignal(WTERMSIG(wstatus));
  } else {
    out.status = outcome_status::error;
    out.text = "no result (exit status " + std::to_string(WEXITSTATUS(wstatus)) + ")";
  }
  return out;
}

}  // namespace bench
