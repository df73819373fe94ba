#include "body/NativeEditor.h"

#include <win/clipboard.h>
#include <win/memory.h>

#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/AutoFunTrace.h"
#include "common/JsonText.h"
#include "common/WLog.h"
#include "global/JsonRead.h"

using W = Jvx::CStringT<char16_t>;
using jvxwin::CComBSTR;
using jvxwin::CComPtr;
using jvxwin::CComQIPtr;
using jvxwin::CComVariant;

namespace calbridge {
namespace {

// A tag that long or shorter is the mail client's own address link, not invitation text.
constexpr size_t kMaxMailtoTag = 256;

void ReplaceAll(std::u16string& s, const std::u16string& from, const std::u16string& to) {
  if (from.empty()) {
    return;
  }
  size_t at = 0;
  while ((at = s.find(from, at)) != std::u16string::npos) {
    s.replace(at, from.size(), to);
    at += to.size();
  }
}

std::u16string Normalized(std::u16string s) {
  ReplaceAll(s, u"\r\n", u"\n");
  ReplaceAll(s, u"\r", u"\n");
  ReplaceAll(s, u"\n", u"\r\n");
  const size_t first = s.find_first_not_of(u"\r\n");
  if (first == std::u16string::npos) {
    return std::u16string();
  }
  const size_t last = s.find_last_not_of(u"\r\n");
  return s.substr(first, last - first + 1);
}

std::u16string WithoutBlanks(const std::u16string& s) {
  std::u16string out;
  out.reserve(s.size());
  for (char16_t ch : s) {
    if (ch != u' ' && ch != u'\r' && ch != u'\n' && ch != u'\t') {
      out += ch;
    }
  }
  return out;
}

bool IsBlank(char16_t ch) {
  return ch == u' ' || ch == u'\t';
}

bool IsBreak(char16_t ch) {
  return ch == u'\r' || ch == u'\n';
}

// Nothing but blanks stands between the line's start and the position.
bool StartsALine(const std::u16string& s, size_t at) {
  while (at > 0 && IsBlank(s[at - 1])) {
    --at;
  }
  return at == 0 || IsBreak(s[at - 1]);
}

// Nothing but blanks stands between the position and the line's end.
bool EndsALine(const std::u16string& s, size_t at) {
  while (at < s.size() && IsBlank(s[at])) {
    ++at;
  }
  return at == s.size() || IsBreak(s[at]);
}

// The mail client's address tag in the body: its first "<mailto...>", when short enough.
std::u16string MailtoTag(const std::u16string& body) {
  const size_t open = body.find(u"<mailto");
  const size_t close = open == std::u16string::npos ? open : body.find(u'>', open);
  if (close == std::u16string::npos || close - open + 1 > kMaxMailtoTag) {
    return std::u16string();
  }
  return body.substr(open, close - open + 1);
}

// The segment's text with every occurrence of the body's address tag (empty: none) left out.
std::u16string WithoutTag(std::u16string segment, const std::u16string& tag) {
  ReplaceAll(segment, tag, u"");
  return segment;
}

// Where the pattern starts in the text, each place once, in one pass (Knuth-Morris-Pratt).
std::vector<size_t> Occurrences(const std::u16string& text, const std::u16string& pattern) {
  std::vector<size_t> out;
  const size_t m = pattern.size();
  if (m == 0 || m > text.size()) {
    return out;
  }
  std::vector<size_t> border(m, 0);
  for (size_t i = 1, k = 0; i < m; ++i) {
    while (k > 0 && pattern[i] != pattern[k]) {
      k = border[k - 1];
    }
    if (pattern[i] == pattern[k]) {
      ++k;
    }
    border[i] = k;
  }
  for (size_t i = 0, k = 0; i < text.size(); ++i) {
    while (k > 0 && text[i] != pattern[k]) {
      k = border[k - 1];
    }
    if (text[i] == pattern[k]) {
      ++k;
    }
    if (k == m) {
      out.push_back(i + 1 - m);
      k = border[k - 1];
    }
  }
  return out;
}

// How many of the invitation's lines each stand on a line of their own outside every span (the
// spans from the last), each line counted once: what is left of a copy the user typed into, or
// the user's own lines that repeat it.
size_t LinesStandingAlone(const std::u16string& text,
                          const std::u16string& body,
                          const std::vector<std::pair<size_t, size_t>>& spans) {
  std::unordered_set<std::u16string> lines;
  for (size_t s = 0; s <= text.size();) {
    const size_t e = std::min(text.find_first_of(u"\r\n", s), text.size());
    const std::u16string line = WithoutBlanks(text.substr(s, e - s));
    if (!line.empty()) {
      lines.insert(line);
    }
    s = e + 1;
  }
  const std::u16string tag = MailtoTag(body);
  std::unordered_set<std::u16string> alone;
  auto span = spans.rbegin();
  for (size_t s = 0; s <= body.size();) {
    const size_t e = std::min(body.find_first_of(u"\r\n", s), body.size());
    while (span != spans.rend() && span->second <= s) {
      ++span;
    }
    const bool bInside = span != spans.rend() && span->first <= s;
    if (!bInside && e > s) {
      std::u16string line = body.substr(s, e - s);
      ReplaceAll(line, tag, u"");
      line = WithoutBlanks(line);
      if (lines.count(line) != 0) {
        alone.insert(line);
      }
    }
    s = e + 1;
  }
  return alone.size();
}

}  // namespace

int CopyTextToClipboard(const W& strText, HWND hOwner, bool* pbOpened) {
  CAutoFunTrace trace(u"CopyTextToClipboard");
  if (pbOpened) {
    *pbOpened = false;
  }
  if (!OpenClipboard(hOwner)) {
    CONSOLE_LOG(0) << u"OpenClipboard failed";
    return 0;
  }
  if (pbOpened) {
    *pbOpened = true;
  }
  EmptyClipboard();
  if (strText.IsEmpty()) {
    CloseClipboard();
    return 0;
  }
  const SIZE_T cb = (strText.GetLength() + 1) * sizeof(char16_t);
  HGLOBAL hMem = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, cb);
  if (!hMem) {
    CloseClipboard();
    return 0;
  }
  void* p = GlobalLock(hMem);
  if (!p) {
    GlobalFree(hMem);
    CloseClipboard();
    return 0;
  }
  std::memcpy(p, strText.c_str(), cb);
  GlobalUnlock(hMem);
  const bool bSet = SetClipboardData(CF_UNICODETEXT, hMem) != nullptr;
  if (!bSet) {
    GlobalFree(hMem);
  }
  CloseClipboard();
  return bSet ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Attachment positions.

CBodyAttachments::~CBodyAttachments() {
  Uninit();
}

int CBodyAttachments::Init(IUnknown* pItem, LONG nLower, LONG nUpper) {
  CAutoFunTrace trace(u"CBodyAttachments::Init");
  Uninit();
  m_spItem = CComQIPtr<_AppointmentItem>(pItem);
  CComPtr<Attachments> spList;
  if (!m_spItem || FAILED(m_spItem->get_Attachments(&spList)) || !spList) {
    return 0;
  }
  LONG nCount = 0;
  spList->get_Count(&nCount);
  for (LONG i = 0; i <= nCount; ++i) {
    CComPtr<Attachment> sp;
    if (SUCCEEDED(spList->Item(CComVariant(static_cast<int32_t>(i)), &sp)) && sp) {
      LONG nPos = 0;
      sp->get_Position(&nPos);
      m_vecAttachments.push_back(sp);
      m_vecPositions.push_back(nPos);
    }
  }
  m_nLower = nLower;
  m_nUpper = nUpper;
  return UpdateMineField(nLower, nUpper);
}

int CBodyAttachments::GetAttachmentPos(std::vector<LONG>& vecPositions) const {
  vecPositions = m_vecPositions;
  return 1;
}

int CBodyAttachments::UpdateMineField(LONG& nLower, LONG nUpper) {
  for (size_t i = 0; i < m_vecAttachments.size(); ++i) {
    const LONG p = m_vecPositions[i];
    if (nLower < p && p <= nUpper) {
      m_vecAttachments[i]->put_Position(nLower);
      ++nLower;
    }
  }
  return 1;
}

void CBodyAttachments::Uninit() {
  m_vecAttachments.clear();
  m_vecPositions.clear();
  m_spItem.Release();
}

// ---------------------------------------------------------------------------------------------
// The editor.

CNativeEditor::CNativeEditor(IUnknown* pItem) {
  CAutoFunTrace trace(u"CNativeEditor::CNativeEditor");
  m_spItem = CComQIPtr<_AppointmentItem>(pItem);
  m_attachments.Init(m_spItem, 0, 0);
}

CNativeEditor::~CNativeEditor() = default;

W CNativeEditor::GetBody() {
  CComBSTR b;
  if (!m_spItem || FAILED(m_spItem->get_Body(&b)) || !b) {
    return W();
  }
  return W(static_cast<const char16_t*>(b), b.Length());
}

bool CNativeEditor::PutBody(const W& strBody) {
  return m_spItem && SUCCEEDED(m_spItem->put_Body(CComBSTR(strBody.c_str())));
}

W CNativeEditor::GetContent() {
  // The body holds no character for an attachment, so nothing of the text stands for one.
  return GetBody();
}

W CNativeEditor::GetSegmentText(const W& strSegment) {
  Json::Value input;
  W text;
  if (ParseJsonTextW(strSegment, input)) {
    json::ReadText(input, "txt", text);
  }
  return text;
}

int CNativeEditor::GenerateID(const W& strText) {
  Json::Value id(Json::objectValue);
  id["txt"] = json::Utf8(strText);
  if (m_bAddedBreak) {
    id[kAddedBreak] = true;
  }
  if (m_spItem) {
    const W body = GetBody();
    id[kLinesAlone] = static_cast<Json::UInt>(LinesStandingAlone(
        Normalized(strText.GetCData()), body.GetCData(), FindSegments(strText, body)));
  }
  m_strId = WriteCompactJsonW(id);
  return 1;
}

bool CNativeEditor::AddedBreakOf(const W& strSegId) {
  Json::Value id;
  return ParseJsonTextW(strSegId, id) && id.isObject() && id[kAddedBreak].isBool() &&
         id[kAddedBreak].asBool();
}

int CNativeEditor::ParseID(const W& strSegId, W& strText) {
  Json::Value id;
  if (!ParseJsonTextW(strSegId, id)) {
    return 0;
  }
  strText.clear();
  json::ReadText(id, "txt", strText);
  return 1;
}

int CNativeEditor::GetID(W& strSegId) {
  if (m_strId.IsEmpty()) {
    return 0;
  }
  strSegId = m_strId;
  return 1;
}

int CNativeEditor::Init(const W& strSegId) {
  CAutoFunTrace trace(u"CNativeEditor::Init");
  if (!m_spItem) {
    return 0;
  }
  m_strId = strSegId;
  m_bAddedBreak = AddedBreakOf(strSegId);
  return 1;
}

std::vector<std::pair<size_t, size_t>> CNativeEditor::FindSegments(const W& strSegText,
                                                                   const W& strBody) {
  std::vector<std::pair<size_t, size_t>> spans;
  const std::u16string text = Normalized(strSegText.GetCData());
  const size_t firstBreak = text.find_first_of(u"\r\n");
  const std::u16string first =
      firstBreak == std::u16string::npos ? std::u16string() : text.substr(0, firstBreak);
  const size_t lastBreak = text.find_last_of(u"\r\n");
  const std::u16string last =
      lastBreak == std::u16string::npos ? std::u16string() : text.substr(lastBreak);
  if (first.empty() || last.empty()) {
    return spans;
  }
  // The spans from a first line to a last line after it that hold the invitation's text and
  // stand on lines of its own are the segment, each of them: a plain body tells the add-in's
  // invitation by its text alone, so a whole copy of it is one with it. A span that begins or ends
  // inside a note line, or holds text the invitation lacks, is not the add-in's: the invitation
  // is then lost and the body stays the user's. The spans that hold its text are where the
  // body's printable characters, the mail client's address tag left out, hold the invitation's:
  // one pass over the body finds them all, however many copies of its lines the notes hold.
  const std::u16string& body = strBody.GetCData();
  const std::u16string wanted = WithoutBlanks(text);
  const std::u16string tag = MailtoTag(body);
  std::u16string printable;
  std::vector<size_t> at;  // where each printable character stands in the body
  printable.reserve(body.size());
  at.reserve(body.size());
  for (size_t i = 0; i < body.size();) {
    if (!tag.empty() && body.compare(i, tag.size(), tag) == 0) {
      i += tag.size();
    } else {
      if (!IsBlank(body[i]) && !IsBreak(body[i])) {
        printable += body[i];
        at.push_back(i);
      }
      ++i;
    }
  }
  const size_t nLead = first.find_first_not_of(u" \t");
  const size_t nTrail = last.size() - 1 - last.find_last_not_of(u" \t");
  const std::vector<size_t> hits = Occurrences(printable, wanted);
  for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
    if (at[*it] < nLead) {
      continue;
    }
    const size_t s = at[*it] - nLead;
    const size_t e = at[*it + wanted.size() - 1] + 1 + nTrail;
    if (e <= body.size() && e - s >= last.size() && body.compare(s, first.size(), first) == 0 &&
        body.compare(e - last.size(), last.size(), last) == 0 && StartsALine(body, s) &&
        EndsALine(body, e) && IsSameText(strSegText, W(WithoutTag(body.substr(s, e - s), tag))) &&
        (spans.empty() || e <= spans.back().first)) {
      spans.emplace_back(s, e);
    }
  }
  return spans;
}

