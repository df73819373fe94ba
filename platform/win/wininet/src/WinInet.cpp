// WinINet over libcurl's multi interface. One request is one easy handle in a multi handle of
// its own, driven only from the caller's thread while it waits for headers or for body bytes.
#include <win/wininet.h>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include <win/prefix.h>
#include <win/utf.h>

namespace {

// The lowercased host name is appended to make the settings key: "A.TEST" is stored under
// "internetHost:a.test".
constexpr const char* kHostSettingPrefix = "internetHost:";
// A transfer that makes no progress for this long fails with ERROR_INTERNET_TIMEOUT.
constexpr auto kIdleTimeout = std::chrono::seconds(60);

enum class EKind { Session, Request };

// Base of everything an HINTERNET points to. The kind is checked by Lookup before it casts down,
// and the virtual destructor lets InternetCloseHandle delete either type through this base.
struct CHandle {
  explicit CHandle(EKind kind) : m_kind(kind) {}
  virtual ~CHandle() = default;
  EKind m_kind;
};

// curl copies the agent string when a request is set up, so a request keeps no pointer to its
// session and may outlive it.
struct CSession : CHandle {
  CSession() : CHandle(EKind::Session) {}
  std::string m_strAgent;
};

struct CRequest : CHandle {
  CRequest() : CHandle(EKind::Request) {}
  // The easy handle has to leave the multi handle before either is cleaned up, and the list goes
  // last because curl only borrows it. A setup that failed halfway also ends here, so each handle
  // may still be null.
  ~CRequest() override {
    if (m_pMulti && m_pEasy) {
      curl_multi_remove_handle(m_pMulti, m_pEasy);
    }
    if (m_pEasy) {
      curl_easy_cleanup(m_pEasy);
    }
    if (m_pMulti) {
      curl_multi_cleanup(m_pMulti);
    }
    curl_slist_free_all(m_pConnectTo);
  }

  CURL* m_pEasy = nullptr;
  CURLM* m_pMulti = nullptr;
  curl_slist* m_pConnectTo = nullptr;
  // PEM text that curl reads in place (CURL_BLOB_NOCOPY): it must not change or move while the
  // easy handle lives.
  std::string m_strCaBundle;

  // Body bytes handed over by curl and not yet read, from m_nOffset on.
  std::string m_strPending;
  size_t m_nOffset = 0;
  // Set when OnBody turned a block away; the transfer then stands still until InternetReadFile
  // resumes it.
  bool m_bPaused = false;

  // Stays 0 until the headers of a final response (200 or above) are complete.
  long m_nStatus = 0;
  bool m_bHeadersDone = false;
  // Tells a missing Content-Length from a length of 0.
  bool m_bHasLength = false;
  uint64_t m_nLength = 0;
  bool m_bHasLocation = false;
  std::string m_strLocation;

  // Once set, Pump does no more work on this request, so m_result keeps the outcome for every
  // later read.
  bool m_bDone = false;
  CURLcode m_result = CURLE_OK;
  std::chrono::steady_clock::time_point m_lastProgress;
};

// Allocated once and not destroyed, like the set below, so a call made while statics are torn down
// at exit still finds both usable.
std::mutex& HandleMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}

std::set<CHandle*>& Handles() {
  static std::set<CHandle*>* s = new std::set<CHandle*>;
  return *s;
}

CHandle* Register(CHandle* p) {
  std::lock_guard<std::mutex> lock(HandleMutex());
  Handles().insert(p);
  return p;
}

