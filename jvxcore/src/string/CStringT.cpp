// The two exported instantiations of Jvx::CStringT. The members are defined in the .ipp files
// of this folder, one per family, and instantiated here once for each width.

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "jvxkit/JvxString.h"
#include "jvxkit/JvxTextBuffer.h"
#include "string/StringCommon.h"

#include "string/CStringEdit.ipp"
#include "string/CStringLocale.ipp"
#include "string/CStringSearch.ipp"
#include "string/CStringStorage.ipp"

namespace Jvx {

template class CStringT<char>;
template class CStringT<char16_t>;

constinit const CStringT<char> EMPTY_CASTR;
constinit const CStringT<char16_t> EMPTY_CSTR;

}  // namespace Jvx
