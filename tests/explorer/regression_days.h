// Days the explorer once found failing, shrunk, kept as cases: each must keep every rule.
#pragma once

namespace cz::explorer {

struct RegressionDay {
  const char* name;
  const char* day;
};

inline constexpr RegressionDay kRegressionDays[] = {
    // A count of one minute, run out with nothing else happening.
    {"a plain count", R"(
fill 0 0 edt1 0
fill 0 0 edt2 1
click chk1
wait 70000
)"},
};

}  // namespace cz::explorer
