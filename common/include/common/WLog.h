#pragma once
// The plug-ins' log statements. A line is "- " time " " level ": " indent text "\n"; it is built
// only when its level does not exceed the module's reporting level, and handed to the sink when
// the statement ends. The console sink drops it: no plug-in log reaches a console or a file.
//
//   CONSOLE_LOG(0) << u"CPathApi::RemoveFileSpec strSrc is Null";

#include <cstdint>
#include <string>
#include <utility>

#include <win/types.h>

#include "jvxkit/JvxString.h"

// The eight level names, indexed by level; a level outside 0..7 takes the nearest end.
const char16_t* LogLevelName(int nLevel);

// The time text of a line head: "HH:mm:ss" of the local time, a point, and the milliseconds
// elapsed since the module's first time stamp (32-bit tick difference read as signed) modulo
// 1000, at least three digits. "Error in NowTime()" when the time cannot be formatted.
std::u16string FormatLogTime(const SYSTEMTIME& stLocal, DWORD dwFirstTick, DWORD dwNowTick);
// The current time text; the module's first tick is taken at the first call.
std::u16string NowTime();
// The head written before a statement's pieces: "- " time " " name ": " and, above level 3,
// (level - 3) tabs.
std::u16string LogLineHead(int nLevel, const std::u16string& strTime);

// The line being built. Wide texts are taken as they are, 8-bit texts byte by byte (each byte
// one unit), numbers in decimal.
class CLogStream {
 public:
  CLogStream& operator<<(const char16_t* sz);
  CLogStream& operator<<(const std::u16string& str) { return Append(str.data(), str.size()); }
  CLogStream& operator<<(const Jvx::CStringT<char16_t>& str) {
    return Append(str.c_str(), str.GetLength());
  }
  CLogStream& operator<<(char16_t ch) { return Append(&ch, 1); }
  CLogStream& operator<<(const char* sz);
  CLogStream& operator<<(const std::string& str) { return AppendBytes(str.data(), str.size()); }
  CLogStream& operator<<(const Jvx::CStringT<char>& str) {
    return AppendBytes(str.c_str(), str.GetLength());
  }
  CLogStream& operator<<(char ch) { return AppendBytes(&ch, 1); }
  CLogStream& operator<<(bool b) { return Number(static_cast<long long>(b)); }
  CLogStream& operator<<(int n) { return Number(static_cast<long long>(n)); }
  CLogStream& operator<<(long n) { return Number(static_cast<long long>(n)); }
  CLogStream& operator<<(long long n) { return Number(n); }
  CLogStream& operator<<(unsigned n) { return Unsigned(n); }
  CLogStream& operator<<(unsigned long n) { return Unsigned(n); }
  CLogStream& operator<<(unsigned long long n) { return Unsigned(n); }
  CLogStream& operator<<(double d);
  CLogStream& operator<<(const void* p);

  const std::u16string& str() const { return m_strLine; }
  std::u16string& text() { return m_strLine; }

 private:
  CLogStream& Append(const char16_t* p, size_t n);
  CLogStream& AppendBytes(const char* p, size_t n);
  CLogStream& Number(long long n);
  CLogStream& Unsigned(unsigned long long n);

  std::u16string m_strLine;
};

// The reporting level of the module (each plug-in carries its own copy of this library).
int LogReportingLevel();
void SetLogReportingLevel(int nLevel);

// One log statement over a sink policy: Sink::Output(const std::u16string& line).
template <class Sink>
class WLog {
 public:
  WLog() = default;
  WLog(const WLog&) = delete;
  WLog& operator=(const WLog&) = delete;
  virtual ~WLog() {
    m_stream << u'\n';
    Sink::Output(m_stream.str());
  }

  static int ReportingLevel() { return LogReportingLevel(); }

  CLogStream& Stream(int nLevel) {
    m_stream.text() = LogLineHead(nLevel, NowTime());
    return m_stream;
  }

 private:
  CLogStream m_stream;
};

// Test seam: sees each finished console line before the sink drops it (null: nobody does).
using ConsoleLineObserver = void (*)(const std::u16string& strLine);
void SetConsoleLineObserverForTesting(ConsoleLineObserver fnObserver);
ConsoleLineObserver ConsoleLineObserverForTesting();

// The console sink: the finished line is dropped.
struct Output2CONSOLE {
  static void Output(const std::u16string& strLine) {
    if (ConsoleLineObserver fnObserver = ConsoleLineObserverForTesting()) {
      fnObserver(strLine);
    }
  }
};

class CONSOLELog : public WLog<Output2CONSOLE> {};

// A statement of the level when the module reports it; otherwise one comparison and nothing built.
#define JVX_LOG_WITH(LogClass, level)       \
  if ((level) > LogClass::ReportingLevel()) \
    ;                                       \
  else                                      \
    LogClass().Stream(level)
#define CONSOLE_LOG(level) JVX_LOG_WITH(CONSOLELog, level)
