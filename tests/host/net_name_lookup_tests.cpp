// The name lookups' threads against a stand-in for the system's resolver that holds the names (or
// one query of a name) the test chooses and answers the others at once, with the race over the
// answers connecting to the first address it tries: a request never waits past its deadline, a name
// has at most one lookup per query, whose result goes to the next request for it, a name that hangs
// holds no other name, a new name finds the lookups in flight capped, and a failure on the lookup's
// thread fails its request alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/address_race.h"
#include "net/name_lookup.h"
#include "net/socket_errors.h"
#include "net_test_support.h"

namespace cz::net {
namespace {

constexpr int v4 = 2;
constexpr int v6 = 23;

// The resolver stand-in: a lookup of a held name ("name", or "name/AAAA" for that query alone)
// waits until the test lets it go.
struct Resolver {
  std::mutex mutex;
  std::condition_variable changed;
  std::set<std::string> held;
  std::set<std::string> failOnce;   // names whose next lookup fails with 11001
  std::set<std::string> noMemory;   // names whose lookup throws std::bad_alloc
  std::vector<std::string> asked;   // "name/A" or "name/AAAA", in order
  bool ipv6 = true;                 // what the machine's addresses say
};
Resolver resolver;

std::string key(const std::string& host, AddressQuery query) { return host + (query == AddressQuery::AAAA ? "/AAAA" : "/A"); }

// An address as the stand-in makes it: a family byte, the port's two bytes where a sockaddr holds
// them, and the name.
SocketAddress address(int family, const std::string& name) {
  return {family, std::string(1, static_cast<char>(family)) + std::string(3, '\0') + name};
}

std::string describe(const SocketAddress& a) {
  const int port = static_cast<unsigned char>(a.bytes[2]) * 256 + static_cast<unsigned char>(a.bytes[3]);
  return a.bytes.substr(4) + ":" + std::to_string(port) + (a.family == v6 ? " (IPv6)" : "");
}

LookupResult standIn(const std::string& host, AddressQuery query) {
  LookupResult result;
  if (query == AddressQuery::Any) {
    result.error = host == "127.0.0.1" ? 0 : wsa::kHostNotFound;
    if (result.error == 0) result.addresses.push_back(address(v4, host));
    return result;
  }
  std::unique_lock<std::mutex> lock(resolver.mutex);
  resolver.asked.push_back(key(host, query));
  resolver.changed.wait(lock, [&] { return resolver.held.count(host) == 0 && resolver.held.count(key(host, query)) == 0; });
  if (resolver.noMemory.count(host) != 0) throw std::bad_alloc();
  if (resolver.failOnce.erase(host) != 0) {
    result.error = wsa::kHostNotFound;
    return result;
  }
  result.addresses.push_back(address(query == AddressQuery::AAAA ? v6 : v4, host));
  return result;
}

bool machineHasIpv6() {
  std::lock_guard<std::mutex> lock(resolver.mutex);
  return resolver.ipv6;
}

// Whether both lookups are made is the race's affair when both answer; most cases here have the
// machine without IPv6, so that one lookup per name makes the outcome certain.
void hold(const std::vector<std::string>& names, bool ipv6 = false) {
  std::lock_guard<std::mutex> lock(resolver.mutex);
  resolver.held.insert(names.begin(), names.end());
  resolver.asked.clear();
  resolver.ipv6 = ipv6;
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

std::vector<std::string> sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// The lookups asked for, sorted, once the resolver has been asked `count` times: a lookup's thread
// may ask after its request has given up.
std::vector<std::string> askedOnce(std::size_t count) {
  const Deadline limit = Deadline::in(10'000);
  while (asked().size() < count && !limit.passed()) std::this_thread::yield();
  return sorted(asked());
}

// Attempts that connect at once: the race's winner is the first address it tries.
class InstantAttempts : public ConnectAttempts {
public:
  int start(std::size_t) override { return 0; }
  std::vector<std::size_t> finished(const std::vector<std::size_t>& open, Millis) override { return open; }
  int outcome(std::size_t) override { return 0; }
  void drop(std::size_t) override {}
};

// What a request for the host comes to: the address it connects to, or its failure.
std::string lookUp(NameLookup& lookup, const std::string& host, Millis bound, std::uint16_t port = 80) {
  return test::outcome([&] {
    const Deadline deadline = Deadline::in(bound);
    const std::unique_ptr<NameLookup::Answers> answers = lookup.lookUp(host, port);
    InstantAttempts attempts;
    const RaceResult race = raceAddresses(attempts, *answers, deadline);
    return describe(answers->addresses().at(race.winner));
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
  NameLookup lookup(standIn, machineHasIpv6);
  hold({"time.example"});

  // A numeric address is read at once, whatever runs.
  EXPECT_EQ(lookUp(lookup, "127.0.0.1", 10'000), test::body("127.0.0.1:80"));

  const Millis start = monotonicMillis();
  EXPECT_EQ(lookUp(lookup, "time.example", 100), tryAgain);
  EXPECT_LT(monotonicMillis() - start, 5000);
  EXPECT_TRUE(lookup.busy());
  ASSERT_EQ(askedOnce(1), (std::vector<std::string>{"time.example/A"}));
  // Another name is asked for on its own and answers, while the first still hangs.
  EXPECT_EQ(lookUp(lookup, "maker.example", 10'000), test::body("maker.example:80"));
  EXPECT_TRUE(lookup.busy());
  // The hanging name's next request waits for the lookups left behind instead of starting others.
  EXPECT_EQ(lookUp(lookup, "time.example", 100), tryAgain);
  EXPECT_EQ(asked(), (std::vector<std::string>{"time.example/A", "maker.example/A"}));

  // Once it answers, the next request for its name takes the results without asking again.
  release("time.example");
  const Deadline limit = Deadline::in(10'000);
  while (lookup.busy() && !limit.passed()) std::this_thread::yield();
  EXPECT_EQ(lookUp(lookup, "time.example", 100), test::body("time.example:80"));
  EXPECT_EQ(asked().size(), 2u);
  // Taken once: the next request asks anew, and so does the other name.
  EXPECT_EQ(lookUp(lookup, "time.example", 10'000), test::body("time.example:80"));
  EXPECT_EQ(lookUp(lookup, "maker.example", 10'000), test::body("maker.example:80"));
  EXPECT_EQ(asked(), (std::vector<std::string>{"time.example/A", "maker.example/A", "time.example/A",
                                                "maker.example/A"}));
  releaseAll(lookup);
}

TEST(NetNameLookup, ANewNameFailsAtOnceWhileTheCapOfNamesInFlightIsFull) {
  NameLookup lookup(standIn, machineHasIpv6);
  std::vector<std::string> hanging;
  std::vector<std::string> queries;
  for (std::size_t i = 1; i <= kNamesInFlight; ++i) {
    hanging.push_back("hanging" + std::to_string(i) + ".example");
    queries.push_back(hanging.back() + "/A");
    queries.push_back(hanging.back() + "/AAAA");
  }
  // Both lookups of each name hang: four names hold eight threads, and fill the cap.
  hold(hanging, true);
  for (const std::string& name : hanging) EXPECT_EQ(lookUp(lookup, name, 0), tryAgain) << name;
  ASSERT_EQ(askedOnce(queries.size()), sorted(queries));

  // Full: a new name is not asked for and fails without waiting out its bound.
  const Millis start = monotonicMillis();
  EXPECT_EQ(lookUp(lookup, "new.example", 60'000), tryAgain);
  EXPECT_LT(monotonicMillis() - start, 30'000);
  // A name in flight still waits for its own lookups within its bound, and asks nothing anew.
  EXPECT_EQ(lookUp(lookup, hanging[0], 100), tryAgain);
  EXPECT_EQ(sorted(asked()), sorted(queries));

  // A request that finds its name answering takes the results, which frees a place for a new name.
  release(hanging[0]);
  const auto either = [](const std::string& got, const std::string& name) {
    return got == test::body(name + ":80 (IPv6)") || got == test::body(name + ":80");
  };
  const std::string got = lookUp(lookup, hanging[0], 10'000);
  EXPECT_TRUE(either(got, hanging[0])) << got;
  // Once both of its lookups are in, the name no longer counts toward the cap. A request refused
  // meanwhile asks for nothing.
  std::string fresh;
  const Deadline limit = Deadline::in(10'000);
  do {
    fresh = lookUp(lookup, "new.example", 10'000);
  } while (fresh == tryAgain && !limit.passed());
  EXPECT_TRUE(either(fresh, "new.example")) << fresh;
  queries.push_back("new.example/A");
  queries.push_back("new.example/AAAA");
  EXPECT_EQ(askedOnce(queries.size()), sorted(queries));
  EXPECT_TRUE(lookup.busy());
  releaseAll(lookup);
}

// Requests on several threads for one held name share its lookups, and each gets the whole result.
TEST(NetNameLookup, RequestsWaitingForTheSameLookupEachGetItsResult) {
  NameLookup lookup(standIn, machineHasIpv6);
  hold({"shared.example"});
  std::vector<std::string> got(3);
  std::vector<std::thread> requests;
  for (std::string& g : got) requests.emplace_back([&] { g = lookUp(lookup, "shared.example", 60'000); });
  // Waits until the lookup runs; a request that comes later joins it all the same.
  askedOnce(1);
  release("shared.example");
  for (std::thread& t : requests) t.join();
  for (const std::string& g : got) EXPECT_EQ(g, test::body("shared.example:80"));
  releaseAll(lookup);
}

// The A and AAAA lookups go apart: a resolver that drops AAAA queries holds only that lookup, and
// each request connects to the IPv4 address within its bound. The AAAA lookup left running is
// joined, not asked again; the A lookup is asked anew for each request.
TEST(NetNameLookup, AnAaaaLookupThatHangsHoldsNoRequest) {
  NameLookup lookup(standIn, machineHasIpv6);
  hold({"time.example/AAAA"}, true);
  for (int cycle = 0; cycle < 3; ++cycle) {
    SCOPED_TRACE(cycle);
    EXPECT_EQ(lookUp(lookup, "time.example", 5000), test::body("time.example:80"));
  }
  EXPECT_EQ(askedOnce(4), (std::vector<std::string>{"time.example/A", "time.example/A", "time.example/A",
                                                     "time.example/AAAA"}));
  releaseAll(lookup);
}

// Where the machine has no IPv6 address but loopback and link-local ones, no AAAA query is made.
TEST(NetNameLookup, NoAaaaLookupWithoutAnIpv6Address) {
  NameLookup lookup(standIn, machineHasIpv6);
  hold({}, false);
  EXPECT_EQ(lookUp(lookup, "time.example", 10'000), test::body("time.example:80"));
  EXPECT_EQ(asked(), (std::vector<std::string>{"time.example/A"}));
  releaseAll(lookup);
}

// A name is looked up by itself in lower case, whatever its case and the request's port: one hanging
// name asked for on many ports holds one place, not one per port, and each request gets its own port.
TEST(NetNameLookup, LookupsGoByTheNameInLowerCaseWithoutThePort) {
  NameLookup lookup(standIn, machineHasIpv6);
  hold({"hanging.example"});
  for (std::uint16_t port = 1; port <= kNamesInFlight + 1; ++port) {
    EXPECT_EQ(lookUp(lookup, port % 2 ? "HANGING.Example" : "hanging.example", 0, port), tryAgain) << port;
  }
  EXPECT_EQ(askedOnce(1), (std::vector<std::string>{"hanging.example/A"}));
  // Not capped: the other names are looked up.
  EXPECT_EQ(lookUp(lookup, "other.example", 10'000, 8080), test::body("other.example:8080"));
  release("hanging.example");
  std::vector<std::string> got(2);
  std::thread a([&] { got[0] = lookUp(lookup, "Hanging.Example", 10'000, 81); });
  std::thread b([&] { got[1] = lookUp(lookup, "hanging.example", 10'000, 8081); });
  a.join();
  b.join();
  EXPECT_EQ(got[0], test::body("hanging.example:81"));
  EXPECT_EQ(got[1], test::body("hanging.example:8081"));
  releaseAll(lookup);
}

// A failure that comes after its request has given up is not kept: the next request asks again.
// (A success that comes then is kept for it: see the first case.)
TEST(NetNameLookup, AFailureThatComesAfterItsRequestGaveUpIsNotKept) {
  NameLookup lookup(standIn, machineHasIpv6);
  hold({"flaky.example"}, false);
  {
    std::lock_guard<std::mutex> lock(resolver.mutex);
    resolver.failOnce.insert("flaky.example");
  }
  EXPECT_EQ(lookUp(lookup, "flaky.example", 100), tryAgain);
  ASSERT_EQ(askedOnce(1), (std::vector<std::string>{"flaky.example/A"}));
  release("flaky.example");
  const Deadline limit = Deadline::in(10'000);
  while (lookup.busy() && !limit.passed()) std::this_thread::yield();
  EXPECT_EQ(lookUp(lookup, "flaky.example", 10'000), test::body("flaky.example:80"));
  EXPECT_EQ(asked(), (std::vector<std::string>{"flaky.example/A", "flaky.example/A"}));
  releaseAll(lookup);
}

// std::bad_alloc on a lookup's thread fails its request as out of buffers, as on the caller's side,
// and leaves the program and the other names alone.
TEST(NetNameLookup, NoMemoryOnTheLookupsThreadFailsItsRequestAlone) {
  NameLookup lookup(standIn, machineHasIpv6);
  hold({}, false);
  {
    std::lock_guard<std::mutex> lock(resolver.mutex);
    resolver.noMemory.insert("nomemory.example");
  }
  EXPECT_EQ(lookUp(lookup, "nomemory.example", 10'000), test::socketFailure(10055, "No buffer space available."));
  EXPECT_EQ(lookUp(lookup, "time.example", 10'000), test::body("time.example:80"));
  {
    std::lock_guard<std::mutex> lock(resolver.mutex);
    resolver.noMemory.clear();
  }
  releaseAll(lookup);
}

}  // namespace
}  // namespace cz::net
