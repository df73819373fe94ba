/*
 * Answers HTTPS requests on a loopback port with prepared routes or files from a folder, and can
 * spoil the body's delivery on purpose. Start loads the certificate, listens, registers the names
 * and launches the accept thread, which hands each connection to a thread running Serve. Serve
 * reads the request head, asks Lookup for the answer, records the request and writes the response.
 * Routes, requests, connection threads and open descriptors are shared under m_mutex. The
 * destructor wakes and joins these threads before it frees the descriptors and the TLS context
 * they use.
 */
#include "jvxtest/LocalHttpsServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include <win/wininet.h>

namespace jvxtest {

namespace {

SSL_CTX* Ctx(void* p) {
  return static_cast<SSL_CTX*>(p);
}

// SSL_write may take less than it is offered, so this loops until everything is out. Any error, a
// send timeout included, ends it with false.
bool WriteAll(SSL* ssl, const char* data, size_t size) {
  while (size > 0) {
    const int n = SSL_write(ssl, data, static_cast<int>(std::min<size_t>(size, 16384)));
    if (n <= 0) {
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

std::string ReasonOf(int nStatus) {
  switch (nStatus) {
    case 200:
      return "OK";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    default:
      return "Status";
  }
}

}  // namespace

CLocalHttpsServer::CLocalHttpsServer(const CTestCa& ca, std::vector<std::string> names)
    : m_names(std::move(names)) {
  // Uses m_names, not the parameter, which has already been moved from.
  Start(ca.IssueServer(m_names));
}

CLocalHttpsServer::CLocalHttpsServer(const CTestIdentity& identity, std::vector<std::string> names)
    : m_names(std::move(names)) {
  Start(identity);
}

void CLocalHttpsServer::Start(const CTestIdentity& identity) {
  // A client that hangs up mid-answer must end the write, not the test program.
  signal(SIGPIPE, SIG_IGN);
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  m_pCtx = ctx;
  const std::string certPem = identity.CertificatePem();
  const std::string keyPem = identity.PrivateKeyPem();
  // The memory BIO reads the string in place without copying it, so certPem and keyPem must
  // outlive the BIOs.
  BIO* certBio = BIO_new_mem_buf(certPem.data(), static_cast<int>(certPem.size()));
  BIO* keyBio = BIO_new_mem_buf(keyPem.data(), static_cast<int>(keyPem.size()));
  X509* cert = certBio ? PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr) : nullptr;
  EVP_PKEY* key = keyBio ? PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr) : nullptr;
  const bool ctxOk = ctx && cert && key && SSL_CTX_use_certificate(ctx, cert) == 1 &&
                     SSL_CTX_use_PrivateKey(ctx, key) == 1;
  // The context holds its own references by now, so these can go on success and failure alike; the
  // free functions accept null.
  X509_free(cert);
  EVP_PKEY_free(key);
  BIO_free(certBio);
  BIO_free(keyBio);
  if (!ctxOk) {
    ADD_FAILURE() << "the test HTTPS server could not load its certificate";
    return;
  }

  m_nListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port; getsockname below reads back which one it was.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (m_nListen < 0 || bind(m_nListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      listen(m_nListen, 16) != 0 ||
      getsockname(m_nListen, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      pipe2(m_wake, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "the test HTTPS server could not listen on 127.0.0.1";
    return;
  }
  m_nPort = ntohs(addr.sin_port);
  // Only after listen, when the port is known. A client that connects before the accept thread
  // runs waits in the backlog.
  for (const auto& name : m_names) {
    if (!jvxwin::SetInternetHost(name, "127.0.0.1:" + std::to_string(m_nPort))) {
      ADD_FAILURE() << "could not put " << name << " into the prefix's host table";
    }
  }
  m_acceptor = std::thread([this] { AcceptLoop(); });
}

CLocalHttpsServer::~CLocalHttpsServer() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bStopping = true;
    // Shut down, not closed: this wakes a thread blocked on the socket while the descriptor still
    // belongs to Serve, which closes it itself.
    for (int fd : m_openFds) {
      shutdown(fd, SHUT_RDWR);
    }
  }
  if (m_wake[1] >= 0) {
    // The acceptor polls without a time limit, so a byte in the pipe is what gets it to return.
    const char c = 'x';
    (void)!write(m_wake[1], &c, 1);
  }
  if (m_acceptor.joinable()) {
    m_acceptor.join();
  }
  // Joined outside the lock, because Serve takes m_mutex to finish and would otherwise deadlock
  // with the destructor. The acceptor has ended by now, so no thread is added after the swap.
  std::vector<std::thread> connections;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    connections.swap(m_connections);
  }
  for (auto& t : connections) {
    t.join();
  }
  for (const auto& name : m_names) {
    jvxwin::SetInternetHost(name, "");
  }
  for (int fd : {m_nListen, m_wake[0], m_wake[1]}) {
    if (fd >= 0) {
      close(fd);
    }
  }
  SSL_CTX_free(Ctx(m_pCtx));
}

std::string CLocalHttpsServer::Url(const std::string& strPath, size_t nName) const {
  return "https://" + (nName < m_names.size() ? m_names[nName] : std::string()) + strPath;
}

void CLocalHttpsServer::SetRoute(const std::string& strPath, SRoute route) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_routes[strPath] = std::move(route);
}

void CLocalHttpsServer::ServeFolder(const std::filesystem::path& folder) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_folder = folder;
}

std::vector<CLocalHttpsServer::SRequest> CLocalHttpsServer::Requests() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_requests;
}

bool CLocalHttpsServer::WaitForRequests(size_t n, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_cv.wait_for(lock, timeout, [&] { return m_requests.size() >= n; });
}

