/*
 * Reads a pac text into parallel lists, one entry per account in each, and hands the entries out
 * by index. The text is decoded from base64 and parsed as a reply record, and the accounts are all
 * checked for valid UTF-8 before the first one is stored. The getters share one bounds check, so
 * an index out of range gives an empty text.
 */
#include "common/PacAccountList.h"

#include <webapp_main.pb.h>

#include <string>

#include "common/AutoFunTrace.h"
#include "common/Base64Decode.h"
#include "common/ResourceLoader.h"
#include "common/WLog.h"
#include "jvxkit/JvxNumberText.h"
#include "jvxkit/JvxStringConvert.h"

namespace pb = ::com::vandrel::webapp::proto;
using W = Jvx::CStringT<char16_t>;

namespace {

// Strict check of the whole string; an empty one passes. The lead byte gives the length and first
// bits, and each following byte adds six: E2 82 AC builds 0x2, 0x82, then 0x20AC.
bool IsUtf8(const std::string& s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t nMore = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      nMore = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      nMore = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      nMore = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // The last byte of the sequence would be at i + nMore, so a sequence cut off by the end of the
    // string fails here before it is read.
    if (i + nMore >= n) {
      return false;
    }
    for (size_t k = 1; k <= nMore; ++k) {
      const unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) {
        return false;
      }
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses longer forms than needed (E0 80 80 gives 0), surrogates (ED A0 80 gives 0xD800) and
    // values past the Unicode range (F4 90 80 80 gives 0x110000). Two-byte sequences need no test,
    // since leads C0 and C1 were refused above.
    if ((nMore == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (nMore == 3 && (cp < 0x10000 || cp > 0x10FFFF))) {
      return false;
    }
    i += nMore + 1;
  }
  return true;
}

// Covers the texts that ParsePacResponse converts to wide text; a field newly copied there has to
// be checked here as well.
bool AccountIsUtf8(const pb::PACMeeting& account) {
  if (!IsUtf8(account.invitationemail()) || !IsUtf8(account.invitationhtmlemail()) ||
      !IsUtf8(account.dedicateddailinnumber()) || !IsUtf8(account.location())) {
    return false;
  }
  for (const pb::CountryCodeProto& number : account.dialinnumbers2()) {
    if (!IsUtf8(number.number())) {
      return false;
    }
  }
  for (const pb::CountryCodeProto& number : account.dialinnumbers3()) {
    if (!IsUtf8(number.number())) {
      return false;
    }
  }
  return true;
}

W Wide(const std::string& s) {
  return Jvx::A2BT<65001, char, char16_t>(s);
}

// Joins the numbers, dialinnumbers3 first, and ends with the code: A, B, C and code 123 become "A,
// B", resource text 5120 between blanks, then "C, 123#". Without a code the "#" still follows the
// comma; without numbers the result is empty and the code is left out.
W DialInTextOf(const pb::PACMeeting& account) {
  std::vector<W> numbers;
  for (const pb::CountryCodeProto& number : account.dialinnumbers3()) {
    numbers.push_back(Wide(number.number()));
  }
  for (const pb::CountryCodeProto& number : account.dialinnumbers2()) {
    numbers.push_back(Wide(number.number()));
  }
  W strText;
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) {
      if (i + 1 == numbers.size()) {
        strText += u" ";
        strText += LoadResStringEx(5120);
        strText += u" ";
      } else {
        strText += u", ";
      }
    }
    strText += numbers[i];
  }
  if (!strText.IsEmpty()) {
    strText += u", ";
    if (account.has_dialincode()) {
      W strId;
      Jvx::Int64ToString(account.dialincode(), strId);
      strText += strId;
    }
    strText += u"#";
  }
  return strText;
}

}  // namespace

// The count is tested as well as the vector, because an empty pac text sets the count to 0 while
// some vectors keep their old entries.
W CPacAccountList::EntryOf(const std::vector<W>& vec, int nIndex) const {
  if (nIndex < 0 || nIndex >= m_nCount || static_cast<size_t>(nIndex) >= vec.size()) {
    return W();
  }
  return vec[static_cast<size_t>(nIndex)];
}

W CPacAccountList::GetInvitationText(int nIndex) const {
  CAutoFunTrace trace(u"CPacAccountList::GetInvitationText");
  return EntryOf(m_vecInvitationText, nIndex);
}

W CPacAccountList::GetInvitationHtml(int nIndex) const {
  CAutoFunTrace trace(u"CPacAccountList::GetInvitationHtml");
  return EntryOf(m_vecInvitationHtml, nIndex);
}

W CPacAccountList::GetDialInText(int nIndex) const {
  CAutoFunTrace trace(u"CPacAccountList::GetDialInText");
  return EntryOf(m_vecDialInText, nIndex);
}

W CPacAccountList::GetLocationText(int nIndex) const {
  CAutoFunTrace trace(u"CPacAccountList::GetLocationText");
  return EntryOf(m_vecLocationText, nIndex);
}

W CPacAccountList::GetAltLocationText(int nIndex) const {
  CAutoFunTrace trace(u"CPacAccountList::GetAltLocationText");
  return EntryOf(m_vecAltLocationText, nIndex);
}

// Leaves m_strSource alone; ParsePacResponse replaces it once new accounts are stored.
void CPacAccountList::Clear() {
  m_vecInvitationText.clear();
  m_vecInvitationHtml.clear();
  m_vecDialInText.clear();
  m_vecLocationText.clear();
  m_vecAltLocationText.clear();
  m_nCount = 0;
}

bool ParsePacResponse(CPacAccountList& list, const W& strPac) {
  CAutoFunTrace trace(u"ParsePacResponse");
  if (strPac.IsEmpty()) {
    list.m_nCount = 0;
    list.m_vecInvitationText.clear();
    return false;
  }
  const std::string strBytes = Base64DecodeToBytes(Jvx::A2BT<65001, char16_t, char>(strPac));
  pb::Response response;
  // The result tells nothing here, as damage is not reported; the test for pacinfo below decides
  // whether the reply is usable.
  ParseMessageFromArray(&response, strBytes.data(), static_cast<int>(strBytes.size()));
  if (!response.has_pacinfo()) {
    CONSOLE_LOG(2) << u"ParsePacResponse: no account information";
    return false;
  }
  const pb::PACInfo& info = response.pacinfo();
  // A separate pass before any storing, so that a bad account late in the reply cannot leave a
  // half-filled list.
  for (const pb::PACMeeting& account : info.accounts()) {
    if (!AccountIsUtf8(account)) {
      // A damaged account would put broken text into an invitation: take none of them.
      CONSOLE_LOG(0) << u"ParsePacResponse: an account holds text that is not UTF-8";
      list.Clear();
      return false;
    }
  }
  // The loop below appends, so without this the entries of an earlier reply would keep the low
  // indexes.
  list.Clear();
  list.m_nCount = info.accounts_size();
  for (const pb::PACMeeting& account : info.accounts()) {
    list.m_vecInvitationText.push_back(Wide(account.invitationemail()));
    list.m_vecInvitationHtml.push_back(Wide(account.invitationhtmlemail()));
    list.m_vecDialInText.push_back(DialInTextOf(account));
    list.m_vecLocationText.push_back(Wide(account.dedicateddailinnumber()));
    list.m_vecAltLocationText.push_back(Wide(account.location()));
  }
  list.m_strSource = strPac;
  // A reply with account information but no accounts gets this far: the list is emptied, the
  // source is recorded and the result is false.
  return list.m_nCount > 0;
}
