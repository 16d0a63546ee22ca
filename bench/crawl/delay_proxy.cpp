// A reverse proxy that makes a local site look remote: every request waits DELAY_MS before it
// is passed on to the upstream server, over one upstream connection per client connection;
// with CONNECT_MS a new connection also waits that long once before its first request (the
// handshake of a remote connection; default 0). With CLOSE 1 every response says
// "Connection: close" and its connection is closed after it, as many servers and proxies do.
//
//   bench_delay_proxy UPSTREAM_PORT [DELAY_MS] [PORT] [CONNECT_MS] [CLOSE]   (PORT 0: a free one; prints "port N")
//
// One thread per client connection, blocking I/O; responses must carry Content-Length
// (the benchmark's servers always send it) and no Connection field. HTTP/1.1 keep-alive on
// both sides unless CLOSE.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "bench_socket.h"

namespace {

int UpstreamPort = 0;
int DelayMs = 50;
int ConnectMs = 0;
bool CloseEach = false;

bool SendAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Reads from fd into buffer until it holds a whole header; returns the header's length
// (through the blank line) or 0 when the connection ended first.
std::size_t ReadHeader(int fd, std::string& buffer) {
  char chunk[16384];
  for (;;) {
    const std::size_t end = buffer.find("\r\n\r\n");
    if (end != std::string::npos) return end + 4;
    if (buffer.size() > 1u << 20) return 0;
    const ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n <= 0) return 0;
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
}

std::size_t ContentLength(std::string_view head) {
  std::size_t pos = 0;
  while ((pos = head.find("\r\n", pos)) != std::string_view::npos) {
    pos += 2;
    if (strncasecmp(head.data() + pos, "content-length:", 15) == 0) return std::strtoul(head.data() + pos + 15, nullptr, 10);
  }
  return 0;
}

int ConnectUpstream() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(UpstreamPort));
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

void Relay(int client) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ConnectMs));
  const int upstream = ConnectUpstream();
  std::string fromClient, fromUpstream;
  char chunk[65536];
  while (upstream >= 0) {
    const std::size_t requestLength = ReadHeader(client, fromClient);  // GET and HEAD: no body
    if (requestLength == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(DelayMs));
    const bool head = fromClient.compare(0, 5, "HEAD ") == 0;
    if (!SendAll(upstream, fromClient.data(), requestLength)) break;
    fromClient.erase(0, requestLength);
    const std::size_t headerLength = ReadHeader(upstream, fromUpstream);
    if (headerLength == 0) break;
    std::size_t left = headerLength + (head ? 0 : ContentLength(std::string_view(fromUpstream).substr(0, headerLength)));
    if (CloseEach) {  // the blank line that ends the header gets the field before it
      fromUpstream.insert(headerLength - 2, "Connection: close\r\n");
      left += 19;
    }
    const std::size_t now = std::min(left, fromUpstream.size());
    if (!SendAll(client, fromUpstream.data(), now)) break;
    fromUpstream.erase(0, now);
    left -= now;
    while (left > 0) {
      const ssize_t n = recv(upstream, chunk, std::min(sizeof chunk, left), 0);
      if (n <= 0 || !SendAll(client, chunk, static_cast<std::size_t>(n))) {
        left = 1;
        break;
      }
      left -= static_cast<std::size_t>(n);
    }
    if (left > 0 || CloseEach) break;
  }
  if (upstream >= 0) close(upstream);
  close(client);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s UPSTREAM_PORT [DELAY_MS] [PORT] [CONNECT_MS] [CLOSE]\n", argv[0]);
    return 2;
  }
  UpstreamPort = std::atoi(argv[1]);
  DelayMs = argc > 2 ? std::atoi(argv[2]) : 50;
  const int port = argc > 3 ? std::atoi(argv[3]) : 0;
  ConnectMs = argc > 4 ? std::atoi(argv[4]) : 0;
  CloseEach = argc > 5 && std::atoi(argv[5]) != 0;
  const int listener = ListenOnLoopback(port, 0);
  if (listener < 0) return 1;
  for (;;) {
    const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    const int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::thread(Relay, client).detach();
  }
}
