// A generated site for crawl benchmarks: page i is made from its number when it is asked for,
// so a million pages need no files. HTTP/1.1 with keep-alive, epoll, a few threads.
//
//   bench_site_server PAGES [PORT] [THREADS]    (PORT 0: a free one; prints "port N")
//
// Page 0 is /index.html; page i > 0 is /sAA/tB/p<i>.html (20 x 10 folders). Each page has a
// title and ten links: to the next page (so every page is reachable) and to nine others
// spread over the site, in four shapes: root-relative, "../../" relative, absolute with the
// request's Host, and root-relative with a fragment. Anything else gets a 404.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "bench_socket.h"

namespace {

// Set once in main before the workers start and only read after that, so the threads share it
// without a lock. At least 1, because AppendPage divides by it.
long Pages = 0;

// For example, page 1234 is /s14/t1/p1234.html: 1234 % 20 is 14, and 1234 / 20 = 61 gives 61 % 10
// = 1.
std::string PathOf(long i) {
  if (i == 0) return "/index.html";
  char buf[64];
  std::snprintf(buf, sizeof buf, "/s%02ld/t%ld/p%ld.html", i % 20, (i / 20) % 10, i);
  return buf;
}

// The page number of a path, or -1.
long PageOf(std::string_view path) {
  if (path == "/" || path == "/index.html") return 0;
  const std::size_t p = path.rfind("/p");
  // "/p" and ".html" take 7 characters, so a shorter rest would put last before first.
  if (p == std::string_view::npos || path.size() < p + 7 || path.substr(path.size() - 5) != ".html") return -1;
  long i = -1;
  const char* first = path.data() + p + 2;
  const char* last = path.data() + path.size() - 5;
  const auto [end, ec] = std::from_chars(first, last, i);
  if (ec != std::errc() || end != last || i <= 0 || i >= Pages) return -1;
  // Building the path again refuses right numbers in wrong places, such as /s00/t0/p1234.html or
  // leading zeros.
  return std::string_view(PathOf(i)) == path ? i : -1;
}

const char* Text =
    "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore et "
    "dolore magna aliqua. Ut enim ad minim veniam, quis nostrud exercitation ullamco laboris nisi ut aliquip ex "
    "ea commodo consequat.";

// The body is built first because Content-Length, which marks where the response ends on a
// kept-alive connection, must precede it.
void AppendPage(std::string& out, long i, std::string_view host) {
  std::string body;
  body.reserve(1600);
  body += "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">\n<title>Page ";
  body += std::to_string(i);
  body += " - Generated site</title>\n</head><body>\n<h1>Page ";
  body += std::to_string(i);
  body += "</h1>\n<p>";
  body += Text;
  body += "</p>\n<ul>\n";
  for (long k = 0; k < 10; ++k) {
    // Plain arithmetic, so a page has the same links each time it is asked for. With 1,000 pages,
    // link 1 of page 5 is (39595 + 104729 + 31) % 1000 = 355. The last page's "next" wraps to 0.
    const long j = k == 0 ? (i + 1) % Pages : (i * 7919 + k * 104729 + k * k * 31) % Pages;
    std::string href;
    switch (k % 4) {
      case 0: href = PathOf(j); break;
      // Pages other than the index lie two folders deep, so "../.." reaches the root; the index is
      // already there and only drops the slash.
      case 1: href = (i == 0 ? PathOf(j).substr(1) : "../.." + PathOf(j)); break;
      case 2: href = "http://" + std::string(host) + PathOf(j); break;
      default: href = PathOf(j) + "#part"; break;
    }
    body += "<li><a href=\"" + href + "\">Page " + std::to_string(j) + "</a></li>\n";
  }
  body += "</ul>\n<p>";
  body += Text;
  body += "</p>\n</body></html>\n";
  out += "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: ";
  out += std::to_string(body.size());
  out += "\r\n\r\n";
  out += body;
}

void AppendNotFound(std::string& out) {
  out += "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\nContent-Length: 9\r\n\r\nNot Found";
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  // The empty test keeps the null pointer of a default view, as HeaderValue returns for an absent
  // field, out of strncasecmp.
  return a.size() == b.size() && (a.empty() || strncasecmp(a.data(), b.data(), a.size()) == 0);
}

// Looks only after line ends, so the request line is never taken for a field. The first match
// wins, and the result points into head.
std::string_view HeaderValue(std::string_view head, std::string_view name) {
  std::size_t pos = 0;
  while ((pos = head.find("\r\n", pos)) != std::string_view::npos) {
    pos += 2;
    if (head.size() - pos < name.size() + 1) break;
    if (strncasecmp(head.data() + pos, name.data(), name.size()) == 0 && head[pos + name.size()] == ':') {
      std::size_t v = pos + name.size() + 1;
      while (v < head.size() && head[v] == ' ') ++v;
      const std::size_t e = head.find("\r\n", v);
      return head.substr(v, e == std::string_view::npos ? std::string_view::npos : e - v);
    }
  }
  return {};
}

// What one client's connection keeps between events: bytes not yet parsed, responses not yet fully
// sent, and how far into Out sending has got.
struct TConnection {
  std::string In, Out;
  std::size_t Sent = 0;
  bool CloseAfter = false;
};

// Answers every complete request in In; false when the connection must close now.
bool Serve(TConnection& c) {
  for (;;) {
    const std::size_t end = c.In.find("\r\n\r\n");
    // An incomplete header waits for more bytes, but not beyond 64 KiB.
    if (end == std::string::npos) return c.In.size() < 65536;
    // Keeps the last field's line end, which HeaderValue uses to end the value.
    const std::string_view head(c.In.data(), end + 2);
    const std::size_t sp1 = head.find(' ');
    const std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : head.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos) return false;
    std::string_view target = head.substr(sp1 + 1, sp2 - sp1 - 1);
    if (target.substr(0, 7) == "http://") {  // absolute form: keep the path
      const std::size_t slash = target.find('/', 7);
      target = slash == std::string_view::npos ? "/" : target.substr(slash);
    }
    const std::size_t query = target.find('?');
    if (query != std::string_view::npos) target = target.substr(0, query);
    const long page = head.substr(0, sp1) == "GET" || head.substr(0, sp1) == "HEAD" ? PageOf(target) : -1;
    // Out may still hold earlier responses, so the HEAD cut below searches from here.
    const std::size_t before = c.Out.size();
    if (page >= 0) {
      AppendPage(c.Out, page, HeaderValue(head, "Host"));
    } else {
      AppendNotFound(c.Out);
    }
    if (head.substr(0, sp1) == "HEAD") {  // the same header, no body
      const std::size_t bodyAt = c.Out.find("\r\n\r\n", before) + 4;
      c.Out.resize(bodyAt);
    }
    const std::string_view connection = HeaderValue(head, "Connection");
    if (SameIgnoringCase(connection, "close")) c.CloseAfter = true;
    if (head.substr(sp2 + 1, 8) == "HTTP/1.0" && !SameIgnoringCase(connection, "keep-alive")) c.CloseAfter = true;
    // Only now, since head, target and connection are views into In. Several requests may have
    // arrived together; the loop takes the next.
    c.In.erase(0, end + 4);
    // True lets Flush send this response before the connection closes; later requests in In go
    // unanswered.
    if (c.CloseAfter) return true;
  }
}

