#pragma once
// The call trace every method opens first: it keeps the method's name ("Class::Method") for the
// method's lifetime and writes nothing.

#include <string>

class CAutoFunTrace {
 public:
  explicit CAutoFunTrace(const char16_t* szFunction)
      : m_strFunction(szFunction ? szFunction : u"") {}
  virtual ~CAutoFunTrace() = default;
  CAutoFunTrace(const CAutoFunTrace&) = delete;
  CAutoFunTrace& operator=(const CAutoFunTrace&) = delete;

  const std::u16string& Function() const { return m_strFunction; }

 private:
  std::u16string m_strFunction;
};
