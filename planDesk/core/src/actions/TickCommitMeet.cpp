// The commit action and its reading of the client's answers.

#include "TickCommitMeet.h"

#include <cstdint>
#include <string_view>
#include <vector>

#include "actions/ActionText.h"
#include "common/AutoFunTrace.h"
#include "common/ResourceLoader.h"
#include "common/WLog.h"
#include "scheduler/CommitPayload.h"
#include "scheduler/GlobalInfo.h"

using W = Jvx::CStringT<char16_t>;
using namespace actiontext;

namespace {

// Strips spaces and tabs from the end; line breaks and leading blanks stay.
W TrimRight(const W& str) {
  size_t n = str.GetLength();
  while (n > 0 && (str[n - 1] == u' ' || str[n - 1] == u'\t')) {
    --n;
  }
  return W(std::u16string(str.c_str(), n).c_str());
}

// The non-empty pieces of a text between separators.
std::vector<W> Pieces(const W& strText, char16_t cSeparator) {
  // "a,,b" gives "a" and "b", and an empty text gives no piece at all. When no separator is left,
  // end becomes the text size, so the next start lies past it and the loop ends.
  std::vector<W> out;
  const std::u16string_view text(strText.c_str(), strText.GetLength());
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(cSeparator, start);
    if (end == std::u16string_view::npos) {
      end = text.size();
    }
    if (end > start) {
      out.emplace_back(std::u16string(text.substr(start, end - start)).c_str());
    }
    start = end + 1;
  }
  return out;
}

bool HasSemicolon(const W& str) {
  return Contains(str.c_str(), u";");
}

// A meeting number is the decimal text of a positive 64-bit meeting key: anything else in the
// first field of a commit answer is a malformed answer, not a meeting.
bool IsMeetingNumber(const W& str) {
  const size_t n = str.GetLength();
  // INT64_MAX has 19 digits. Any 19-digit number still fits in uint64_t, so the sum below cannot
  // wrap before it is compared with the limit.
  if (n == 0 || n > 19) {
    return false;
  }
  uint64_t nValue = 0;
  for (size_t i = 0; i < n; ++i) {
    if (str[i] < u'0' || str[i] > u'9') {
      return false;
    }
    nValue = nValue * 10 + static_cast<uint64_t>(str[i] - u'0');
  }
  // Rules out "0", which opens an error answer, as well as 19-digit values above INT64_MAX.
  return nValue != 0 && nValue <= static_cast<uint64_t>(INT64_MAX);
}

}  // namespace

// Must run before Action, which sends the payload built here. The key is kept as well: an empty
// one marks a create, a filled one an update, and both ReleaseRequests and CommittedNumber decide
// by it.
void CTickCommitMeet::SetMeetInfo(const W& strMeetingKey,
                                  const W& strApptInfo,
                                  const W& strSetting,
                                  const W& strInvitationLanguage) {
  CAutoFunTrace trace(u"CTickCommitMeet::SetMeetInfo");
  m_strInvitationLanguage = strInvitationLanguage;
  m_strAskedKey = strMeetingKey;
  m_strPayload = BuildCommitPayload(strMeetingKey, strApptInfo, strSetting);
}

void CTickCommitMeet::SetApptFields(const HostInfo& host, const W& strCommitText) {
  m_host = host;
  m_strCommitText = strCommitText;
}

// Queues the commit and then waits in the modal dialog. ToviFeedback runs during that wait: it
// stores the commit answer, sends a fetch for the committed meeting and ends the dialog when the
// fetch is answered. The result code is the one given to EndDialog.
int CTickCommitMeet::Action(HWND hWndParent) {
  CAutoFunTrace trace(u"CTickCommitMeet::Action");
  if (!g_pToviService) {
    CONSOLE_LOG(0) << u"CTickCommitMeet::Action no request service";
    return kEndFailed;
  }
  g_pToviService->SendRequest(kToviRequestMeeting, m_strPayload, this);
  // While it waits, no create answer that comes late is kept by any item: it may be this one's.
  g_pToviService->CommitStarted();
  const int nEnd = ShowModal(hWndParent);
  // Tested again because the service pointer may have changed while the modal dialog was running.
  // CommitEnded is the counterpart of CommitStarted above, whatever the result of the wait.
  if (g_pToviService) {
    g_pToviService->CommitEnded();
  }
  return nEnd;
}

