// The news banner's browser control in the real program, with the stand-in control of
// tests/browser_standin registered for CLSID_WebBrowser in this run's Wine prefix: what the
// program's OLE container does with a control that loads, completes documents and fails as each
// case's script says, read from the stand-in's record. Each case is a run of the call-log build,
// from start-up to closing.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/control_ids.h"
#include "call_log.h"
#include "driver.h"

namespace cz::e2e {
namespace {

using app::ControlId;
using app::MenuId;

constexpr wchar_t kServerKey[] = L"Software\\Classes\\CLSID\\{8856F961-340A-11D0-A96B-00C04FD705A2}\\InprocServer32";
// Answers of the stand-in's record.
constexpr char kMemberNotFound[] = "0x80020003";

std::wstring environment(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  return value ? value : L"";
}

std::string newsPage() { return "http://" + narrow(options().makerHost) + "/banben/gjnews.asp"; }

std::vector<std::string> readLines(const std::wstring& file) {
  std::vector<std::string> lines;
  FILE* in = _wfopen(file.c_str(), L"rb");
  if (!in) return lines;
  std::string line;
  for (int c; (c = std::fgetc(in)) != EOF;) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(c);
    }
  }
  std::fclose(in);
  return lines;
}

bool startsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// The lines of the record that start with `start`.
std::vector<std::string> linesStarting(const std::vector<std::string>& lines, const std::string& start) {
  std::vector<std::string> found;
  for (const auto& line : lines)
    if (startsWith(line, start)) found.push_back(line);
  return found;
}

// Where the first line starting with `start` stands, or -1.
int indexOf(const std::vector<std::string>& lines, const std::string& start) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (startsWith(lines[i], start)) return static_cast<int>(i);
  return -1;
}

// One value of a key, written and put back.
class RegistryValue {
public:
  RegistryValue(HKEY root, const wchar_t* key, const std::wstring& value) : root_(root), key_(key) {
    wchar_t old[MAX_PATH];
    DWORD size = sizeof old;
    had_ = RegGetValueW(root_, key_, nullptr, RRF_RT_REG_SZ, nullptr, old, &size) == ERROR_SUCCESS;
    if (had_) old_ = old;
    ok_ = write(value);
  }
  ~RegistryValue() {
    if (had_)
      write(old_);
    else
      RegDeleteTreeW(root_, key_);
  }
  RegistryValue(const RegistryValue&) = delete;
  RegistryValue& operator=(const RegistryValue&) = delete;
  bool ok() const { return ok_; }

private:
  bool write(const std::wstring& value) {
    HKEY key;
    if (RegCreateKeyExW(root_, key_, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
      return false;
    const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    bool done = RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes) == 0;
    const wchar_t apartment[] = L"Apartment";
    done = done && RegSetValueExW(key, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(apartment),
                                  sizeof apartment) == ERROR_SUCCESS;
    RegCloseKey(key);
    return done;
  }

  HKEY root_;
  const wchar_t* key_;
  bool had_ = false;
  bool ok_ = false;
  std::wstring old_;
};

// The stand-in registered where a per-user installation puts it (HKCU's classes) and where Wine 8
// looks for every class (the machine's classes, which it reads as HKEY_CLASSES_ROOT without
// merging the user's), for the length of one case; the Wine browser is back afterwards. Under Wine
// only: on Windows the machine's key of the browser control belongs to TrustedInstaller, and COM
// reads no per-user class for an elevated process (a CI runner's user is an administrator with UAC
// off); the real control's cases there are windows_only_win's.
class BannerStandIn : public ::testing::Test {
public:
  void SetUp() override {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (!ntdll || !GetProcAddress(ntdll, "wine_get_version"))
      GTEST_SKIP() << "the stand-in replaces the system's browser control under Wine only";
    if (options().callLogProgram.empty()) GTEST_SKIP() << "no call-log build given (--call-log-program)";
    dll_ = environment(L"CZ_STANDIN_DLL");
    if (dll_.empty() || GetFileAttributesW(dll_.c_str()) == INVALID_FILE_ATTRIBUTES)
      GTEST_SKIP() << "no stand-in browser (CZ_STANDIN_DLL)";
    user_ = std::make_unique<RegistryValue>(HKEY_CURRENT_USER, kServerKey, dll_);
    machine_ = std::make_unique<RegistryValue>(HKEY_LOCAL_MACHINE, kServerKey, dll_);
    ASSERT_TRUE(user_->ok() && machine_->ok()) << "the stand-in could not be registered";
  }
  void TearDown() override {
    machine_.reset();
    user_.reset();
    SetEnvironmentVariableW(L"CZ_STANDIN_SCRIPT", nullptr);
    SetEnvironmentVariableW(L"CZ_STANDIN_LOG", nullptr);
  }

