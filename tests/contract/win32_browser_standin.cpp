// The browser's host against the stand-in control of tests/browser_standin, registered for
// CLSID_WebBrowser in this process with CoRegisterClassObject: the keyboard's way into the banner
// and out of it, and the refusal to make the control on a thread of the multithreaded apartment.
#include <windows.h>
#include <ole2.h>

#include <cstdlib>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ui/win32/web_browser_host.h"
#include "ui/win32/win32_application.h"

namespace cz::contract {
namespace {

using ui::win32::WebBrowserControl;

constexpr CLSID kWebBrowser = {0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};

class QuietApplication : public ui::win32::Win32Application {
public:
  std::vector<Text> reports;

protected:
  int showMessageBox(const Text& text, const Text&, unsigned) override {
    reports.push_back(text);
    return ui::kIdOk;
  }
};

// The stand-in's class object registered for CLSID_WebBrowser in the calling thread's apartment,
// with a script; its record is a file of this process's own, emptied for each registration.
class StandIn {
public:
  explicit StandIn(const char* script) {
    // Copied: the settings below may move the environment the pointer points into.
    const char* found = std::getenv("CZ_STANDIN_DLL");
    if (!found) return;
    const std::string dll = found;
    std::string scriptSetting = std::string("CZ_STANDIN_SCRIPT=") + script;
    _putenv(scriptSetting.c_str());
    _wputenv((L"CZ_STANDIN_LOG=" + recordPath()).c_str());
    DeleteFileW(recordPath().c_str());
    module_ = LoadLibraryA(dll.c_str());
    if (!module_) return;
    using GetClassObject = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    auto get = reinterpret_cast<GetClassObject>(reinterpret_cast<void*>(GetProcAddress(module_, "DllGetClassObject")));
    IClassFactory* factory = nullptr;
    if (!get || FAILED(get(kWebBrowser, IID_IClassFactory, reinterpret_cast<void**>(&factory)))) return;
    registered_ = SUCCEEDED(
        CoRegisterClassObject(kWebBrowser, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie_));
    factory->Release();
  }
  ~StandIn() {
    if (registered_) CoRevokeClassObject(cookie_);
    // The module stays loaded: it says so (DllCanUnloadNow), and a control may outlive the test.
  }
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  bool registered() const { return registered_; }
  static std::wstring recordPath() {
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    return std::wstring(folder) + L"cz-standin-" + std::to_wstring(GetCurrentProcessId()) + L".log";
  }
  static std::vector<std::string> record() {
    std::vector<std::string> lines;
    FILE* in = _wfopen(recordPath().c_str(), L"rb");
    if (!in) return lines;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, in)) {
      std::string line = buffer;
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      lines.push_back(line);
    }
    std::fclose(in);
    return lines;
  }
  static int count(const std::string& start) {
    int n = 0;
    for (const auto& line : record())
      if (line.rfind(start, 0) == 0) ++n;
    return n;
  }

private:
  HMODULE module_ = nullptr;
  DWORD cookie_ = 0;
  bool registered_ = false;
};

// An edit, the banner, and another edit, in this tab order.
class TabForm : public ui::Form {
public:
  explicit TabForm(ui::Application& app) : ui::Form(app) {
    caption = "tabs";
    clientWidth = 274;
    clientHeight = 398;
    before.bounds = {8, 8, 100, 21};
    before.tabOrder = 0;
    browser.bounds = {8, 313, 258, 77};
    browser.tabOrder = 1;
    after.bounds = {8, 40, 100, 21};
    after.tabOrder = 2;
  }
  ui::Edit& before = own<ui::Edit>(101, "before", nullptr);
  ui::WebBrowser& browser = own<ui::WebBrowser>(122, "WebBrowser1", nullptr);
  ui::Edit& after = own<ui::Edit>(102, "after", nullptr);
};

struct Ole {
  Ole() : result(OleInitialize(nullptr)) {}
  ~Ole() {
    if (SUCCEEDED(result)) OleUninitialize();
  }
  HRESULT result;
};

// Presses Tab (with Shift when asked) on the window that has the focus, through the loop.
void pressTab(QuietApplication& app, bool shift) {
  BYTE keys[256];
  GetKeyboardState(keys);
  keys[VK_SHIFT] = shift ? 0x80 : 0;
  SetKeyboardState(keys);
  const LPARAM scan = static_cast<LPARAM>(MapVirtualKeyW(VK_TAB, MAPVK_VK_TO_VSC)) << 16;
  PostMessageW(GetFocus(), WM_KEYDOWN, VK_TAB, 1 | scan);
  PostMessageW(GetFocus(), WM_KEYUP, VK_TAB, 1 | scan | (LPARAM{3} << 30));
  app.processPendingMessages();
  keys[VK_SHIFT] = 0;
  SetKeyboardState(keys);
}