// The hand-over applies to a create (no asked key) that has had no commit answer yet and for which
// a taker was set. It has to come before the base class releases the requests of this dialog.
void CTickCommitMeet::ReleaseRequests() {
  CAutoFunTrace trace(u"CTickCommitMeet::ReleaseRequests");
  // A create the client took may still be carried out: its answer goes to the taker.
  if (g_pToviService && m_pLateAnswerTaker && m_strAskedKey.IsEmpty() && !m_bCommitAnswered &&
      g_pToviService->HandOverRequests(this, m_pLateAnswerTaker, 1) != 0) {
    CONSOLE_LOG(1) << u"CTickCommitMeet: the wait for the create ended, its answer is still taken";
  }
  CTickDlg::ReleaseRequests();
}

// Reads a create answer from the text alone, without any state of an action. "123 456;link" gives
// "123456"; "123456" without a semicolon and "0;Error 3003" both give an empty text.
W CTickCommitMeet::CreatedNumber(const W& strReply) {
  W strFirst;
  W strRest;
  SplitAtFirstSemicolon(strReply, strFirst, strRest);
  strFirst = WithoutBlanks(strFirst);
  return IsMeetingNumber(strFirst) && HasSemicolon(strReply) ? strFirst : W();
}

// Builds the request that follows a commit. With number 123, the mail client, language "en" and no
// start time it is "4;123;msOutlook;0;en;". The last semicolon stays even without a start time, so
// the number of fields does not change.
W CTickCommitMeet::FetchPayload(const W& strNumber) const {
  W str;
  str.Format(u"%d;%s;%s;%d;%s", 4, strNumber.c_str(), ClientKind().c_str(), 0,
             m_strInvitationLanguage.c_str());
  str += u";";
  if (m_llOriginalStartTime > 0) {
    W strTime;
    strTime.Format(u"%lld", static_cast<long long>(m_llOriginalStartTime));
    str += strTime;
  }
  return str;
}

// Called for each answer while the dialog waits. A commit answer (1 or 2) with a usable number
// leads to a second request and leaves the dialog open; every other path ends it. Failures are
// sorted out first, so m_strCommitReply and m_strFetchReply never hold a send failure or an
// invalid-parameters text.
void CTickCommitMeet::ToviFeedback(int nAction, const char16_t* szText) {
  CAutoFunTrace trace(u"CTickCommitMeet::ToviFeedback");
  m_nLastAction = nAction;
  if (nAction == kToviActionSendFailed) {
    CToviService::PopupError(CodeOf(szText));
    EndDialog(kEndFailed);
    return;
  }
  if (IsInvalidParametersAnswer(szText)) {
    EndDialog(kEndFailed);
    ShowInvalidParameters(szText);
    return;
  }
  if (nAction == 1 || nAction == 2) {
    m_strCommitReply = szText ? szText : u"";
    // Has to be set before the dialog can end: ReleaseRequests hands nothing over once it is true,
    // and the bool form of GetCommitResult returns false without it.
    m_bCommitAnswered = true;
    m_bCreateShared = nAction == 1 && g_pToviService && g_pToviService->IsCreateAnswerShared(this);
    CCommitAnswer answer;
    W strMessage;
    // No fetch has been answered at this point, so this call reads just the commit reply. An error
    // reply leaves the number empty and ends the wait with kEndNoResult; the owner can read the
    // message later through GetCommitResult.
    GetCommitResult(answer, strMessage);
    if (answer.strMeetingNumber.IsEmpty() || !g_pToviService) {
      EndDialog(kEndNoResult);
      return;
    }
    Announce(nAction == 1 ? 5194 : 5195);
    g_pToviService->SendRequest(kToviRequestMeeting, FetchPayload(answer.strMeetingNumber), this);
    return;
  }
  if (nAction == 4) {
    // The content of the fetch answer is not judged here. GetMeetingPBString and
    // ParseGetMeetingResult look at its field count when the result is read.
    m_strFetchReply = szText ? szText : u"";
    m_bFetchAnswered = true;
    EndDialog(kEndSucceeded);
    return;
  }
  EndDialog(kEndNoResult);
}

