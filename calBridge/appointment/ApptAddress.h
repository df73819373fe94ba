#pragma once
// Address lists of an appointment and the readers of a mailbox store's entry ID.

#include <win/types.h>

#include <cstddef>
#include <vector>

#include "jvxkit/JvxString.h"

namespace calbridge {

using CAddressList = std::vector<Jvx::CStringT<char16_t>>;

// Appends a text with an at sign that the list does not hold yet (ignoring case).
void AppendSmtp(CAddressList& list, const Jvx::CStringT<char16_t>& strAddress);
// The text after the first ":" of a proxy address; "" without one.
Jvx::CStringT<char16_t> StripAddressType(const Jvx::CStringT<char16_t>& strProxy);

// The mailbox's distinguished name of a mailbox or public-folder store entry ID; false (and the
// output untouched) for any other entry, or one that ends before its texts do.
bool GetExAddressFromEntryID(const BYTE* pEntry, size_t cb, Jvx::CStringT<char16_t>& strOut);
// The server-name text at offset 60 of a store entry ID; false when nothing follows its NUL.
bool GetServerNameFromStoreEntryID(const BYTE* pEntry, size_t cb, Jvx::CStringT<char16_t>& strOut);

}  // namespace calbridge
