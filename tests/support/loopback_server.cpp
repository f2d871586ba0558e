/*
 * A small HTTP server on a loopback port chosen by the kernel: one thread accepts connections and
 * starts a thread for each, which reads one request, answers it and closes. The pages, redirects,
 * attachment names and request counts sit in maps guarded by mutex_, because test methods and
 * answering threads use them at the same time. hold() and release() gate the answer for one path
 * through a condition variable. Destruction sets the stop flag, releases any held request, shuts
 * the listener to wake accept, and then joins the acceptor before the workers.
 */
#include "loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace obtest {

LoopbackServer::LoopbackServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // The port is left at zero, so bind picks a free one and getsockname reads it back.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, 64) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
    throw std::runtime_error("loopback server: cannot listen");
  port_ = ntohs(addr.sin_port);
  // The acceptor starts last, once the listener and port_ are ready.
  acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackServer::~LoopbackServer() {
  // The flag is set before the listener is shut, so the failing accept ends the loop instead of
  // being retried.
  stopping_ = true;
  // Requests waiting on a held path are released first; otherwise their threads could never finish
  // and be joined.
  release();
  ::shutdown(listener_, SHUT_RDWR);
  ::close(listener_);
  // The acceptor is joined before the worker list is taken, so no worker can be added after the
  // swap.
  acceptor_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    // The threads are joined outside the lock, because a worker still needs mutex_ to finish its
    // answer.
    workers.swap(workers_);
  }
  for (auto& w : workers) w.join();
}

void LoopbackServer::serve(const std::string& path, std::string html) {
  std::lock_guard lock(mutex_);
  pages_[path] = std::move(html);
}

void LoopbackServer::redirect(const std::string& path, std::string location) {
  std::lock_guard lock(mutex_);
  redirects_[path] = std::move(location);
}

void LoopbackServer::serve_attachment(const std::string& path, const std::string& name, std::string body) {
  std::lock_guard lock(mutex_);
  pages_[path] = std::move(body);
  attachments_[path] = name;
}

void LoopbackServer::hold(const std::string& path) {
  std::lock_guard lock(mutex_);
  // Only one path is held at a time; a second call replaces the first.
  held_ = path;
  holding_ = true;
}

void LoopbackServer::release() {
  {
    std::lock_guard lock(mutex_);
    holding_ = false;
  }
  released_.notify_all();
}

int LoopbackServer::requests(const std::string& path) {
  std::lock_guard lock(mutex_);
  // operator[] puts in a zero for a path never asked for, so such a path counts 0.
  return requests_[path];
}

std::string LoopbackServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

void LoopbackServer::accept_loop() {
  while (!stopping_) {
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (stopping_) return;
      continue;
    }
    std::lock_guard lock(mutex_);
    // Each connection adds a thread here, and the threads are joined only in the destructor.
    workers_.emplace_back([this, fd] { answer(fd); });
  }
}

void LoopbackServer::answer(int fd) {
  std::string request;
  char buffer[4096];
  // Reads only up to the end of the headers, end-of-file or an error; any body is ignored.
  while (request.find("\r\n\r\n") == std::string::npos) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  std::string path;
  // The path is the second space-separated token of the request line, for example "/a?x=1" from
  // "GET /a?x=1 HTTP/1.0", query included.
  if (auto sp = request.find(' '); sp != std::string::npos) {
    auto end = request.find(' ', sp + 1);
    path = request.substr(sp + 1, end == std::string::npos ? std::string::npos : end - sp - 1);
  }
  std::string body;
  std::string type = "Content-Type: text/html; charset=utf-8\r\n";
  bool found = false;
  std::string location;
  {
    std::unique_lock lock(mutex_);
    // The request is counted before the wait, so a test can see that a held request has arrived.
    ++requests_[path];
    released_.wait(lock, [&] { return !holding_ || held_ != path; });
    if (auto it = pages_.find(path); it != pages_.end()) {
      body = it->second;
      found = true;
    }
    if (auto it = redirects_.find(path); it != redirects_.end()) location = it->second;
    if (auto it = attachments_.find(path); it != attachments_.end())
      type = "Content-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"" + it->second +
             "\"\r\n";
  }
  // A redirect wins over a page for the same path; a path with neither gets a 404 with an empty
  // body.
  const std::string status = !location.empty() ? "HTTP/1.0 302 Found\r\nLocation: " + location
                             : found           ? std::string("HTTP/1.0 200 OK")
                                               : std::string("HTTP/1.0 404 Not Found");
  const std::string head = status + "\r\n" + type +
                           "Cache-Control: no-store\r\nContent-Length: " + std::to_string(body.size()) +
                           "\r\nConnection: close\r\n\r\n";
  const std::string reply = head + body;
  // Writes until the whole reply is out, since write may take only part of it; an error ends the
  // answer early.
  for (std::size_t sent = 0; sent < reply.size();) {
    ssize_t n = ::write(fd, reply.data() + sent, reply.size() - sent);
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace obtest
