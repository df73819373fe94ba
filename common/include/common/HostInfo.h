#pragma once
// Which host the plug-in serves and the host's version, set once the host has said so.

#include "jvxkit/JvxString.h"

// 0 the mail client (the default), 1 the notes client.
int GetPluginProductType();
void SetPluginProductType(int nType);

// The host's version text as the host reported it (empty until set).
void SetHostVersionText(const Jvx::CStringT<char16_t>& strVersion);
Jvx::CStringT<char16_t> GetHostVersionText();

// The major version before the first "." mapped to an index: "12" 2, "14" 3, "15" 4, "16" 5;
// anything else, or a text without ".", 4.
int GetOfficeVersionIndex();
// The same mapping of a given version text.
int OfficeVersionIndexOf(const Jvx::CStringT<char16_t>& strVersion);
