// The web browser widget over the system's browser control, under Wine: the control is made in its
// area and asks a loopback server for the page, the window stays responsive while it loads and
// closes cleanly, and without COM the area stays empty. The keyboard's way through the banner and
// the refusal of the multithreaded apartment are checked with the stand-in control of
// tests/browser_standin. The late-bound road to the body's scroll setting is checked on automation
// objects made here, since Wine without its HTML engine never holds a document.
#include <winsock2.h>
#include <windows.h>
#include <ole2.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "loop_watchdog.h"
#include "ui/win32/browser_automation.h"
#include "ui/win32/browser_site.h"
#include "ui/win32/web_browser_control.h"
#include "ui/win32/win32_application.h"

namespace cz::contract {
namespace {

using ui::win32::WebBrowserControl;
using Failure = ui::WebBrowserPeer::Failure;

// An HTTP listener on 127.0.0.1 on a port of the system's choosing, in a thread of its own. It
// records the head of each request and answers with `answer`; with an empty answer it holds the
// connection open, unanswered, until it stops.
class LoopbackServer {
public:
  explicit LoopbackServer(std::string answer) : answer_(std::move(answer)) {
    WSADATA data;
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    listening_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (listening_ == INVALID_SOCKET || bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listening_, 4) != 0 || getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
    worker_ = std::thread([this] { serve(); });
  }
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;
  ~LoopbackServer() {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
    if (listening_ != INVALID_SOCKET) closesocket(listening_);
    if (started_) WSACleanup();
  }

  // 0 when the server could not start.
  int port() const { return port_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::vector<std::string> requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

private:
  void serve() {
    while (!stop_) {
      fd_set readable;
      FD_ZERO(&readable);
      FD_SET(listening_, &readable);
      timeval wait{0, 20000};
      if (select(0, &readable, nullptr, nullptr, &wait) <= 0) continue;
      const SOCKET client = accept(listening_, nullptr, nullptr);
      if (client == INVALID_SOCKET) continue;
      std::string head;
      char buffer[1024];
      while (head.find("\r\n\r\n") == std::string::npos) {
        const int got = recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        head.append(buffer, static_cast<size_t>(got));
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(head);
      }
      if (answer_.empty()) {
        while (!stop_) Sleep(10);
      } else {
        send(client, answer_.data(), static_cast<int>(answer_.size()), 0);
        shutdown(client, SD_SEND);
      }
      closesocket(client);
    }
  }

  std::string answer_;
  bool started_ = false;
  SOCKET listening_ = INVALID_SOCKET;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread worker_;
};

const std::string kNewsPage =
    "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 52\r\nConnection: close\r\n\r\n"
    "<html><body><p>news</p><p>more news</p></body></html>";

// The backend with its reports recorded instead of shown: nothing here should report anything.
class QuietApplication : public ui::win32::Win32Application {
public:
  std::vector<Text> reports;

protected:
  int showMessageBox(const Text& text, const Text&, unsigned) override {
    reports.push_back(text);
    return ui::kIdOk;
  }
};

// The banner where the main window has it, and a timer to show that the loop goes on.
class BannerForm : public ui::Form {
public:
  explicit BannerForm(ui::Application& app) : ui::Form(app) {
    caption = "banner";
    clientWidth = 274;
    clientHeight = 398;
    browser.bounds = {8, 313, 258, 77};
  }
  ui::WebBrowser& browser = own<ui::WebBrowser>(122, "WebBrowser1", nullptr);
  ui::Timer& timer = ownTimer(1, "timer", 50, 0);
};

// Runs the real loop until done() holds, for at most ms; says whether it came to hold.
bool pumpUntil(ui::Application& app, const std::function<bool()>& done, int ms) {
  const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(ms);
  for (;;) {
    app.processPendingMessages();
    if (done()) return true;
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline) return false;
    app.waitForInputOrTimeout(static_cast<int>(std::min<ULONGLONG>(deadline - now, 50)));
  }
}

std::vector<HWND> childrenOf(HWND parent) {
  std::vector<HWND> children;
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    children.push_back(child);
  return children;
}

std::wstring className(HWND hwnd) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return name;
}

// OLE on this thread for as long as it lives.
struct Ole {
  Ole() : result(OleInitialize(nullptr)) {}
  ~Ole() {
    if (SUCCEEDED(result)) OleUninitialize();
  }
  HRESULT result;
};

class Win32WebBrowser : public ::testing::Test {
protected:
  void SetUp() override {
    app.setTitle("Contract");
    app.setMainForm(&form);
  }
  void TearDown() override {
    app.destroyWindow();
    EXPECT_EQ(ui::win32::liveBrowserSites(), 0) << "the control let go of its site when the window went";
  }
  void realize() {
    app.realize(form);
    app.show(SW_SHOWNORMAL);
  }
  WebBrowserControl& native() {
    auto* control = dynamic_cast<WebBrowserControl*>(form.browser.peer());
    if (!control) throw std::logic_error("the browser has no Win32 control");
    return *control;
  }
  HWND area() { return app.controlHandle(form.browser); }
  // The control's own window inside the area.
  HWND embedding() {
    const std::vector<HWND> children = childrenOf(area());
    return children.size() == 1 ? children[0] : nullptr;
  }

