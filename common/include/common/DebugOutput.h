#pragma once
// A line for the debugger output, built like a log statement and handed whole to
// OutputDebugStringW when the statement ends. Unlike the console log it is always written.
//
//   CDebugOutputLine() << u"[CPluginImpHelper::LaunchRXApp] path does not exist" << strProgram;

#include "common/WLog.h"

class CDebugOutputLine {
 public:
  CDebugOutputLine() = default;
  CDebugOutputLine(const CDebugOutputLine&) = delete;
  CDebugOutputLine& operator=(const CDebugOutputLine&) = delete;
  ~CDebugOutputLine();

  template <class T>
  CDebugOutputLine& operator<<(const T& value) {
    m_stream << value;
    return *this;
  }

 private:
  CLogStream m_stream;
};
