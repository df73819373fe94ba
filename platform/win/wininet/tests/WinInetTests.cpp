/*
 * Runs the WinINet calls against a local HTTPS server and checks status, headers, body and error
 * codes. Each test gets a fresh session from the fixture, gives the server a certificate and
 * routes, opens a URL and reads the body through ReadAll. The refusal tests also look at the
 * server's request list, to show that nothing was sent and not merely that the call failed. The
 * host table and the handle checks are tested without a server. GetLastError is read right after
 * the failing call, since a later call may overwrite it.
 */
#include <win/wininet.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <win/utf.h>

#include "jvxtest/LocalHttpsServer.h"
#include "jvxtest/TempDir.h"
#include "jvxtest/TestCa.h"

namespace {

// The redirect flag is required by InternetOpenUrlW; a test that leaves it out expects a refusal.
constexpr DWORD kFlags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE |
                         INTERNET_FLAG_SECURE | INTERNET_FLAG_NO_AUTO_REDIRECT |
                         INTERNET_FLAG_NO_COOKIES;
const char* const kHost = "icons.wininet.test";

// A repeating alphabet, so a lost, doubled or swapped piece changes the text unless it is a
// multiple of 26 bytes long.
std::string Body(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    s[i] = static_cast<char>('a' + i % 26);
  }
  return s;
}

class WinInetTest : public jvxtest::PrefixTest {
 protected:
  void SetUp() override {
    m_session = InternetOpenW(u"CalBridge", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    ASSERT_NE(m_session, nullptr);
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, when there is no session to close.
    if (m_session) {
      EXPECT_TRUE(InternetCloseHandle(m_session));
    }
  }
  HINTERNET Open(const std::string& url, DWORD flags = kFlags) {
    const std::u16string wide = jvxwin::Utf8ToUtf16(url);
    return InternetOpenUrlW(m_session, wide.c_str(), nullptr, 0, flags, 0);
  }
  // Returns false when the call fails and leaves the reason in GetLastError for the test to check.
  static bool QueryNumber(HINTERNET h, DWORD level, DWORD& value) {
    DWORD len = sizeof value;
    return HttpQueryInfoW(h, level | HTTP_QUERY_FLAG_NUMBER, &value, &len, nullptr) == TRUE;
  }
  // Reads to the end in blocks of nBlock; false on a failed read (error in err).
  static bool ReadAll(HINTERNET h,
                      DWORD nBlock,
                      std::string& out,
                      DWORD& err,
                      std::vector<DWORD>* sizes = nullptr) {
    std::vector<char> buf(nBlock);
    for (;;) {
      DWORD got = 0;
      if (!InternetReadFile(h, buf.data(), nBlock, &got)) {
        err = GetLastError();
        return false;
      }
      // A successful read of 0 bytes is the only sign of the end; a short block is not one, since
      // a read returns whatever is pending.
      if (got == 0) {
        return true;
      }
      EXPECT_LE(got, nBlock);
      if (sizes) {
        sizes->push_back(got);
      }
      out.append(buf.data(), got);
    }
  }

  HINTERNET m_session = nullptr;
};

TEST_F(WinInetTest, StatusAndLengthComeAsNumbersAndTheBodyInTheCallersBlocks) {
  auto ca = jvxtest::CTestCa::Create();
  jvxtest::CLocalHttpsServer server(ca, {kHost});
  const std::string body = Body(10000);
  server.SetRoute("/icon.png", {200, {{"Content-Type", "image/png"}}, body});
  HINTERNET h = Open(server.Url("/icon.png?x=1"));
  ASSERT_NE(h, nullptr) << GetLastError();
  DWORD status = 0, length = 0;
  ASSERT_TRUE(QueryNumber(h, HTTP_QUERY_STATUS_CODE, status));
  EXPECT_EQ(status, 200u);
  ASSERT_TRUE(QueryNumber(h, HTTP_QUERY_CONTENT_LENGTH, length));
  EXPECT_EQ(length, 10000u);
  char16_t text[16] = {};
  DWORD textLen = sizeof text;
  // Without the number flag the status comes as text. The length is in bytes and leaves out the
  // terminator: three UTF-16 units make 6.
  ASSERT_TRUE(HttpQueryInfoW(h, HTTP_QUERY_STATUS_CODE, text, &textLen, nullptr));
  EXPECT_EQ(std::u16string(text), u"200");
  EXPECT_EQ(textLen, 6u);

  std::string got;
  DWORD err = 0;
  std::vector<DWORD> sizes;
  ASSERT_TRUE(ReadAll(h, 4096, got, err, &sizes));
  EXPECT_EQ(got, body);
  for (DWORD n : sizes) {
    EXPECT_LE(n, 4096u);
  }
  EXPECT_TRUE(InternetCloseHandle(h));

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].strPath, "/icon.png");
  EXPECT_EQ(requests[0].strQuery, "x=1");
  EXPECT_EQ(requests[0].strUserAgent, "CalBridge");
}