std::wstring classOf(HWND hwnd) {
  wchar_t name[64] = {};
  if (hwnd) GetClassNameW(hwnd, name, 64);
  return name;
}

// Tab goes from the edit before the banner into the page, and on out of it to the edit after it
// when the control hands the key back (as an answer, or through its control site); Shift+Tab
// goes back the same way. A control that takes Tab for its own links keeps the focus.
TEST(Win32BrowserStandIn, TabAndShiftTabGoIntoTheBannerAndOutOfIt) {
  Ole ole;
  ASSERT_EQ(ole.result, S_OK);
  const struct {
    const char* script;
    bool leaves;
  } rows[] = {{"tab=pass", true}, {"tab=site", true}, {"tab=take", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.script);
    StandIn standIn(row.script);
    if (!standIn.registered()) GTEST_SKIP() << "no stand-in browser (CZ_STANDIN_DLL)";
    QuietApplication app;
    app.setTitle("Contract");
    TabForm form(app);
    app.setMainForm(&form);
    app.realize(form);
    app.show(SW_SHOWNORMAL);
    auto* native = dynamic_cast<WebBrowserControl*>(form.browser.peer());
    ASSERT_TRUE(native && native->hostsBrowser());
    HWND before = app.controlHandle(form.before), after = app.controlHandle(form.after);
    SetFocus(before);
    ASSERT_EQ(GetFocus(), before);

    pressTab(app, false);
    EXPECT_EQ(classOf(GetFocus()), L"CzStandInBrowser") << "Tab did not go into the page";
    EXPECT_EQ(StandIn::count("DoVerb -4 hr=0x00000000"), 1) << "the control was not made UI-active";
    pressTab(app, false);
    if (row.leaves) {
      EXPECT_EQ(GetFocus(), after) << "Tab stayed in the page";
      pressTab(app, true);
      EXPECT_EQ(classOf(GetFocus()), L"CzStandInBrowser") << "Shift+Tab did not come back into the page";
      pressTab(app, true);
      EXPECT_EQ(GetFocus(), before) << "Shift+Tab stayed in the page";
    } else {
      EXPECT_EQ(classOf(GetFocus()), L"CzStandInBrowser") << "a Tab the control took moved the focus";
    }
    if (std::string(row.script) == "tab=site") {
      EXPECT_GE(StandIn::count("site TranslateAccelerator hr=0x00000000"), 1);
    }
    app.destroyWindow();
    EXPECT_EQ(ui::win32::liveBrowserSites(), 0);
    EXPECT_TRUE(app.reports.empty());
  }
}

// A GUI thread that is in the multithreaded apartment (a DLL of someone else's may have put it
// there before the program's own OLE start failed) gets no control: the area stays empty, nothing
// is reported, and the control is never even made.
TEST(Win32BrowserStandIn, NoControlIsMadeOnAThreadOfTheMultithreadedApartment) {
  bool hosted = true, empty = false, reported = true, skipped = false;
  int created = -1;
  HRESULT oleStart = S_OK;
  std::thread gui([&] {
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return;
    oleStart = OleInitialize(nullptr);  // refused: the thread's apartment is taken
    {
      StandIn standIn("");
      if (!standIn.registered()) {
        skipped = true;
      } else {
        QuietApplication app;
        app.setTitle("Contract");
        TabForm form(app);
        app.setMainForm(&form);
        app.realize(form);
        app.show(SW_SHOWNORMAL);
        auto* native = dynamic_cast<WebBrowserControl*>(form.browser.peer());
        hosted = native && native->hostsBrowser();
        empty = GetWindow(app.controlHandle(form.browser), GW_CHILD) == nullptr;
        app.dispatch([&] { form.browser.navigate("http://127.0.0.1:9/banben/gjnews.asp"); });
        app.processPendingMessages();
        reported = !app.reports.empty();
        app.destroyWindow();
        created = StandIn::count("create ");
      }
    }
    if (SUCCEEDED(oleStart)) OleUninitialize();
    CoUninitialize();
  });
  gui.join();
  if (skipped) GTEST_SKIP() << "no stand-in browser (CZ_STANDIN_DLL)";
  EXPECT_EQ(oleStart, RPC_E_CHANGED_MODE);
  EXPECT_FALSE(hosted);
  EXPECT_TRUE(empty) << "the area holds a window";
  EXPECT_FALSE(reported);
  EXPECT_EQ(created, 0) << "the control was made in the multithreaded apartment";
}

}  // namespace
}  // namespace cz::contract
