#pragma once
// The mode13 command as a user runs it from a shell: the binary the build made ($MODE13_BIN),
// its exit code and what it printed.

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/scratch_folder.h"

namespace test_support {

inline std::string mode13_binary() {
  const char* binary = std::getenv("MODE13_BIN");
  return binary != nullptr ? binary : "mode13";
}

struct CommandResult {
  int code = -1;       // the exit code; -1 when the command did not exit by itself
  std::string output;  // stdout, and stderr with it unless it went apart
  std::string err;     // stderr, when it went apart
};

// Runs `command` through the shell and takes its standard output.
inline CommandResult run_shell(const std::string& command) {
  CommandResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    result.output.append(buffer, n);
  }
  const int status = pclose(pipe);
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// stdout and stderr together, in the order they came.
inline CommandResult mode13(const std::string& arguments) {
  return run_shell(mode13_binary() + " " + arguments + " 2>&1");
}

// stdout in `output`, stderr in `err`, by way of the file `err_file`.
// `prefix` goes before the command (e.g. "timeout 20 ").
inline CommandResult mode13_apart(const std::string& arguments,
                                  const std::filesystem::path& err_file,
                                  const std::string& prefix = "") {
  CommandResult result =
      run_shell(prefix + mode13_binary() + " " + arguments + " 2>" + err_file.string());
  result.err = slurp(err_file);
  std::filesystem::remove(err_file);
  return result;
}

}  // namespace test_support
