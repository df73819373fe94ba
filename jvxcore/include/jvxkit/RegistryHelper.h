#pragma once
// One registry value per call (open, read or write, close), the product's user-configuration
// values of the local machine, and the machine's hardware address as text.

#include <cstddef>
#include <cstdint>

#include <win/registry.h>
#include <win/types.h>

#include "jvxcore_export.h"
#include "jvxkit/JvxString.h"

// Every function ORs extraAccess (0, KEY_WOW64_64KEY or KEY_WOW64_32KEY) into its requests and
// closes every key it opened. 1 for success, 0 for failure; a null root, subkey, value name or
// output gives 0 at once. Only REG_SZ counts as text and only REG_DWORD as a number.
class JVXCORE_API CRegistryHelper {
 public:
  CRegistryHelper() {}
  ~CRegistryHelper() {}
  CRegistryHelper& operator=(const CRegistryHelper&) { return *this; }

  // Opens the key (KEY_QUERY_VALUE) or creates it (KEY_WRITE); 1 when either worked.
  static int CheckCreateKey(HKEY root, const char16_t* subKey, REGSAM extraAccess);
  // The created or opened key (KEY_ALL_ACCESS), closed by the caller; null on failure.
  static HKEY CreateKey(HKEY root, const char16_t* subKey, REGSAM extraAccess);
  // RegOpenKeyExW as it stands; its error code.
  static LSTATUS OpenRegKey(HKEY& root,
                            const char16_t* subKey,
                            DWORD options,
                            REGSAM access,
                            HKEY* result);
  static int DeleteValue(HKEY root,
                         const char16_t* subKey,
                         const char16_t* name,
                         REGSAM extraAccess);

  static int ReadReg(HKEY root,
                     const char16_t* subKey,
                     const char16_t* name,
                     DWORD* value,
                     REGSAM extraAccess);
  // The buffer is zeroed first; a value that fills all size units is not NUL-terminated.
  static int ReadReg(HKEY root,
                     const char16_t* subKey,
                     const char16_t* name,
                     char16_t* buffer,
                     size_t size,
                     REGSAM extraAccess);
  // Up to 2048 units; the text is cut at its first NUL whatever the result.
  static int ReadReg(HKEY root,
                     const char16_t* subKey,
                     const char16_t* name,
                     Jvx::CStringT<char16_t>& value,
                     REGSAM extraAccess);
  // The 64-bit view first, the 32-bit view when the key does not open there.
  static int ReadReg32And64(HKEY root,
                            const char16_t* subKey,
                            const char16_t* name,
                            char16_t* buffer,
                            size_t size,
                            REGSAM extraAccess);
  static int ReadReg32And64(HKEY root,
                            const char16_t* subKey,
                            const char16_t* name,
                            Jvx::CStringT<char16_t>& value,
                            REGSAM extraAccess);

  // The key is created when it does not open. An empty text is stored as REG_SZ without data.
  static int WriteReg(HKEY root,
                      const char16_t* subKey,
                      const char16_t* name,
                      const Jvx::CStringT<char16_t>& value,
                      REGSAM extraAccess);
  static int WriteReg(HKEY root,
                      const char16_t* subKey,
                      const char16_t* name,
                      DWORD value,
                      REGSAM extraAccess);
};

namespace Jvx {

// The text value under HKLM "Software\<configVendorKey>\<configInstallKey>[\subKey]" of the
// file-location policy; empty when it cannot be read or a key name of the policy is empty.
JVXCORE_API CStringT<char16_t> GetUserConfigFromRegistryInner(const CStringT<char16_t>& name,
                                                              const CStringT<char16_t>& subKey);

// A hardware address of the machine, "0011-2233-4455" (Inner) or "00-11-22-33-44-55" (InnerEx):
// the first physical adapter's, else the first virtual one's; kept for the process once found.
// 1 when an address was found, 0 (result unchanged) when the machine has none.
JVXCORE_API int GetMachineMacAddressInner(CStringT<char16_t>& result);
JVXCORE_API int GetMachineMacAddressInnerEx(CStringT<char16_t>& result);

}  // namespace Jvx