// Membership in the set is tested before p is dereferenced, so a pointer that was not registered
// gives ERROR_INVALID_HANDLE instead of a read through it. T must be the type that belongs to
// kind, since the cast itself checks nothing.
template <class T>
T* Lookup(HINTERNET h, EKind kind) {
  std::lock_guard<std::mutex> lock(HandleMutex());
  auto* p = static_cast<CHandle*>(h);
  if (!h || !Handles().count(p)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (p->m_kind != kind) {
    SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  return static_cast<T*>(p);
}

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which
// bytes above 0x7F would be where char is signed.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool IsAddressLiteral(const std::string& strHost) {
  in6_addr a6;
  in_addr a4;
  std::string h = strHost;
  // inet_pton does not accept the brackets a URL puts around an IPv6 address, so "[::1]" is tested
  // as "::1".
  if (h.size() > 2 && h.front() == '[' && h.back() == ']') {
    h = h.substr(1, h.size() - 2);
  }
  return inet_pton(AF_INET, h.c_str(), &a4) == 1 || inet_pton(AF_INET6, h.c_str(), &a6) == 1;
}

// "127.x.y.z:port" or "[::1]:port".
bool IsLoopbackTarget(const std::string& strTarget) {
  // The last colon is the one before the port: "[::1]:443" splits into "[::1]" and "443", although
  // the host has colons of its own.
  const size_t colon = strTarget.rfind(':');
  if (colon == std::string::npos || colon + 1 >= strTarget.size()) {
    return false;
  }
  const std::string port = strTarget.substr(colon + 1);
  // At most five digits and nothing else, so std::stol can neither throw nor overflow; the range
  // check after it still has to turn away 0 and 65536.
  if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  const long nPort = std::stol(port);
  if (nPort < 1 || nPort > 65535) {
    return false;
  }
  const std::string host = strTarget.substr(0, colon);
  in_addr a4;
  if (inet_pton(AF_INET, host.c_str(), &a4) == 1) {
    return (ntohl(a4.s_addr) >> 24) == 127;
  }
  return host == "[::1]";
}

bool IsLoopbackSockaddr(const sockaddr* addr) {
  if (addr->sa_family == AF_INET) {
    const auto* in = reinterpret_cast<const sockaddr_in*>(addr);
    return (ntohl(in->sin_addr.s_addr) >> 24) == 127;
  }
  if (addr->sa_family == AF_INET6) {
    const auto* in6 = reinterpret_cast<const sockaddr_in6*>(addr);
    return IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
  }
  return false;
}

// The last guard: whatever curl was told, it never opens a socket to another address.
curl_socket_t OpenLoopbackSocket(void*, curlsocktype, curl_sockaddr* address) {
  // CURL_SOCKET_BAD makes curl give up on this address, so the connection fails before a packet is
  // sent.
  if (!IsLoopbackSockaddr(&address->addr)) {
    return CURL_SOCKET_BAD;
  }
  return socket(address->family, address->socktype, address->protocol);
}

// Every certificate of the prefix's trust store, as one PEM bundle.
std::string ReadTrustStore() {
  const std::string dir = jvxwin::PrefixPath("trust");
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      const std::string name = e->d_name;
      if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pem") == 0) {
        names.push_back(name);
      }
    }
    closedir(d);
  }
  // readdir returns names in no fixed order; sorting gives the same bundle for the same files.
  std::sort(names.begin(), names.end());
  std::string bundle;
  for (const auto& name : names) {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    bundle += text.str();
    // Keeps the END line of one certificate apart from the BEGIN line of the next when a file has
    // no final newline.
    bundle += "\n";
  }
  return bundle;
}

// curl calls this once per header line, including the status line and the blank line that closes
// the block. Each path returns n, because any other count would make curl abort the transfer.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<CRequest*>(user);
  const size_t n = size * count;
  std::string line(data, n);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
    line.pop_back();
  }
  r->m_lastProgress = std::chrono::steady_clock::now();
  if (line.rfind("HTTP/", 0) == 0) {
    // A new response (after an interim 1xx one): its headers replace the earlier ones.
    r->m_bHasLength = false;
    r->m_bHasLocation = false;
    r->m_strLocation.clear();
    return n;
  }
  // The blank line closes one header block. A 100 followed by a 200 passes here twice, and only
  // the second time sets m_bHeadersDone, which is what InternetOpenUrlW waits for.
  if (line.empty()) {
    long status = 0;
    curl_easy_getinfo(r->m_pEasy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200) {
      r->m_nStatus = status;
      r->m_bHeadersDone = true;
    }
    return n;
  }
  const size_t colon = line.find(':');
  if (colon == std::string::npos) {
    return n;
  }
  const std::string name = Lower(line.substr(0, colon));
  std::string value = line.substr(colon + 1);
  // For a value of blanks only, find_first_not_of gives npos and the erase empties the string.
  value.erase(0, value.find_first_not_of(" \t"));
  // Nineteen digits are at most 9999999999999999999, below the 64-bit limit of
  // 18446744073709551615, so std::stoull cannot overflow. A value that fails these tests is
  // treated as if the header were absent.
  if (name == "content-length" && !value.empty() &&
      value.find_first_not_of("0123456789") == std::string::npos && value.size() <= 19) {
    r->m_bHasLength = true;
    r->m_nLength = std::stoull(value);
  } else if (name == "location") {
    r->m_bHasLocation = true;
    r->m_strLocation = value;
  }
  return n;
}

