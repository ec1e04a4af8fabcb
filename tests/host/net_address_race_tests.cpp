// The staggered attempts over a name's addresses, against attempts that connect, fail or stay
// silent after given times on a virtual clock: who starts when, in which order of the families, who
// wins, and that every other attempt is closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "net/address_race.h"
#include "net/socket_errors.h"
#include "net_test_support.h"

namespace cz::net {
namespace {

constexpr Millis kNever = -1;
// Two address families, by numbers of their own: the race only tells them apart.
constexpr int v6 = 23;
constexpr int v4 = 2;

struct Plan {
  int refusedAtOnce = 0;   // start() fails with this error
  Millis finishesAfter = kNever;
  int error = 0;           // how it finishes: 0 connects
  int family = v6;
};

class ScriptedAttempts : public ConnectAttempts {
public:
  explicit ScriptedAttempts(std::vector<Plan> plans)
      : plans_(std::move(plans)), startedAt_(plans_.size(), kNever) {}

  int start(std::size_t index) override {
    startedAt_[index] = now_;
    return plans_[index].refusedAtOnce;
  }
  // Moves the clock on to the first finish within `wait`, or by `wait`.
  std::vector<std::size_t> finished(const std::vector<std::size_t>& open, Millis wait) override {
    Millis first = now_ + wait;
    for (std::size_t i : open) {
      if (plans_[i].finishesAfter != kNever) first = std::min(first, startedAt_[i] + plans_[i].finishesAfter);
    }
    now_ = std::max(now_, first);
    std::vector<std::size_t> done;
    for (std::size_t i : open) {
      if (plans_[i].finishesAfter != kNever && startedAt_[i] + plans_[i].finishesAfter <= now_) done.push_back(i);
    }
    return done;
  }
  int outcome(std::size_t index) override { return plans_[index].error; }
  void drop(std::size_t index) override { dropped.insert(index); }
  Millis now() override { return now_; }

  std::vector<Millis> starts() const { return startedAt_; }
  std::set<std::size_t> dropped;

private:
  std::vector<Plan> plans_;
  std::vector<Millis> startedAt_;
  Millis now_ = 0;
};

TEST(NetAddressRace, TheFamiliesAlternateFromTheFirstAddressOnEachKeepingItsOrder) {
  const struct {
    std::vector<int> families;
    std::vector<std::size_t> order;
  } rows[] = {
      {{}, {}},
      {{v6}, {0}},
      {{v6, v6, v6}, {0, 1, 2}},
      {{v6, v4, v6, v4}, {0, 1, 2, 3}},
      {{v6, v6, v6, v4}, {0, 3, 1, 2}},
      {{v6, v6, v4, v4, v6}, {0, 2, 1, 3, 4}},
      {{v4, v6, v6, v6}, {0, 1, 2, 3}},
      {{v4, v4, v6, v6}, {0, 2, 1, 3}},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(attemptOrder(row.families), row.order) << ::testing::PrintToString(row.families);
  }
}

TEST(NetAddressRace, AttemptsAreStaggeredTheFirstToConnectWinsAndTheOthersAreClosed) {
  const Plan silent{};
  const Plan connects{0, 10, 0};
  const Plan silent4{0, kNever, 0, v4};
  const Plan connects4{0, 10, 0, v4};
  // A name whose resolver lists 25 IPv6 addresses that drop the connection silently before its one
  // IPv4 address.
  std::vector<Plan> deadV6ThenV4(25, silent);
  deadV6ThenV4.push_back(connects4);
  std::vector<Millis> deadV6ThenV4Starts(26, kNever);
  deadV6ThenV4Starts[0] = 0;
  deadV6ThenV4Starts[25] = 250;
  struct Case {
    const char* name;
    std::vector<Plan> plans;
    std::string expected;       // "winner N", "failed <error>" or the exception
    std::vector<Millis> starts;  // each attempt's start; -1: never started
    std::set<std::size_t> dropped;
    Millis bound = 900;
  };
  const std::string timedOut = "SocketError 10060: Socket Error # 10060\r\nConnection timed out.";
  const std::vector<Case> cases = {
      {"the first is silent: the second starts 250 ms later and wins", {silent, connects}, "winner 1", {0, 250}, {0}},
      {"the first fails: the second starts at once", {Plan{0, 20, wsa::kConnectionRefused}, connects}, "winner 1",
       {0, 20}, {0}},
      {"the first is refused at once: so is the second's start", {Plan{wsa::kConnectionRefused}, connects}, "winner 1",
       {0, 0}, {0}},
      {"two silent, the third wins; both silent ones are closed", {silent, silent, connects}, "winner 2", {0, 250, 500},
       {0, 1}},
      {"the second connects before the slow first", {Plan{0, 600, 0}, connects}, "winner 1", {0, 250}, {0}},
      {"the first connects before the second's turn", {connects, connects}, "winner 0", {0, kNever}, {}},
      {"every address fails: the last error", {Plan{0, 10, wsa::kConnectionRefused}, Plan{0, 10, 10065}},
       "failed 10065", {0, 10}, {0, 1}},
      {"all silent: the bound ends them all", {silent, silent, silent, silent, silent}, timedOut,
       {0, 250, 500, 750, kNever}, {0, 1, 2, 3}},
      {"25 silent IPv6 addresses, then IPv4: the IPv4 one goes second and wins well within the connect bound",
       deadV6ThenV4, "winner 25", deadV6ThenV4Starts, {0}, 5000},
      {"two of each family, silent, then IPv6: they alternate, each family in its order",
       {silent, silent, silent4, silent4, connects}, "winner 4", {0, 500, 250, 750, 1000}, {0, 1, 2, 3}, 2000},
      {"IPv4 listed first goes first", {silent4, silent, connects, silent4}, "winner 2", {0, 250, 750, 500},
       {0, 1, 3}},
      {"an IPv6 start refused at once: the IPv4 address goes at once", {Plan{wsa::kConnectionRefused}, connects,
       connects4}, "winner 2", {0, kNever, 0}, {0}},
      {"all silent over both families: the bound ends them all, alternating",
       {silent, silent, silent, silent4}, timedOut, {0, 500, 750, 250}, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedAttempts attempts(c.plans);
    const std::string got = test::outcome([&] {
      std::vector<int> families;
      for (const Plan& p : c.plans) families.push_back(p.family);
      const RaceResult r = raceAddresses(attempts, families, Deadline::at(c.bound));
      return r.connected ? "winner " + std::to_string(r.winner) : "failed " + std::to_string(r.lastError);
    });
    EXPECT_EQ(got, c.expected == timedOut ? timedOut : test::body(c.expected));
    EXPECT_EQ(attempts.starts(), c.starts);
    EXPECT_EQ(attempts.dropped, c.dropped);
  }
}

}  // namespace
}  // namespace cz::net
