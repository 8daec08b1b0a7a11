#pragma once
// Chromium driven through its DevTools protocol on a pipe (--remote-debugging-pipe: commands go
// in on its fd 3 and answers come out on its fd 4, each a JSON text ended by a NUL): a page
// opened in a tab, script evaluated there, and key and mouse input that the page takes as the
// user's own (trusted events, which count as gestures: they let the sound start). Headless, or
// in a window on an X display. The browser's log, which holds the page's console lines, goes
// to a file.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch_folder.h"

extern char** environ;

namespace web_test {

class DevToolsBrowser {
 public:
  struct Options {
    std::string display;  // the X display its window opens on; empty: headless
    std::string window_size = "1000,860";
    std::string autoplay_policy = "no-user-gesture-required";
  };

  DevToolsBrowser(const std::filesystem::path& profile, const std::filesystem::path& log,
                  const Options& options) {
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) {
      throw std::runtime_error("no pipe for the browser");
    }
    // Above the numbers they are put at in the browser, so that putting one there never
    // overwrites the other.
    for (int* fd : {&in[0], &in[1], &out[0], &out[1]}) {
      const int high = fcntl(*fd, F_DUPFD_CLOEXEC, 10);
      close(*fd);
      *fd = high;
    }
    to_browser_ = in[1];
    from_browser_ = out[0];
    const char* chromium = std::getenv("MODE13_CHROMIUM");
    std::vector<std::string> args = {chromium != nullptr ? chromium : "/usr/bin/chromium"};
    // Chromium's sandbox does not run as root; elsewhere it stays on.
    if (geteuid() == 0) args.emplace_back("--no-sandbox");
    if (options.display.empty()) args.emplace_back("--headless");
    for (const char* a :
         {"--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
          "--disable-component-update", "--disable-sync", "--mute-audio", "--remote-debugging-pipe",
          "--enable-logging=stderr", "--v=0"}) {
      args.emplace_back(a);
    }
    args.push_back("--user-data-dir=" + profile.string());
    args.push_back("--window-size=" + options.window_size);
    args.push_back("--autoplay-policy=" + options.autoplay_policy);
    args.emplace_back("about:blank");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string_view entry(*e);
      if (entry.starts_with("DISPLAY=") || entry.starts_with("TMPDIR=")) continue;
      env.emplace_back(*e);
    }
    if (!options.display.empty()) env.push_back("DISPLAY=" + options.display);
    env.push_back("TMPDIR=" + temporary_.path().string());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    posix_spawn_file_actions_adddup2(&files, in[0], 3);
    posix_spawn_file_actions_adddup2(&files, out[1], 4);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A group of its own, so that its helpers end with it.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    if (posix_spawn(&pid_, argv[0], &files, &attributes, argv.data(), envp.data()) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    close(in[0]);
    close(out[1]);
    if (pid_ <= 0) throw std::runtime_error("chromium did not start");
  }

