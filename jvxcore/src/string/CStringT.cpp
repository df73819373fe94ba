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

// With GCC's constexpr std::string the two empty strings are constant-initialised and need no
// start-up code; clang 14 cannot evaluate libstdc++'s string constructor at compile time, so
// there they are ordinary (dynamically initialised) globals.
#if defined(__clang__)
#define JVX_EMPTY_CONSTINIT
#else
#define JVX_EMPTY_CONSTINIT constinit
#endif
JVX_EMPTY_CONSTINIT const CStringT<char> EMPTY_CASTR;
JVX_EMPTY_CONSTINIT const CStringT<char16_t> EMPTY_CSTR;

}  // namespace Jvx
