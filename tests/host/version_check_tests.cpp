// The version check in the whole window, over scripted connections: the answer against the version
// tag, the failures the default report shows, the exact request (also on real sockets), and the
// window's own client left as it was.
#include <gtest/gtest.h>

#include "form_scenario.h"
#include "loopback_server.h"
#include "online/makers_server.h"
#include "online/version_check.h"

namespace cz::app {
namespace {

const Text kLatest = "已经是最新版本了！";
const Text kNewer = "有最新版本请到官方下载最新版本！";

// The form post as it goes on the wire, to the host given.
std::string versionRequest(const std::string& host) {
  return "POST /banben/guanji.asp HTTP/1.0\r\n"
         "Connection: keep-alive\r\n"
         "Content-Type: application/x-www-form-urlencoded\r\n"
         "Content-Length: 0\r\n"
         "Host: " +
         host +
         "\r\n"
         "Accept: text/html, */*\r\n"
         "Accept-Encoding: identity\r\n"
         "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
         "\r\n";
}

std::string answer(const std::string& body, const std::string& extraHeaders = "") {
  return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

class VersionCheck : public FormScenario {
protected:
  void SetUp() override {
    FormScenario::SetUp();
    start(at(2026, 12, 13, 9, 0, 0));
  }
  std::vector<Text> boxTextsAndClear() {
    std::vector<Text> texts = boxTexts();
    app.messageBoxes.clear();
    return texts;
  }
};

// Only the five bytes "bata1" mean the newest version: no trimming, case counts.
TEST_F(VersionCheck, OnlyTheExactTagMeansTheNewestVersion) {
  const struct {
    std::string answer;
    const Text& message;
  } rows[] = {
      {answer("bata1"), kLatest},
      {"HTTP/1.0 200 OK\r\n\r\nbata1", kLatest},  // the body runs to the close
      {answer("bata1\r\n"), kNewer},
      {answer(" bata1"), kNewer},
      {answer("BATA1"), kNewer},
      {answer("bata2"), kNewer},
      {answer("bata"), kNewer},
      {answer(""), kNewer},
      {"HTTP/1.1 204 No Content\r\n\r\n", kNewer},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.answer);
    net::MemoryPeer& peer = connector.expect().send(row.answer).close();
    chooseMenu(form->N2);
    EXPECT_EQ(boxTextsAndClear(), std::vector<Text>{row.message});
    EXPECT_EQ(peer.received(), versionRequest(online::makerHost()));
  }
}

TEST_F(VersionCheck, TheMessageIsThePlainBox) {
  connector.expect().send(answer("bata1")).close();
  chooseMenu(form->N2);
  ASSERT_EQ(app.messageBoxes.size(), 1u);
  EXPECT_EQ(app.messageBoxes[0].caption, "晨钟守时");
  EXPECT_EQ(app.messageBoxes[0].flags, ui::kMbOk);
}

// A failed request shows neither message; the default report shows what failed.
TEST_F(VersionCheck, AFailedRequestIsReportedAndShowsNoVersionMessage) {
  const struct {
    const char* what;
    std::function<void(net::MemoryConnector&)> script;
    Text report;
  } rows[] = {
      {"not found",
       [](net::MemoryConnector& c) { c.expect().send("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n"); },
       "HTTP/1.1 404 Not Found."},
      {"server error",
       [](net::MemoryConnector& c) { c.expect().send("HTTP/1.0 500 Internal Server Error\r\n\r\nbata1").close(); },
       "HTTP/1.0 500 Internal Server Error."},
      {"redirect", [](net::MemoryConnector& c) {
         c.expect().send("HTTP/1.1 302 Found\r\nLocation: http://elsewhere/\r\nContent-Length: 5\r\n\r\nbata1");
       },
       "HTTP/1.1 302 Found."},
      {"refused", [](net::MemoryConnector&) {}, "Socket Error # 10061\r\nConnection refused."},
      {"closed before answering", [](net::MemoryConnector& c) { c.expect().close(); }, "Connection Closed Gracefully."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    net::MemoryConnector scripted;
    row.script(scripted);
    online::VersionCheck check(app, scripted);
    app.dispatch([&] { check.N2Click(); });
    ASSERT_EQ(app.messageBoxes.size(), 1u);
    EXPECT_EQ(app.messageBoxes[0].text, row.report);
    EXPECT_EQ(app.messageBoxes[0].flags, ui::kMbOk | ui::kMbIconError);
    app.messageBoxes.clear();
  }
}

// Each check is a client of its own: the same request twice, no cookie from the first in the second;
// the window's client keeps its cookie and its open connection, and its next request goes on that
// connection with its cookie.
TEST_F(VersionCheck, TwoChecksSendTheSameRequestAndLeaveTheWindowsClientAlone) {
  const std::string timePage = "http://time.example.com/cgi-bin/hko/ntimec.pl";
  net::MemoryPeer& windowPeer = connector.expect()
                                    .send(answer("first", "Set-Cookie: sid=7; path=/\r\n"))
                                    .send(answer("second"));
  net::MemoryPeer& firstCheck = connector.expect().send(answer("bata1", "Set-Cookie: v=2; path=/\r\n")).close();
  net::MemoryPeer& secondCheck = connector.expect().send(answer("bata1")).close();
  EXPECT_EQ(form->IdHTTP1.get(timePage), "first");
  ASSERT_TRUE(form->IdHTTP1.connected());
  ASSERT_EQ(form->IdHTTP1.cookies().size(), 1u);

  chooseMenu(form->N2);
  chooseMenu(form->N2);
  EXPECT_EQ(boxTexts(), (std::vector<Text>{kLatest, kLatest}));
  EXPECT_EQ(firstCheck.received(), versionRequest(online::makerHost()));
  EXPECT_EQ(secondCheck.received(), firstCheck.received());
  EXPECT_TRUE(firstCheck.closedByClient() && secondCheck.closedByClient()) << "each check's client is gone";

  EXPECT_TRUE(form->IdHTTP1.connected());
  EXPECT_EQ(form->IdHTTP1.cookies().size(), 1u);
  EXPECT_EQ(form->IdHTTP1.get(timePage), "second");
  EXPECT_EQ(connector.connects(), 3) << "the window's client went on over its open connection";
  EXPECT_NE(windowPeer.received().find("\r\nCookie: sid=7\r\n"), std::string::npos) << windowPeer.received();
}

// On real sockets: what a server on the loopback interface receives, byte for byte, and the body it
// answers handed back unchanged.
TEST(VersionCheckOnSockets, TheServerReceivesTheExactPost) {
  using net::test::LoopbackServer;
  using net::test::ServerConnection;
  LoopbackServer server({[](ServerConnection& c) {
    c.readRequest();
    c.send("HTTP/1.0 200 OK\r\nContent-Length: 8\r\n\r\nbata1\r\n\xff");
  }});
  ASSERT_NE(server.port(), 0);
  ui::headless::HeadlessApplication app;
  online::VersionCheck check(app, net::systemConnector());
  EXPECT_EQ(check.PostForm(server.url("/banben/guanji.asp")), "bata1\r\n\xff");
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0], versionRequest("127.0.0.1:" + std::to_string(server.port())));
}

// The form's one line goes without the blanks and control characters around it.
TEST(VersionCheckForm, TheParameterLineIsTheBodyTrimmed) {
  ui::headless::HeadlessApplication app;
  const struct {
    Text parameter;
    std::string body;
  } rows[] = {{"", ""}, {" \t\r\n", ""}, {"  a=1 b \r\n", "a=1 b"}};
  for (const auto& row : rows) {
    net::MemoryConnector connector;
    net::MemoryPeer& peer = connector.expect().send(answer("bata1")).close();
    online::VersionCheck check(app, connector);
    check.PostParameter = row.parameter;
    check.PostForm("http://maker.example/banben/guanji.asp");
    const std::string& sent = peer.received();
    EXPECT_EQ(sent.substr(sent.find("\r\n\r\n") + 4), row.body);
    EXPECT_NE(sent.find("\r\nContent-Length: " + std::to_string(row.body.size()) + "\r\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace cz::app
