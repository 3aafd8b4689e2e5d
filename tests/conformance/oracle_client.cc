/*
 * Spawns a Perl script with its stdin and stdout on two pipes and trades newline-ended lines with
 * it. A successful start sets the pid and both descriptors, which ask then reuses for batch after
 * batch; without a child, ask returns false at once. Destruction closes the pipes and waits for
 * the child to exit.
 */
#include "oracle_client.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace conformance {
namespace {

// The oracle answers a simple case in well under a millisecond and gives up
// on a slow one after its own 2-second alarm plus 3 seconds of grace; a
// silence much longer than that means it is gone.
constexpr int silence_limit_ms = 30000;

}  // namespace

oracle_client::~oracle_client() {
  stop();
}

bool oracle_client::start(const std::string& script) {
  int in_pipe[2], out_pipe[2];
  if (pipe(in_pipe) != 0) return false;
  if (pipe(out_pipe) != 0) {
    close(in_pipe[0]);
    close(in_pipe[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  // If the child kept this write end, it would never see end of input on its own stdin.
  posix_spawn_file_actions_addclose(&actions, in_pipe[1]);
  posix_spawn_file_actions_addclose(&actions, out_pipe[0]);
  std::string perl = "perl";
  std::vector<char*> argv = {perl.data(), const_cast<char*>(script.c_str()), nullptr};
  int rc = posix_spawnp(&pid_, "perl", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  close(out_pipe[1]);
  if (rc != 0) {
    pid_ = -1;
    close(in_pipe[1]);
    close(out_pipe[0]);
    return false;
  }
  to_child_ = in_pipe[1];
  from_child_ = out_pipe[0];
  // POLLOUT promises only some room, so a blocking write of a large batch could still stall while
  // replies pile up.
  fcntl(to_child_, F_SETFL, fcntl(to_child_, F_GETFL) | O_NONBLOCK);
  // Process-wide: writing to a dead child then fails with EPIPE, and ask returns false.
  signal(SIGPIPE, SIG_IGN);
  return true;
}

bool oracle_client::ask(const std::vector<std::string>& requests,
                        std::vector<std::string>* replies) {
  replies->clear();
  if (pid_ < 0) return false;
  std::string out;
  for (const auto& r : requests) out += r + "\n";
  size_t written = 0;
  while (replies->size() < requests.size()) {
    pollfd fds[2] = {{from_child_, POLLIN, 0}, {to_child_, POLLOUT, 0}};
    // Once all is sent, the write end is left out, since its constant readiness would make poll
    // spin.
    nfds_t n = written < out.size() ? 2 : 1;
    int ready = poll(fds, n, silence_limit_ms);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    if (n == 2 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t k = write(to_child_, out.data() + written, out.size() - written);
      if (k < 0 && errno != EAGAIN && errno != EINTR) return false;
      if (k > 0) written += k;
    }
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[65536];
      ssize_t k = read(from_child_, buf, sizeof buf);
      if (k < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (k <= 0) return false;
      pending_.append(buf, k);
      size_t start = 0;
      // With "a\nb\nc" pending, this stores "a" and "b" and leaves start at 4, so "c" waits for
      // its newline.
      for (size_t nl; (nl = pending_.find('\n', start)) != std::string::npos; start = nl + 1) {
        replies->push_back(pending_.substr(start, nl - start));
        answered_ = true;
      }
      pending_.erase(0, start);
    }
  }
  return true;
}

void oracle_client::stop() {
  // Closing comes before waitpid, because a child still reading input exits only at end of file.
  if (to_child_ >= 0) close(to_child_);
  if (from_child_ >= 0) close(from_child_);
  to_child_ = from_child_ = -1;
  if (pid_ > 0) {
    int status;
    waitpid(pid_, &status, 0);
  }
  pid_ = -1;
}

}  // namespace conformance