  // Starts a copy of the call-log build in its own folder with the stand-in's script; the record
  // is that folder's standin.log.
  std::unique_ptr<Copy> start(const std::wstring& name, const char* script) {
    record_ = options().workDir + L"\\" + name + L"\\standin.log";
    CreateDirectoryW((options().workDir + L"\\" + name).c_str(), nullptr);
    DeleteFileW(record_.c_str());
    SetEnvironmentVariableW(L"CZ_STANDIN_LOG", record_.c_str());
    SetEnvironmentVariableA("CZ_STANDIN_SCRIPT", script);
    return std::make_unique<Copy>(name);
  }
  std::vector<std::string> record() const { return readLines(record_); }
  bool waitForRecord(const std::string& start, Millis limit = kStepLimit) {
    return waitUntil([&] { return indexOf(record(), start) >= 0; }, limit, 50);
  }

  std::wstring dll_;
  std::wstring record_;
  std::unique_ptr<RegistryValue> user_, machine_;
};

// The container's answers as the stand-in records them, the same in every run.
void expectTheContainersAnswers(const std::vector<std::string>& lines) {
  // Ambient properties: a value of the right type, or "not mine".
  const struct {
    const char* name;
    const char* answer;
  } ambients[] = {
      // images, no ActiveX controls run or fetched, no Java, silent
      {"DLCONTROL", "hr=0x00000000 vt=3 value=0x40000710"},
      {"USERAGENT", "hr=0x80020003 vt=0"},
      {"SILENT", "hr=0x00000000 vt=11 value=0xFFFFFFFF"},
      {"OFFLINEIFNOTCONNECTED", "hr=0x80020003 vt=0"},
      {"USERMODE", "hr=0x00000000 vt=11 value=0xFFFFFFFF"},
      {"PALETTE", "hr=0x80020003 vt=0"},
      {"DOCUMENTCOMPLETE", "hr=0x80020003 vt=0"},
  };
  for (const auto& ambient : ambients) {
    const auto found = linesStarting(lines, std::string("ambient ") + ambient.name + " ");
    ASSERT_EQ(found.size(), 1u) << ambient.name;
    EXPECT_EQ(found[0].rfind(std::string("ambient ") + ambient.name + " " + ambient.answer, 0), 0u) << found[0];
  }
  // A document host that draws at the screen's DPI, flat, without scroll bars; a control site.
  EXPECT_NE(indexOf(lines, "hostinfo hr=0x00000000 flags=0x4000000C"), -1);
  EXPECT_NE(indexOf(lines, "controlsite hr=0x00000000"), -1);
  // The events go to an object of their own, which takes no property reads.
  EXPECT_NE(indexOf(lines, "Advise hr=0x00000000 sink=separate"), -1);
  EXPECT_NE(indexOf(lines, std::string("sink ambient hr=") + kMemberNotFound), -1);
}

// The teardown, in this order, and nothing held afterwards.
void expectTheTeardown(const std::vector<std::string>& lines, bool wasActive) {
  std::vector<std::string> order = {"Unadvise 1 hr=0x00000000"};
  if (wasActive) order.insert(order.end(), {"DoVerb -3 ", "InPlaceDeactivate"});
  order.insert(order.end(), {"Close 1", "SetClientSite null", "released holds site=0 frame=0"});
  int last = -1;
  for (const auto& step : order) {
    int at = -1;
    for (size_t i = static_cast<size_t>(last + 1); i < lines.size() && at < 0; ++i)
      if (startsWith(lines[i], step)) at = static_cast<int>(i);
    EXPECT_GT(at, last) << "teardown step missing or out of order: " << step;
    if (at > last) last = at;
  }
  EXPECT_EQ(linesStarting(lines, "unexpected").size(), 0u);
}

// Start-up navigates once, after the window is shown; the documents the control completes (a
// frame's first) each set the top document's scroll to "no"; closing tears the control down in
// order and the process ends with 0.
TEST_F(BannerStandIn, StartUpNavigatesOnceAndEachCompletedDocumentTurnsTheScrollBarsOff) {
  auto copy = start(L"banner-standin", "later=300:before+navcomplete+frame+complete");
  ASSERT_TRUE(waitForRecord("event DocumentComplete hr=")) << "the top document's completion was not fired";
  screenshot("banner-standin");
  EXPECT_TRUE(copy->program().dialogs().empty()) << "a report was shown";
  EXPECT_EQ(copy->program().closeAndWait(), 0u);

  const std::vector<std::string> lines = record();
  EXPECT_EQ(indexOf(lines, "create apartment=3 "), 0) << "made in the main single-threaded apartment";
  EXPECT_EQ(linesStarting(lines, "Navigate ").size(), 1u);
  EXPECT_EQ(indexOf(lines, "Navigate " + newsPage() + " visible=1 hr=0x00000000"),
            indexOf(lines, "Navigate "))
      << "not the news page, or before the window was shown";
  expectTheContainersAnswers(lines);
  // Silent, and no drop target, before the control is active.
  EXPECT_LT(indexOf(lines, "put_Silent -1"), indexOf(lines, "DoVerb -5 hr=0x00000000"));
  EXPECT_LT(indexOf(lines, "put_RegisterAsDropTarget 0"), indexOf(lines, "DoVerb -5 hr=0x00000000"));
  EXPECT_NE(indexOf(lines, "frame GetWindow hr=0x00000000 root=1 identity=separate"), -1);
  EXPECT_NE(indexOf(lines, "window made"), -1);
  // Both completions reached the handler, which set the top document's body.
  EXPECT_EQ(linesStarting(lines, "event DocumentComplete frame hr=0x00000000").size(), 1u);
  EXPECT_EQ(linesStarting(lines, "event DocumentComplete hr=0x00000000").size(), 1u);
  EXPECT_EQ(linesStarting(lines, "scroll no").size(), 2u);
  // The other events are not the container's to take.
  EXPECT_NE(indexOf(lines, std::string("event BeforeNavigate2 hr=") + kMemberNotFound), -1);
  EXPECT_NE(indexOf(lines, std::string("event NavigateComplete2 hr=") + kMemberNotFound), -1);
  expectTheTeardown(lines, true);
}

// The scripted failures and timings, each a run of its own.
struct Case {
  const char* name;
  const char* script;
  // What the driver does while the program runs, given the copy and this fixture.
  std::function<void(Copy&, BannerStandIn&)> during;
  bool active;  // the control got in place (DoVerb succeeded)
  std::function<void(const std::vector<std::string>&)> check;
};

HWND waitReport(Copy& copy) { return copy.program().waitDialog(L"晨钟守时"); }

TEST_F(BannerStandIn, ScriptedControls) {
  const Case cases[] = {
      // A control that cannot go in place leaves the area empty, with no report.
      {"doverb-fails", "doverb=fail",
       [](Copy& copy, BannerStandIn& t) {
         ASSERT_TRUE(t.waitForRecord("DoVerb -5 hr=0x80004005"));
         Sleep(500);
         EXPECT_TRUE(copy.program().dialogs().empty()) << "a refused control was reported";
         EXPECT_EQ(GetWindow(copy.control(ControlId::WebBrowser1), GW_CHILD), nullptr) << "the area is not empty";
       },
       false,
       [](const std::vector<std::string>& lines) {
         EXPECT_EQ(indexOf(lines, "Navigate "), -1) << "an empty area loaded a page";
         EXPECT_EQ(indexOf(lines, "InPlaceDeactivate"), -1);
       }},
      // A refused navigation is the default error report's, as any error of start-up is.
      {"navigate-fails", "navigate=fail",
       [](Copy& copy, BannerStandIn&) {
         HWND box = waitReport(copy);
         const std::string text = narrow(Program::messageBoxText(box));
         EXPECT_EQ(text.rfind("The web browser refused to open " + newsPage(), 0), 0u) << text;
         copy.program().pressOk(box);
       },
       true,
       [](const std::vector<std::string>& lines) {
         EXPECT_NE(indexOf(lines, "Navigate " + newsPage() + " visible=1 hr=0x80070005"), -1);
       }},
      // A frameset page: the top document's body is the FRAMESET, without "scroll", so each
      // completion fails; the later ones arrive while the first report is open and are dropped.
      {"frameset", "document=frameset later=200:frame later=900:frame later=1600:complete",
       [](Copy& copy, BannerStandIn& t) {
         HWND box = waitReport(copy);
         ASSERT_TRUE(t.waitForRecord("event DocumentComplete hr=", 10'000)) << "the last completion did not arrive";
         Sleep(300);
         EXPECT_EQ(copy.program().dialogs().size(), 1u) << "reports stacked";
         const std::string text = narrow(Program::messageBoxText(box));
         EXPECT_EQ(text.rfind("The web browser's document body refused scroll = \"no\"", 0), 0u) << text;
         copy.program().pressOk(box);
         Sleep(300);
         EXPECT_TRUE(copy.program().dialogs().empty());
       },
       true,
       [](const std::vector<std::string>& lines) {
         EXPECT_EQ(linesStarting(lines, "event DocumentComplete").size(), 3u);
         EXPECT_EQ(linesStarting(lines, "name scroll unknown").size(), 3u) << "each completion tried the body";
       }},
      // Events fired inside Navigate, which the window makes right after it is shown, run at once.
      {"inside-navigate", "navigate:before+navcomplete+complete",
       [](Copy& copy, BannerStandIn& t) {
         ASSERT_TRUE(t.waitForRecord("scroll no"));
         EXPECT_TRUE(copy.program().dialogs().empty());
       },
       true,
       [](const std::vector<std::string>& lines) {
         EXPECT_LT(indexOf(lines, "scroll no"), indexOf(lines, "event DocumentComplete hr=0x00000000"))
             << "the handler did not run inside the event";
       }},
      // An event while the help command's box is open runs nested, as every event does.
      {"inside-a-box", "later=6000:complete",
       [](Copy& copy, BannerStandIn& t) {
         copy.program().chooseMenu(app::id(MenuId::N4));
         HWND box = waitReport(copy);
         ASSERT_EQ(indexOf(t.record(), "scroll no"), -1) << "the event came before the box opened; a slow start?";
         ASSERT_TRUE(t.waitForRecord("scroll no", 10'000)) << "the event did not run under the open box";
         EXPECT_TRUE(IsWindow(box));
         copy.program().pressOk(box);
       },
       true, [](const std::vector<std::string>&) {}},
      // An event during the timed shutdown's 8 s pause (its target about 11 s ahead, the event 16 s
      // after the navigation, so some seconds into the pause) runs nested in the pause: it is handled
      // after the target second, before the pause ends with the power action.
      {"inside-the-pause", "later=16000:complete",
       [](Copy& copy, BannerStandIn& t) {
         SYSTEMTIME now;
         GetLocalTime(&now);
         if (now.wHour == 23 && now.wMinute == 59 && now.wSecond >= 30) {
           std::printf("inside-the-pause: left out this close to midnight\n");
           return;
         }
         const Stamp target = (localNow() / kSecond + 11) * kSecond;
         copy.program().setText(copy.control(ControlId::edt3), timeOfDayField(target));
         copy.program().chooseItem(copy.control(ControlId::cbb2), 2);
         copy.program().click(copy.control(ControlId::CheckBox2));
         ASSERT_TRUE(waitUntil([&] { return !IsWindowEnabled(copy.control(ControlId::edt3)); }, 5'000));
         ASSERT_TRUE(t.waitForRecord("scroll no", 40'000)) << "the event was not handled";
         const Stamp handled = localNow();
         EXPECT_GE(handled, target + kSecond) << "handled before the pause began";
         EXPECT_FALSE(copy.waitForCall("ExitWindowsEx 16 0x80000000", 0)) << "handled after the pause";
         EXPECT_TRUE(copy.waitForCall("ExitWindowsEx 16 0x80000000", 30'000)) << "the firing did not finish";
       },
       true, [](const std::vector<std::string>&) {}},
      // A control that keeps its site after the teardown finds it without a window.
      {"keeps-the-site", "keepsite later=200:complete",
       [](Copy&, BannerStandIn& t) { ASSERT_TRUE(t.waitForRecord("scroll no")); },
       true,
       [](const std::vector<std::string>& lines) {
         EXPECT_NE(indexOf(lines, "kept site GetWindowContext hr=0x8000FFFF"), -1);
         EXPECT_NE(indexOf(lines, "kept site QueryInterface hr=0x00000000 GetWindow hr=0x80004005 window=0 "
                                  "CanInPlaceActivate hr=0x00000001"),
                   -1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<Copy> copy;
    try {
      copy = start(std::wstring(c.name, c.name + std::char_traits<char>::length(c.name)), c.script);
    } catch (const E2eError& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    ASSERT_TRUE(waitForRecord(c.active ? "DoVerb -5 hr=0x00000000" : "DoVerb -5 "))
        << "the control was never set up";
    c.during(*copy, *this);
    EXPECT_EQ(copy->program().closeAndWait(), 0u);
    const std::vector<std::string> lines = record();
    c.check(lines);
    expectTheTeardown(lines, c.active);
  }
}

}  // namespace
}  // namespace cz::e2e
