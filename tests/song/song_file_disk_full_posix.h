// A full disk for the POSIX file tests: while one of these lives, files cannot grow beyond a
// few kilobytes and writes past that come up short, as on a disk without space.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace song_file_test {

class DiskFullAfter {
 public:
  explicit DiskFullAfter(rlim_t bytes) {
    ok_ = getrlimit(RLIMIT_FSIZE, &old_) == 0;
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old_;
    small.rlim_cur = bytes;
    ok_ = ok_ && setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~DiskFullAfter() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  DiskFullAfter(const DiskFullAfter&) = delete;
  DiskFullAfter& operator=(const DiskFullAfter&) = delete;
  // Whether the limit is in force.
  bool ok() const { return ok_; }

 private:
  struct rlimit old_ {};
  void (*oldHandler_)(int) = nullptr;
  bool ok_ = false;
};

}  // namespace song_file_test