// Holds one block at a time, so a slow reader slows the transfer down instead of filling memory.
// After a pause, curl delivers the refused block again, so it must not be stored here too.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* r = static_cast<CRequest*>(user);
  if (r->m_nOffset < r->m_strPending.size()) {
    // The caller has not taken the last block yet: curl keeps this one until it asks.
    r->m_bPaused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  r->m_strPending.assign(data, size * count);
  r->m_nOffset = 0;
  r->m_lastProgress = std::chrono::steady_clock::now();
  return size * count;
}

// Needs the easy handle still alive, because the reason for a refused certificate is read from it.
DWORD MapError(CURLcode code, CURL* easy) {
  switch (code) {
    case CURLE_URL_MALFORMAT:
      return ERROR_INTERNET_INVALID_URL;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return ERROR_INTERNET_UNRECOGNIZED_SCHEME;
    case CURLE_COULDNT_RESOLVE_HOST:
      return ERROR_INTERNET_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT:
      return ERROR_INTERNET_CANNOT_CONNECT;
    case CURLE_OPERATION_TIMEDOUT:
      return ERROR_INTERNET_TIMEOUT;
    // One curl code covers a wrong name, a bad date and an unknown issuer; OpenSSL's verify result
    // tells them apart. Anything not picked out below counts as an untrusted issuer.
    case CURLE_PEER_FAILED_VERIFICATION: {
      long verify = 0;
      curl_easy_getinfo(easy, CURLINFO_SSL_VERIFYRESULT, &verify);
      // curl checks the name itself after OpenSSL accepted the chain: 0 or "unspecified".
      if (verify == 0 || verify == 1 || verify == 62 /* host name mismatch */) {
        return ERROR_INTERNET_SEC_CERT_CN_INVALID;
      }
      if (verify == 9 || verify == 10 /* not yet valid, expired */) {
        return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
      }
      return ERROR_INTERNET_INVALID_CA;
    }
    case CURLE_SSL_CACERT_BADFILE:
      return ERROR_INTERNET_INVALID_CA;
    case CURLE_SSL_CONNECT_ERROR:
      return ERROR_INTERNET_SECURE_FAILURE;
    // A connection cut in the middle of an announced body arrives as CURLE_PARTIAL_FILE and is
    // reported as a reset.
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
      return ERROR_INTERNET_CONNECTION_RESET;
    case CURLE_WEIRD_SERVER_REPLY:
      return ERROR_HTTP_INVALID_SERVER_RESPONSE;
    default:
      return ERROR_INTERNET_INTERNAL_ERROR;
  }
}

// Drives the transfer until stop() holds or it has ended; a transfer that makes no progress for
// kIdleTimeout ends as timed out.
template <class Stop>
void Pump(CRequest* r, Stop stop) {
  // The idle clock restarts on each call, so time the caller spends between two reads does not
  // count against the server.
  r->m_lastProgress = std::chrono::steady_clock::now();
  while (!stop() && !r->m_bDone) {
    int running = 0;
    if (curl_multi_perform(r->m_pMulti, &running) != CURLM_OK) {
      r->m_bDone = true;
      r->m_result = CURLE_FAILED_INIT;
      break;
    }
    int left = 0;
    // The result of a finished transfer is only available from this queue. The multi handle holds
    // a single easy handle, so a DONE message can only be about this request.
    while (CURLMsg* msg = curl_multi_info_read(r->m_pMulti, &left)) {
      if (msg->msg == CURLMSG_DONE) {
        r->m_bDone = true;
        r->m_result = msg->data.result;
      }
    }
    // curl_multi_perform may just have delivered what the caller waits for; without this second
    // test the call would go on to wait in the poll below.
    if (stop() || r->m_bDone) {
      break;
    }
    // Only the header and body callbacks move m_lastProgress, so a connection that stays open but
    // silent is caught here. Setting m_bDone makes the timeout final: later reads report it again.
    if (std::chrono::steady_clock::now() - r->m_lastProgress > kIdleTimeout) {
      r->m_bDone = true;
      r->m_result = CURLE_OPERATION_TIMEDOUT;
      break;
    }
    // Returns early on network activity and otherwise after 200 ms, so the idle test above keeps
    // running even when nothing arrives.
    curl_multi_poll(r->m_pMulti, nullptr, 0, 200, nullptr);
  }
}