  Ole ole;
  QuietApplication app;
  BannerForm form{app};
};

TEST_F(Win32WebBrowser, TheControlFillsItsAreaAndAsksTheServerForThePage) {
  ASSERT_EQ(ole.result, S_OK);
  LoopbackServer server(kNewsPage);
  ASSERT_NE(server.port(), 0);
  int completed = 0;
  bool documentSeenByHandler = false;
  form.browser.onDocumentComplete = [&] {
    ++completed;
    documentSeenByHandler = form.browser.hasDocument();
  };
  realize();
  ASSERT_TRUE(native().hostsBrowser());
  HWND control = embedding();
  ASSERT_NE(control, nullptr) << "the control's window sits in the area";
  EXPECT_EQ(className(control), L"Shell Embedding");
  RECT inArea, areaRect;
  GetWindowRect(control, &inArea);
  GetWindowRect(area(), &areaRect);
  EXPECT_TRUE(EqualRect(&inArea, &areaRect)) << "it fills the area";
  EXPECT_FALSE(form.browser.hasDocument()) << "nothing has been loaded yet";

  form.browser.navigate(server.url("/banben/gjnews.asp"));
  ASSERT_TRUE(pumpUntil(app, [&] { return !server.requests().empty(); }, 10000)) << "no request reached the server";
  const std::string request = server.requests()[0];
  EXPECT_EQ(request.rfind("GET /banben/gjnews.asp HTTP/1.", 0), 0u) << request;
  const std::string host = "\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n";
  EXPECT_NE(request.find(host), std::string::npos) << request;

  // The control's events reach the sink: a completed document, or (without an HTML engine, as in
  // Wine without Gecko) NavigateError.
  ASSERT_TRUE(pumpUntil(app, [&] { return completed > 0 || !native().navigateErrors().empty(); }, 10000))
      << "no event of the control arrived";
  if (completed == 0) {
    EXPECT_FALSE(form.browser.hasDocument());
    EXPECT_THROW(form.browser.setBodyScroll("no"), Error);
  } else {
    EXPECT_TRUE(documentSeenByHandler);
  }
  EXPECT_TRUE(app.reports.empty()) << app.reports.front();
}

TEST_F(Win32WebBrowser, AUrlAskedForBeforeTheWindowExistsIsLoadedOnceTheControlIsMade) {
  ASSERT_EQ(ole.result, S_OK);
  LoopbackServer server(kNewsPage);
  ASSERT_NE(server.port(), 0);
  form.browser.navigate(server.url("/banben/gjnews.asp"));
  realize();
  ASSERT_TRUE(pumpUntil(app, [&] { return !server.requests().empty(); }, 10000)) << "no request reached the server";
  EXPECT_EQ(server.requests()[0].rfind("GET /banben/gjnews.asp HTTP/1.", 0), 0u);
  EXPECT_TRUE(app.reports.empty());
}

// The window is shown first and the browser control made right after, before any message is
// handled: its area stands empty in the layout until then, the control's window is created while
// the main window is already visible, and a URL asked for in between (as the creation handler asks
// for the banner) is loaded once the control is there.
HWND embeddingMainWindow = nullptr;
int embeddingsMade = 0;
bool madeWhileHidden = false;

// A hook procedure is CALLBACK (__stdcall), which a lambda's function pointer is not on x86.
LRESULT CALLBACK countEmbeddings(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND && className(reinterpret_cast<HWND>(wParam)) == L"Shell Embedding") {
    ++embeddingsMade;
    if (!embeddingMainWindow || !IsWindowVisible(embeddingMainWindow)) madeWhileHidden = true;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST_F(Win32WebBrowser, TheControlIsMadeOnceTheWindowIsShownAndLoadsWhatWasAskedForMeanwhile) {
  ASSERT_EQ(ole.result, S_OK);
  LoopbackServer server(kNewsPage);
  ASSERT_NE(server.port(), 0);
  embeddingMainWindow = nullptr;
  embeddingsMade = 0;
  madeWhileHidden = false;
  HHOOK hook = SetWindowsHookExW(WH_CBT, &countEmbeddings, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);

  app.realize(form);
  embeddingMainWindow = app.mainWindowHandle();
  ASSERT_TRUE(IsWindow(area()));
  EXPECT_TRUE(childrenOf(area()).empty()) << "the control was made before the window was shown";
  EXPECT_EQ(form.browser.peer(), nullptr);
  form.browser.navigate(server.url("/banben/gjnews.asp"));
  EXPECT_FALSE(form.browser.hasDocument());
  app.show(SW_SHOWNORMAL);
  UnhookWindowsHookEx(hook);

  ASSERT_TRUE(native().hostsBrowser());
  EXPECT_EQ(className(embedding()), L"Shell Embedding");
  EXPECT_EQ(embeddingsMade, 1);
  EXPECT_FALSE(madeWhileHidden) << "the control was made before the main window was visible";
  ASSERT_TRUE(pumpUntil(app, [&] { return !server.requests().empty(); }, 10000)) << "no request reached the server";
  EXPECT_EQ(server.requests()[0].rfind("GET /banben/gjnews.asp HTTP/1.", 0), 0u);
  EXPECT_TRUE(app.reports.empty());
}

// Input already waiting when the window is shown finds the control made: a key for the area, queued
// before the window was shown, is offered to the control going down and coming up (as in
// KeysForTheControlAreOfferedToItBeforeTheWindowsOwnHandling).
TEST_F(Win32WebBrowser, InputQueuedBeforeTheWindowIsShownFindsTheControlMade) {
  ASSERT_EQ(ole.result, S_OK);
  app.realize(form);
  const LPARAM tabScan = static_cast<LPARAM>(MapVirtualKeyW(VK_TAB, MAPVK_VK_TO_VSC)) << 16;
  ASSERT_TRUE(PostMessageW(area(), WM_KEYDOWN, VK_TAB, 1 | tabScan));
  ASSERT_TRUE(PostMessageW(area(), WM_KEYUP, VK_TAB, 1 | tabScan | (LPARAM{3} << 30)));
  app.show(SW_SHOWNORMAL);
  app.processPendingMessages();
  ASSERT_TRUE(native().hostsBrowser());
  EXPECT_EQ(native().keysOffered(), 2) << "part of the key was handled before the control was made";
  EXPECT_TRUE(app.reports.empty());
}

// A window the main loop gets without show() (it was shown some other way, or not at all) is
// finished before the loop handles its first message.
TEST_F(Win32WebBrowser, AWindowNotShownThroughShowIsFinishedBeforeTheLoopsFirstMessage) {
  ASSERT_EQ(ole.result, S_OK);
  app.realize(form);
  HWND main = app.mainWindowHandle();
  bool hostedAtFirstTick = false;
  int ticks = 0;
  form.timer.onTimer = [&] {
    if (++ticks == 1) hostedAtFirstTick = native().hostsBrowser();
    PostMessageW(main, WM_CLOSE, 0, 0);
  };
  form.timer.setEnabled(true);
  {
    LoopWatchdog watchdog(20000);
    app.run(form);
    EXPECT_FALSE(watchdog.fired) << "the main loop did not end";
  }
  EXPECT_GE(ticks, 1);
  EXPECT_TRUE(hostedAtFirstTick);
  EXPECT_TRUE(app.reports.empty());
}

// The page is asked for and never answered: the main loop goes on (timers tick), and closing the
// window in the middle of the download tears the control down without a fault or a leak.
TEST_F(Win32WebBrowser, TheWindowStaysResponsiveWhileThePageLoadsAndClosesInTheMiddle) {
  ASSERT_EQ(ole.result, S_OK);
  LoopbackServer server("");
  ASSERT_NE(server.port(), 0);
  realize();
  ASSERT_TRUE(native().hostsBrowser());
  HWND main = app.mainWindowHandle();
  HWND control = embedding();
  int ticks = 0, ticksAfterRequest = 0;
  form.timer.onTimer = [&] {
    ++ticks;
    if (!server.requests().empty()) ++ticksAfterRequest;
    // Give up after about 10 s; the checks below then say what was missing.
    if (ticksAfterRequest == 3 || ticks == 200) PostMessageW(main, WM_CLOSE, 0, 0);
  };
  form.browser.navigate(server.url("/banben/gjnews.asp"));
  form.timer.setEnabled(true);
  {
    LoopWatchdog watchdog(20000);
    app.run(form);
    EXPECT_FALSE(watchdog.fired) << "the main loop did not end";
  }
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_GE(ticksAfterRequest, 3) << "the loop stopped ticking while the page was loading";
  EXPECT_FALSE(IsWindow(main));
  EXPECT_FALSE(IsWindow(control));
  EXPECT_EQ(ui::win32::liveBrowserSites(), 0);
  // Whatever the control still had queued finds nothing to reach.
  app.processPendingMessages();
  EXPECT_TRUE(app.reports.empty());
}

// Keys for the control's own windows go to it before the window's keyboard handling, which would
// take Tab at once to move the focus; keys for the rest of the window are not offered to it.
TEST_F(Win32WebBrowser, KeysForTheControlAreOfferedToItBeforeTheWindowsOwnHandling) {
  ASSERT_EQ(ole.result, S_OK);
  realize();
  ASSERT_TRUE(native().hostsBrowser());
  HWND control = embedding();
  ASSERT_NE(control, nullptr);
  const LPARAM tabScan = static_cast<LPARAM>(MapVirtualKeyW(VK_TAB, MAPVK_VK_TO_VSC)) << 16;
  PostMessageW(control, WM_KEYDOWN, VK_TAB, 1 | tabScan);
  PostMessageW(control, WM_KEYUP, VK_TAB, 1 | tabScan | (LPARAM{3} << 30));
  app.processPendingMessages();
  // The key going down and coming up. The control did not take the Tab, so it went on to the
  // window's tab order, where the banner is the only stop: no character came of it.
  EXPECT_EQ(native().keysOffered(), 2);
  PostMessageW(app.mainWindowHandle(), WM_KEYDOWN, 'A', 1);
  app.processPendingMessages();
  EXPECT_EQ(native().keysOffered(), 2) << "a key for the window itself went to the control";
  EXPECT_TRUE(app.reports.empty());
}

// The control is closed and has let go of its site before any of the windows goes, both when the
// window is destroyed at the end of the main loop and when the form goes while its window stands.
HWND watchedArea = nullptr;
long sitesAtAreaDestroy = -1;

LRESULT CALLBACK countSitesAtAreaDestroy(int code, WPARAM wParam, LPARAM lParam) {
  const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && sent->message == WM_DESTROY && sent->hwnd == watchedArea)
    sitesAtAreaDestroy = ui::win32::liveBrowserSites();
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

TEST(Win32WebBrowserTeardown, TheControlIsClosedBeforeItsWindowsGo) {
  Ole ole;
  ASSERT_EQ(ole.result, S_OK);
  HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, &countSitesAtAreaDestroy, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  for (const bool abandoned : {false, true}) {
    SCOPED_TRACE(abandoned ? "the form goes first" : "the window is destroyed");
    QuietApplication app;
    auto form = std::make_unique<BannerForm>(app);
    app.setMainForm(form.get());
    app.realize(*form);
    app.show(SW_SHOWNORMAL);
    auto* native = dynamic_cast<WebBrowserControl*>(form->browser.peer());
    ASSERT_TRUE(native && native->hostsBrowser());
    ASSERT_EQ(ui::win32::liveBrowserSites(), 1);
    watchedArea = app.controlHandle(form->browser);
    sitesAtAreaDestroy = -1;
    if (abandoned) {
      form.reset();
      app.setMainForm(nullptr);
    } else {
      app.destroyWindow();
    }
    EXPECT_EQ(sitesAtAreaDestroy, 0) << "the control still held its site when its area went";
    EXPECT_FALSE(IsWindow(watchedArea));
    EXPECT_EQ(ui::win32::liveBrowserSites(), 0);
    app.processPendingMessages();
    EXPECT_TRUE(app.reports.empty());
  }
  UnhookWindowsHookEx(hook);
}

// Without COM on the thread the control cannot be made: the area is an empty pane, navigating does
// nothing and reports nothing, and there is no document. The control is made once the window is
// shown, and the input method initialises COM on the thread of a window that becomes active (Wine
// does as Windows does); so this window is shown without being activated.
TEST(Win32WebBrowserWithoutCom, TheAreaStaysEmptyAndNothingIsReported) {
  APTTYPE type;
  APTTYPEQUALIFIER qualifier;
  ASSERT_EQ(CoGetApartmentType(&type, &qualifier), CO_E_NOTINITIALIZED) << "the case needs a thread without COM";
  QuietApplication app;
  BannerForm form(app);
  app.setMainForm(&form);
  app.realize(form);
  app.show(SW_SHOWNOACTIVATE);
  ASSERT_EQ(CoGetApartmentType(&type, &qualifier), CO_E_NOTINITIALIZED) << "showing the window brought COM along";
  auto* native = dynamic_cast<WebBrowserControl*>(form.browser.peer());
  ASSERT_NE(native, nullptr);
  EXPECT_FALSE(native->hostsBrowser());
  HWND area = app.controlHandle(form.browser);
  ASSERT_TRUE(IsWindow(area));
  EXPECT_TRUE(IsWindowVisible(area));
  EXPECT_TRUE(childrenOf(area).empty());
  app.dispatch([&] { form.browser.navigate("http://127.0.0.1:9/banben/gjnews.asp"); });
  EXPECT_EQ(form.browser.url(), "http://127.0.0.1:9/banben/gjnews.asp");
  EXPECT_FALSE(form.browser.hasDocument());
  try {
    form.browser.setBodyScroll("no");
    ADD_FAILURE() << "setting the scroll without a document succeeded";
  } catch (const Error& e) {
    EXPECT_EQ(e.message(), "The web browser holds no document");
  }
  app.processPendingMessages();
  EXPECT_TRUE(app.reports.empty());
  app.destroyWindow();
  EXPECT_FALSE(IsWindow(area));
}

// The program starts OLE in onShown, so that OLE's libraries are loaded once the window is on
// screen: the handler runs once, with the window visible and before the browser control is made,
// and the control it is made for finds OLE there.
TEST(Win32WebBrowserOleWhenShown, OleStartedOnceTheWindowIsShownServesTheControl) {
  APTTYPE type;
  APTTYPEQUALIFIER qualifier;
  ASSERT_EQ(CoGetApartmentType(&type, &qualifier), CO_E_NOTINITIALIZED) << "the case needs a thread without COM";
  QuietApplication app;
  BannerForm form(app);
  app.setMainForm(&form);
  int calls = 0;
  bool visible = false, controlMade = true;
  HRESULT ole = E_FAIL;
  app.onShown = [&] {
    ++calls;
    visible = IsWindowVisible(app.mainWindowHandle()) != FALSE;
    controlMade = form.browser.peer() != nullptr;
    ole = OleInitialize(nullptr);
  };
  app.realize(form);
  EXPECT_EQ(calls, 0) << "onShown ran before the window was shown";
  // Not activated: the input method would bring COM along (see Win32WebBrowserWithoutCom).
  app.show(SW_SHOWNOACTIVATE);
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(visible) << "onShown ran before the window was visible";
  EXPECT_FALSE(controlMade) << "the browser control was made before onShown";
  ASSERT_EQ(ole, S_OK);
  auto* native = dynamic_cast<WebBrowserControl*>(form.browser.peer());
  ASSERT_NE(native, nullptr);
  EXPECT_TRUE(native->hostsBrowser());
  PostMessageW(app.mainWindowHandle(), WM_CLOSE, 0, 0);
  {
    LoopWatchdog watchdog(20000);
    app.run(form);
    EXPECT_FALSE(watchdog.fired) << "the main loop did not end";
  }
  EXPECT_EQ(calls, 1) << "onShown ran again";
  EXPECT_EQ(ui::win32::liveBrowserSites(), 0);
  EXPECT_TRUE(app.reports.empty());
  OleUninitialize();
}

// ---------------------------------------------------------------------------------------------
// The host against the stand-in control of tests/browser_standin, registered for CLSID_WebBrowser in
// this process with CoRegisterClassObject: the keyboard's way into the banner and out of it, and the
// refusal to make the control on a thread of the multithreaded apartment.

constexpr CLSID kWebBrowser = {0x8856F961, 0x340A, 0x11D0, {0xA9, 0x6B, 0x00, 0xC0, 0x4F, 0xD7, 0x05, 0xA2}};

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
class TabForm : public BannerForm {
public:
  explicit TabForm(ui::Application& app) : BannerForm(app) {
    before.bounds = {8, 8, 100, 21};
    before.tabOrder = 0;
    browser.tabOrder = 1;
    after.bounds = {8, 40, 100, 21};
    after.tabOrder = 2;
  }
  ui::Edit& before = own<ui::Edit>(101, "before", nullptr);
  ui::Edit& after = own<ui::Edit>(102, "after", nullptr);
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
    EXPECT_EQ(className(GetFocus()), L"CzStandInBrowser") << "Tab did not go into the page";
    EXPECT_EQ(StandIn::count("DoVerb -4 hr=0x00000000"), 1) << "the control was not made UI-active";
    pressTab(app, false);
    if (row.leaves) {
      EXPECT_EQ(GetFocus(), after) << "Tab stayed in the page";
      pressTab(app, true);
      EXPECT_EQ(className(GetFocus()), L"CzStandInBrowser") << "Shift+Tab did not come back into the page";
      pressTab(app, true);
      EXPECT_EQ(GetFocus(), before) << "Shift+Tab stayed in the page";
    } else {
      EXPECT_EQ(className(GetFocus()), L"CzStandInBrowser") << "a Tab the control took moved the focus";
    }
    if (std::string(row.script) == "tab=site") {
      EXPECT_GE(StandIn::count("site TranslateAccelerator hr=0x00000000"), 1);
    }
    app.destroyWindow();
    EXPECT_EQ(ui::win32::liveBrowserSites(), 0);
    EXPECT_TRUE(app.reports.empty());
  }
}

// A control may fire an event from inside TranslateAccelerator, while the loop is offering it a key:
// the handler runs there, nested, and reaches the control's document.
TEST(Win32BrowserStandIn, AnEventFiredWhileAKeyIsOfferedRunsItsHandlerThere) {
  Ole ole;
  ASSERT_EQ(ole.result, S_OK);
  StandIn standIn("key:complete");
  if (!standIn.registered()) GTEST_SKIP() << "no stand-in browser (CZ_STANDIN_DLL)";
  QuietApplication app;
  app.setTitle("Contract");
  BannerForm form(app);
  app.setMainForm(&form);
  int completed = 0;
  form.browser.onDocumentComplete = [&] {
    ++completed;
    form.browser.setBodyScroll("no");
  };
  app.realize(form);
  app.show(SW_SHOWNORMAL);
  HWND page = GetWindow(app.controlHandle(form.browser), GW_CHILD);
  ASSERT_EQ(className(page), L"CzStandInBrowser");
  PostMessageW(page, WM_KEYDOWN, 'A', 1);
  app.processPendingMessages();
  EXPECT_EQ(completed, 1);
  const std::vector<std::string> record = StandIn::record();
  const auto at = [&](const std::string& start) {
    for (size_t i = 0; i < record.size(); ++i)
      if (record[i].rfind(start, 0) == 0) return static_cast<int>(i);
    return -1;
  };
  ASSERT_NE(at("scroll no"), -1) << "the handler did not reach the document";
  EXPECT_LT(at("scroll no"), at("TranslateAccelerator 0x0100 65 ")) << "the handler ran after the key's offer";
  app.destroyWindow();
  EXPECT_EQ(ui::win32::liveBrowserSites(), 0);
  EXPECT_TRUE(app.reports.empty());
}

// The page is drawn at the system's DPI; on a monitor of another DPI it is zoomed by the ratio of the
// window's DPI to the system's (OLECMDID_OPTICAL_ZOOM, 63, without asking the user, 2): after each
// top document completes (a frame's completion is not the page's), and at once when the window's
// DPI changes.
TEST(Win32BrowserStandIn, ThePageIsZoomedForTheWindowsDpiAfterEachTopDocumentAndAtADpiChange) {
  Ole ole;
  ASSERT_EQ(ole.result, S_OK);
  StandIn standIn("navigate:frame+complete");
  if (!standIn.registered()) GTEST_SKIP() << "no stand-in browser (CZ_STANDIN_DLL)";
  QuietApplication app;
  app.setTitle("Contract");
  BannerForm form(app);
  app.setMainForm(&form);
  int completed = 0;
  form.browser.onDocumentComplete = [&] { ++completed; };
  app.realize(form);
  app.show(SW_SHOWNORMAL);
  HDC screen = GetDC(nullptr);
  const int systemDpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  const int otherDpi = systemDpi * 3 / 2;
  const auto zoomFor = [&](int dpi) { return "ExecWB 63 2 in=I4:" + std::to_string(MulDiv(100, dpi, systemDpi)); };
  const auto lines = [](const std::string& start) {
    std::vector<int> at;
    const std::vector<std::string> record = StandIn::record();
    for (size_t i = 0; i < record.size(); ++i)
      if (record[i].rfind(start, 0) == 0) at.push_back(static_cast<int>(i));
    return at;
  };
  EXPECT_TRUE(lines("ExecWB").empty()) << "zoomed before any document";

  form.browser.navigate("http://127.0.0.1:9/banben/gjnews.asp");
  EXPECT_EQ(completed, 2);
  {
    // The frame's completion, then the top document's: the zoom comes with the second, before
    // the handler runs.
    const std::vector<int> zoom = lines("ExecWB "), frame = lines("fire frame"), top = lines("fire complete");
    const std::vector<int> topDone = lines("event DocumentComplete hr=");
    ASSERT_EQ(zoom.size(), 1u);
    EXPECT_EQ(StandIn::record()[static_cast<size_t>(zoom[0])], zoomFor(systemDpi));
    ASSERT_EQ(top.size(), 1u);
    ASSERT_EQ(topDone.size(), 1u);
    EXPECT_GT(zoom[0], top[0]) << "zoomed at the frame's completion";
    EXPECT_LT(zoom[0], topDone[0]);
  }

  HWND main = app.mainWindowHandle();
  const auto changeDpi = [&](int dpi) {
    RECT frame;
    GetWindowRect(main, &frame);
    SendMessageW(main, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&frame));
    app.processPendingMessages();
  };
  changeDpi(otherDpi);
  ASSERT_EQ(lines("ExecWB ").size(), 2u) << "the DPI change did not zoom the page";
  EXPECT_EQ(StandIn::record()[static_cast<size_t>(lines("ExecWB ").back())], zoomFor(otherDpi));