void CLocalHttpsServer::AcceptLoop() {
  for (;;) {
    pollfd fds[2] = {{m_nListen, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    // Looked at before the listener, so a stop wins over a connection waiting to be accepted.
    if (fds[1].revents) {
      return;
    }
    if (!(fds[0].revents & POLLIN)) {
      continue;
    }
    const int fd = accept4(m_nListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      continue;
    }
    // Limits a blocking receive or send to 10 seconds, so that a silent client does not hold its
    // thread, and the destructor's join, indefinitely.
    timeval tv{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    std::lock_guard<std::mutex> lock(m_mutex);
    // A connection accepted after the destructor went through m_openFds would miss its shutdown,
    // so it is dropped here.
    if (m_bStopping) {
      close(fd);
      return;
    }
    // Listed and given its thread under one lock, so Serve cannot erase the descriptor before it
    // has been added.
    m_openFds.push_back(fd);
    m_connections.emplace_back([this, fd] { Serve(fd); });
  }
}

CLocalHttpsServer::SRoute CLocalHttpsServer::Lookup(const std::string& strPath) const {
  // The route is returned as a copy, so a later SetRoute does not change an answer being sent.
  std::lock_guard<std::mutex> lock(m_mutex);
  auto it = m_routes.find(strPath);
  if (it != m_routes.end()) {
    return it->second;
  }
  SRoute notFound;
  notFound.nStatus = 404;
  notFound.strBody = "not found";
  if (m_folder.empty() || strPath.find("..") != std::string::npos || strPath.size() < 2) {
    return notFound;
  }
  // The leading slash has to go: joining an absolute path would replace m_folder instead of
  // extending it.
  std::ifstream in(m_folder / strPath.substr(1), std::ios::binary);
  if (!in) {
    return notFound;
  }
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // Keeps the defaults: status 200, no extra headers, and a Content-Length that matches the body.
  SRoute file;
  file.strBody = bytes.str();
  return file;
}

void CLocalHttpsServer::Serve(int fd) {
  SSL* ssl = SSL_new(Ctx(m_pCtx));
  bool cut = false;
  if (ssl && SSL_set_fd(ssl, fd) == 1 && SSL_accept(ssl) == 1) {
    std::string head;
    char buf[4096];
    // The head may arrive in several pieces, so the whole of it is searched after each read.
    // Reading stops once 64 KiB have come without a blank line, and such a connection gets no
    // answer.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      const int n = SSL_read(ssl, buf, sizeof buf);
      if (n <= 0) {
        break;
      }
      head.append(buf, static_cast<size_t>(n));
    }
    const size_t end = head.find("\r\n\r\n");
    if (end != std::string::npos) {
      std::istringstream lines(head.substr(0, end));
      std::string line;
      std::getline(lines, line);
      std::istringstream first(line);
      std::string method, target;
      first >> method >> target;
      SRequest req;
      const size_t q = target.find('?');
      // "/a?x=1" gives the path "/a" and the query "x=1". Without a question mark q is npos, and
      // substr takes the whole target.
      req.strPath = target.substr(0, q);
      req.strQuery = q == std::string::npos ? std::string() : target.substr(q + 1);
      while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
          line.pop_back();
        }
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
          std::string name = line.substr(0, colon);
          for (auto& c : name) {
            // Header names are case-insensitive in HTTP, so "User-Agent" and "user-agent" must
            // both match.
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
          }
          if (name == "user-agent") {
            req.strUserAgent = line.substr(line.find_first_not_of(' ', colon + 1));
          }
        }
      }
      const SRoute route = Lookup(req.strPath);
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Recorded before the answer is written, so a client that has its answer finds its request
        // in Requests().
        m_requests.push_back(req);
      }
      m_cv.notify_all();

      std::string out = "HTTP/1.1 " + std::to_string(route.nStatus) + " " +
                        ReasonOf(route.nStatus) + "\r\nConnection: close\r\n";
      for (const auto& [name, value] : route.headers) {
        out += name + ": " + value + "\r\n";
      }
      if (route.mode == EBodyMode::LongerThanLength) {
        out += "Content-Length: " + std::to_string(route.nAnnouncedLength) + "\r\n";
      } else if (route.mode != EBodyMode::NoContentLength) {
        out += "Content-Length: " + std::to_string(route.strBody.size()) + "\r\n";
      }
      out += "\r\n";
      bool ok = WriteAll(ssl, out.data(), out.size());
      const std::string& body = route.strBody;
      if (ok && route.mode == EBodyMode::CutMidBody) {
        // The header has announced the full size: of a 5-byte body 2 bytes are sent, and the
        // client is left waiting for 3.
        WriteAll(ssl, body.data(), body.size() / 2);
        cut = true;
      } else if (ok && route.mode == EBodyMode::Slow) {
        // A body of 1300 bytes goes out as 512, 512 and 276, with 2 ms after each piece.
        for (size_t i = 0; ok && i < body.size(); i += 512) {
          ok = WriteAll(ssl, body.data() + i, std::min<size_t>(512, body.size() - i));
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
      } else if (ok) {
        WriteAll(ssl, body.data(), body.size());
      }
    }
    if (!cut) {
      // Sends the TLS close notice, which marks a body without Content-Length as complete. A cut
      // connection must not send it.
      SSL_shutdown(ssl);
    }
  }
  // Leaves the socket open, since SSL_set_fd does not hand over ownership; it is closed below.
  SSL_free(ssl);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Erased before the close: the system may reuse the number at once, and the destructor would
    // then shut down a stranger's descriptor.
    std::erase(m_openFds, fd);
  }
  if (cut) {
    // An abortive close: the client sees the connection reset, not a clean end of the body.
    linger lg{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
  }
  close(fd);
}

}  // namespace jvxtest
