// The debugger output: a sink of the host's or standard error.
#include <win/debug.h>
#include <win/nls.h>
#include <win/utf.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace {

std::mutex g_sinkMutex;
jvxwin::DebugOutputSink g_sink;

void Emit(const std::string& text) {
  jvxwin::DebugOutputSink sink;
  {
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    sink = g_sink;
  }
  if (sink) {
    sink(text);
    return;
  }
  // One write per call so that lines of several threads do not interleave.
  std::string line = text;
  if (line.empty() || line.back() != '\n') {
    line.push_back('\n');
  }
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

extern "C" {

void WINAPI OutputDebugStringA(LPCSTR lpOutputString) {
  if (!lpOutputString) {
    return;
  }
  const int len = static_cast<int>(std::strlen(lpOutputString));
  const int n = MultiByteToWideChar(CP_ACP, 0, lpOutputString, len, nullptr, 0);
  std::u16string wide(n > 0 ? static_cast<size_t>(n) : 0, u'\0');
  if (n > 0) {
    MultiByteToWideChar(CP_ACP, 0, lpOutputString, len, wide.data(), n);
  }
  Emit(jvxwin::Utf16ToUtf8(wide));
}

void WINAPI OutputDebugStringW(LPCWSTR lpOutputString) {
  if (lpOutputString) {
    Emit(jvxwin::Utf16ToUtf8(jvxwin::View(lpOutputString)));
  }
}

}  // extern "C"

namespace jvxwin {

DebugOutputSink SetDebugOutputSink(DebugOutputSink sink) {
  std::lock_guard<std::mutex> lock(g_sinkMutex);
  DebugOutputSink old = std::move(g_sink);
  g_sink = std::move(sink);
  return old;
}

}  // namespace jvxwin
