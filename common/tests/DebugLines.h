#pragma once
// Collects what the code under test writes to the debugger output, for the object's lifetime.
#include <win/debug.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace commontest {

class CDebugLines {
 public:
  CDebugLines() {
    m_old = jvxwin::SetDebugOutputSink([this](std::string_view s) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_lines.emplace_back(s);
    });
  }
  ~CDebugLines() { jvxwin::SetDebugOutputSink(std::move(m_old)); }
  CDebugLines(const CDebugLines&) = delete;
  CDebugLines& operator=(const CDebugLines&) = delete;

  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
  }
  // The lines that begin with the text.
  std::vector<std::string> StartingWith(const std::string& strHead) const {
    const std::vector<std::string> lines = Lines();
    std::vector<std::string> out;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(out),
                 [&](const std::string& s) { return s.rfind(strHead, 0) == 0; });
    return out;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_lines;
  jvxwin::DebugOutputSink m_old;
};

}  // namespace commontest