  // The next page starts unzoomed, and gets the window's zoom once it completes.
  form.browser.navigate("http://127.0.0.1:9/banben/gjnews.asp");
  ASSERT_EQ(lines("ExecWB ").size(), 3u);
  EXPECT_EQ(StandIn::record()[static_cast<size_t>(lines("ExecWB ").back())], zoomFor(otherDpi));

  changeDpi(systemDpi);
  ASSERT_EQ(lines("ExecWB ").size(), 4u);
  EXPECT_EQ(StandIn::record()[static_cast<size_t>(lines("ExecWB ").back())], zoomFor(systemDpi));
  app.destroyWindow();
  EXPECT_EQ(ui::win32::liveBrowserSites(), 0);
  EXPECT_TRUE(app.reports.empty());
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

// ---------------------------------------------------------------------------------------------
// The late-bound road, on automation objects that keep IDispatch's rules as a browser's document
// and body do: names are found without regard to case, a property is read with DISPATCH_PROPERTYGET
// and no arguments, and written with DISPATCH_PROPERTYPUT and its one value named DISPID_PROPERTYPUT.

class AutomationObject final : public IDispatch {
public:
  struct Property {
    std::wstring name;
    DISPID id;
    std::function<HRESULT(VARIANT& result)> get;  // fills result
    std::function<HRESULT(const VARIANT& value, EXCEPINFO* exception)> put;
  };
  explicit AutomationObject(std::vector<Property> properties) : properties_(std::move(properties)) {}
  AutomationObject(const AutomationObject&) = delete;
  AutomationObject& operator=(const AutomationObject&) = delete;

