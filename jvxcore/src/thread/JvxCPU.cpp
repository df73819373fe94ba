/*
 * Reads the processor's identity through the cpuid instruction, or through a function the caller
 * supplies, and keeps it as numbers and strings. Both constructors hand their source to
 * Initialize, which asks for vendor and signature first and for the brand string second, so later
 * readers work from stored members.
 */
#include "jvxkit/JvxCPU.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace Jvx {

namespace {

void NativeCpuid(uint32_t uLeaf, uint32_t regs[4]) {
#if defined(__x86_64__) || defined(__i386__)
  __cpuid(uLeaf, regs[0], regs[1], regs[2], regs[3]);
#else
  // No cpuid here: every leaf reads as zeros, so the vendor stays "unknown".
  (void)uLeaf;
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
#endif
}

}  // namespace

CPU::CPU() {
  Initialize(&NativeCpuid);
}

CPU::CPU(CpuidFunction pfnCpuid) {
  Initialize(pfnCpuid ? pfnCpuid : &NativeCpuid);
}

void CPU::Initialize(CpuidFunction pfnCpuid) {
  uint32_t regs[4] = {};
  pfnCpuid(0, regs);
  const uint32_t uMaxLeaf = regs[0];
  char szVendor[13] = {};
  // The vendor text lies in EBX, EDX, ECX order, hence the indexes 1, 3, 2: "Auth", "enti" and
  // "cAMD" join up as "AuthenticAMD".
  std::memcpy(szVendor, &regs[1], 4);
  std::memcpy(szVendor + 4, &regs[3], 4);
  std::memcpy(szVendor + 8, &regs[2], 4);

  if (uMaxLeaf > 0) {
    pfnCpuid(1, regs);
    // The fields stay raw, with the extended ones kept apart: 0x306A9 gives stepping 9, model 10,
    // family 6, extended model 3.
    const uint32_t eax = regs[0];
    m_nStepping = static_cast<int>(eax & 0xF);
    m_nModel = static_cast<int>((eax >> 4) & 0xF);
    m_nFamily = static_cast<int>((eax >> 8) & 0xF);
    m_nType = static_cast<int>((eax >> 12) & 0x3);
    m_nExtModel = static_cast<int>((eax >> 16) & 0xF);
    m_nExtFamily = static_cast<int>((eax >> 20) & 0xFF);
    m_strVendor.assign(szVendor, 12);
  }

  char szBrand[500] = {};
  pfnCpuid(0x80000000u, regs);
  const uint32_t uMaxExtLeaf = regs[0];
  size_t nBrand = 0;
  // Leaves beyond the brand string add nothing; a bogus maximum must not run for ever.
  for (uint32_t uLeaf = 0x80000000u; uLeaf <= uMaxExtLeaf && uLeaf <= 0x80000004u; ++uLeaf) {
    pfnCpuid(uLeaf, regs);
    if (uLeaf >= 0x80000002u && nBrand + 16 <= sizeof(szBrand) - 1) {
      std::memcpy(szBrand + nBrand, regs, 16);
      nBrand += 16;
    }
  }
  m_strName = szBrand[0] != '\0' ? std::string(szBrand) : m_strVendor;
}

}  // namespace Jvx
