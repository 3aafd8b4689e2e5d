// The Perl oracle as a child process: perl_oracle.pl started once through
// posix_spawnp (no shell), fed JSON lines on a pipe and read back in order.
// Writing and reading are interleaved with poll(), so a large batch cannot
// deadlock on full pipe buffers.
#ifndef VORLO_TESTS_CONFORMANCE_ORACLE_CLIENT_H
#define VORLO_TESTS_CONFORMANCE_ORACLE_CLIENT_H

#include <sys/types.h>

#include <string>
#include <vector>

namespace conformance {

class oracle_client {
 public:
  oracle_client() = default;
  oracle_client(const oracle_client&) = delete;
  oracle_client& operator=(const oracle_client&) = delete;
  ~oracle_client();

  // Starts `perl SCRIPT`; false when the process cannot be started.
  bool start(const std::string& script);
  // Sends the lines (each without its newline) and collects one reply line
  // per request, in order. False when the oracle died or went silent.
  bool ask(const std::vector<std::string>& requests, std::vector<std::string>* replies);
  // Perl answered at least once (tells "perl missing" from other failures).
  bool answered() const { return answered_; }

 private:
  void stop();
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string pending_;  // bytes read past the last complete line
  bool answered_ = false;
};

}  // namespace conformance

#endif
