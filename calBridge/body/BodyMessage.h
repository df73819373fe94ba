#pragma once
// What the body's editing tells the user: a message box over the active window with the add-in's
// caption. Nothing is shown without the add-in's global state.

#include <win/types.h>

#include "jvxkit/JvxString.h"

namespace calbridge {

// The resource library's text of an id; empty without the global state.
Jvx::CStringT<char16_t> BodyText(UINT nId);
void ShowBodyMessage(const Jvx::CStringT<char16_t>& strText);

}  // namespace calbridge
