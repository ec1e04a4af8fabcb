// The name lookups' threads against a stand-in for the system's resolver that holds the names the
// test chooses and answers the others at once: a request never waits past its deadline, a name has
// at most one lookup, whose result goes to the next request for it, a name that hangs holds no other
// name, and a new name finds the lookups in flight capped.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/name_lookup.h"
#include "net/socket_errors.h"
#include "net_test_support.h"

namespace cz::net {
namespace {

// The resolver stand-in: a lookup of a held name waits until the test lets it go.
struct Resolver {
  std::mutex mutex;
  std::condition_variable changed;
  std::set<std::string> held;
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
  resolver.changed.wait(lock, [&] { return resolver.held.count(host) == 0; });
  result.addresses.push_back({2, host + ":" + std::to_string(port)});
  return result;
}

void hold(const std::vector<std::string>& names) {
  std::lock_guard<std::mutex> lock(resolver.mutex);
  resolver.held.insert(names.begin(), names.end());
  resolver.asked.clear();
}

void release(const std::string& name) {
  std::lock_guard<std::mutex> lock(resolver.mutex);
  resolver.held.erase(name);
  resolver.changed.notify_all();
}

std::vector<std::string> asked() {
  std::lock_guard<std::mutex> lock(resolver.mutex);
  return resolver.asked;
}

// The names asked for so far, in order, once the resolver has been asked `count` times: a lookup's
// thread may ask after its request has given up.
std::vector<std::string> askedOnce(std::size_t count) {
  const Deadline limit = Deadline::in(10'000);
  while (asked().size() < count && !limit.passed()) std::this_thread::yield();
  return asked();
}

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

std::string lookUp(NameLookup& lookup, const std::string& host, Millis bound) {
  return test::outcome([&] {
    std::string found;
    for (const SocketAddress& a : lookup.addresses(host, 80, Deadline::in(bound))) found += a.bytes;
    return found;
  });
}

// Lets every held name go and waits until no lookup runs any more.
void releaseAll(NameLookup& lookup) {
  {
    std::lock_guard<std::mutex> lock(resolver.mutex);
    resolver.held.clear();
    resolver.changed.notify_all();
  }
  const Deadline limit = Deadline::in(10'000);
  while (lookup.busy() && !limit.passed()) std::this_thread::yield();
  EXPECT_FALSE(lookup.busy());
}

const std::string tryAgain = test::socketFailure(11002, "Host not found, try again later.");

TEST(NetNameLookup, AHangingNameHoldsOnlyItsOwnRequestsAndServesTheNextOneWhenItAnswers) {
  NameLookup lookup(standIn);
  hold({"time.example"});

  // A numeric address is read at once, whatever runs.
  EXPECT_EQ(lookUp(lookup, "127.0.0.1", 0), test::body("127.0.0.1:80"));

  const Millis start = monotonicMillis();
  EXPECT_EQ(lookUp(lookup, "time.example", 100), tryAgain);
  EXPECT_LT(monotonicMillis() - start, 5000);
  EXPECT_TRUE(lookup.busy());
  ASSERT_EQ(askedOnce(1), std::vector<std::string>{"time.example"});
  // Another name is asked for on its own and answers, while the first still hangs.
  EXPECT_EQ(lookUp(lookup, "maker.example", 10'000), test::body("maker.example:80"));
  EXPECT_TRUE(lookup.busy());
  // The hanging name's next request waits for the lookup left behind instead of starting a second one.
  EXPECT_EQ(lookUp(lookup, "time.example", 100), tryAgain);
  EXPECT_EQ(asked(), (std::vector<std::string>{"time.example", "maker.example"}));

  // Once it answers, the next request for its name takes the result without asking again.
  release("time.example");
  const Deadline limit = Deadline::in(10'000);
  while (lookup.busy() && !limit.passed()) std::this_thread::yield();
  EXPECT_EQ(lookUp(lookup, "time.example", 100), test::body("time.example:80"));
  EXPECT_EQ(asked(), (std::vector<std::string>{"time.example", "maker.example"}));
  // Taken once: the next request asks anew, and so does the other name.
  EXPECT_EQ(lookUp(lookup, "time.example", 10'000), test::body("time.example:80"));
  EXPECT_EQ(lookUp(lookup, "maker.example", 10'000), test::body("maker.example:80"));
  EXPECT_EQ(asked(), (std::vector<std::string>{"time.example", "maker.example", "time.example", "maker.example"}));
  releaseAll(lookup);
}

TEST(NetNameLookup, ANewNameFailsAtOnceWhileTheCapOfNamesInFlightIsFull) {
  NameLookup lookup(standIn);
  std::vector<std::string> hanging;
  for (std::size_t i = 1; i <= kNamesInFlight; ++i) hanging.push_back("hanging" + std::to_string(i) + ".example");
  hold(hanging);
  for (const std::string& name : hanging) EXPECT_EQ(lookUp(lookup, name, 0), tryAgain) << name;
  ASSERT_EQ(sorted(askedOnce(hanging.size())), hanging);

  // Full: a new name is not asked for and fails without waiting out its bound.
  const Millis start = monotonicMillis();
  EXPECT_EQ(lookUp(lookup, "new.example", 60'000), tryAgain);
  EXPECT_LT(monotonicMillis() - start, 30'000);
  // A name in flight still waits for its own lookup within its bound, and asks nothing anew.
  EXPECT_EQ(lookUp(lookup, hanging[0], 100), tryAgain);
  EXPECT_EQ(sorted(asked()), hanging);

  // A request that finds its name answering takes the result, which frees a place for a new name.
  release(hanging[0]);
  EXPECT_EQ(lookUp(lookup, hanging[0], 10'000), test::body(hanging[0] + ":80"));
  EXPECT_EQ(lookUp(lookup, "new.example", 10'000), test::body("new.example:80"));
  std::vector<std::string> expected = hanging;
  expected.push_back("new.example");
  EXPECT_EQ(sorted(asked()), expected);
  EXPECT_TRUE(lookup.busy());
  releaseAll(lookup);
}

// Requests on several threads for one held name share its lookup, and each gets the whole result.
TEST(NetNameLookup, RequestsWaitingForTheSameLookupEachGetItsResult) {
  NameLookup lookup(standIn);
  hold({"shared.example"});
  std::vector<std::string> got(3);
  std::vector<std::thread> requests;
  for (std::string& g : got) requests.emplace_back([&] { g = lookUp(lookup, "shared.example", 60'000); });
  // Waits until the lookup runs; a request that comes later joins it all the same.
  const Deadline limit = Deadline::in(10'000);
  while (asked().empty() && !limit.passed()) std::this_thread::yield();
  release("shared.example");
  for (std::thread& t : requests) t.join();
  for (const std::string& g : got) EXPECT_EQ(g, test::body("shared.example:80"));
  releaseAll(lookup);
}

}  // namespace
}  // namespace cz::net
