/*
 * Builds log lines as UTF-16 text and holds the shared reporting level. NowTime makes the time
 * stamp, LogLineHead joins a stamp to the level name, and CLogStream gathers the message in
 * m_strLine, its operators returning the stream so that calls chain. Numbers and 8-bit text pass
 * through Widen. The level and the console observer are atomics, so threads can read and change
 * them without a lock.
 */
#include "common/WLog.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <sstream>

#include <windows.h>

namespace {

// Indexed by level, from 0 for ERROR to 7 for DEBUG4, so the order must stay.
const char16_t* const kLevelNames[] = {u"ERROR",  u"WARNING", u"INFO",   u"DEBUG",
                                       u"DEBUG1", u"DEBUG2",  u"DEBUG3", u"DEBUG4"};
constexpr int kLevelCount = static_cast<int>(sizeof(kLevelNames) / sizeof(kLevelNames[0]));

std::atomic<int> g_nReportingLevel{7};
std::atomic<ConsoleLineObserver> g_fnConsoleObserver{nullptr};

// Maps each byte to one unit without decoding. The cast through unsigned char keeps 0xE9 as
// 0x00E9; a signed char would widen it to 0xFFE9.
std::u16string Widen(const char* p, size_t n) {
  std::u16string out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(p[i])));
  }
  return out;
}

std::u16string Widen(const std::string& s) {
  return Widen(s.data(), s.size());
}

}  // namespace

const char16_t* LogLevelName(int nLevel) {
  if (nLevel < 0) {
    nLevel = 0;
  } else if (nLevel >= kLevelCount) {
    nLevel = kLevelCount - 1;
  }
  return kLevelNames[nLevel];
}

std::u16string FormatLogTime(const SYSTEMTIME& stLocal, DWORD dwFirstTick, DWORD dwNowTick) {
  if (stLocal.wHour > 23 || stLocal.wMinute > 59 || stLocal.wSecond > 60) {
    return u"Error in NowTime()";
  }
  // The difference wraps like the 32-bit tick counter and reads as signed past 24.8 days.
  const int32_t nElapsed = static_cast<int32_t>(dwNowTick - dwFirstTick);
  char buffer[64];
  // The digits after the point come from the ticks, not from the clock: a first tick of 1000 and a
  // present one of 3456 give 2456 % 1000, so ".456".
  std::snprintf(buffer, sizeof(buffer), "%02u:%02u:%02u.%03ld",
                static_cast<unsigned>(stLocal.wHour), static_cast<unsigned>(stLocal.wMinute),
                static_cast<unsigned>(stLocal.wSecond), static_cast<long>(nElapsed % 1000));
  return Widen(buffer, std::char_traits<char>::length(buffer));
}

std::u16string NowTime() {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  static std::once_flag s_once;
  static DWORD s_dwFirstTick = 0;
  // The first caller fixes the starting tick, and threads arriving together wait until it is set.
  std::call_once(s_once, [] { s_dwFirstTick = GetTickCount(); });
  return FormatLogTime(st, s_dwFirstTick, GetTickCount());
}

std::u16string LogLineHead(int nLevel, const std::u16string& strTime) {
  std::u16string head = u"- ";
  head += strTime;
  head += u' ';
  head += LogLevelName(nLevel);
  head += u": ";
  // Levels past DEBUG are indented by their depth: level 5 gets two tabs.
  if (nLevel > 3) {
    head.append(static_cast<size_t>(nLevel - 3), u'\t');
  }
  return head;
}

int LogReportingLevel() {
  return g_nReportingLevel.load(std::memory_order_relaxed);
}

void SetLogReportingLevel(int nLevel) {
  g_nReportingLevel.store(nLevel, std::memory_order_relaxed);
}

void SetConsoleLineObserverForTesting(ConsoleLineObserver fnObserver) {
  g_fnConsoleObserver.store(fnObserver);
}

ConsoleLineObserver ConsoleLineObserverForTesting() {
  return g_fnConsoleObserver.load(std::memory_order_acquire);
}

CLogStream& CLogStream::operator<<(const char16_t* sz) {
  if (sz) {
    m_strLine += sz;
  }
  return *this;
}

CLogStream& CLogStream::operator<<(const char* sz) {
  return sz ? AppendBytes(sz, std::char_traits<char>::length(sz)) : *this;
}

CLogStream& CLogStream::operator<<(double d) {
  std::ostringstream os;
  os << d;
  m_strLine += Widen(os.str());
  return *this;
}

CLogStream& CLogStream::operator<<(const void* p) {
  std::ostringstream os;
  os << p;
  m_strLine += Widen(os.str());
  return *this;
}

CLogStream& CLogStream::Append(const char16_t* p, size_t n) {
  m_strLine.append(p, n);
  return *this;
}

CLogStream& CLogStream::AppendBytes(const char* p, size_t n) {
  m_strLine += Widen(p, n);
  return *this;
}

CLogStream& CLogStream::Number(long long n) {
  m_strLine += Widen(std::to_string(n));
  return *this;
}

CLogStream& CLogStream::Unsigned(unsigned long long n) {
  m_strLine += Widen(std::to_string(n));
  return *this;
}