bool CNativeEditor::FindSegment(const W& strSegText,
                                const W& strBody,
                                size_t& nStart,
                                size_t& nEnd) {
  const std::vector<std::pair<size_t, size_t>> spans = FindSegments(strSegText, strBody);
  if (spans.empty()) {
    return false;
  }
  nStart = spans.front().first;
  nEnd = spans.front().second;
  return true;
}

int CNativeEditor::IdentifySeg(const W& strSegId, size_t& nStart, size_t& nEnd) {
  W text;
  if (!ParseID(strSegId, text)) {
    return 0;
  }
  const W body = GetBody();
  const std::vector<std::pair<size_t, size_t>> spans = FindSegments(text, body);
  if (spans.empty()) {
    return 0;
  }
  // Two of its lines or more standing alone that did not when it was written: the user typed
  // into a copy (one such line may be a note of the user's), and whole copies beside it leave the
  // add-in's own unknown. The invitation is lost then, as when there is no whole copy, and the
  // body is the user's.
  Json::Value id;
  if (ParseJsonTextW(strSegId, id) && id.isObject() && id[kLinesAlone].isUInt() &&
      LinesStandingAlone(Normalized(text.GetCData()), body.GetCData(), spans) >=
          id[kLinesAlone].asUInt() + 2) {
    CONSOLE_LOG(0) << u"CNativeEditor::IdentifySeg: a copy of the invitation was changed";
    return 0;
  }
  nStart = spans.front().first;
  nEnd = spans.front().second;
  return 1;
}

