// A VARIANT's value as text: _cstring_assign and CStringT::Assign with a variant.

#include <windows.h>

#include "jvxkit/JvxString.h"

namespace Jvx {

void _cstring_assign(CStringT<char16_t>& target, const VARIANT& v, int convert) {
  if (v.vt == VT_BSTR) {
    target = v.bstrVal;  // a null string pointer empties the target
    return;
  }
  if (!convert) {
    target.clear();
    return;
  }
  VARIANT text;
  VariantInit(&text);
  if (SUCCEEDED(VariantChangeType(&text, &v, 0, VT_BSTR)) && text.vt == VT_BSTR) {
    target = text.bstrVal;
  } else {
    target.clear();
  }
  VariantClear(&text);
}

void _cstring_assign(CStringT<char>& target, const VARIANT& v, int convert) {
  CStringT<char16_t> wide;
  _cstring_assign(wide, v, convert);
  CStringT<char> narrow;
  _cstring_set(narrow, 0, wide.c_str(), wide.GetLength());
  target = narrow.c_str();  // up to the first NUL
}

template <typename T>
void CStringT<T>::Assign(const VARIANT& v, int convert) {
  _cstring_assign(*this, v, convert);
}

template void CStringT<char>::Assign(const VARIANT&, int);
template void CStringT<char16_t>::Assign(const VARIANT&, int);

}  // namespace Jvx
