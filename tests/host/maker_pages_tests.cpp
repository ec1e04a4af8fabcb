// The maker's pages in the whole window: the banner's one navigation at start-up and its handling of
// completed documents, and the help and about commands with their shell calls.
#include <gtest/gtest.h>

#include "form_scenario.h"
#include "online/makers_server.h"

namespace cz::app {
namespace {

using Document = ui::headless::ScriptedBrowser::Document;
using ui::headless::MessageBoxAnswer;
using ui::headless::MessageBoxRecord;

// The addresses, spelt out here rather than taken from the program's table.
Text page(const char* path) { return "http://" + online::makerHost() + path; }

class MakerPages : public FormScenario {
protected:
  void SetUp() override {
    FormScenario::SetUp();
    start(at(2026, 12, 13, 9, 0, 0));
  }
};

TEST_F(MakerPages, StartUpLoadsTheNewsPageOnce) {
  EXPECT_EQ(banner->navigations, std::vector<Text>{page("/banben/gjnews.asp")});
  app.runFor(60'000);
  banner->completeDocument(Document::WithBody);
  EXPECT_EQ(banner->navigations.size(), 1u) << "nothing loads the banner again";
  EXPECT_TRUE(system->calls.empty());
}

// Each completed document, a frame's included, turns the top document's scroll bars off; without a
// document nothing happens; a document whose body cannot take the setting is reported.
TEST_F(MakerPages, EachCompletedDocumentSwitchesTheScrollBarsOff) {
  const struct {
    Document holds;
    std::vector<Text> writes;
    const char* report;  // nullptr: none
  } rows[] = {
      {Document::None, {}, nullptr},
      {Document::WithBody, {"no"}, nullptr},
      {Document::WithoutBody, {}, "The web browser's document has no body."},
      {Document::BodyRefusingScroll, {}, "The web browser's document body refused scroll = \"no\""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.holds));
    banner->scrollWrites.clear();
    app.messageBoxes.clear();
    banner->completeDocument(row.holds);
    EXPECT_EQ(banner->scrollWrites, row.writes);
    if (row.report) {
      ASSERT_EQ(app.messageBoxes.size(), 1u);
      EXPECT_EQ(app.messageBoxes[0].text, row.report);
      EXPECT_EQ(app.messageBoxes[0].flags, ui::kMbOk | ui::kMbIconError);
    } else {
      EXPECT_TRUE(app.messageBoxes.empty());
    }
  }
  // A page with frames completes several documents; each time the top one is set again.
  banner->scrollWrites.clear();
  banner->completeDocument(Document::WithBody);
  banner->completeDocument(Document::WithBody);
  EXPECT_EQ(banner->scrollWrites, (std::vector<Text>{"no", "no"}));
}

// A frameset page: its top document's body is the FRAMESET, which takes no scroll, and each frame
// completes while the first report's box is open (the box keeps dispatching). The reports do not
// stack: the later failures under the open box are dropped, and once it is closed the next one shows.
TEST_F(MakerPages, AFramesetPageShowsOneReportAtATime) {
  app.answerMessageBox = [](const MessageBoxRecord&) { return MessageBoxAnswer{ui::kIdOk, 5'000}; };
  app.after(1'000, [this] { banner->completeDocument(Document::BodyRefusingScroll); });
  app.after(2'000, [this] { banner->completeDocument(Document::BodyRefusingScroll); });
  app.after(9'000, [this] { banner->completeDocument(Document::BodyRefusingScroll); });
  banner->completeDocument(Document::BodyRefusingScroll);
  app.runFor(20'000);
  std::vector<std::int64_t> opened;
  for (const auto& box : app.messageBoxes) opened.push_back(box.openedAtMs);
  EXPECT_EQ(opened, (std::vector<std::int64_t>{0, 9'000}));
  EXPECT_TRUE(banner->scrollWrites.empty());
}

// The box is modal: the page opens when the user closes it, here five seconds later.
TEST_F(MakerPages, HelpShowsItsHintAndOpensTheHelpPageOnlyAfterOk) {
  app.answerMessageBox = [](const MessageBoxRecord&) { return MessageBoxAnswer{ui::kIdOk, 5'000}; };
  chooseMenu(form->N4);
  ASSERT_EQ(app.messageBoxes.size(), 1u);
  const MessageBoxRecord& box = app.messageBoxes[0];
  // 67 bytes: nine Chinese characters and "!", a carriage return with no line feed, then the rest
  // with one ASCII blank.
  const Text hint = "\xc8\xe7\xb9\xfb\xb9\xb3\xc9\xcf\xc1\xcb\xd4\xcb\xd0\xd0\xce\xc4\xbc\xfe!\r"
                    "\xb5\xbd\xca\xb1\xbc\xe4\xba\xf3\xbb\xe1\xcf\xc8\xd4\xcb\xd0\xd0\xce\xc4\xbc\xfe "
                    "\xc8\xbb\xba\xf3\xd6\xb4\xd0\xd0\xb9\xd8\xbb\xfa\xbb\xf2\xca\xc7\xc6\xe4\xcb\xfb\xb5\xc4\xb2\xd9\xd7\xf7";
  EXPECT_EQ(box.text, hint);
  EXPECT_EQ(box.text.size(), 67u);
  EXPECT_EQ(box.caption, "晨钟守时");
  EXPECT_EQ(box.flags, ui::kMbOk);
  EXPECT_EQ(box.openedAtMs, 0);
  EXPECT_EQ(system->callTexts(), std::vector<Text>{"ShellExecute open " + page("/faq.html")});
  EXPECT_EQ(system->calls[0].atMs, 5'000);
}

TEST_F(MakerPages, AboutOpensTheAboutPageAtOnceWithoutABox) {
  chooseMenu(form->N6);
  chooseMenu(form->N6);
  EXPECT_TRUE(app.messageBoxes.empty());
  const Text call = "ShellExecute open " + page("/company/about.html");
  EXPECT_EQ(system->callTexts(), (std::vector<Text>{call, call}));
  EXPECT_EQ(system->calls[0].atMs, 0);
}

// A refused navigation ends the creation handler there and is reported; what it did before stands.
TEST(MakerPagesAtStart, ARefusedBannerIsReportedAndStartUpGoesOn) {
  setCurrentLocaleFormats(chineseSimplifiedFormats());
  ui::headless::HeadlessApplication app;
  os::RecordingSystem system(at(2026, 12, 13, 9, 0, 0), [&app] { return app.now(); });
  net::MemoryConnector connector;
  TForm1 form(app, system, connector);
  ui::headless::ScriptedBrowser banner(form.WebBrowser1);
  banner.refuseNavigation = true;
  app.setTitle("晨钟守时");
  app.setMainForm(&form);
  app.dispatch(form.onCreate);
  ASSERT_EQ(app.messageBoxes.size(), 1u);
  EXPECT_EQ(app.messageBoxes[0].text, "The web browser refused to open " + page("/banben/gjnews.asp") + ".");
  EXPECT_EQ(form.edt3.text(), "9:00:00");
  EXPECT_EQ(form.timedShutdown.TargetText, "2026/12/13 9:00:00");
}

}  // namespace
}  // namespace cz::app
