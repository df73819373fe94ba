#pragma once
// The checks of the sign-in domain editor: the syntax of one entry, the administrator's block
// list and the check of a whole list as the user typed it.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "jvxkit/JvxString.h"

// Whether units [0, n) form a domain: one or more labels, each followed by ".", then a final
// label. A label begins and ends with a lower-case ASCII letter, a digit or a unit of
// U+00A0-U+D7FF, U+F900-U+FDCF or U+FDF0-U+FFEF, and may hold "-", ".", "_" and "~" inside; the
// final label does not begin or end with a digit. One pass, no recursion, so an entry of any
// length is safe to check.
bool MatchesDomainSyntax(const char16_t* p, size_t n);

// The syntax check of one entry: trimmed, leading "*." wildcards dropped, then the syntax above.
bool IsValidDomain(const Jvx::CStringT<char16_t>& strEntry);

// Whether a valid entry is blocked by the comma-separated block list: "*.x" blocks x and every
// name ending in ".x", any other piece blocks its own name; both without regard to case.
bool IsBlockedByList(const Jvx::CStringT<char16_t>& strEntry,
                     const Jvx::CStringT<char16_t>& strBlockList);

struct InvalidDomainEntry {
  int32_t nStart = 0;               // offset of the piece in the checked text
  Jvx::CStringT<char16_t> strText;  // the trimmed entry
};

struct CDomainListCheck {
  std::vector<Jvx::CStringT<char16_t>> vecValid;  // trimmed, in their order
  std::vector<InvalidDomainEntry> vecInvalid;
  std::vector<Jvx::CStringT<char16_t>> vecBlocked;  // the valid entries that are blocked

  bool IsAcceptable() const { return vecInvalid.empty() && vecBlocked.empty(); }
  // The valid entries joined by "," (empty when none is left).
  Jvx::CStringT<char16_t> JoinValid() const;
  // The blocked entries as the conflict message quotes them: ", "-separated, cut to 47 units and
  // "..." when longer than 50.
  Jvx::CStringT<char16_t> QuoteBlocked() const;
};

// Checks a typed list: ";" counts as ",", pieces are trimmed and empty ones skipped. The offsets
// of invalid entries refer to strText with its ";" replaced, which has the same length.
CDomainListCheck CheckDomainList(const Jvx::CStringT<char16_t>& strText,
                                 const Jvx::CStringT<char16_t>& strBlockList);
