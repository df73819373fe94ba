#pragma once
// The HTTP client of the Windows stand-in: the WinINet calls the product makes, over libcurl.
// It speaks https only, checks the server's certificate against the prefix's trust store and the
// host name, and uses no proxy, no cookies and no cache. No name is ever resolved through DNS:
// host names come only from the prefix's host table (SetInternetHost), whose targets must be
// loopback addresses, so nothing leaves the machine. Any other name or address fails with
// ERROR_INTERNET_NAME_NOT_RESOLVED before a connection is tried.
//
// The body is read as the caller pulls it: the transfer is paused between reads, so no more than
// one network block is ever held ahead of InternetReadFile.
//
// A separate library (libjvxwininet.so) so that only the modules that download link the client.

#include <string>

#include <win/types.h>

#include "jvxwininet_export.h"

typedef LPVOID HINTERNET;
typedef WORD INTERNET_PORT;

#define INTERNET_OPEN_TYPE_PRECONFIG 0
#define INTERNET_OPEN_TYPE_DIRECT 1

#define INTERNET_FLAG_RELOAD 0x80000000u
#define INTERNET_FLAG_NO_CACHE_WRITE 0x04000000u
#define INTERNET_FLAG_SECURE 0x00800000u
#define INTERNET_FLAG_NO_AUTO_REDIRECT 0x00200000u
#define INTERNET_FLAG_NO_COOKIES 0x00080000u

#define HTTP_QUERY_CONTENT_LENGTH 5
#define HTTP_QUERY_STATUS_CODE 19
#define HTTP_QUERY_LOCATION 33
#define HTTP_QUERY_FLAG_NUMBER 0x20000000u

#define ERROR_INTERNET_TIMEOUT 12002L
#define ERROR_INTERNET_INTERNAL_ERROR 12004L
#define ERROR_INTERNET_INVALID_URL 12005L
#define ERROR_INTERNET_UNRECOGNIZED_SCHEME 12006L
#define ERROR_INTERNET_NAME_NOT_RESOLVED 12007L
#define ERROR_INTERNET_INCORRECT_HANDLE_TYPE 12018L
#define ERROR_INTERNET_CANNOT_CONNECT 12029L
#define ERROR_INTERNET_CONNECTION_ABORTED 12030L
#define ERROR_INTERNET_CONNECTION_RESET 12031L
#define ERROR_INTERNET_SEC_CERT_DATE_INVALID 12037L
#define ERROR_INTERNET_SEC_CERT_CN_INVALID 12038L
#define ERROR_INTERNET_INVALID_CA 12045L
#define ERROR_INTERNET_SEC_CERT_ERRORS 12055L
#define ERROR_HTTP_HEADER_NOT_FOUND 12150L
#define ERROR_HTTP_INVALID_SERVER_RESPONSE 12152L
#define ERROR_INTERNET_SECURE_FAILURE 12175L

extern "C" {

// A session. Only the preconfigured and the direct access types exist; both mean no proxy here.
JVXWININET_API HINTERNET WINAPI InternetOpenW(LPCWSTR lpszAgent,
                                              DWORD dwAccessType,
                                              LPCWSTR lpszProxy,
                                              LPCWSTR lpszProxyBypass,
                                              DWORD dwFlags);

// Sends a GET for the https address and returns once the answer's headers are in. Extra headers
// are not supported (null, or a length of 0). The stand-in follows no redirect: the flags must
// hold INTERNET_FLAG_NO_AUTO_REDIRECT, and a redirect comes back as its status.
JVXWININET_API HINTERNET WINAPI InternetOpenUrlW(HINTERNET hInternet,
                                                 LPCWSTR lpszUrl,
                                                 LPCWSTR lpszHeaders,
                                                 DWORD dwHeadersLength,
                                                 DWORD dwFlags,
                                                 DWORD_PTR dwContext);

// HTTP_QUERY_STATUS_CODE, HTTP_QUERY_CONTENT_LENGTH and HTTP_QUERY_LOCATION, as text (the
// length in bytes, with the terminator when the buffer is too small) or with
// HTTP_QUERY_FLAG_NUMBER as a DWORD. ERROR_HTTP_HEADER_NOT_FOUND when the header is absent.
JVXWININET_API BOOL WINAPI HttpQueryInfoW(HINTERNET hRequest,
                                          DWORD dwInfoLevel,
                                          LPVOID lpBuffer,
                                          LPDWORD lpdwBufferLength,
                                          LPDWORD lpdwIndex);

// Up to dwNumberOfBytesToRead bytes of the body; 0 bytes read (and TRUE) at its end. A
// connection cut before the end fails with ERROR_INTERNET_CONNECTION_RESET.
JVXWININET_API BOOL WINAPI InternetReadFile(HINTERNET hFile,
                                            LPVOID lpBuffer,
                                            DWORD dwNumberOfBytesToRead,
                                            LPDWORD lpdwNumberOfBytesRead);

JVXWININET_API BOOL WINAPI InternetCloseHandle(HINTERNET hInternet);

}  // extern "C"

namespace jvxwin {

// The prefix's host table: name (compared without regard to case) to "127.0.0.1:<port>" (or
// "[::1]:<port>"). False when the target is not a loopback address with a port. An empty target
// removes the name.
JVXWININET_API bool SetInternetHost(const std::string& strName, const std::string& strTarget);
// The target of a name, empty when the table has none.
JVXWININET_API std::string InternetHostTarget(const std::string& strName);

}  // namespace jvxwin