// Runs from InternetOpenW, and InternetOpenUrlW needs a session from there, so curl is set up
// before the first easy handle is made.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

extern "C" {

HINTERNET WINAPI
InternetOpenW(LPCWSTR lpszAgent, DWORD dwAccessType, LPCWSTR lpszProxy, LPCWSTR, DWORD dwFlags) {
  // Connections are direct, so a named proxy is refused rather than silently ignored, and so is
  // any flag.
  if ((dwAccessType != INTERNET_OPEN_TYPE_PRECONFIG && dwAccessType != INTERNET_OPEN_TYPE_DIRECT) ||
      (lpszProxy && *lpszProxy) || dwFlags != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  GlobalInit();
  auto* s = new CSession;
  if (lpszAgent) {
    s->m_strAgent = jvxwin::Utf16ToUtf8(jvxwin::View(lpszAgent));
  }
  SetLastError(ERROR_SUCCESS);
  return Register(s);
}

// Checks the arguments, finds the host's target in the host table, sets up one request and blocks
// until its headers are in. The request is registered only at the very end, so each earlier
// failure can simply delete it.
HINTERNET WINAPI InternetOpenUrlW(HINTERNET hInternet,
                                  LPCWSTR lpszUrl,
                                  LPCWSTR lpszHeaders,
                                  DWORD dwHeadersLength,
                                  DWORD dwFlags,
                                  DWORD_PTR) {
  auto* session = Lookup<CSession>(hInternet, EKind::Session);
  if (!session) {
    return nullptr;
  }
  // A flag outside this set is an error. INTERNET_FLAG_NO_AUTO_REDIRECT is mandatory as well,
  // because redirects are not followed, and extra request headers are refused.
  const DWORD known = INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE | INTERNET_FLAG_SECURE |
                      INTERNET_FLAG_NO_AUTO_REDIRECT | INTERNET_FLAG_NO_COOKIES;
  if (!lpszUrl || (lpszHeaders && *lpszHeaders && dwHeadersLength != 0) ||
      (dwFlags & ~known) != 0 || (dwFlags & INTERNET_FLAG_NO_AUTO_REDIRECT) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string url = jvxwin::Utf16ToUtf8(jvxwin::View(lpszUrl));

  CURLU* parsed = curl_url();
  std::string scheme, host;
  long port = 443;
  // After a failed step urlOk stays false and the later steps are skipped. Each part curl returns
  // is a string of its own that has to be released with curl_free.
  bool urlOk = parsed && curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  char* part = nullptr;
  if (urlOk && curl_url_get(parsed, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) {
    scheme = Lower(part);
    curl_free(part);
  } else {
    urlOk = false;
  }
  if (urlOk && curl_url_get(parsed, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
    host = Lower(part);
    curl_free(part);
  } else {
    urlOk = false;
  }
  if (urlOk && curl_url_get(parsed, CURLUPART_PORT, &part, CURLU_DEFAULT_PORT) == CURLUE_OK) {
    port = std::strtol(part, nullptr, 10);
    curl_free(part);
  }
  curl_url_cleanup(parsed);
  if (!urlOk) {
    SetLastError(ERROR_INTERNET_INVALID_URL);
    return nullptr;
  }
  if (scheme != "https") {
    SetLastError(ERROR_INTERNET_UNRECOGNIZED_SCHEME);
    return nullptr;
  }
  // The host table takes the place of DNS. An address literal skips the lookup and gets an empty
  // target, so it is refused like an unknown name. The stored target is tested again here before
  // it is used.
  const std::string target =
      IsAddressLiteral(host) ? std::string() : jvxwin::InternetHostTarget(host);
  if (target.empty() || !IsLoopbackTarget(target)) {
    SetLastError(ERROR_INTERNET_NAME_NOT_RESOLVED);
    return nullptr;
  }

  auto* r = new CRequest;
  r->m_pEasy = curl_easy_init();
  r->m_pMulti = curl_multi_init();
  r->m_strCaBundle = ReadTrustStore();
  const std::string connectTo = host + ":" + std::to_string(port) + ":" + target;
  r->m_pConnectTo = curl_slist_append(nullptr, connectTo.c_str());
  curl_blob ca{r->m_strCaBundle.data(), r->m_strCaBundle.size(), CURL_BLOB_NOCOPY};
  CURL* e = r->m_pEasy;
  // The chain stops at the first option curl refuses, so a request does not start with part of its
  // restrictions missing. The empty proxy overrides proxy settings from the environment. Clearing
  // CAINFO and CAPATH leaves the prefix's bundle as the trust source in place of curl's built-in
  // paths.
  bool ok = e && r->m_pMulti && r->m_pConnectTo &&
            curl_easy_setopt(e, CURLOPT_URL, url.c_str()) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_CONNECT_TO, r->m_pConnectTo) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_OPENSOCKETFUNCTION, OpenLoopbackSocket) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_PROXY, "") == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_NOPROXY, "*") == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, 30L) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_CAINFO, nullptr) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_CAPATH, nullptr) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_CAINFO_BLOB, &ca) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_USERAGENT, session->m_strAgent.c_str()) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_HEADERDATA, r) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody) == CURLE_OK &&
            curl_easy_setopt(e, CURLOPT_WRITEDATA, r) == CURLE_OK &&
            curl_multi_add_handle(r->m_pMulti, e) == CURLM_OK;
  if (!ok) {
    delete r;
    SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
    return nullptr;
  }
  Pump(r, [r] { return r->m_bHeadersDone; });
  // Tests the headers and not m_bDone, since a short response can finish within the same Pump; its
  // body then waits in m_strPending.
  if (!r->m_bHeadersDone) {
    // The error has to be worked out before the delete, because MapError reads from the easy
    // handle.
    const DWORD err = r->m_result == CURLE_OK ? ERROR_HTTP_INVALID_SERVER_RESPONSE
                                              : MapError(r->m_result, r->m_pEasy);
    delete r;
    SetLastError(err);
    return nullptr;
  }
  SetLastError(ERROR_SUCCESS);
  return Register(r);
}

