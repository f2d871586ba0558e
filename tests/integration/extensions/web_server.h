#pragma once
// A loopback HTTP server for the tests: fixed pages by path, one connection at a time, on a thread
// of its own until it is destroyed.

#include <map>
#include <string>
#include <thread>

class WebServer {
 public:
  // Path ("/page.html") -> HTML text.
  explicit WebServer(std::map<std::string, std::string> pages);
  ~WebServer();
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // "http://127.0.0.1:<port>" followed by `path`.
  std::string url(const std::string& path) const;

 private:
  void serve();

  std::map<std::string, std::string> pages_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};
