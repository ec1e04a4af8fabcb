// The clock correction's request, timed with the program's own HTTP client and the time page's
// settings: in each round a new client makes its first request on a new connection, then the
// following ones on the connection it keeps. Built for Windows (run under Wine) and for the host.
//
//   bench_http --url <http://...> [--rounds N] [--kept K]
//       "fresh <ms>" and "kept <ms>" a line; "dropped" when a kept connection was not there for the
//       next request. One round before the others warms up the system's first-use costs and is not
//       printed.
//   bench_http --url <http://...> --failing N
//       N requests in a row, each by a new client, that are expected to fail, as the clock
//       correction's cycles against a server or resolver that does not answer: "failed <ms> <code>"
//       a line, the code being the socket error's number.
#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "net/http.h"

namespace {

// Not <chrono>: in C++20 it holds a literal that the narrow execution character set (code page 936)
// cannot represent.
double nowMs() {
#ifdef _WIN32
  static const double ticksPerMs = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart) / 1000.0;
  }();
  LARGE_INTEGER t;
  QueryPerformanceCounter(&t);
  return static_cast<double>(t.QuadPart) / ticksPerMs;
#else
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  std::string url;
  int rounds = 10, kept = 10, failing = 0;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (!std::strcmp(argv[i], "--url"))
      url = argv[i + 1];
    else if (!std::strcmp(argv[i], "--rounds"))
      rounds = std::stoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--kept"))
      kept = std::stoi(argv[i + 1]);
    else if (!std::strcmp(argv[i], "--failing"))
      failing = std::stoi(argv[i + 1]);
  }
  if (url.empty()) {
    std::fprintf(stderr, "usage: bench_http --url <http://...> [--rounds N] [--kept K] | [--failing N]\n");
    return 2;
  }
  for (int i = 0; i < failing; ++i) {
    cz::net::HttpClient client(cz::net::ClientSettings::timePage());
    const double start = nowMs();
    try {
      client.get(url);
      std::printf("error the request did not fail\n");
      return 1;
    } catch (const cz::SocketError& e) {
      std::printf("failed %.3f %d\n", nowMs() - start, e.code());
    } catch (const std::exception& e) {
      std::printf("failed %.3f %s\n", nowMs() - start, e.what());
    }
  }
  if (failing > 0) return 0;
  try {
    for (int round = -1; round < rounds; ++round) {
      cz::net::HttpClient client(cz::net::ClientSettings::timePage());
      const bool shown = round >= 0;
      double start = nowMs();
      client.get(url);
      if (shown) std::printf("fresh %.3f\n", nowMs() - start);
      for (int k = 0; k < kept; ++k) {
        const bool wasConnected = client.connected();
        start = nowMs();
        client.get(url);
        const double ms = nowMs() - start;
        if (!shown) continue;
        std::printf(wasConnected ? "kept %.3f\n" : "dropped %.3f\n", ms);
      }
    }
  } catch (const std::exception& e) {
    std::printf("error %s\n", e.what());
    return 1;
  }
  return 0;
}
