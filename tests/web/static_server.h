#pragma once
// A static file server on the loopback interface, for loading the web page in a browser: GET of
// a path under the folders given, nothing else. It listens on a port of the system's choosing
// and serves from a thread of its own until it is destroyed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/scratch_folder.h"

namespace test_support {

class StaticServer {
 public:
  // Each request path is looked up in the folders in turn.
  explicit StaticServer(std::vector<std::filesystem::path> roots) : roots_(std::move(roots)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) throw std::runtime_error("no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 16) != 0) {
      close(listener_);
      throw std::runtime_error("cannot listen on the loopback interface");
    }
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~StaticServer() {
    stop_ = true;
    thread_.join();
    close(listener_);
  }
  StaticServer(const StaticServer&) = delete;
  StaticServer& operator=(const StaticServer&) = delete;

  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
  }
  // The paths asked for, in order.
  std::vector<std::string> requests() const {
    std::vector<std::string> copy;
    {
      const std::lock_guard lock(mutex_);
      copy = requests_;
    }
    return copy;
  }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const int client = accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      answer(client);
      close(client);
    }
  }

  void answer(int client) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
      const ssize_t n = recv(client, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t space = request.find(' ');
    const std::size_t end = request.find_first_of(" ?", space + 1);
    if (space == std::string::npos || end == std::string::npos) return;
    const std::string method = request.substr(0, space);
    std::string path = request.substr(space + 2, end - space - 2);
    if (path.empty()) path = "index.html";
    {
      const std::lock_guard lock(mutex_);
      requests_.push_back(path);
    }
    std::string body;
    bool found = false;
    if (method == "GET" && path.find("..") == std::string::npos) {
      for (const std::filesystem::path& root : roots_) {
        if (std::filesystem::is_regular_file(root / path)) {
          body = slurp(root / path);
          found = true;
          break;
        }
      }
    }
    std::string head = found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
    head += "Content-Type: " + type_of(path) +
            "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    send_all(client, head);
    send_all(client, body);
  }

  static std::string type_of(const std::string& path) {
    static const std::map<std::string, std::string> types{{".html", "text/html; charset=utf-8"},
                                                          {".js", "text/javascript"},
                                                          {".css", "text/css"},
                                                          {".wasm", "application/wasm"}};
    const auto found = types.find(std::filesystem::path(path).extension().string());
    return found != types.end() ? found->second : "application/octet-stream";
  }

  static void send_all(int client, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
      const ssize_t n = send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  }

  std::vector<std::filesystem::path> roots_;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

}  // namespace test_support