bool CNativeEditor::IsSameText(const W& strA, const W& strB) {
  return WithoutBlanks(strA.GetCData()) == WithoutBlanks(strB.GetCData());
}

W CNativeEditor::WithoutMailtoTag(const W& strSegment, const W& strBody) {
  return W(WithoutTag(strSegment.GetCData(), MailtoTag(strBody.GetCData())));
}

int CNativeEditor::Append(const W& strSegment, int) {
  CAutoFunTrace trace(u"CNativeEditor::Append");
  if (!m_spItem) {
    return 0;
  }
  const W t = GetSegmentText(strSegment);
  W b = GetContent();
  // The invitation starts a line of its own: the user's last line is not run into it. The id
  // remembers the line break added for it, which a removal takes again.
  m_bAddedBreak =
      !b.IsEmpty() && b.GetAt(b.GetLength() - 1) != u'\n' && b.GetAt(b.GetLength() - 1) != u'\r';
  if (m_bAddedBreak) {
    b += u"\r\n";
  }
  b += t;
  const LONG n = static_cast<LONG>(b.GetLength());
  LONG o = n - static_cast<LONG>(t.GetLength());
  if (!PutBody(b)) {
    CONSOLE_LOG(0) << u"cannot write the body";
    return 0;
  }
  m_attachments.UpdateMineField(o, n);
  return GenerateID(t);
}

