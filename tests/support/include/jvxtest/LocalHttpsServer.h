#pragma once
// An HTTPS server for tests on 127.0.0.1 with an ephemeral port, over OpenSSL's libssl. Its
// certificate is issued by the prefix's test CA for the names it serves, and it writes those
// names into the prefix's host table (jvxwin::SetInternetHost), so that the WinINet stand-in
// reaches it by name on port 443 while nothing leaves the machine.
//
//   jvxtest::TempPrefix prefix;
//   auto ca = jvxtest::CTestCa::Create();
//   jvxtest::CLocalHttpsServer server(ca, {"icons.example.test"});
//   server.SetRoute("/a.png", {200, {{"Content-Type", "image/png"}}, bytes});
//   ... InternetOpenUrlW(u"https://icons.example.test/a.png") ...
//   server.Requests()  // path, query and user agent of each request
//
// Requests are answered one thread per connection, one request per connection.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "jvxtest/TestCa.h"

namespace jvxtest {

class CLocalHttpsServer {
 public:
  enum class EBodyMode {
    Normal,            // Content-Length and the whole body
    NoContentLength,   // no Content-Length: the body ends when the connection closes
    LongerThanLength,  // announces nAnnouncedLength but sends the whole (longer) body
    Slow,              // the whole body in small pieces with pauses between them
    CutMidBody,        // announces the whole body, sends half of it and cuts the connection
  };

  struct SRoute {
    int nStatus = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string strBody;
    EBodyMode mode = EBodyMode::Normal;
    uint64_t nAnnouncedLength = 0;  // LongerThanLength only
  };

  struct SRequest {
    std::string strPath;
    std::string strQuery;
    std::string strUserAgent;
  };

  // Starts the server with a certificate from ca for names; the test fails when it cannot.
  CLocalHttpsServer(const CTestCa& ca, std::vector<std::string> names);
  // The same with a certificate of the caller's (e.g. from a CA the prefix does not trust).
  CLocalHttpsServer(const CTestIdentity& identity, std::vector<std::string> names);
  // Stops, cuts open connections and removes its names from the host table.
  ~CLocalHttpsServer();
  CLocalHttpsServer(const CLocalHttpsServer&) = delete;
  CLocalHttpsServer& operator=(const CLocalHttpsServer&) = delete;

  uint16_t Port() const { return m_nPort; }
  // "https://<name><path>" (the host table supplies the port).
  std::string Url(const std::string& strPath, size_t nName = 0) const;

  // Answers for a path (without query). A path without a route is looked up in the served
  // folder, then answered 404.
  void SetRoute(const std::string& strPath, SRoute route);
  void ServeFolder(const std::filesystem::path& folder);

  std::vector<SRequest> Requests() const;
  // Waits (bounded) until at least n requests have been seen.
  bool WaitForRequests(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(30));

 private:
  void Start(const CTestIdentity& identity);
  void AcceptLoop();
  void Serve(int fd);
  SRoute Lookup(const std::string& strPath) const;

  std::vector<std::string> m_names;
  void* m_pCtx = nullptr;  // SSL_CTX
  int m_nListen = -1;
  int m_wake[2] = {-1, -1};
  uint16_t m_nPort = 0;
  std::thread m_acceptor;

  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  std::map<std::string, SRoute> m_routes;
  std::filesystem::path m_folder;
  std::vector<SRequest> m_requests;
  std::vector<std::thread> m_connections;
  std::vector<int> m_openFds;
  bool m_bStopping = false;
};

}  // namespace jvxtest
