// The staggered attempts over a name's addresses, against attempts that connect, fail or stay
// silent after given times on a virtual clock: who starts when, in which order of the families, who
// wins, and that every other attempt is closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "net/address_race.h"
#include "net/socket_errors.h"
#include "net_test_support.h"

namespace cz::net {
namespace {

// Marks both an attempt that never finishes and, in `starts()`, one that never started.
constexpr Millis kNever = -1;
// Two address families, by numbers of their own: the race only tells them apart.
constexpr int v6 = 23;
constexpr int v4 = 2;

// Scripts one address's attempt: it may be refused at start, and may finish a set time after it
// started.
struct Plan {
  int refusedAtOnce = 0;   // start() fails with this error
  // Counted from the attempt's own start, not from zero.
  Millis finishesAfter = kNever;
  int error = 0;           // how it finishes: 0 connects
  int family = v6;
};

// A fake connect layer on a virtual clock: `start` stamps the time, and `finished` jumps the clock
// instead of waiting. The lookup test shares that clock with the lookups through the reference.
class ScriptedAttempts : public ConnectAttempts {
public:
  explicit ScriptedAttempts(std::vector<Plan> plans, Millis& clock)
      : plans_(std::move(plans)), startedAt_(plans_.size(), kNever), now_(clock) {}
  // Without a shared clock the attempts run on their own, starting at zero.
  explicit ScriptedAttempts(std::vector<Plan> plans) : ScriptedAttempts(std::move(plans), ownClock_) {}

  // An address that a lookup has brought, by its name in the log.
  void add(const Plan& plan, std::string name) {
    // Plans, start times and names grow together, so an address added by a lookup takes the next
    // attempt index.
    plans_.push_back(plan);
    startedAt_.push_back(kNever);
    names_.push_back(std::move(name));
  }

  int start(std::size_t index) override {
    startedAt_[index] = now_;
    // Only attempts added with a name are logged, so the first race test leaves `log` empty.
    if (index < names_.size()) log += (log.empty() ? "" : " ") + names_[index] + "@" + std::to_string(now_);
    // A nonzero value means the start itself failed.
    return plans_[index].refusedAtOnce;
  }
  // Moves the clock on to the first finish within `wait`, or by `wait`.
  std::vector<std::size_t> finished(const std::vector<std::size_t>& open, Millis wait) override {
    // E.g. attempt 0 silent and attempt 1 started at 250 with finishesAfter 10: first = min(now +
    // wait, 260).
    Millis first = now_ + wait;
    for (std::size_t i : open) {
      if (plans_[i].finishesAfter != kNever) first = std::min(first, startedAt_[i] + plans_[i].finishesAfter);
    }
    // `max` keeps the clock from running backwards when a finish time already lies in the past.
    now_ = std::max(now_, first);
    std::vector<std::size_t> done;
    for (std::size_t i : open) {
      // Every open attempt whose finish has come is reported, several at once if they tie.
      if (plans_[i].finishesAfter != kNever && startedAt_[i] + plans_[i].finishesAfter <= now_) done.push_back(i);
    }
    return done;
  }
  // An error of 0 means the attempt connected.
  int outcome(std::size_t index) override { return plans_[index].error; }
  // Records each attempt the race closes, for comparison with the expected set.
  void drop(std::size_t index) override { dropped.insert(index); }
  Millis now() override { return now_; }

  std::vector<Millis> starts() const { return startedAt_; }
  const std::string& name(std::size_t index) const { return names_[index]; }
  std::set<std::size_t> dropped;
  std::string log;  // "name@moment" of each attempt started, in order

private:
  std::vector<Plan> plans_;
  std::vector<Millis> startedAt_;
  std::vector<std::string> names_;
  Millis ownClock_ = 0;
  Millis& now_;
};

// Trace: {v6, v6, v6, v4} gives {0, 3, 1, 2}: the first address leads, then the first of the other
// family, then alternation, with any leftovers of one family at the end in their own order.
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
    // The race's deadline in virtual milliseconds.
    Millis bound = 900;
  };
  const std::string timedOut = "SocketError 10060: Socket Error # 10060\r\nConnection timed out.";
  // Attempts are staggered 250 ms apart; a failure starts the next one at once. E.g. five silent
  // attempts start at 0, 250, 500 and 750, and the fifth's turn at 1000 lies past the 900 bound.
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
      // The deadline comes just when the next attempt's turn does: that attempt is not started.
      {"the bound ends at the next attempt's turn", {silent, connects}, timedOut, {0, kNever}, {0}, 250},
      {"the bound has passed before the first", {connects}, timedOut, {kNever}, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets fresh attempts on their own clock starting at zero.
    ScriptedAttempts attempts(c.plans);
    const std::string got = test::outcome([&] {
      std::vector<int> families;
      for (const Plan& p : c.plans) families.push_back(p.family);
      // The families come from the plans in listing order, and the race orders them itself.
      const RaceResult r = raceAddresses(attempts, families, Deadline::at(c.bound));
      return r.connected ? "winner " + std::to_string(r.winner) : "failed " + std::to_string(r.lastError);
    });
    // The timeout exception is compared verbatim, the other results through `test::body`.
    EXPECT_EQ(got, c.expected == timedOut ? timedOut : test::body(c.expected));
    EXPECT_EQ(attempts.starts(), c.starts);
    EXPECT_EQ(attempts.dropped, c.dropped);
  }
}

}  // namespace
}  // namespace cz::net