  ~DevToolsBrowser() {
    close(to_browser_);
    close(from_browser_);
    if (pid_ <= 0) return;
    // It leaves its profile alone once it has exited: the test's folder can then go.
    kill(-pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        kill(-pid_, SIGKILL);  // any helper left behind
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(-pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

  DevToolsBrowser(const DevToolsBrowser&) = delete;
  DevToolsBrowser& operator=(const DevToolsBrowser&) = delete;

  // `url` in a tab of its own, which the other calls then address; returns once the browser has
  // the new document (its scripts may still be on their way).
  void open(const std::string& url) {
    const nlohmann::json target = command("Target.createTarget", {{"url", "about:blank"}}, false);
    const nlohmann::json attached = command(
        "Target.attachToTarget", {{"targetId", target.at("targetId")}, {"flatten", true}}, false);
    session_ = attached.at("sessionId").get<std::string>();
    navigate(url);
  }

  // The tab to `url`, as open() says.
  void navigate(const std::string& url) {
    const nlohmann::json r = command("Page.navigate", {{"url", url}}, true);
    if (r.contains("errorText")) throw std::runtime_error(url + ": " + r.dump());
  }

  // The value of `expression` in the page, a promise's once it settles; throws with the
  // page's message when it throws.
  nlohmann::json evaluate(const std::string& expression) {
    const nlohmann::json r = command(
        "Runtime.evaluate",
        {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}}, true);
    if (r.contains("exceptionDetails")) {
      throw std::runtime_error("the page threw: " + r.at("exceptionDetails").dump());
    }
    return r.at("result").value("value", nlohmann::json());
  }

  // Whether the page's `condition` (an expression) came true within `timeout_ms`, looked at
  // every 20 ms.
  bool wait_until(const std::string& condition, int timeout_ms = 30'000) {
    return evaluate("new Promise((resolve) => { const end = performance.now() + " +
                    std::to_string(timeout_ms) + "; (function look() { if (" + condition +
                    ") resolve(true); else if (performance.now() > end) resolve(false); "
                    "else setTimeout(look, 20); })(); })")
        .get<bool>();
  }

  // The page's viewport as a phone's of `width` x `height` CSS pixels (at three device pixels
  // each, with the page's own viewport rule), whatever the window's least size.
  void emulate_phone(int width, int height) {
    command("Emulation.setDeviceMetricsOverride",
            {{"width", width}, {"height", height}, {"deviceScaleFactor", 3}, {"mobile", true}},
            true);
  }

  // The key down and up again, as the keyboard gives it: `code` names the key, `key` what it
  // types, `key_code` its Windows virtual-key code.
  void key(const std::string& code, const std::string& key, int key_code) {
    for (const char* type : {"keyDown", "keyUp"}) {
      nlohmann::json params = {
          {"type", type}, {"code", code}, {"key", key}, {"windowsVirtualKeyCode", key_code}};
      // What it types: a character, or Enter's carriage return, which works a focused button.
      if (std::string(type) == "keyDown" && (key.size() == 1 || key == "Enter")) {
        params["text"] = key == "Enter" ? "\r" : key;
      }
      command("Input.dispatchKeyEvent", params, true);
    }
  }

  // `count` clicks of the left button at (x, y) in the page's CSS pixels, as a double click
  // when 2.
  void click(double x, double y, int count = 1) {
    for (int n = 1; n <= count; ++n) {
      for (const char* type : {"mousePressed", "mouseReleased"}) {
        command("Input.dispatchMouseEvent",
                {{"type", type}, {"x", x}, {"y", y}, {"button", "left"}, {"clickCount", n}}, true);
      }
    }
  }

 private:
  nlohmann::json command(const std::string& method, const nlohmann::json& params, bool in_page) {
    const int id = ++last_id_;
    nlohmann::json message = {{"id", id}, {"method", method}, {"params", params}};
    if (in_page) message["sessionId"] = session_;
    const std::string text = message.dump() + '\0';
    for (std::size_t sent = 0; sent < text.size();) {
      const ssize_t n = write(to_browser_, text.data() + sent, text.size() - sent);
      if (n <= 0) throw std::runtime_error("the browser has gone");
      sent += static_cast<std::size_t>(n);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      const nlohmann::json answer = nlohmann::json::parse(next_message(deadline));
      if (!answer.contains("id") || answer.at("id") != id) continue;  // an event, or stale
      if (answer.contains("error")) {
        throw std::runtime_error(method + ": " + answer.at("error").dump());
      }
      return answer.at("result");
    }
  }

  std::string next_message(std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      if (const std::size_t end = buffer_.find('\0'); end != std::string::npos) {
        std::string message = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return message;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{from_browser_, POLLIN, 0};
      if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) {
        throw std::runtime_error("the browser did not answer within a minute");
      }
      char chunk[65536];
      const ssize_t n = read(from_browser_, chunk, sizeof chunk);
      if (n <= 0) throw std::runtime_error("the browser has gone");
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  test_support::BrowserTemporaryFolder temporary_;  // goes after the browser has been killed
  pid_t pid_ = -1;
  int to_browser_ = -1;
  int from_browser_ = -1;
  int last_id_ = 0;
  std::string session_;
  std::string buffer_;
};

}  // namespace web_test
