// Days the explorer once found failing, shrunk, kept as cases: each must keep every rule.
#pragma once

#include <ostream>

namespace cz::explorer {

struct RegressionDay {
  const char* name;
  const char* day;
};
inline void PrintTo(const RegressionDay& d, std::ostream* os) { *os << d.name; }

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
    // A tick held 900 ms behind a blocking call must show the count from the moment it was due, not
    // skip a number because it ran late.
    {"a late tick shows the count from its due moment", R"(
fill edt1 0
fill edt2 1
fill Edit1 C:\\a.bat
fill Edit2 C:\\b.txt
pages 300 0 good
click chk2
hold 6900 0 -
)"},
    // Ticking the second box right after a tick that ran late counts from that tick's due moment, so
    // the next tick shows the total less one.
    {"a re-arm after a late tick counts on the rhythm", R"(
fill edt1 0
fill edt2 1
fill Edit1 C:\\a.bat
fill Edit2 C:\\b.txt
pages 300 0 good
hold 1000 0 chk1
wait 5878
hold 223 122 chk2
)"},
    // Armed with the time of day it was started at: the target has passed, so nothing keeps the
    // machine awake.
    {"no keep-awake for a target already past", R"(
fill edt1 0
fill edt2 1
fill Edit1 C:\\a.bat
fill Edit2 C:\\b.txt
pages 300 0 good
click CheckBox2
)"},
    // The second box is ticked while the thread is held and the next tick waits behind it: that
    // tick becomes the new count's first and shows the total less one.
    {"a re-arm queued behind a held tick", R"(
fill edt1 0
fill edt2 1
fill Edit1 C:\\a.bat
fill Edit2 C:\\b.txt
pages 300 0 good
click chk1
hold 2000 0 chk2
)"},
    // A count re-armed inside a firing's pause runs out under a box held open there: when the inner
    // firing ends, the outer one is still under way and the machine must stay awake.
    {"keep-awake through a firing nested in another's pause", R"(
fill edt1 0
fill edt2 1
fill Edit1 C:\\a.bat
fill Edit2 C:\\b.txt
pages 300 0 good
hold 900 0 chk1
hold 0 0 chk3
click chk2
pages 0 -1500 404
boxes 55147
inpause 0 hold 1500 200 chk2
hold 0 0 chk1
inpause 4703 menu N2
click chk2
hold 0 0 chk1
)"},
};

}  // namespace cz::explorer