  // References taken and not given back; the object lives on the test's stack.
  long references() const { return refs_ - 1; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != IID_IDispatch) return E_NOINTERFACE;
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG STDMETHODCALLTYPE Release() override { return static_cast<ULONG>(--refs_); }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    if (count != 1) return E_INVALIDARG;
    for (const Property& p : properties_)
      if (_wcsicmp(p.name.c_str(), names[0]) == 0) {
        ids[0] = p.id;
        return S_OK;
      }
    ids[0] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO* exception, UINT*) override {
    const Property* property = nullptr;
    for (const Property& p : properties_)
      if (p.id == id) property = &p;
    if (!property || !params) return DISP_E_MEMBERNOTFOUND;
    if (flags & DISPATCH_PROPERTYGET) {
      if (!property->get) return DISP_E_MEMBERNOTFOUND;
      if (params->cArgs != 0) return DISP_E_BADPARAMCOUNT;
      if (!result) return E_POINTER;
      return property->get(*result);
    }
    if (flags & DISPATCH_PROPERTYPUT) {
      if (!property->put) return DISP_E_MEMBERNOTFOUND;
      if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
      if (params->cNamedArgs != 1 || !params->rgdispidNamedArgs || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
        return DISP_E_PARAMNOTFOUND;
      return property->put(params->rgvarg[0], exception);
    }
    return DISP_E_MEMBERNOTFOUND;
  }

private:
  std::vector<Property> properties_;
  long refs_ = 1;
};

// A property getter that yields obj (with a reference for the caller), or VT_NULL when obj is null.
std::function<HRESULT(VARIANT&)> yields(IDispatch* obj) {
  return [obj](VARIANT& result) {
    VariantInit(&result);
    if (!obj) {
      result.vt = VT_NULL;
      return S_OK;
    }
    result.vt = VT_DISPATCH;
    result.pdispVal = obj;
    obj->AddRef();
    return S_OK;
  };
}

TEST(Win32BrowserAutomation, TheRoadReachesTheBodysScrollOrNamesTheStepThatFailed) {
  std::vector<std::wstring> written;
  AutomationObject body({{L"scroll", 77, nullptr, [&](const VARIANT& value, EXCEPINFO*) {
                            if (value.vt != VT_BSTR) return DISP_E_TYPEMISMATCH;
                            written.push_back(value.bstrVal);
                            return S_OK;
                          }}});
  // As a page that forbids the change answers: an exception with its own description.
  AutomationObject refusingBody({{L"scroll", 77, nullptr, [](const VARIANT&, EXCEPINFO* exception) {
                                    if (exception) {
                                      *exception = EXCEPINFO{};
                                      exception->bstrDescription = SysAllocString(L"Permission denied");
                                      exception->scode = E_ACCESSDENIED;
                                    }
                                    return DISP_E_EXCEPTION;
                                  }}});
  AutomationObject document({{L"body", 1000, yields(&body), nullptr}});
  AutomationObject documentRefusing({{L"body", 1000, yields(&refusingBody), nullptr}});
  AutomationObject documentWithNullBody({{L"body", 1000, yields(nullptr), nullptr}});
  AutomationObject documentWithoutBody({{L"title", 1001, yields(nullptr), nullptr}});
  auto browserHolding = [](IDispatch* doc) {
    return std::vector<AutomationObject::Property>{{L"Document", 203, yields(doc), nullptr}};
  };
  AutomationObject browser(browserHolding(&document));
  AutomationObject browserRefusing(browserHolding(&documentRefusing));
  AutomationObject browserNullBody(browserHolding(&documentWithNullBody));
  AutomationObject browserNoBody(browserHolding(&documentWithoutBody));
  AutomationObject emptyBrowser(browserHolding(nullptr));
  AutomationObject failingBrowser({{L"Document", 203, [](VARIANT&) { return E_FAIL; }, nullptr}});

  const struct {
    const char* what;
    AutomationObject* browser;
    bool hasDocument;
    Failure failure;
    const char* detailHas;
  } rows[] = {
      {"a body that takes it", &browser, true, Failure::None, ""},
      {"no document", &emptyBrowser, false, Failure::NoDocument, ""},
      {"a Document that cannot be read", &failingBrowser, false, Failure::NoDocument, "0x80004005"},
      {"a document whose body is null", &browserNullBody, true, Failure::NoBody, ""},
      {"a document without a body", &browserNoBody, true, Failure::NoBody, "0x80020006"},
      {"a body that refuses", &browserRefusing, true, Failure::ScrollRefused, "Permission denied"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(ui::win32::browserHasDocument(row.browser), row.hasDocument);
    const ui::WebBrowserPeer::Outcome outcome = ui::win32::setBrowserBodyScroll(row.browser, L"no");
    EXPECT_EQ(outcome.failure, row.failure);
    EXPECT_NE(outcome.detail.find(row.detailHas), Text::npos) << outcome.detail;
    if (!*row.detailHas) {
      EXPECT_EQ(outcome.detail, "");
    }
  }
  EXPECT_EQ(written, std::vector<std::wstring>{L"no"});
  // Every reference the road took was given back.
  for (const AutomationObject* o : {&body, &refusingBody, &document, &documentRefusing, &documentWithNullBody,
                                    &documentWithoutBody, &browser, &browserRefusing, &browserNullBody,
                                    &browserNoBody, &emptyBrowser, &failingBrowser})
    EXPECT_EQ(o->references(), 0);
}

}  // namespace
}  // namespace cz::contract
