/*
 * Replaces listed character sequences in a text by a single dash. The first Filter call loads the
 * table from the resource library; each entry's hexadecimal code points become a UTF-16 string,
 * and these strings form a set without duplicates. A table that cannot be read leaves the set
 * empty, so the next Filter call tries again.
 */
#include "global/CharFilter.h"

#include "common/AutoFunTrace.h"
#include "common/JsonText.h"
#include "common/ResourceLoader.h"
#include "common/WLog.h"
#include "global/GlobalInfo.h"
#include "global/JsonRead.h"

using W = Jvx::CStringT<char16_t>;

namespace calbridge {

namespace {

constexpr int kFilterTableId = 409;

bool IsBlank(char16_t ch) {
  // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
  return ch == u' ' || (ch >= u'\t' && ch <= u'\r');
}

int HexDigit(char16_t ch) {
  if (ch >= u'0' && ch <= u'9') {
    return ch - u'0';
  }
  if (ch >= u'a' && ch <= u'f') {
    return ch - u'a' + 10;
  }
  if (ch >= u'A' && ch <= u'F') {
    return ch - u'A' + 10;
  }
  return -1;
}

// One number as a base-16 strtoul reads it: blanks skipped, a sign and a "0x" taken, the value
// saturating at the largest unsigned 32-bit value. *pnNext is where the scan stopped; it stays at
// nPos when no digit was read.
uint32_t ScanHex(const std::u16string& s, size_t nPos, size_t* pnNext) {
  size_t i = nPos;
  while (i < s.size() && IsBlank(s[i])) {
    ++i;
  }
  bool bNegative = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) {
    bNegative = s[i] == u'-';
    ++i;
  }
  // The prefix counts only if a hex digit follows it. In "0xZ" the number is the single 0 and the
  // scan stops at the x.
  if (i + 1 < s.size() && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X') &&
      i + 2 < s.size() && HexDigit(s[i + 2]) >= 0) {
    i += 2;
  }
  const size_t nDigits = i;
  uint64_t nValue = 0;
  bool bOverflow = false;
  while (i < s.size() && HexDigit(s[i]) >= 0) {
    nValue = nValue * 16 + static_cast<uint64_t>(HexDigit(s[i]));
    if (nValue > 0xFFFFFFFFull) {
      bOverflow = true;
      // Clamping at each step keeps the 64-bit product from overflowing, however many digits
      // follow.
      nValue = 0xFFFFFFFFull;
    }
    ++i;
  }
  if (i == nDigits) {
    *pnNext = nPos;
    return 0;
  }
  *pnNext = i;
  // Overflow wins over a minus sign. Without overflow the sign wraps the value, so "-1" gives
  // 0xFFFFFFFF, which ParseCodePoints drops as too large.
  if (bOverflow) {
    return 0xFFFFFFFFu;
  }
  return bNegative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(nValue))
                   : static_cast<uint32_t>(nValue);
}

}  // namespace

W CCharFilter::ParseCodePoints(const W& strText) {
  CAutoFunTrace trace(u"CCharFilter::ParseCodePoints");
  const std::u16string s(strText.data(), strText.GetLength());
  std::u16string strOut;
  size_t nPos = 0;
  while (nPos < s.size()) {
    size_t nNext = nPos;
    const uint32_t nValue = ScanHex(s, nPos, &nNext);
    if (nValue >= 0x10000 && nValue <= 0x10FFFF) {
      // Code points above 0xFFFF become a surrogate pair. For 1F600, v is 0xF600: the upper bits
      // give 0x3D and the unit D83D, the lower ten give 0x200 and the unit DE00.
      const uint32_t v = nValue - 0x10000;
      strOut.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      strOut.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else if (nValue <= 0xFFFF) {
      strOut.push_back(static_cast<char16_t>(nValue));
    }
    // The one separator after the number (or the unreadable character) is skipped.
    nPos = nNext + 1;
  }
  return W(strOut);
}

void CCharFilter::LoadFromText(const W& strTable) {
  CAutoFunTrace trace(u"CCharFilter::LoadFromText");
  Json::Value root;
  if (strTable.IsEmpty() || !ParseJsonTextW(strTable, root) || !root.isArray()) {
    CONSOLE_LOG(0) << u"CCharFilter::Load the filter table is missing or not a JSON array";
    return;
  }
  for (const Json::Value& item : root) {
    const Json::Value* pCp = json::Member(item, "cp");
    W strCodes;
    // An entry without readable codes is skipped alone; the rest of the table still loads.
    if (!pCp || !json::ReadText(*pCp, "o", strCodes)) {
      continue;
    }
    const W strSequence = ParseCodePoints(strCodes);
    m_setSequences.insert(std::u16string(strSequence.data(), strSequence.GetLength()));
  }
}

void CCharFilter::Load() {
  CAutoFunTrace trace(u"CCharFilter::Load");
  const CResourceLoader* pLoader = m_pLoader;
  if (!pLoader && g_Global) {
    // Makes sure the resource library is loaded before its loader is used. A loader given to the
    // constructor is used as it stands.
    g_Global->GetResDll();
    pLoader = &g_Global->GetResourceLoader();
  }
  if (!pLoader) {
    return;
  }
  LoadFromText(pLoader->GetResourceText(kFilterTableId, "JSON"));
}

void CCharFilter::Filter(W& strText) {
  CAutoFunTrace trace(u"CCharFilter::Filter");
  if (m_setSequences.empty()) {
    Load();
  }
  std::u16string s(strText.data(), strText.GetLength());
  bool bChanged = false;
  for (const std::u16string& strSequence : m_setSequences) {
    // An empty sequence matches at every position, so the loop below would insert dashes without
    // end.
    if (strSequence.empty()) {
      continue;
    }
    size_t nPos = s.find(strSequence);
    while (nPos != std::u16string::npos) {
      s.replace(nPos, strSequence.size(), u"-");
      bChanged = true;
      // Resumes behind the dash just written, so a sequence that itself contains a dash cannot
      // match its own replacement forever.
      nPos = s.find(strSequence, nPos + 1);
    }
  }
  if (bChanged) {
    strText = W(s);
  }
}

}  // namespace calbridge
