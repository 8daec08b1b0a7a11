#pragma once
// A small HTTP server on the loopback interface for a browser under test: GET serves the files
// of the folders given (each path looked up in them in turn; "/" is index.html), POST /result
// takes the page's report. Each connection has a thread of its own,
// so that a connection the browser opens ahead and leaves idle holds up no other. Origins on
// 127.0.0.1 count as secure, so the page may use the APIs a file:// page may not.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch_folder.h"

namespace test_support {

class LoopbackServer {
 public:
  explicit LoopbackServer(std::vector<std::filesystem::path> roots) : roots_(std::move(roots)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) throw std::runtime_error("no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;  // any free port
    socklen_t length = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      close(listener_);
      throw std::runtime_error("cannot listen on the loopback interface");
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
  }

  ~LoopbackServer() {
    stopping_ = true;
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    acceptor_.join();
    for (std::thread& t : connections_) t.join();
  }

  std::string url(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + name;
  }

  // The paths of the GET requests, in the order they came.
  std::vector<std::string> requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
  }

  // The body of the first POST /result, or nothing when none came within `timeout`.
  std::optional<std::string> wait_for_result(std::chrono::seconds timeout) {
    std::unique_lock lock(mutex_);
    if (!result_changed_.wait_for(lock, timeout, [&] { return result_.has_value(); })) {
      return std::nullopt;
    }
    return result_;
  }

 private:
  void accept_loop() {
    for (;;) {
      const int connection = accept(listener_, nullptr, nullptr);
      if (connection < 0) return;  // the listener closed
      if (stopping_) {
        close(connection);
        return;
      }
      timeval wait{5, 0};
      setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
      connections_.emplace_back([this, connection] {
        serve(connection);
        close(connection);
      });
    }
  }

  static std::string content_type(const std::filesystem::path& path) {
    const std::string e = path.extension().string();
    if (e == ".html") return "text/html; charset=utf-8";
    if (e == ".js") return "text/javascript";
    if (e == ".css") return "text/css";
    if (e == ".wasm") return "application/wasm";
    if (e == ".mp4") return "video/mp4";
    if (e == ".webm") return "video/webm";
    if (e == ".gif") return "image/gif";
    return "application/octet-stream";
  }

  static void send_all(int connection, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }

  void serve(int connection) {
    std::string request;
    char buffer[4096];
    std::size_t header_end = std::string::npos;
    while (header_end == std::string::npos) {
      const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, static_cast<std::size_t>(n));
      header_end = request.find("\r\n\r\n");
    }
    const std::size_t space = request.find(' ');
    const std::size_t path_end = request.find(' ', space + 1);
    const std::string method = request.substr(0, space);
    std::string path = request.substr(space + 1, path_end - space - 1);
    if (method == "POST") {
      const std::size_t field = request.find("Content-Length: ");
      const std::size_t length =
          field == std::string::npos ? 0 : std::stoul(request.substr(field + 16));
      std::string body = request.substr(header_end + 4);
      while (body.size() < length) {
        const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        body.append(buffer, static_cast<std::size_t>(n));
      }
      send_all(connection, "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n");
      std::lock_guard lock(mutex_);
      if (!result_) result_ = body;
      result_changed_.notify_all();
      return;
    }
    if (const std::size_t query = path.find('?'); query != std::string::npos) path.resize(query);
    path = path == "/" ? "index.html" : path.substr(1);
    {
      const std::lock_guard lock(mutex_);
      requests_.push_back(path);
    }
    std::filesystem::path file;
    if (path.find("..") == std::string::npos) {
      for (const std::filesystem::path& root : roots_) {
        if (std::filesystem::is_regular_file(root / path)) {
          file = root / path;
          break;
        }
      }
    }
    if (file.empty()) {
      send_all(connection,
               "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
    }
    const std::string bytes = slurp(file);
    send_all(connection, "HTTP/1.1 200 OK\r\nContent-Type: " + content_type(file) +
                             "\r\nContent-Length: " + std::to_string(bytes.size()) +
                             "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + bytes);
  }

  std::vector<std::filesystem::path> roots_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_ = false;
  std::thread acceptor_;
  std::vector<std::thread> connections_;  // the acceptor's own, joined when it has ended
  mutable std::mutex mutex_;
  std::condition_variable result_changed_;
  std::optional<std::string> result_;
  std::vector<std::string> requests_;
};

}  // namespace test_support
