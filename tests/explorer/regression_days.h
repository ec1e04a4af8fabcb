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
    // A timed target that no longer parses (the locale changed) fails its tick; the report stayed
    // open while the machine was still kept awake for a firing that could not come.
    {"keep-awake under a failed tick's report", R"(
fill edt1 0
fill edt2 1
fill Edit1 C:\\a.bat
fill Edit2 C:\\b.txt
pages 300 0 good
wait 198652
boxes 1
click CheckBox2
hold 0 0 chk1
wait 11517
date 0
click chk1
locale en
wait 832
fill edt1 
)"},
    // A target already past when armed comes back as the clock is set back; it fires, and during
    // its pause the machine was not kept awake, since nothing looked again until the tick was over.
    {"keep-awake through a timed firing after the clock was set back", R"(
fill edt1 0
fill edt2 1
fill Edit1 C:\\a.bat
fill Edit2 C:\\b.txt
pages 300 0 good
wait 1298
wait 68505
wait 7784
hold 1000 0 CheckBox1
wait 10599
step -4472
wait 1072
wait 1181
wait 10165
step -96348
wait 217
file 1 C:\\x.exe
)"},
};

}  // namespace cz::explorer
