#pragma once
// A tiny HTTP/1.0 server on 127.0.0.1 for web pages in the tests. A page may be held back until
// the test releases it, to keep a navigation provisional for as long as the test needs.

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace obtest {

class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();

  void serve(const std::string& path, std::string html);
  // Requests for `path` are sent on to `location` (302 Found).
  void redirect(const std::string& path, std::string location);
  // `path` answers with a file to save as `name` (Content-Disposition: attachment), not to show.
  void serve_attachment(const std::string& path, const std::string& name, std::string body);
  // Requests for `path` wait until release() before their answer.
  void hold(const std::string& path);
  void release();
  int requests(const std::string& path);

  std::string url(const std::string& path) const;

 private:
  void accept_loop();
  void answer(int fd);

  int listener_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable released_;
  std::map<std::string, std::string> pages_;
  std::map<std::string, std::string> redirects_;
  std::map<std::string, std::string> attachments_;  // path -> the name to save it as
  std::map<std::string, int> requests_;
  std::string held_;
  bool holding_ = false;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::vector<std::thread> workers_;
};

}  // namespace obtest