int CNativeEditor::AppendToHead(const W& strSegment) {
  return Append(strSegment, 0);
}

int CNativeEditor::Update(const W& strSegment, int&) {
  CAutoFunTrace trace(u"CNativeEditor::Update");
  if (!m_spItem) {
    return 0;
  }
  const W t = GetSegmentText(strSegment);
  size_t s = 0, e = 0;
  if (!IdentifySeg(m_strId, s, e)) {
    // Nothing here is known to be ours: the caller decides where the new invitation goes.
    CONSOLE_LOG(0) << u"CNativeEditor::Update cannot find the invitation, the body is kept";
    return 0;
  }
  std::u16string body = GetBody().GetCData();
  if (!IsSameText(t, W(body.substr(s, e - s)))) {
    // Every copy, the body written again once: replacing each in place would move the rest of
    // the body once per copy.
    W old;
    ParseID(m_strId, old);
    const std::vector<std::pair<size_t, size_t>> spans = FindSegments(old, W(body));
    std::u16string out;
    out.reserve(body.size() + spans.size() * t.GetLength());
    size_t nFrom = 0;
    for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
      out.append(body, nFrom, it->first - nFrom).append(t.GetCData());
      nFrom = it->second;
    }
    out.append(body, nFrom, std::u16string::npos);
    PutBody(W(out));
    GenerateID(t);
  }
  return 1;
}

