// The number readers of CStringT, on the scanners of the number-text family.

#include "jvxkit/JvxNumberText.h"
#include "jvxkit/JvxString.h"

namespace Jvx {

template <typename T>
LONG CStringT<T>::ToLong(LONG def, int base) const {
  // Starts as def, so def is what comes back whenever the scanner leaves value unwritten.
  int32_t value = def;
  jvx_str_tol(m_str.c_str(), static_cast<const T*>(nullptr), value, base);
  return value;
}

template <typename T>
UINT CStringT<T>::ToUInt(UINT def, int base) const {
  uint32_t value = 0;
  // Success is judged by the returned flag, not by the number, so a text read as 0 gives 0 and not
  // def.
  return StringToUInt(*this, value, base) ? value : def;
}

template <typename T>
double CStringT<T>::ToDouble(double def) const {
  double value = def;
  jvx_str_tod(m_str.c_str(), static_cast<const T*>(nullptr), value);
  return value;
}

// The bodies above are visible in this source only; other sources link to these instantiations,
// one per member and width.
template LONG CStringT<char>::ToLong(LONG, int) const;
template LONG CStringT<char16_t>::ToLong(LONG, int) const;
template UINT CStringT<char>::ToUInt(UINT, int) const;
template UINT CStringT<char16_t>::ToUInt(UINT, int) const;
template double CStringT<char>::ToDouble(double) const;
template double CStringT<char16_t>::ToDouble(double) const;

}  // namespace Jvx