// Answers from what OnHeader stored, without touching the network.
BOOL WINAPI HttpQueryInfoW(HINTERNET hRequest,
                           DWORD dwInfoLevel,
                           LPVOID lpBuffer,
                           LPDWORD lpdwBufferLength,
                           LPDWORD lpdwIndex) {
  auto* r = Lookup<CRequest>(hRequest, EKind::Request);
  if (!r) {
    return FALSE;
  }
  // One value is kept per header, so any index above 0 is reported as not found.
  if (!lpdwBufferLength || (lpdwIndex && *lpdwIndex != 0)) {
    SetLastError(lpdwIndex && *lpdwIndex != 0 ? ERROR_HTTP_HEADER_NOT_FOUND
                                              : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const bool asNumber = (dwInfoLevel & HTTP_QUERY_FLAG_NUMBER) != 0;
  // The low 16 bits select the item; modifiers such as HTTP_QUERY_FLAG_NUMBER sit above them.
  const DWORD level = dwInfoLevel & 0xFFFF;
  std::string text;
  uint64_t number = 0;
  bool numeric = false;
  if (level == HTTP_QUERY_STATUS_CODE) {
    number = static_cast<uint64_t>(r->m_nStatus);
    numeric = true;
  } else if (level == HTTP_QUERY_CONTENT_LENGTH && r->m_bHasLength) {
    number = r->m_nLength;
    numeric = true;
  } else if (level == HTTP_QUERY_LOCATION && r->m_bHasLocation) {
    text = r->m_strLocation;
  } else {
    // A supported item the response did not carry is "not found"; an item this function does not
    // handle is a bad parameter.
    SetLastError(level == HTTP_QUERY_STATUS_CODE || level == HTTP_QUERY_CONTENT_LENGTH ||
                         level == HTTP_QUERY_LOCATION
                     ? ERROR_HTTP_HEADER_NOT_FOUND
                     : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (numeric) {
    text = std::to_string(number);
  }
  if (asNumber) {
    // Location has no numeric form, and a length of 4 GiB or more does not fit a DWORD, so it
    // fails instead of being cut short.
    if (!numeric || number > 0xFFFFFFFFull) {
      SetLastError(ERROR_HTTP_INVALID_SERVER_RESPONSE);
      return FALSE;
    }
    if (*lpdwBufferLength < sizeof(DWORD) || !lpBuffer) {
      *lpdwBufferLength = sizeof(DWORD);
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    const DWORD value = static_cast<DWORD>(number);
    std::memcpy(lpBuffer, &value, sizeof value);
    *lpdwBufferLength = sizeof(DWORD);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  const std::u16string wide = jvxwin::Utf8ToUtf16(text);
  // The size asked for includes the terminator, the size reported on success does not: "200" needs
  // (3 + 1) * 2 = 8 bytes and reports 6.
  const DWORD needed = static_cast<DWORD>((wide.size() + 1) * sizeof(char16_t));
  if (*lpdwBufferLength < needed || !lpBuffer) {
    *lpdwBufferLength = needed;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(lpBuffer, wide.c_str(), needed);
  *lpdwBufferLength = static_cast<DWORD>(wide.size() * sizeof(char16_t));
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Waits until at least one body byte is there, the body ends or the transfer fails. TRUE with a
// count of 0 means the end of the body.
BOOL WINAPI InternetReadFile(HINTERNET hFile,
                             LPVOID lpBuffer,
                             DWORD dwNumberOfBytesToRead,
                             LPDWORD lpdwNumberOfBytesRead) {
  if (!lpdwNumberOfBytesRead) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpdwNumberOfBytesRead = 0;
  auto* r = Lookup<CRequest>(hFile, EKind::Request);
  if (!r) {
    return FALSE;
  }
  if (!lpBuffer && dwNumberOfBytesToRead != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto hasData = [r] { return r->m_nOffset < r->m_strPending.size(); };
  // The flag is cleared before the call because curl_easy_pause may run OnBody at once, and OnBody
  // may set it again. Clearing it afterwards would lose that new pause and stall the transfer.
  if (!hasData() && r->m_bPaused) {
    r->m_bPaused = false;
    curl_easy_pause(r->m_pEasy, CURLPAUSE_CONT);
  }
  Pump(r, hasData);
  // Pending bytes go out before m_result is looked at, so what arrived ahead of an error still
  // reaches the caller and the error comes with a later read.
  if (hasData()) {
    // Does not wait to fill the buffer: with 10000 bytes pending and 4096 asked for, three reads
    // return 4096, 4096 and 1808.
    const size_t n = std::min<size_t>(dwNumberOfBytesToRead, r->m_strPending.size() - r->m_nOffset);
    std::memcpy(lpBuffer, r->m_strPending.data() + r->m_nOffset, n);
    r->m_nOffset += n;
    *lpdwNumberOfBytesRead = static_cast<DWORD>(n);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  }
  if (r->m_result != CURLE_OK) {
    SetLastError(MapError(r->m_result, r->m_pEasy));
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI InternetCloseHandle(HINTERNET hInternet) {
  CHandle* p = static_cast<CHandle*>(hInternet);
  {
    std::lock_guard<std::mutex> lock(HandleMutex());
    // Erasing under the lock decides who deletes: a second close of the same handle finds no entry
    // and fails. The delete follows outside the lock, so curl's clean-up does not hold up other
    // handles.
    if (!p || !Handles().erase(p)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
  }
  delete p;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // extern "C"

namespace jvxwin {

// Stores where a name connects to; an empty target clears the entry. Characters that separate the
// parts of a URL or of curl's connect-to entry are not allowed in a name, nor are address
// literals, which InternetOpenUrlW would not look up.
bool SetInternetHost(const std::string& strName, const std::string& strTarget) {
  const std::string name = Lower(strName);
  if (name.empty() || IsAddressLiteral(name) || name.find_first_of(":/[]@ ") != std::string::npos ||
      (!strTarget.empty() && !IsLoopbackTarget(strTarget))) {
    return false;
  }
  return SetSettingString((kHostSettingPrefix + name).c_str(), strTarget);
}

// Gives an empty string for a name without an entry, which InternetOpenUrlW treats as not
// resolved.
std::string InternetHostTarget(const std::string& strName) {
  return SettingString((kHostSettingPrefix + Lower(strName)).c_str(), "");
}

}  // namespace jvxwin