// Takes the first field with its blanks already removed. For a create, the number in the answer is
// returned. For an update, the asked key is returned even when the answer names another meeting:
// asked 123, answered "456;link", gives 123. A malformed answer gives an empty text in both cases.
W CTickCommitMeet::CommittedNumber(const W& strFirst) const {
  // A commit answer is the number and the join link; a bare number is no answer of the client's.
  if (!IsMeetingNumber(strFirst) || !HasSemicolon(m_strCommitReply)) {
    return W();
  }
  if (m_strAskedKey.IsEmpty()) {
    return strFirst;
  }
  // An update changes the meeting it names: an answer naming another one moves nothing onto it.
  if (strFirst != m_strAskedKey) {
    CONSOLE_LOG(0) << u"CTickCommitMeet: the update answer names another meeting, kept "
                   << m_strAskedKey;
  }
  return m_strAskedKey;
}

// Before a commit answer has come the reply is empty, and so is the result.
W CTickCommitMeet::GetMeetingNumber() const {
  W strFirst;
  W strRest;
  SplitAtFirstSemicolon(m_strCommitReply, strFirst, strRest);
  return CommittedNumber(WithoutBlanks(strFirst));
}

// True means that the commit was answered, not that it succeeded. The outputs are written just
// where they apply: strMessage and nKind for a reply starting with "0", strMeeting once the fetch
// is answered. Otherwise they keep the caller's values, so callers should set them beforehand.
bool CTickCommitMeet::GetCommitResult(W& strMeeting, W& strMessage, int& nKind) const {
  CAutoFunTrace trace(u"CTickCommitMeet::GetCommitResult");
  if (!m_bCommitAnswered) {
    return false;
  }
  W strFirst;
  W strRest;
  SplitAtFirstSemicolon(m_strCommitReply, strFirst, strRest);
  if (WithoutBlanks(strFirst) == u"0") {
    ParseErrorReply(strRest, strMessage, nKind);
  }
  if (m_bFetchAnswered) {
    strMeeting = GetMeetingPBString();
  }
  return true;
}

// Unlike the bool form, this one fills in the number and the text after it, and it can run before
// the fetch is answered, as ToviFeedback does.
void CTickCommitMeet::GetCommitResult(CCommitAnswer& answer, W& strMessage) const {
  CAutoFunTrace trace(u"CTickCommitMeet::GetCommitResult");
  W strFirst;
  W strRest;
  SplitAtFirstSemicolon(m_strCommitReply, strFirst, strRest);
  strFirst = WithoutBlanks(strFirst);
  if (strFirst == u"0") {
    // The kind is needed for the call but goes no further; callers that want it use the other
    // form.
    int nKind = kKindPlain;
    ParseErrorReply(strRest, strMessage, nKind);
  } else if (const W strNumber = CommittedNumber(strFirst); !strNumber.IsEmpty()) {
    answer.strMeetingNumber = strNumber;
    answer.strRemainder = strRest;
  } else {
    CONSOLE_LOG(0) << u"CTickCommitMeet: the commit answer holds no meeting number";
  }
  if (m_bFetchAnswered) {
    ParseGetMeetingResult(answer);
  }
}

W CTickCommitMeet::GetMeetingPBString() const {
  return FieldCount(m_strFetchReply) < 15 ? W() : FieldOf(m_strFetchReply, 15);
}

// The field count tells the two answer forms apart. With 15 fields or more, field 15 is the
// meeting record; with 13 or 14, fields 12 and 13 are taken as plain texts. A shorter answer
// leaves the meeting part untouched.
void CTickCommitMeet::ParseGetMeetingResult(CCommitAnswer& answer) const {
  CAutoFunTrace trace(u"CTickCommitMeet::ParseGetMeetingResult");
  const size_t nFields = FieldCount(m_strFetchReply);
  if (nFields >= 15) {
    answer.meeting.ParseFromPBString(FieldOf(m_strFetchReply, 15));
  } else if (nFields >= 13) {
    answer.strText1 = FieldOf(m_strFetchReply, 12);
    answer.strText2 = FieldOf(m_strFetchReply, 13);
  }
}

