// The name lookup's thread against a stand-in for the system's resolver that the test holds and
// releases: a request never waits past its deadline, the lookup it leaves behind is the only one, and
// its result goes to the next request for the same name.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/name_lookup.h"
#include "net/socket_errors.h"
#include "net_test_support.h"

namespace cz::net {
namespace {

// The resolver stand-in: each name lookup waits until the test lets it answer.
struct Resolver {
  std::mutex mutex;
  std::condition_variable changed;
  bool answering = false;
  std::vector<std::string> asked;  // the names looked up, in order
};
Resolver resolver;

LookupResult standIn(const std::string& host, std::uint16_t port, bool numericOnly) {
  LookupResult result;
  if (numericOnly) {
    result.error = host == "127.0.0.1" ? 0 : wsa::kHostNotFound;
    if (result.error == 0) result.addresses.push_back({2, host + ":" + std::to_string(port)});
    return result;
  }
  std::unique_lock<std::mutex> lock(resolver.mutex);
  resolver.asked.push_back(host);
  resolver.changed.wait(lock, [] { return resolver.answering; });
  result.addresses.push_back({2, host + ":" + std::to_string(port)});
  return result;
}

void letAnswer(bool answering) {
  std::lock_guard<std::mutex> lock(resolver.mutex);
  resolver.answering = answering;
  resolver.changed.notify_all();
}

std::vector<std::string> asked() {
  std::lock_guard<std::mutex> lock(resolver.mutex);
  return resolver.asked;
}

std::string lookUp(NameLookup& lookup, const std::string& host, Millis bound) {
  return test::outcome([&] {
    std::string found;
    for (const SocketAddress& a : lookup.addresses(host, 80, Deadline::in(bound))) found += a.bytes;
    return found;
  });
}

void waitUntilIdle(NameLookup& lookup) {
  const Deadline limit = Deadline::in(5000);
  while (lookup.busy() && !limit.passed()) std::this_thread::yield();
}

TEST(NetNameLookup, AbandonedLookupIsTheOnlyOneAndServesTheNextRequestForItsName) {
  const std::string tryAgain = test::socketFailure(11002, "Host not found, try again later.");
  NameLookup lookup(standIn);
  letAnswer(false);

  // A numeric address is read at once, whatever runs.
  EXPECT_EQ(lookUp(lookup, "127.0.0.1", 0), test::body("127.0.0.1:80"));

  const Millis start = monotonicMillis();
  EXPECT_EQ(lookUp(lookup, "time.example", 100), tryAgain);
  EXPECT_LT(monotonicMillis() - start, 2000);
  EXPECT_TRUE(lookup.busy());
  // Another name waits for the one left behind instead of starting a second lookup.
  EXPECT_EQ(lookUp(lookup, "other.example", 100), tryAgain);
  EXPECT_EQ(lookUp(lookup, "time.example", 100), tryAgain);
  EXPECT_EQ(asked(), std::vector<std::string>{"time.example"});

  // Once it answers, the next request for its name takes the result without asking again.
  letAnswer(true);
  waitUntilIdle(lookup);
  EXPECT_EQ(lookUp(lookup, "time.example", 100), test::body("time.example:80"));
  EXPECT_EQ(asked(), std::vector<std::string>{"time.example"});
  // Taken once: the next request asks anew, and so does another name.
  EXPECT_EQ(lookUp(lookup, "time.example", 1000), test::body("time.example:80"));
  EXPECT_EQ(lookUp(lookup, "other.example", 1000), test::body("other.example:80"));
  EXPECT_EQ(asked(), (std::vector<std::string>{"time.example", "time.example", "other.example"}));
}

}  // namespace
}  // namespace cz::net