int CNativeEditor::Remove() {
  CAutoFunTrace trace(u"CNativeEditor::Remove");
  if (!m_spItem) {
    return 0;
  }
  size_t s = 0, e = 0;
  if (!IdentifySeg(m_strId, s, e)) {
    CONSOLE_LOG(0) << u"CNativeEditor::Remove cannot find the invitation, the body is kept";
    return 0;
  }
  W old;
  ParseID(m_strId, old);
  std::u16string body = GetBody().GetCData();
  for (const auto& [nFrom, nTo] : FindSegments(old, W(body))) {
    TakeSpanWithItsLine(body, nFrom, nTo, AddedBreakOf(m_strId));
  }
  PutBody(W(body));
  return 1;
}

// A span that stands on lines of its own takes one line break with it, the one before it, or
// at the body's start the one after it; one that ends the body takes the line break before it
// only when the add-in wrote that break; one that shares a line with the user's text takes
// nothing of it.
void CNativeEditor::TakeSpanWithItsLine(std::u16string& strBody,
                                        size_t nStart,
                                        size_t nEnd,
                                        bool bAddedBreak) {
  auto breakBefore = [&](size_t i) -> size_t {
    if (i >= 2 && strBody.compare(i - 2, 2, u"\r\n") == 0) {
      return 2;
    }
    return i >= 1 && (strBody[i - 1] == u'\r' || strBody[i - 1] == u'\n') ? 1 : 0;
  };
  auto breakAfter = [&](size_t i) -> size_t {
    if (strBody.compare(i, 2, u"\r\n") == 0) {
      return 2;
    }
    return i < strBody.size() && (strBody[i] == u'\r' || strBody[i] == u'\n') ? 1 : 0;
  };
  const size_t nAfter = breakAfter(nEnd);
  const size_t nBefore = breakBefore(nStart);
  if (nAfter && (nStart == 0 || nBefore)) {
    if (nStart == 0) {
      nEnd += nAfter;
    } else {
      nStart -= nBefore;
    }
  } else if (nEnd == strBody.size() && bAddedBreak) {
    nStart -= nBefore;
  }
  strBody.erase(nStart, nEnd - nStart);
}

int CNativeEditor::HasSegment() {
  CAutoFunTrace trace(u"CNativeEditor::HasSegment");
  size_t s = 0, e = 0;
  return m_spItem && IdentifySeg(m_strId, s, e) ? 1 : 0;
}

void CNativeEditor::EraseAllContent() {
  PutBody(W());
}

// Whether the invitation in the body differs from the one the add-in wrote, the kept id's text;
// the new invitation does not enter into it.
int CNativeEditor::IsInviteChanged(const W&) {
  CAutoFunTrace trace(u"CNativeEditor::IsInviteChanged");
  if (!m_spItem) {
    return 0;
  }
  // The segment is found only where the body holds the text the id was written with.
  size_t s = 0, e = 0;
  return IdentifySeg(m_strId, s, e) ? 0 : 1;
}

int CNativeEditor::CopyAllContentToClipboard() {
  CAutoFunTrace trace(u"CNativeEditor::CopyAllContentToClipboard");
  if (!m_spItem) {
    return 0;
  }
  const W body = GetBody();
  bool bOpened = false;
  const int n = CopyTextToClipboard(body, GetActiveWindow(), &bOpened);
  // An empty body leaves the clipboard empty, which is what was asked for.
  return n || (bOpened && body.IsEmpty()) ? 1 : 0;
}

int CNativeEditor::CopyToviSegmentToClipboard(const W& strSegId) {
  CAutoFunTrace trace(u"CNativeEditor::CopyToviSegmentToClipboard");
  if (!m_spItem) {
    return 0;
  }
  size_t s = 0, e = 0;
  if (!IdentifySeg(strSegId, s, e)) {
    return CopyAllContentToClipboard();
  }
  return CopyTextToClipboard(W(GetBody().GetCData().substr(s, e - s)), GetActiveWindow());
}

int CNativeEditor::CanIdentifyWebAddinMacPluginBody(int) {
  return 0;
}

void CNativeEditor::RemoveAddInMacPluginMeetingBody(int) {
  EraseAllContent();
}

int CNativeEditor::UpdateAddInOrMacMeetingBody(W strSegment, int) {
  CAutoFunTrace trace(u"CNativeEditor::UpdateAddInOrMacMeetingBody");
  if (!m_spItem) {
    return 0;
  }
  const W t = GetSegmentText(strSegment);
  EraseAllContent();
  PutBody(t);
  return GenerateID(t);
}

}  // namespace calbridge