// Writes what is pending; false when the connection is done or broken.
bool Flush(int fd, TConnection& c) {
  while (c.Sent < c.Out.size()) {
    const ssize_t n = send(fd, c.Out.data() + c.Sent, c.Out.size() - c.Sent, MSG_NOSIGNAL);
    // A full socket buffer is no failure: Sent keeps the place and the next EPOLLOUT event resumes
    // there.
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    c.Sent += static_cast<std::size_t>(n);
  }
  c.Out.clear();
  c.Sent = 0;
  return !c.CloseAfter;
}

// Each worker has its own epoll set and connection map, so a connection stays with the thread that
// accepted it and needs no lock.
void Worker(int listener) {
  const int ep = epoll_create1(0);
  epoll_event ev{};
  // Exclusive, so that a new connection need not wake every worker.
  ev.events = EPOLLIN | EPOLLEXCLUSIVE;
  ev.data.fd = listener;
  epoll_ctl(ep, EPOLL_CTL_ADD, listener, &ev);
  std::unordered_map<int, TConnection> connections;
  std::vector<epoll_event> events(256);
  char buf[65536];
  const auto drop = [&](int fd) {
    epoll_ctl(ep, EPOLL_CTL_DEL, fd, nullptr);
    close(fd);
    connections.erase(fd);
  };
  for (;;) {
    const int n = epoll_wait(ep, events.data(), static_cast<int>(events.size()), -1);
    for (int e = 0; e < n; ++e) {
      const int fd = events[e].data.fd;
      if (fd == listener) {
        for (;;) {
          const int client = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
          if (client < 0) break;
          const int one = 1;
          setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
          epoll_event cev{};
          // Edge-triggered: an event reports a change only once, so reading and writing must go on
          // until the socket would block.
          cev.events = EPOLLIN | EPOLLOUT | EPOLLET | EPOLLRDHUP;
          cev.data.fd = client;
          connections[client];
          epoll_ctl(ep, EPOLL_CTL_ADD, client, &cev);
        }
        continue;
      }
      auto it = connections.find(fd);
      if (it == connections.end()) continue;
      TConnection& c = it->second;
      bool alive = true;
      if (events[e].events & EPOLLIN) {
        for (;;) {
          const ssize_t got = recv(fd, buf, sizeof buf, 0);
          if (got > 0) {
            c.In.append(buf, static_cast<std::size_t>(got));
            continue;
          }
          // Even when the peer has finished sending, the requests already read are answered below
          // as far as the socket takes the bytes at once.
          if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) alive = false;
          break;
        }
        if (!Serve(c)) alive = false;
      }
      // Also runs for events without input, to continue a response that was cut short.
      if (!Flush(fd, c)) alive = false;
      if (!alive) drop(fd);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PAGES [PORT] [THREADS]\n", argv[0]);
    return 2;
  }
  Pages = std::atol(argv[1]);
  const int port = argc > 2 ? std::atoi(argv[2]) : 0;
  const int threads = argc > 3 ? std::atoi(argv[3]) : 4;
  // atol gives 0 for text that is no number, so that ends here too.
  if (Pages < 1 || threads < 1) return 2;
  // Non-blocking, or a worker's accept loop would hang once no client is waiting.
  const int listener = ListenOnLoopback(port, SOCK_NONBLOCK);
  if (listener < 0) return 1;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) workers.emplace_back(Worker, listener);
  // Workers loop forever, so the server runs until it is killed.
  for (std::thread& w : workers) w.join();
}
