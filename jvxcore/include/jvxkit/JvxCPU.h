#pragma once
// The processor's identification: vendor, type, family, model, stepping and name, read once with
// the cpuid instruction when the object is made.

#include <cstdint>
#include <string>

#include "jvxcore_export.h"

namespace Jvx {

class JVXCORE_API CPU {
 public:
  // Runs one cpuid leaf: regs receives EAX, EBX, ECX, EDX.
  typedef void (*CpuidFunction)(uint32_t uLeaf, uint32_t regs[4]);

  CPU();
  // Reads through another cpuid source (an emulated or recorded processor).
  explicit CPU(CpuidFunction pfnCpuid);
  CPU(const CPU&) = default;
  CPU(CPU&&) = default;
  CPU& operator=(const CPU&) = default;
  CPU& operator=(CPU&&) = default;
  ~CPU() = default;

  int type() const { return m_nType; }
  int family() const { return m_nFamily; }
  int model() const { return m_nModel; }
  int stepping() const { return m_nStepping; }
  int extended_model() const { return m_nExtModel; }
  int extended_family() const { return m_nExtFamily; }
  const std::string& vendor_name() const { return m_strVendor; }
  const std::string& cpu_name() const { return m_strName; }

 private:
  void Initialize(CpuidFunction pfnCpuid);

  int m_nType = 0;
  int m_nFamily = 0;
  int m_nModel = 0;
  int m_nStepping = 0;
  int m_nExtModel = 0;
  int m_nExtFamily = 0;
  std::string m_strVendor = "unknown";
  std::string m_strName;
};

}  // namespace Jvx
