#pragma once
// Links that come from the profile are opened only when the profile rules accept them.

#include "jvxkit/JvxString.h"

// True when the shell took the link; an empty or refused link is logged with szWho.
bool OpenProfileWebLink(const Jvx::CStringT<char16_t>& strLink, const char16_t* szWho);
