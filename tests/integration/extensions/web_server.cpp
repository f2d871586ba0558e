/*
 * Serves a fixed table of pages over HTTP on a loopback port chosen when the socket is bound. The
 * constructor binds and listens before it starts the thread, so url() is usable as soon as
 * construction returns. serve() then handles one connection at a time on that thread, answering
 * 200 with the page text or 404. The destructor shuts the listener down, which ends that thread
 * before the socket is closed.
 */
#include "web_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

WebServer::WebServer(std::map<std::string, std::string> pages) : pages_(std::move(pages)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The zeroed address leaves the port at 0, so bind picks a free one; getsockname writes the
  // chosen port back into address for url() to report.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot start the loopback web server");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

// The shutdown comes before the join because it makes the accept4 blocked in serve() fail, and
// that failure is what ends the loop.
WebServer::~WebServer() {
  ::shutdown(listener_, SHUT_RDWR);
  thread_.join();
  ::close(listener_);
}

std::string WebServer::url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

void WebServer::serve() {
  for (;;) {
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return;  // shut down
    std::string request;
    char buffer[4096];
    // Reads until the blank line that ends the headers, the end of the stream, or 64 KiB,
    // whichever comes first; any request body is left unread.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
      const ssize_t n = ::read(connection, buffer, sizeof buffer);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    // "GET /path?query HTTP/1.1"
    const std::size_t start = request.find(' ') + 1;
    std::string path = request.substr(start, request.find(' ', start) - start);
    // The query is dropped, so "/page.html?x=1" finds the "/page.html" entry.
    path = path.substr(0, path.find('?'));
    auto page = pages_.find(path);
    // Every response is labelled text/html whatever the path, and it says Connection: close
    // because the socket is closed after one response.
    const std::string body = page == pages_.end() ? "not found" : page->second;
    const std::string response =
        std::string(page == pages_.end() ? "HTTP/1.1 404 Not Found" : "HTTP/1.1 200 OK") +
        "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;
    std::size_t sent = 0;
    while (sent < response.size()) {
      const ssize_t n = ::write(connection, response.data() + sent, response.size() - sent);
      if (n <= 0) break;
      sent += static_cast<std::size_t>(n);
    }
    ::close(connection);
  }
}