TEST_F(WinInetTest, SmallBlocksAndASlowBodyArriveWhole) {
  auto ca = jvxtest::CTestCa::Create();
  jvxtest::CLocalHttpsServer server(ca, {kHost});
  const std::string body = Body(5000);
  jvxtest::CLocalHttpsServer::SRoute slow{200, {}, body};
  slow.mode = jvxtest::CLocalHttpsServer::EBodyMode::Slow;
  server.SetRoute("/slow", slow);
  // Blocks of 1 and 7 bytes make InternetReadFile hand out one pending block over many calls, and
  // 5000 is not a multiple of 7, so a partial block has to come through too.
  for (DWORD block : {1u, 7u, 4096u}) {
    HINTERNET h = Open(server.Url("/slow"));
    ASSERT_NE(h, nullptr) << GetLastError();
    std::string got;
    DWORD err = 0;
    ASSERT_TRUE(ReadAll(h, block, got, err)) << err;
    EXPECT_EQ(got, body) << block;
    InternetCloseHandle(h);
  }
}

TEST_F(WinInetTest, AMissingContentLengthIsHeaderNotFound) {
  auto ca = jvxtest::CTestCa::Create();
  jvxtest::CLocalHttpsServer server(ca, {kHost});
  jvxtest::CLocalHttpsServer::SRoute route{200, {}, Body(3000)};
  route.mode = jvxtest::CLocalHttpsServer::EBodyMode::NoContentLength;
  server.SetRoute("/nolen", route);
  HINTERNET h = Open(server.Url("/nolen"));
  ASSERT_NE(h, nullptr) << GetLastError();
  DWORD length = 0;
  // The missing header has to be an error and not a length of 0; the body is still read to its end
  // below.
  EXPECT_FALSE(QueryNumber(h, HTTP_QUERY_CONTENT_LENGTH, length));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HTTP_HEADER_NOT_FOUND));
  std::string got;
  DWORD err = 0;
  EXPECT_TRUE(ReadAll(h, 4096, got, err)) << err;
  EXPECT_EQ(got.size(), 3000u);
  InternetCloseHandle(h);
}