// Turns the text after "0;" into a message and a kind. The tests run from top to bottom and the
// first match wins. Most of them look for a substring, so a new code that contains an older one
// has to be tested before it.
void CTickCommitMeet::ParseErrorReply(const W& strError, W& strMessage, int& nKind) const {
  CAutoFunTrace trace(u"CTickCommitMeet::ParseErrorReply");
  const char16_t* sz = strError.c_str();
  nKind = kKindPlain;
  W strFirst;
  W strAfter;
  SplitAtFirstSemicolon(strError, strFirst, strAfter);
  struct CRow {
    const char16_t* szError;
    UINT nString;
    int nKind;
  };
  static const CRow kSimpleRows[] = {
      {u"Error 3068", 5137, kKindPlain},     {u"Error 3003", 5158, kKindPlain},
      {u"Error 3070", 5159, kKindPlain},     {u"Error 3190", 5478, kKindPlain},
      {u"Error 3402", 5266, kKindError3402}, {u"Error 3403", 5293, kKindError3403},
  };
  // "Error 2" must be the whole text: as a substring it would also match codes such as "Error
  // 206".
  if (Contains(sz, u"100006000") || IsNoCase(sz, u"Error 2") || IsNoCase(sz, u"Error 5003")) {
    strMessage = LoadResStringEx(5119);
    return;
  }
  for (const CRow& row : kSimpleRows) {
    if (Contains(sz, row.szError)) {
      strMessage = LoadResStringEx(row.nString);
      nKind = row.nKind;
      return;
    }
  }
  // The raw text is passed on as the message, and the kind lets the caller tell this case from a
  // plain error.
  if (Contains(sz, u"Error 3113")) {
    strMessage = strError;
    nKind = kKindError3113;
  } else if (Contains(sz, u"Error 3105")) {
    // Picks the label to insert. A commit text that was set wins; without one, a create uses
    // string 5238. An update without a label falls back to string 5241 with the PMI of the user's
    // own profile, or to 5238 when a host name is known.
    W strLabel = m_strCommitText;
    if (strLabel.IsEmpty() && m_nLastAction == 1) {
      strLabel = LoadResStringEx(5238);
    }
    if (m_host.displayName.IsEmpty()) {
      if (strLabel.IsEmpty()) {
        const W strPmi = g_pGlobalInfo ? g_pGlobalInfo->GetUserProfile(W())->GetPmi() : W();
        strLabel = FormatResString(5241, "s", strPmi.c_str());
      }
      strMessage = FormatResString(5284, "s", IsolateInserted(strLabel).c_str());
    } else {
      if (strLabel.IsEmpty()) {
        strLabel = LoadResStringEx(5238);
      }
      strMessage = FormatResString(5285, "ss", IsolateInserted(m_host.displayName).c_str(),
                                   IsolateInserted(strLabel).c_str());
    }
  } else if (Contains(sz, u"Error 1113") || Contains(sz, u"Error 1114") ||
             Contains(sz, u"Error 1115")) {
    // Without a semicolon there is no list to format, so the error text itself is shown.
    if (!HasSemicolon(strError)) {
      strMessage = strError;
      return;
    }
    // The resource string is trimmed and given one space, so the items follow evenly however the
    // string ends. For "Error 1114;a#1,b#2" the message is string 5138 followed by "a b", because
    // just the part before "#" is used.
    W str = TrimRight(LoadResStringEx(5138)) + u" ";
    for (const W& strItem : Pieces(strAfter, u',')) {
      const std::vector<W> parts = Pieces(strItem, u'#');
      // An item made up of "#" alone yields no pieces, and parts[0] would then read past the end.
      if (!parts.empty()) {
        str += parts[0] + u" ";
      }
    }
    strMessage = TrimRight(str);
  } else if (Contains(sz, u"Error 1203")) {
    if (HasSemicolon(strError)) {
      strMessage = FormatResString(5448, "s", strAfter.c_str());
      nKind = kKindError1203;
    } else {
      // No message and the plain kind: without the text after the semicolon there is nothing to
      // insert into string 5448.
      strMessage = W();
    }
  } else if (Contains(sz, u"Error 1110")) {
    const W strHost = m_host.displayName + u" (" + m_host.email + u")";
    strMessage = FormatResString(5449, "s", IsolateInserted(strHost).c_str());
  } else if (Contains(sz, u"Error 3161")) {
    strMessage = LoadResStringEx(5459);
  } else if (Contains(sz, u"Error 4503")) {
    // The message is left empty on purpose of the kind: the caller recognises this case by
    // kKindError4503, not by a text.
    strMessage = W();
    nKind = kKindError4503;
  } else {
    // An unknown error is shown as the client sent it.
    strMessage = strError;
  }
}
