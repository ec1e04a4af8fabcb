// The web browser widget over the scripted browser of the headless backend: what the handlers that
// drive a browser rely on, checked without windows.
#include <gtest/gtest.h>

#include "base/errors.h"
#include "ui/headless/headless_application.h"
#include "ui/headless/scripted_browser.h"

namespace cz::contract {
namespace {

using ui::headless::ScriptedBrowser;
using Document = ScriptedBrowser::Document;

constexpr char kNewsUrl[] = "http://127.0.0.1/banben/gjnews.asp";

class BrowserForm : public ui::Form {
public:
  explicit BrowserForm(ui::Application& app) : ui::Form(app) { browser.bounds = {8, 313, 258, 77}; }
  ui::WebBrowser& browser = own<ui::WebBrowser>(122, "browser", nullptr);
};

class HeadlessWebBrowser : public ::testing::Test {
protected:
  void SetUp() override {
    app.setTitle("Contract");
    app.setMainForm(&form);
  }
  // The message of the error that f throws; empty when it throws none.
  static Text errorOf(const std::function<void()>& f) {
    try {
      f();
    } catch (const Error& e) {
      return e.message();
    }
    return {};
  }
  std::vector<Text> reports() const {
    std::vector<Text> texts;
    for (const auto& box : app.messageBoxes) {
      EXPECT_EQ(box.flags, ui::kMbOk | ui::kMbIconError);
      texts.push_back(box.text);
    }
    return texts;
  }

  ui::headless::HeadlessApplication app;
  BrowserForm form{app};
};

TEST_F(HeadlessWebBrowser, NavigateHandsTheUrlToTheBrowserAndTheDocumentComesLater) {
  ScriptedBrowser browser(form.browser);
  form.browser.navigate(kNewsUrl);
  EXPECT_EQ(browser.navigations, std::vector<Text>{kNewsUrl});
  EXPECT_EQ(form.browser.url(), kNewsUrl);
  EXPECT_FALSE(form.browser.hasDocument()) << "navigate returns before anything has loaded";

  int completed = 0;
  form.browser.onDocumentComplete = [&] {
    ++completed;
    EXPECT_TRUE(form.browser.hasDocument());
  };
  app.after(300, [&] { browser.completeDocument(Document::WithBody); });
  app.runFor(299);
  EXPECT_EQ(completed, 0);
  app.runFor(1);
  EXPECT_EQ(completed, 1);
  EXPECT_TRUE(reports().empty());
}

// Without a browser (no window yet, or headless without a script) the URL waits for one; a later
// browser loads it once, and only the one URL asked for last.
TEST_F(HeadlessWebBrowser, AUrlAskedForBeforeThereIsABrowserIsLoadedByTheFirstOneAttached) {
  form.browser.navigate("http://127.0.0.1/first");
  form.browser.navigate(kNewsUrl);
  EXPECT_EQ(form.browser.url(), kNewsUrl);
  EXPECT_FALSE(form.browser.hasDocument());
  EXPECT_EQ(errorOf([&] { form.browser.setBodyScroll("no"); }), "The web browser holds no document");
  {
    ScriptedBrowser first(form.browser);
    EXPECT_EQ(first.navigations, std::vector<Text>{kNewsUrl});
  }
  ScriptedBrowser second(form.browser);
  EXPECT_TRUE(second.navigations.empty()) << "the waiting URL was loaded already";
  EXPECT_TRUE(reports().empty());
}

TEST_F(HeadlessWebBrowser, ARefusedNavigationRaisesAnErrorNamingTheUrl) {
  ScriptedBrowser browser(form.browser);
  browser.refuseNavigation = true;
  EXPECT_EQ(errorOf([&] { form.browser.navigate(kNewsUrl); }),
            "The web browser refused to open http://127.0.0.1/banben/gjnews.asp");
  // Inside a handler it becomes the default report.
  app.dispatch([&] { form.browser.navigate(kNewsUrl); });
  EXPECT_EQ(reports(), std::vector<Text>{"The web browser refused to open http://127.0.0.1/banben/gjnews.asp."});
  EXPECT_TRUE(browser.navigations.empty());
}

TEST_F(HeadlessWebBrowser, ARefusalOfAWaitingUrlIsReportedWhenTheBrowserComes) {
  ScriptedBrowser browser(form.browser);
  browser.refuseNavigation = true;
  form.browser.attachPeer(nullptr);
  form.browser.navigate(kNewsUrl);
  EXPECT_TRUE(reports().empty());
  form.browser.attachPeer(&browser);
  EXPECT_EQ(reports(), std::vector<Text>{"The web browser refused to open http://127.0.0.1/banben/gjnews.asp."});
}

TEST_F(HeadlessWebBrowser, EveryCompletedDocumentRunsTheHandlerThroughTheDispatcher) {
  ScriptedBrowser browser(form.browser);
  int runs = 0;
  form.browser.onDocumentComplete = [&] {
    ++runs;
    if (runs == 2) throw Error("a frame's document");
  };
  // A page with a frame completes the frame's document and then the top one.
  browser.completeDocument(Document::WithBody);
  browser.completeDocument(Document::WithBody);
  browser.completeDocument(Document::WithBody);
  EXPECT_EQ(runs, 3) << "an error in one run does not stop the next";
  EXPECT_EQ(reports(), std::vector<Text>{"a frame's document."});
  // An Abort is silent, as everywhere.
  form.browser.onDocumentComplete = [] { throw Abort(); };
  browser.completeDocument(Document::WithBody);
  EXPECT_EQ(reports().size(), 1u);
}

TEST_F(HeadlessWebBrowser, SettingTheBodysScrollReachesTheBodyOrNamesTheStepThatFailed) {
  ScriptedBrowser browser(form.browser);
  const struct {
    Document document;
    Text error;
  } rows[] = {
      {Document::None, "The web browser holds no document"},
      {Document::WithoutBody, "The web browser's document has no body"},
      {Document::BodyRefusingScroll, "The web browser's document body refused scroll = \"no\""},
      {Document::WithBody, ""},
  };
  for (const auto& row : rows) {
    browser.document = row.document;
    EXPECT_EQ(errorOf([&] { form.browser.setBodyScroll("no"); }), row.error) << static_cast<int>(row.document);
  }
  EXPECT_EQ(browser.scrollWrites, std::vector<Text>{"no"}) << "only the body that exists and agrees takes it";
}

// The way the banner uses it: each completed document gets its scroll bars switched off, a
// completion without a document changes nothing, and a failed write is reported once.
TEST_F(HeadlessWebBrowser, AHandlerThatSwitchesTheScrollBarsOffOnEachDocument) {
  ScriptedBrowser browser(form.browser);
  form.browser.onDocumentComplete = [&] {
    if (!form.browser.hasDocument()) return;
    form.browser.setBodyScroll("no");
  };
  browser.completeDocument(Document::None);
  EXPECT_TRUE(browser.scrollWrites.empty());
  browser.completeDocument(Document::WithBody);
  browser.completeDocument(Document::WithBody);
  EXPECT_EQ(browser.scrollWrites, (std::vector<Text>{"no", "no"}));
  EXPECT_TRUE(reports().empty());
  browser.completeDocument(Document::WithoutBody);
  browser.completeDocument(Document::BodyRefusingScroll);
  EXPECT_EQ(reports(), (std::vector<Text>{"The web browser's document has no body.",
                                          "The web browser's document body refused scroll = \"no\""}));
  EXPECT_EQ(browser.scrollWrites.size(), 2u);
}

}  // namespace
}  // namespace cz::contract
