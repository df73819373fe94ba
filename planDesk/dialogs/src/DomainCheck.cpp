// The sign-in domain checks. The syntax is checked by a hand-written matcher in place of a
// regular expression: the library's engine recurses once per unit on this pattern, so a long
// typed entry could exhaust the stack.

#include "dialogs/DomainCheck.h"

#include <win/nls.h>

#include <common/AutoFunTrace.h>
#include <common/NextToken.h>

namespace {

const char16_t kTrimSet[] = u" \t\r\n";

bool IsWideUnit(char16_t c) {
  return (c >= 0x00A0 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
         (c >= 0xFDF0 && c <= 0xFFEF);
}

// A unit that may begin or end a final label.
bool IsLetterUnit(char16_t c) {
  return (c >= u'a' && c <= u'z') || IsWideUnit(c);
}

// A unit that may begin or end any other label.
bool IsEdgeUnit(char16_t c) {
  return IsLetterUnit(c) || (c >= u'0' && c <= u'9');
}

bool IsInnerUnit(char16_t c) {
  return IsEdgeUnit(c) || c == u'-' || c == u'.' || c == u'_' || c == u'~';
}

bool EqualNoCase(const char16_t* a, size_t na, const char16_t* b, size_t nb) {
  return CompareStringOrdinal(a, static_cast<int>(na), b, static_cast<int>(nb), TRUE) == CSTR_EQUAL;
}

Jvx::CStringT<char16_t> Trimmed(const Jvx::CStringT<char16_t>::Range& r) {
  Jvx::CStringT<char16_t> str(r);
  str.Trim(kTrimSet);
  return str;
}

}  // namespace

// Since "." may stand inside a label, a run of labels each followed by "." is any run of label
// units that begins and ends with an edge unit. The text therefore matches exactly when all its
// units are label units, it begins with an edge unit, ends with a letter unit, and some "." in it
// has an edge unit before and a letter unit after it.
bool MatchesDomainSyntax(const char16_t* p, size_t n) {
  if (!p || n < 3 || !IsEdgeUnit(p[0]) || !IsLetterUnit(p[n - 1])) {
    return false;
  }
  bool bSplit = false;
  for (size_t i = 0; i < n; ++i) {
    if (!IsInnerUnit(p[i])) {
      return false;
    }
    if (!bSplit && p[i] == u'.' && i > 0 && i + 1 < n && IsEdgeUnit(p[i - 1]) &&
        IsLetterUnit(p[i + 1])) {
      bSplit = true;
    }
  }
  return bSplit;
}

bool IsValidDomain(const Jvx::CStringT<char16_t>& strEntry) {
  CAutoFunTrace trace(u"IsValidDomain");
  Jvx::CStringT<char16_t> str(strEntry);
  str.Trim(kTrimSet);
  if (str.IsEmpty()) {
    return false;
  }
  // Leading "*." wildcards are skipped by offset: copying the rest each time would make a long
  // run of them quadratic.
  const std::u16string& s = str.GetCData();
  size_t nStart = 0;
  while (s.size() - nStart > 2 && s[nStart] == u'*' && s[nStart + 1] == u'.') {
    nStart += 2;
    if (s.find(u'.', nStart) == std::u16string::npos || s.size() - nStart <= 2) {
      break;
    }
  }
  str = Jvx::CStringT<char16_t>(s.substr(nStart));
  str.Trim(kTrimSet);
  if (str.IsEmpty()) {
    return false;
  }
  return MatchesDomainSyntax(str.data(), str.GetLength());
}

bool IsBlockedByList(const Jvx::CStringT<char16_t>& strEntry,
                     const Jvx::CStringT<char16_t>& strBlockList) {
  CAutoFunTrace trace(u"IsBlockedByList");
  if (strEntry.IsEmpty() || strBlockList.IsEmpty()) {
    return false;
  }
  const char16_t* pEntry = strEntry.data();
  const size_t nEntry = strEntry.GetLength();
  Jvx::CStringT<char16_t>::Range r;
  for (size_t nPos = 0; (nPos = FindNextToken(strBlockList, nPos, u',', r)) != 0;) {
    const Jvx::CStringT<char16_t> strPiece = Trimmed(r);
    if (strPiece.IsEmpty()) {
      continue;
    }
    if (strPiece.GetAt(0) == u'*') {
      // The suffix is what follows "*." within the piece; "*" and "*." leave none and block
      // nothing.
      if (strPiece.GetLength() <= 2) {
        continue;
      }
      const char16_t* pSuffix = strPiece.data() + 2;
      const size_t nSuffix = strPiece.GetLength() - 2;
      if (nEntry < nSuffix) {
        continue;
      }
      const size_t nTail = nEntry - nSuffix;
      if ((nTail == 0 || pEntry[nTail - 1] == u'.') &&
          EqualNoCase(pEntry + nTail, nSuffix, pSuffix, nSuffix)) {
        return true;
      }
    } else if (EqualNoCase(pEntry, nEntry, strPiece.data(), strPiece.GetLength())) {
      return true;
    }
  }
  return false;
}

Jvx::CStringT<char16_t> CDomainListCheck::JoinValid() const {
  Jvx::CStringT<char16_t> str;
  for (const auto& strValid : vecValid) {
    if (!str.IsEmpty()) {
      str += u',';
    }
    str += strValid;
  }
  return str;
}

Jvx::CStringT<char16_t> CDomainListCheck::QuoteBlocked() const {
  Jvx::CStringT<char16_t> str;
  for (const auto& strBlocked : vecBlocked) {
    str += strBlocked;
    str += u", ";
  }
  str.TrimRight(u", ");
  if (str.GetLength() > 50) {
    str = Jvx::CStringT<char16_t>(str, 47);
    str += u"...";
  }
  return str;
}

CDomainListCheck CheckDomainList(const Jvx::CStringT<char16_t>& strText,
                                 const Jvx::CStringT<char16_t>& strBlockList) {
  CAutoFunTrace trace(u"CheckDomainList");
  CDomainListCheck check;
  Jvx::CStringT<char16_t> strList(strText);
  strList.Replace(u';', u',');
  Jvx::CStringT<char16_t>::Range r;
  for (size_t nPos = 0; (nPos = FindNextToken(strList, nPos, u',', r)) != 0;) {
    const Jvx::CStringT<char16_t> strPiece = Trimmed(r);
    if (strPiece.IsEmpty()) {
      continue;
    }
    if (IsValidDomain(strPiece)) {
      check.vecValid.push_back(strPiece);
    } else {
      InvalidDomainEntry entry;
      entry.nStart = static_cast<int32_t>(r.begin - strList.data());
      entry.strText = strPiece;
      check.vecInvalid.push_back(entry);
    }
  }
  for (const auto& strValid : check.vecValid) {
    if (IsBlockedByList(strValid, strBlockList)) {
      check.vecBlocked.push_back(strValid);
    }
  }
  return check;
}
