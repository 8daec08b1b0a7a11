#pragma once
// An X server for the tests that open a window: Xvfb, started once per test program on a
// display it picks itself, or the reason there is none (the tests then skip, saying why).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace test_support {

// SDL unloads the X libraries it loads, whose allocations LeakSanitizer then cannot name: a test
// that opens a window turns leak checks off before SDL_Init and on again after SDL_Quit.
inline void leak_checks_off() {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_disable();
#endif
}
inline void leak_checks_on() {
#if defined(__SANITIZE_ADDRESS__)
  __lsan_enable();
#endif
}

// Where a program lies on PATH, or empty.
inline std::string on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::filesystem::path candidate =
        std::filesystem::path(dirs.substr(start, end - start)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

// Xvfb picks a free display and writes its number; it stops with the test program.
class XServer {
 public:
  static XServer& get() {
    static XServer server;
    return server;
  }
  bool available() const { return !display_.empty(); }
  const std::string& display() const { return display_; }
  const std::string& why_not() const { return why_not_; }

 private:
  XServer() {
    const std::string xvfb = on_path("Xvfb");
    if (xvfb.empty()) {
      why_not_ = "Xvfb is not installed (apt-get install xvfb): the window is not tested";
      return;
    }
    int fds[2];
    if (pipe(fds) != 0) {
      why_not_ = "no pipe for Xvfb";
      return;
    }
    const pid_t test_program = getpid();
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      // Xvfb ends with the test program however that ends (a crash, a failed leak check that
      // skips the destructor below), and keeps none of its output streams open: a server left
      // holding the pipe to the test runner would keep the runner waiting for ever.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (getppid() != test_program) _exit(127);
      const int null = open("/dev/null", O_RDWR);
      if (null >= 0) {
        for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(null, stream);
        if (null > STDERR_FILENO) close(null);
      }
      const std::string fd = std::to_string(fds[1]);
      execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1920x1440x24",
            "-nolisten", "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    pollfd p{fds[0], POLLIN, 0};
    std::string number;
    char c = 0;
    while (poll(&p, 1, 10'000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      why_not_ = "Xvfb did not start";
      return;
    }
    display_ = ":" + number;
  }
  ~XServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  pid_t pid_ = -1;
  std::string display_;
  std::string why_not_;
};

}  // namespace test_support