namespace cz::net {
namespace {

// A name's A and AAAA lookups, answering at given moments of the race's virtual clock.
struct LookupPlan {
  // By default a lookup never answers, and an answer carries no error.
  LookupPlan(AddressQuery q, Millis at = kNever, int e = 0, std::vector<Plan> a = {})
      : query(q), answersAt(at), error(e), addresses(std::move(a)) {}
  AddressQuery query;
  Millis answersAt;
  int error;
  std::vector<Plan> addresses;  // named "A1", "A2", ... or "AAAA1", ...
};

// Scripted lookups: each answer appends its addresses to the shared attempts, so the race finds
// them at the next indices.
class ScriptedLookups : public AddressSource {
public:
  ScriptedLookups(std::vector<LookupPlan> plans, ScriptedAttempts& attempts, Millis& clock)
      : plans_(std::move(plans)), answered_(plans_.size(), false), attempts_(attempts), now_(clock) {}

  std::vector<LookupAnswer> answered() override {
    // In the order they answer.
    std::vector<std::size_t> due;
    for (std::size_t i = 0; i < plans_.size(); ++i) {
      if (!answered_[i] && plans_[i].answersAt != kNever && plans_[i].answersAt <= now_) due.push_back(i);
    }
    // Due answers come out in time order; `stable_sort` keeps listing order among ties.
    std::stable_sort(due.begin(), due.end(), [&](std::size_t a, std::size_t b) {
      return plans_[a].answersAt < plans_[b].answersAt;
    });
    std::vector<LookupAnswer> answers;
    for (std::size_t i : due) {
      answered_[i] = true;
      LookupAnswer answer{plans_[i].query, plans_[i].error, {}};
      const std::string prefix = plans_[i].query == AddressQuery::A ? "A" : "AAAA";
      for (std::size_t k = 0; k < plans_[i].addresses.size(); ++k) {
        answer.families.push_back(plans_[i].addresses[k].family);
        // Addresses are numbered from 1 within their lookup, e.g. "A1", "AAAA2".
        attempts_.add(plans_[i].addresses[k], prefix + std::to_string(k + 1));
      }
      answers.push_back(std::move(answer));
    }
    return answers;
  }
  bool pending(AddressQuery query) const override {
    for (std::size_t i = 0; i < plans_.size(); ++i) {
      // `Any` matches every unanswered lookup; a lookup that never answers stays pending for good.
      if (!answered_[i] && (query == AddressQuery::Any || plans_[i].query == query)) return true;
    }
    return false;
  }
  // Moves the clock on to the first answer within `wait`, or by `wait`.
  void waitForAnswer(Millis wait) override {
    Millis until = now_ + wait;
    for (std::size_t i = 0; i < plans_.size(); ++i) {
      // E.g. now 0, wait 50 and A due at 20: the clock moves to 20. `max` keeps an overdue answer
      // from moving the clock back.
      if (!answered_[i] && plans_[i].answersAt != kNever) until = std::min(until, std::max(now_, plans_[i].answersAt));
    }
    now_ = until;
  }

private:
  std::vector<LookupPlan> plans_;
  std::vector<bool> answered_;
  ScriptedAttempts& attempts_;
  Millis& now_;
};

// RFC 8305's start: the AAAA and A lookups go apart; the attempts start as soon as AAAA answers, or
// 50 ms after A when A answers first, and what a lookup brings later joins the race.
TEST(NetAddressRace, TheLookupsAnswerApartAndTheAttemptsStartAsSoonAsOneHas) {
  const Plan silent6{};
  const Plan connects6{0, 10, 0, v6};
  const Plan refused6{0, 5, wsa::kConnectionRefused, v6};
  const Plan silent4{0, kNever, 0, v4};
  const Plan connects4{0, 10, 0, v4};
  const Plan refused4{0, 5, wsa::kConnectionRefused, v4};
  const std::string tryAgain = test::socketFailure(11002, "Host not found, try again later.");
  const std::string timedOut = test::socketFailure(10060, "Connection timed out.");
  const std::string notFound = test::socketFailure(11001, "Host not found.");
  using Q = AddressQuery;
  struct Case {
    const char* name;
    std::vector<LookupPlan> lookups;
    std::string expected;  // "winner <name>@<moment>", "failed <error>@<moment>" or the exception
    std::string log;       // the attempts started, in order, with their moments
    // The default bound is well past every scripted answer and finish.
    Millis bound = 5000;
  };
  // Trace the first case: A answers at 20, its address starts 50 ms later at 70 and connects 10 ms
  // after that, at 80. In the fourth, AAAA at 40 starts its address at once and A1 follows 250 ms
  // later, at 290.
  const std::vector<Case> cases = {
      {"AAAA silent: A's address goes 50 ms after A answers",
       {{Q::AAAA}, {Q::A, 20, 0, {connects4}}}, "winner A1@80", "A1@70"},
      {"A silent: AAAA's address goes at once", {{Q::AAAA, 20, 0, {connects6}}, {Q::A}}, "winner AAAA1@30", "AAAA1@20"},
      {"AAAA silent and A's address silent: the bound", {{Q::AAAA}, {Q::A, 20, 0, {silent4}}}, timedOut, "A1@70"},
      {"both answer, A first within 50 ms: IPv6 leads once AAAA is in",
       {{Q::AAAA, 40, 0, {silent6}}, {Q::A, 10, 0, {connects4}}}, "winner A1@300", "AAAA1@40 A1@290"},
      {"both answer, AAAA first: A's address joins the race",
       {{Q::AAAA, 10, 0, {silent6}}, {Q::A, 100, 0, {connects4}}}, "winner A1@270", "AAAA1@10 A1@260"},
      {"AAAA answers after A's attempt began: its address joins the race",
       {{Q::AAAA, 400, 0, {connects6, connects6}}, {Q::A, 0, 0, {silent4}}}, "winner AAAA1@410", "A1@50 AAAA1@400"},
      {"AAAA answers while the attempts wait their turn: it goes next",
       {{Q::AAAA, 120, 0, {connects6}}, {Q::A, 0, 0, {silent4, silent4}}}, "winner AAAA1@310", "A1@50 AAAA1@300"},
      {"both silent: the bound, and no attempt", {{Q::AAAA}, {Q::A}}, tryAgain, "", 900},
      {"A fails and AAAA is silent: the bound", {{Q::AAAA}, {Q::A, 10, 11001}}, tryAgain, "", 900},
      {"AAAA fails, A answers: at once", {{Q::AAAA, 5, 11004}, {Q::A, 30, 0, {connects4}}}, "winner A1@40", "A1@30"},
      {"both fail: A's failure", {{Q::AAAA, 5, 11004}, {Q::A, 10, 11001}}, notFound, ""},
      {"both fail, A first: A's failure", {{Q::AAAA, 30, 11004}, {Q::A, 10, 11001}}, notFound, ""},
      {"only A asked (no IPv6 here): at once", {{Q::A, 10, 0, {connects4}}}, "winner A1@20", "A1@10"},
      {"A's address refused, AAAA silent: no wait for AAAA", {{Q::AAAA}, {Q::A, 0, 0, {refused4}}},
       "failed 10061@55", "A1@50"},
      {"AAAA's address refused, A late: A is waited for", {{Q::AAAA, 0, 0, {refused6}}, {Q::A, 700, 0, {connects4}}},
       "winner A1@710", "AAAA1@0 A1@700"},
      {"the bound comes while A's address waits for AAAA: it is not tried", {{Q::AAAA}, {Q::A, 0, 0, {connects4}}}, timedOut, "",
       40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Millis clock = 0;
    // Attempts and lookups share one clock, so a jump made while waiting for lookups moves the
    // attempts' time too.
    ScriptedAttempts attempts({}, clock);
    ScriptedLookups lookups(c.lookups, attempts, clock);
    const std::string got = test::outcome([&] {
      const RaceResult r = raceAddresses(attempts, lookups, Deadline::at(c.bound));
      // Read after the race returns, so it gives the moment the race ended.
      const std::string at = "@" + std::to_string(clock);
      if (!r.connected) return "failed " + std::to_string(r.lastError) + at;
      return "winner " + attempts.name(r.winner) + at;
    });
    // Expected texts starting "SocketError" are the exception and are compared verbatim.
    EXPECT_EQ(got, c.expected.starts_with("SocketError") ? c.expected : test::body(c.expected));
    EXPECT_EQ(attempts.log, c.log);
  }
}

}  // namespace
}  // namespace cz::net