TEST_F(WinInetTest, ARedirectComesBackAsItIs) {
  auto ca = jvxtest::CTestCa::Create();
  jvxtest::CLocalHttpsServer server(ca, {kHost});
  server.SetRoute("/moved", {302, {{"Location", server.Url("/icon.png")}}, ""});
  // The redirect's target exists, so following it would give 200 and a second request. The 302 and
  // the single request below show that it was not followed.
  server.SetRoute("/icon.png", {200, {}, "png"});
  HINTERNET h = Open(server.Url("/moved"));
  ASSERT_NE(h, nullptr) << GetLastError();
  DWORD status = 0;
  ASSERT_TRUE(QueryNumber(h, HTTP_QUERY_STATUS_CODE, status));
  EXPECT_EQ(status, 302u);
  char16_t location[128] = {};
  DWORD len = sizeof location;
  ASSERT_TRUE(HttpQueryInfoW(h, HTTP_QUERY_LOCATION, location, &len, nullptr));
  EXPECT_EQ(jvxwin::Utf16ToUtf8(location), server.Url("/icon.png"));
  InternetCloseHandle(h);
  ASSERT_EQ(server.Requests().size(), 1u);
  // Following redirects is not offered at all, rather than done without the checks.
  EXPECT_EQ(Open(server.Url("/moved"), kFlags & ~INTERNET_FLAG_NO_AUTO_REDIRECT), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(WinInetTest, ACutConnectionFailsTheRead) {
  auto ca = jvxtest::CTestCa::Create();
  jvxtest::CLocalHttpsServer server(ca, {kHost});
  jvxtest::CLocalHttpsServer::SRoute route{200, {}, Body(100000)};
  route.mode = jvxtest::CLocalHttpsServer::EBodyMode::CutMidBody;
  server.SetRoute("/cut", route);
  HINTERNET h = Open(server.Url("/cut"));
  // The headers arrive before the cut, so opening succeeds and the failure shows up only while
  // reading.
  ASSERT_NE(h, nullptr) << GetLastError();
  std::string got;
  DWORD err = 0;
  EXPECT_FALSE(ReadAll(h, 4096, got, err));
  EXPECT_EQ(err, static_cast<DWORD>(ERROR_INTERNET_CONNECTION_RESET));
  // The bytes read before the cut stay in got, but the body must not look complete.
  EXPECT_LT(got.size(), 100000u);
  InternetCloseHandle(h);
}

TEST_F(WinInetTest, AnUntrustedCertificateIsRefused) {
  jvxtest::CTestCa::Create();  // the prefix trusts a CA, just not the server's
  auto stranger = jvxtest::CTestCa::CreateUntrusted();
  jvxtest::CLocalHttpsServer server(stranger.IssueServer({kHost}), {kHost});
  server.SetRoute("/icon.png", {200, {}, "png"});
  EXPECT_EQ(Open(server.Url("/icon.png")), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INVALID_CA));
  // The certificate is refused during the TLS handshake, before any HTTP request goes out.
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(WinInetTest, ACertificateForAnotherNameIsRefused) {
  auto ca = jvxtest::CTestCa::Create();
  // The issuer is the trusted one and only the name differs, so the error must be the name
  // mismatch and not an invalid CA.
  jvxtest::CLocalHttpsServer server(ca.IssueServer({"other.wininet.test"}), {kHost});
  EXPECT_EQ(Open(server.Url("/icon.png")), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_SEC_CERT_CN_INVALID));
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(WinInetTest, NamesOutsideTheHostTableAreNeverResolved) {
  auto ca = jvxtest::CTestCa::Create();
  jvxtest::CLocalHttpsServer server(ca, {kHost});
  const std::string port = std::to_string(server.Port());
  struct SCase {
    std::string url;
    DWORD err;
  };
  // The address literals carry the server's real port, so they would reach it if they were tried.
  // The http and ftp cases use a host name the other tests open, so only the scheme can be the
  // reason for their refusal.
  const SCase cases[] = {
      {"https://localhost/icon.png", ERROR_INTERNET_NAME_NOT_RESOLVED},
      {"https://example.com/icon.png", ERROR_INTERNET_NAME_NOT_RESOLVED},
      {"https://127.0.0.1:" + port + "/icon.png", ERROR_INTERNET_NAME_NOT_RESOLVED},
      {"https://[::1]:" + port + "/icon.png", ERROR_INTERNET_NAME_NOT_RESOLVED},
      {"http://" + std::string(kHost) + "/icon.png", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
      {"ftp://" + std::string(kHost) + "/icon.png", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
      {"not a url", ERROR_INTERNET_INVALID_URL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Open(c.url), nullptr) << c.url;
    EXPECT_EQ(GetLastError(), c.err) << c.url;
  }
  EXPECT_TRUE(server.Requests().empty());
}

TEST_F(WinInetTest, TheHostTableTakesOnlyLoopbackTargets) {
  struct SCase {
    const char* name;
    const char* target;
    bool ok;
  };
  // Covers the edges of the target check: any 127.x address passes, port 1 is allowed, 0 and 65536
  // are not, a missing port fails, and so does a name as target. The literal and the empty string
  // fail as names, although their target is good.
  const SCase cases[] = {
      {"a.test", "127.0.0.1:4443", true},   {"b.test", "127.1.2.3:1", true},
      {"c.test", "[::1]:443", true},        {"d.test", "10.0.0.1:443", false},
      {"e.test", "8.8.8.8:443", false},     {"f.test", "localhost:443", false},
      {"g.test", "127.0.0.1", false},       {"h.test", "127.0.0.1:0", false},
      {"i.test", "127.0.0.1:65536", false}, {"127.0.0.1", "127.0.0.1:443", false},
      {"", "127.0.0.1:443", false},         {"j.test", "[::2]:443", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(jvxwin::SetInternetHost(c.name, c.target), c.ok) << c.name << " " << c.target;
    // A refused pair must leave no entry behind, so its lookup gives an empty string.
    EXPECT_EQ(jvxwin::InternetHostTarget(c.name), c.ok ? std::string(c.target) : "") << c.name;
  }
  // Entries are stored and looked up in lower case, so the spelling of the name does not matter.
  EXPECT_EQ(jvxwin::InternetHostTarget("A.TEST"), "127.0.0.1:4443");
  EXPECT_TRUE(jvxwin::SetInternetHost("a.test", ""));
  EXPECT_EQ(jvxwin::InternetHostTarget("a.test"), "");
}

TEST_F(WinInetTest, BadHandlesAndArguments) {
  // Starts at 1 so that the 0 expected below proves the count is cleared even when the handle is
  // bad.
  DWORD got = 1;
  char buf[4];
  // A valid address that was not registered as a handle: it must be refused by the set lookup,
  // without its memory being read as a handle object.
  int notAHandle = 0;
  EXPECT_FALSE(InternetReadFile(&notAHandle, buf, sizeof buf, &got));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(got, 0u);
  // The session is a live handle of the wrong kind, which has an error code of its own.
  EXPECT_FALSE(InternetReadFile(m_session, buf, sizeof buf, &got));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_TYPE));
  EXPECT_FALSE(InternetCloseHandle(nullptr));
  EXPECT_EQ(InternetOpenUrlW(nullptr, u"https://x.test/", nullptr, 0, kFlags, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(InternetOpenW(u"a", 3 /* named proxy */, u"proxy:80", nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace

namespace {

TEST_F(WinInetTest, ABodyLongerThanItsLengthEndsAtTheLength) {
  auto ca = jvxtest::CTestCa::Create();
  jvxtest::CLocalHttpsServer server(ca, {kHost});
  jvxtest::CLocalHttpsServer::SRoute route{200, {}, Body(2000)};
  route.mode = jvxtest::CLocalHttpsServer::EBodyMode::LongerThanLength;
  // The server announces 1000 bytes but has 2000. curl stops at the announced length and reports
  // success, so the read ends normally with the first half.
  route.nAnnouncedLength = 1000;
  server.SetRoute("/long", route);
  HINTERNET h = Open(server.Url("/long"));
  ASSERT_NE(h, nullptr) << GetLastError();
  DWORD length = 0;
  ASSERT_TRUE(QueryNumber(h, HTTP_QUERY_CONTENT_LENGTH, length));
  EXPECT_EQ(length, 1000u);
  std::string got;
  DWORD err = 0;
  EXPECT_TRUE(ReadAll(h, 4096, got, err)) << err;
  EXPECT_EQ(got, Body(2000).substr(0, 1000));
  InternetCloseHandle(h);
}

}  // namespace
