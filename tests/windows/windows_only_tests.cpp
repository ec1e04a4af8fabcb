// What only real Windows can show: the names a screen reader gets through UI Automation, the banner's
// page drawn by the system's HTML engine at the monitor's zoom, the process aware of each monitor's
// DPI, drops let through to a window run elevated, and the tray icon's size. Wine has no HTML engine,
// no UI Automation of Windows' kind, no UIPI and no per-monitor DPI of its own, so under Wine each
// case reports itself skipped with its reason; they run on the Windows CI job
// (.github/workflows/windows.yml), for the 64-bit and the 32-bit build.
//
// The program carries the program's own manifest and icon (windows_only.rc), so Windows treats it as
// it treats 晨钟守时.exe: common controls 6, the DPI awareness the manifest declares, MAINICON.
#include <windows.h>
#include <commctrl.h>
#include <exdisp.h>
#include <mshtml.h>
#include <ole2.h>
#include <oleacc.h>
#include <servprov.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/main_form.h"
#include "base/datetime.h"
#include "base/text.h"
#include "net/memory_stream.h"
#include "os/recording_system.h"
#include "ui/win32/dpi_scale.h"
#include "ui/win32/win32_application.h"

namespace cz {
namespace {

// ---- where the cases run ----

// Wine's ntdll exports wine_get_version; Windows' does not.
const char* wineVersion() {
  using WineGetVersion = const char*(CDECL*)();
  const auto get = reinterpret_cast<WineGetVersion>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version")));
  return get ? get() : nullptr;
}

#define CZ_SKIP_UNLESS_ON_WINDOWS(why)                                       \
  do {                                                                       \
    if (const char* wine = wineVersion())                                    \
      GTEST_SKIP() << "runs on Windows only; this is Wine " << wine << ": " << why; \
  } while (false)

OSVERSIONINFOW windowsVersion() {
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  using GetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
  const auto get = reinterpret_cast<GetVersionFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion")));
  if (get) get(&version);
  return version;
}

std::string readable(std::wstring_view wide) { return toUtf8(fromWide(wide)); }

template <typename T>
struct ComPtr {
  T* p = nullptr;
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() {
    if (p) p->Release();
  }
  T* operator->() const { return p; }
  void** out() { return reinterpret_cast<void**>(&p); }
};

struct Bstr {
  BSTR b = nullptr;
  ~Bstr() { SysFreeString(b); }
  std::wstring text() const { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }
};

// Interfaces and classes named here rather than taken from the import library, which does not hold
// all of them.
constexpr GUID kCUIAutomation = {0xff48dba4, 0x60ef, 0x4201, {0xaa, 0x87, 0x54, 0x10, 0x3e, 0xef, 0x59, 0x4e}};
constexpr GUID kIUIAutomation = {0x30cbe57d, 0xd9d0, 0x452a, {0xab, 0x13, 0x7a, 0xc5, 0xac, 0x48, 0x25, 0xee}};
constexpr GUID kIHTMLDocument2 = {0x332c4425, 0x26cb, 0x11d0, {0xb4, 0x83, 0x00, 0xc0, 0x4f, 0xd9, 0x01, 0x19}};
constexpr GUID kIHTMLBodyElement = {0x3050f1d8, 0x98b5, 0x11cf, {0xbb, 0x82, 0x00, 0xaa, 0x00, 0xbd, 0xce, 0x0b}};
constexpr GUID kIServiceProvider = {0x6d5140c1, 0x7436, 0x11ce, {0x80, 0x34, 0x00, 0xaa, 0x00, 0x60, 0x09, 0xfa}};
constexpr GUID kIWebBrowserApp = {0x0002df05, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID kIWebBrowser2 = {0xd30c1661, 0xcdaf, 0x11d0, {0x8a, 0x3e, 0x00, 0xc0, 0x4f, 0xc9, 0xe2, 0x6e}};
constexpr auto kOpticalZoom = static_cast<OLECMDID>(63);  // OLECMDID_OPTICAL_ZOOM
constexpr UINT kCopyGlobalData = 0x0049;                  // WM_COPYGLOBALDATA, which carries a drop's files

// UI Automation's client interfaces as far as the methods called here, in their order
// (UIAutomationClient.idl); this toolchain's headers do not declare them. The methods before the
// ones called only hold their places.
struct IUIAutomationElement : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetFocus() = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** id) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindFirst(int scope, IUnknown* condition, IUIAutomationElement** found) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindAll(int scope, IUnknown* condition, IUnknown** found) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindFirstBuildCache(int, IUnknown*, IUnknown*, IUIAutomationElement**) = 0;
  virtual HRESULT STDMETHODCALLTYPE FindAllBuildCache(int, IUnknown*, IUnknown*, IUnknown**) = 0;
  virtual HRESULT STDMETHODCALLTYPE BuildUpdatedCache(IUnknown*, IUIAutomationElement**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurrentPropertyValue(int property, VARIANT* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurrentPropertyValueEx(int, BOOL, VARIANT*) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCachedPropertyValue(int, VARIANT*) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCachedPropertyValueEx(int, BOOL, VARIANT*) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurrentPatternAs(int, REFIID, void**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCachedPatternAs(int, REFIID, void**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCurrentPattern(int, IUnknown**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCachedPattern(int, IUnknown**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCachedParent(IUIAutomationElement**) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetCachedChildren(IUnknown**) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentProcessId(int*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentControlType(int*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentLocalizedControlType(BSTR*) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_CurrentName(BSTR* name) = 0;
};

struct IUIAutomation : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE CompareElements(IUIAutomationElement*, IUIAutomationElement*, BOOL*) = 0;
  virtual HRESULT STDMETHODCALLTYPE CompareRuntimeIds(SAFEARRAY*, SAFEARRAY*, BOOL*) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetRootElement(IUIAutomationElement**) = 0;
  virtual HRESULT STDMETHODCALLTYPE ElementFromHandle(void* hwnd, IUIAutomationElement** element) = 0;
};

// ---- the program's main window, built from its layout, as the program shows it ----

class MainWindowOnWindows : public ::testing::Test {
protected:
  // Called first by each case, after its skip: the window is made only where the case runs.
  void open() {
    app_ = std::make_unique<ui::win32::Win32Application>();
    form_ = std::make_unique<app::TForm1>(*app_, system_, connector_);
    app_->setTitle("晨钟守时");
    app_->setMainForm(form_.get());
    app_->realize(*form_);
    // As the program does: OLE for the browser control, once the window is on screen.
    app_->onShown = [this] { ole_ = SUCCEEDED(OleInitialize(nullptr)); };
    app_->show(SW_SHOWNORMAL);
    pumpUntil([] { return false; }, 200);
  }
  void TearDown() override {
    if (app_) app_->destroyWindow();
    form_.reset();
    app_.reset();
    if (ole_) OleUninitialize();
  }

  // Runs the real loop until done() holds or limitMs pass; says whether it held.
  bool pumpUntil(const std::function<bool()>& done, int limitMs) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(limitMs);
    for (;;) {
      app_->processPendingMessages();
      if (done()) return true;
      const ULONGLONG now = GetTickCount64();
      if (now >= deadline) return false;
      app_->waitForInputOrTimeout(static_cast<int>(std::min<ULONGLONG>(deadline - now, 50)));
    }
  }

  HWND main() const { return app_->mainWindowHandle(); }
  HWND handle(const ui::Control& control) const { return app_->controlHandle(control); }
  app::TForm1& form() { return *form_; }
  ui::win32::Win32Application& app() { return *app_; }

  // The DPI the main window is laid out for.
  int windowDpi() const {
    const int ofMonitor = ui::win32::DpiScale::ofMonitor(main());
    return ofMonitor > 0 ? ofMonitor : ui::win32::DpiScale::system().dpi;
  }

private:
  os::RecordingSystem system_{encodeDateTime({2009, 10, 22, 13, 45, 11}), [] { return std::int64_t{0}; }};
  net::MemoryConnector connector_;
  std::unique_ptr<ui::win32::Win32Application> app_;
  std::unique_ptr<app::TForm1> form_;
  bool ole_ = false;
};

// A caption as the system names its control: "&" marks the access key and is not said.
std::wstring withoutAccessKeys(const std::wstring& caption) {
  std::wstring name;
  for (std::size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == L'&' && i + 1 < caption.size()) ++i;
    name += caption[i];
  }
  return name;
}

// What a screen reader asks for: the name UI Automation gives each window's element. Asked from a
// thread of its own, as a screen reader asks from its process, while the window's thread runs its
// loop and answers the accessibility requests.
class UiAutomationNames {
public:
  explicit UiAutomationNames(std::vector<HWND> windows) : windows_(std::move(windows)), worker_([this] { run(); }) {}
  ~UiAutomationNames() { worker_.join(); }
  bool done() const { return done_; }
  HRESULT failure() const { return failure_; }
  const std::map<HWND, std::wstring>& names() const { return names_; }

private:
  void run() {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
      ComPtr<IUIAutomation> automation;
      failure_ = CoCreateInstance(kCUIAutomation, nullptr, CLSCTX_INPROC_SERVER, kIUIAutomation, automation.out());
      if (SUCCEEDED(failure_)) {
        for (HWND hwnd : windows_) {
          ComPtr<IUIAutomationElement> element;
          Bstr name;
          if (SUCCEEDED(automation->ElementFromHandle(hwnd, &element.p)) && element.p &&
              SUCCEEDED(element->get_CurrentName(&name.b)))
            names_[hwnd] = name.text();
          else
            names_[hwnd] = L"<no element>";
        }
      }
    }
    CoUninitialize();
    done_ = true;
  }

  std::vector<HWND> windows_;
  std::map<HWND, std::wstring> names_;
  HRESULT failure_ = E_FAIL;
  std::atomic<bool> done_{false};
  std::thread worker_;
};

// A field, a list or the date picker is named after the layout's name for it (its label lies below it
// in the z-order, where the system's own rule for naming an edit does not look); a check box, a
// button, a label or a group box after its caption.
TEST_F(MainWindowOnWindows, EveryControlsNameReachesUiAutomation) {
  CZ_SKIP_UNLESS_ON_WINDOWS("Wine's UI Automation is not Windows' (no proxies of its own for the standard controls)");
  open();
  std::vector<HWND> windows;
  std::map<HWND, std::wstring> expected;
  std::map<HWND, std::string> which;
  int named = 0;
  for (const ui::Control* control : form().controls()) {
    HWND hwnd = handle(*control);
    if (!hwnd || control->kind() == ui::ControlKind::WebBrowser) continue;
    windows.push_back(hwnd);
    which[hwnd] = "control " + std::to_string(control->id());
    if (!control->accessibleName.empty()) {
      expected[hwnd] = toWide(control->accessibleName);
      ++named;
    } else {
      expected[hwnd] = withoutAccessKeys(toWide(control->caption()));
    }
    // A drop-down's edit part, where the focus goes, has its list's name too.
    COMBOBOXINFO parts{};
    parts.cbSize = sizeof(parts);
    if (control->kind() == ui::ControlKind::ComboBox && GetComboBoxInfo(hwnd, &parts) && parts.hwndItem) {
      windows.push_back(parts.hwndItem);
      expected[parts.hwndItem] = expected[hwnd];
      which[parts.hwndItem] = which[hwnd] + "'s edit part";
    }
  }
  ASSERT_GT(named, 0) << "no control has a name of its own in the layout";

  UiAutomationNames asked(windows);
  ASSERT_TRUE(pumpUntil([&] { return asked.done(); }, 60000)) << "UI Automation did not answer within a minute";
  ASSERT_HRESULT_SUCCEEDED(asked.failure()) << "no UI Automation client (CUIAutomation)";
  // UI Automation trims the blanks a caption ends with (the label "分 " is read as "分").
  const auto trimmed = [](std::wstring text) {
    text.erase(text.find_last_not_of(L" \t") + 1);
    return text;
  };
  for (const auto& [hwnd, name] : expected) {
    const auto found = asked.names().find(hwnd);
    ASSERT_NE(found, asked.names().end()) << which[hwnd];
    EXPECT_EQ(readable(trimmed(found->second)), readable(trimmed(name))) << which[hwnd];
  }
}

// ---- the banner ----

struct DescendantSearch {
  const wchar_t* className;
  HWND found;
};

BOOL CALLBACK findByClass(HWND hwnd, LPARAM lp) {
  auto* search = reinterpret_cast<DescendantSearch*>(lp);
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  if (lstrcmpW(name, search->className) != 0) return TRUE;
  search->found = hwnd;
  return FALSE;
}

// The document the HTML engine shows in a window of the browser control, through its window as a
// screen reader reaches it (WM_HTML_GETOBJECT).
bool documentIn(HWND area, ComPtr<IHTMLDocument2>& document) {
  DescendantSearch search{L"Internet Explorer_Server", nullptr};
  EnumChildWindows(area, &findByClass, reinterpret_cast<LPARAM>(&search));
  if (!search.found) return false;
  static const UINT getObject = RegisterWindowMessageW(L"WM_HTML_GETOBJECT");
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(search.found, getObject, 0, 0, SMTO_ABORTIFHUNG, 1000, &result) || !result) return false;
  return SUCCEEDED(ObjectFromLresult(static_cast<LRESULT>(result), kIHTMLDocument2, 0, document.out())) && document.p;
}

std::wstring readyState(IHTMLDocument2* document) {
  Bstr state;
  if (FAILED(document->get_readyState(&state.b))) return L"<unreadable>";
  return state.text();
}

// A page of the banner's kind, in a file of this run's own.
class LocalPage {
public:
  LocalPage() {
    wchar_t folder[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, folder);
    path_ = std::wstring(folder) + L"cz-banner-" + std::to_wstring(GetCurrentProcessId()) + L".html";
    // ASCII, with the Chinese as character references: 晨钟守时 1.0.
    const char page[] =
        "<!DOCTYPE html><html><head><title>banner</title></head>"
        "<body><p id=\"news\">&#26216;&#38047;&#23432;&#26102; 1.0</p></body></html>";
    if (FILE* file = _wfopen(path_.c_str(), L"wb")) {
      std::fwrite(page, 1, sizeof page - 1, file);
      std::fclose(file);
    }
  }
  ~LocalPage() { DeleteFileW(path_.c_str()); }
  const std::wstring& path() const { return path_; }

private:
  std::wstring path_;
};

// The control's optical zoom in percent, as it reports it; 0 if it does not.
int opticalZoom(IWebBrowser2* browser) {
  VARIANT zoom;
  VariantInit(&zoom);
  if (FAILED(browser->ExecWB(kOpticalZoom, OLECMDEXECOPT_DONTPROMPTUSER, nullptr, &zoom)) || zoom.vt != VT_I4) {
    VariantClear(&zoom);
    return 0;
  }
  return zoom.lVal;
}

// The banner's control is the system's browser control: a local page loads in it to the end
// ("complete"), DocumentComplete reaches the window's handler (which turns the body's scroll bars
// off), and the control's optical zoom is the monitor's scale, so the page is drawn at the size of
// the rest of the window, on whichever monitor it is.
TEST_F(MainWindowOnWindows, TheBannersControlShowsAPageToTheEndAtTheMonitorsZoom) {
  CZ_SKIP_UNLESS_ON_WINDOWS("Wine has no HTML engine: its browser control never completes a document");
  open();
  LocalPage page;
  HWND area = handle(form().WebBrowser1);
  ASSERT_NE(area, nullptr);
  form().WebBrowser1.navigate(fromWide(page.path()));

  ComPtr<IHTMLDocument2> document;
  std::wstring state;
  const bool complete = pumpUntil(
      [&] {
        if (document.p) {
          state = readyState(document.p);
          return state == L"complete" && form().WebBrowser1.hasDocument();
        }
        documentIn(area, document);
        return false;
      },
      60000);
  ASSERT_NE(document.p, nullptr) << "no document in the banner's control";
  ASSERT_TRUE(complete) << "the page stayed \"" << readable(state) << "\"";

  ComPtr<IHTMLElement> body;
  ASSERT_HRESULT_SUCCEEDED(document->get_body(&body.p));
  ASSERT_NE(body.p, nullptr);
  Bstr text;
  ASSERT_HRESULT_SUCCEEDED(body->get_innerText(&text.b));
  EXPECT_NE(text.text().find(L"晨钟守时"), std::wstring::npos) << readable(text.text());
  // The window's DocumentComplete handler has run on the document.
  ComPtr<IHTMLBodyElement> bodyElement;
  ASSERT_HRESULT_SUCCEEDED(body->QueryInterface(kIHTMLBodyElement, bodyElement.out()));
  Bstr scroll;
  pumpUntil([&] { return SUCCEEDED(bodyElement->get_scroll(&scroll.b)) && scroll.text() == L"no"; }, 10000);
  EXPECT_EQ(readable(scroll.text()), "no") << "the document-complete handler did not turn the scroll bars off";

  ComPtr<IServiceProvider> services;
  ASSERT_HRESULT_SUCCEEDED(document->QueryInterface(kIServiceProvider, services.out()));
  ComPtr<IWebBrowser2> browser;
  ASSERT_HRESULT_SUCCEEDED(services->QueryService(kIWebBrowserApp, kIWebBrowser2, browser.out()));
  OLECMDF status{};
  ASSERT_HRESULT_SUCCEEDED(browser->QueryStatusWB(kOpticalZoom, &status));
  EXPECT_EQ(status & (OLECMDF_SUPPORTED | OLECMDF_ENABLED), OLECMDF_SUPPORTED | OLECMDF_ENABLED);
  // The page is drawn by the engine at the system's DPI already (DOCHOSTUIFLAG_DPI_AWARE), so the zoom
  // is the window's DPI over the system's: 100 % on the primary monitor of a single-DPI desktop.
  const int systemDpi = ui::win32::DpiScale::system().dpi;
  EXPECT_EQ(opticalZoom(browser.p), MulDiv(100, windowDpi(), systemDpi))
      << "at " << windowDpi() << " DPI, the system's " << systemDpi;

  // Moved to a monitor of 144 DPI (as the system tells a per-monitor aware window), the page is drawn
  // at 144 over the system's DPI (150 % where that is 96), as the rest of the window is; and back.
  for (const int dpi : {144, windowDpi()}) {
    RECT place;
    GetWindowRect(main(), &place);
    SendMessageW(main(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&place));
    const int wanted = MulDiv(100, dpi, systemDpi);
    int zoom = 0;
    pumpUntil([&] { return (zoom = opticalZoom(browser.p)) == wanted; }, 5000);
    EXPECT_EQ(zoom, wanted) << "after a change to " << dpi << " DPI";
  }
}

// ---- the process's DPI awareness ----

// The manifest asks for per-monitor awareness, version 2 (Windows 10, 1703 on): the caption, the
// menu bar and the common controls then follow the monitor's DPI as the window does.
TEST(ProgramOnWindows, RunsAwareOfEachMonitorsDpiVersion2FromWindows10Version1703) {
  CZ_SKIP_UNLESS_ON_WINDOWS("Wine takes any DPI-aware thread for a per-monitor one, whatever the manifest asks");
  const OSVERSIONINFOW version = windowsVersion();
  if (version.dwMajorVersion < 10 || version.dwBuildNumber < 15063)
    GTEST_SKIP() << "Windows " << version.dwMajorVersion << "." << version.dwMinorVersion << " build "
                 << version.dwBuildNumber << " has no per-monitor awareness version 2 (Windows 10 1703, build 15063)";
  using GetContext = HANDLE(WINAPI*)();
  using GetAwareness = int(WINAPI*)(HANDLE);
  using AreEqual = BOOL(WINAPI*)(HANDLE, HANDLE);
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  const auto context = reinterpret_cast<GetContext>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
  const auto awareness = reinterpret_cast<GetAwareness>(
      reinterpret_cast<void*>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
  const auto equal =
      reinterpret_cast<AreEqual>(reinterpret_cast<void*>(GetProcAddress(user32, "AreDpiAwarenessContextsEqual")));
  ASSERT_TRUE(context && awareness && equal);
  constexpr int kPerMonitorAware = 2;                                            // DPI_AWARENESS_PER_MONITOR_AWARE
  const auto perMonitorV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));  // ..._PER_MONITOR_AWARE_V2
  EXPECT_EQ(awareness(context()), kPerMonitorAware);
  EXPECT_TRUE(equal(context(), perMonitorV2)) << "per-monitor aware, but not version 2";
}

// ---- drops on a window run elevated ----

struct AcceptingWindows {
  std::vector<HWND> found;
};

BOOL CALLBACK collectAccepting(HWND hwnd, LPARAM lp) {
  if (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_ACCEPTFILES)
    reinterpret_cast<AcceptingWindows*>(lp)->found.push_back(hwnd);
  return TRUE;
}

// Run elevated, the window would not hear the shell's drop from Explorer (which runs at the user's
// lower integrity) unless it lets the drop's messages through: WM_DROPFILES, and WM_COPYGLOBALDATA,
// which carries the files. The filter reports, as the message is allowed once more, that the window
// already let it through (or the whole process does).
TEST_F(MainWindowOnWindows, WindowsThatTakeFilesLetTheDropThroughWhenElevated) {
  CZ_SKIP_UNLESS_ON_WINDOWS("Wine has no UIPI: its message filter keeps no state to report");
  open();
  AcceptingWindows accepting;
  collectAccepting(main(), reinterpret_cast<LPARAM>(&accepting));
  EnumChildWindows(main(), &collectAccepting, reinterpret_cast<LPARAM>(&accepting));
  ASSERT_FALSE(accepting.found.empty()) << "no window takes dropped files";
  for (HWND hwnd : accepting.found) {
    for (const UINT message : {static_cast<UINT>(WM_DROPFILES), kCopyGlobalData}) {
      SCOPED_TRACE(testing::Message() << "control " << GetDlgCtrlID(hwnd) << ", message " << message);
      CHANGEFILTERSTRUCT filter{};
      filter.cbSize = sizeof filter;
      ASSERT_TRUE(ChangeWindowMessageFilterEx(hwnd, message, MSGFLT_ALLOW, &filter)) << GetLastError();
      EXPECT_TRUE(filter.ExtStatus == MSGFLTINFO_ALREADYALLOWED_FORWND || filter.ExtStatus == MSGFLTINFO_ALLOWED_HIGHER)
          << "the window did not let it through before: ExtStatus " << filter.ExtStatus;
    }
  }
}

// ---- the tray icon ----

SIZE iconSize(HICON icon) {
  ICONINFO info{};
  SIZE size{0, 0};
  if (!icon || !GetIconInfo(icon, &info)) return size;
  BITMAP bitmap{};
  if (info.hbmColor && GetObjectW(info.hbmColor, sizeof bitmap, &bitmap)) {
    size = {bitmap.bmWidth, bitmap.bmHeight};
  } else if (info.hbmMask && GetObjectW(info.hbmMask, sizeof bitmap, &bitmap)) {
    size = {bitmap.bmWidth, bitmap.bmHeight / 2};  // a monochrome icon: the AND and XOR masks stacked
  }
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (info.hbmMask) DeleteObject(info.hbmMask);
  return size;
}

// The notification area shows the small icon at the size the shell asks for: LoadIconMetric's small
// icon of MAINICON is the small-icon metric's size, and so is the icon the window hands the tray.
TEST_F(MainWindowOnWindows, TheTrayIconHasTheSmallIconsSize) {
  CZ_SKIP_UNLESS_ON_WINDOWS("Wine's icon metrics are its own, not the shell's");
  open();
  using LoadIconMetricFunction = HRESULT(WINAPI*)(HINSTANCE, PCWSTR, int, HICON*);
  const auto loadIconMetric = reinterpret_cast<LoadIconMetricFunction>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"comctl32.dll"), "LoadIconMetric")));
  ASSERT_NE(loadIconMetric, nullptr) << "comctl32 6 is not loaded";
  HICON metric = nullptr;
  ASSERT_HRESULT_SUCCEEDED(loadIconMetric(GetModuleHandleW(nullptr), L"MAINICON", LIM_SMALL, &metric));
  const SIZE small = iconSize(metric);
  DestroyIcon(metric);
  EXPECT_EQ(small.cx, GetSystemMetrics(SM_CXSMICON));
  EXPECT_EQ(small.cy, GetSystemMetrics(SM_CYSMICON));

  const ui::win32::DpiScale scale{windowDpi()};
  const SIZE tray = iconSize(reinterpret_cast<HICON>(app().smallIconHandle()));
  EXPECT_EQ(tray.cx, scale.metric(SM_CXSMICON)) << "at " << scale.dpi << " DPI";
  EXPECT_EQ(tray.cy, scale.metric(SM_CYSMICON)) << "at " << scale.dpi << " DPI";
}

}  // namespace
}  // namespace cz
