#pragma once
// A model of the appointment body for the property tests: the user's text as lines and the
// add-in's invitation, placed by the model where the add-in's rules put it (it never asks the
// product's lookup), with the commands a user and the scheduler bridge give and the checks made
// after each. The system under test is any IBodySut: the mail client's engine in the unit tests
// and in the fuzz target.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <numeric>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace rc {
// The model's texts in a shrunk counterexample: UTF-16 written as UTF-8, breaks visible.
inline void showValue(const std::u16string& s, std::ostream& os) {
  os << '"';
  for (char16_t c : s) {
    if (c == u'\r') {
      os << "\\r";
    } else if (c == u'\n') {
      os << "\\n";
    } else if (c < 0x80) {
      os << static_cast<char>(c);
    } else if (c < 0x800) {
      os << static_cast<char>(0xC0 | (c >> 6)) << static_cast<char>(0x80 | (c & 0x3F));
    } else {
      os << static_cast<char>(0xE0 | (c >> 12)) << static_cast<char>(0x80 | ((c >> 6) & 0x3F))
         << static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  os << '"';
}
}  // namespace rc

#include <rapidcheck.h>
#include <rapidcheck/state.h>

namespace bodymodel {

// An invitation as the scheduler bridge hands it over ("txt" and "html") and the lines its HTML
// shows in a document.
struct SInvitation {
  const char* szTxt;
  const char* szHtml;
  std::vector<std::u16string> vecHtmlLines;
};

inline const std::vector<SInvitation>& Invitations() {
  static const std::vector<SInvitation> list = {
      {"Join the meeting: https://acme.tovi.example/launch/edl?muid=42\nMeeting ID: 42 000 111\n"
       "Passcode: 9981",
       "<html><body><p>Join the meeting: https://acme.tovi.example/launch/edl?muid=42</p>"
       "<p>Meeting ID: 42 000 111</p><p>Passcode: 9981</p></body></html>",
       {u"Join the meeting: https://acme.tovi.example/launch/edl?muid=42",
        u"Meeting ID: 42 000 111", u"Passcode: 9981"}},
      // The same meeting with another passcode: a settings change.
      {"Join the meeting: https://acme.tovi.example/launch/edl?muid=42\nMeeting ID: 42 000 111\n"
       "Passcode: 1234",
       "<html><body><p>Join the meeting: https://acme.tovi.example/launch/edl?muid=42</p>"
       "<p>Meeting ID: 42 000 111</p><p>Passcode: 1234</p></body></html>",
       {u"Join the meeting: https://acme.tovi.example/launch/edl?muid=42",
        u"Meeting ID: 42 000 111", u"Passcode: 1234"}},
      // Renamed, with one line more.
      {"alex.morgan@example.com is inviting you to a scheduled meeting.\nTopic: Review\n"
       "Join the meeting: https://acme.tovi.example/launch/edl?muid=42\nMeeting ID: 42 000 111",
       "<html><body><p>alex.morgan@example.com is inviting you to a scheduled meeting.</p>"
       "<p>Topic: Review</p><p>Join the meeting: https://acme.tovi.example/launch/edl?muid=42</p>"
       "<p>Meeting ID: 42 000 111</p></body></html>",
       {u"alex.morgan@example.com is inviting you to a scheduled meeting.", u"Topic: Review",
        u"Join the meeting: https://acme.tovi.example/launch/edl?muid=42",
        u"Meeting ID: 42 000 111"}},
  };
  return list;
}

inline std::u16string Wide(const char* sz) {
  std::u16string out;
  for (const char* p = sz; *p; ++p) {
    out += static_cast<char16_t>(static_cast<unsigned char>(*p));
  }
  return out;
}

// The segment input of invitation n, in the model's form.
inline std::u16string SegmentOf(int n, bool bHtml) {
  auto quoted = [](const char* sz) {
    std::u16string out = u"\"";
    for (const char* p = sz; *p; ++p) {
      if (*p == '"' || *p == '\\') {
        out += u'\\';
      }
      if (*p == '\n') {
        out += u"\\n";
      } else {
        out += static_cast<char16_t>(static_cast<unsigned char>(*p));
      }
    }
    return out + u"\"";
  };
  const SInvitation& inv = Invitations()[static_cast<size_t>(n)];
  std::u16string s = u"{";
  if (bHtml) {
    s += u"\"html\":" + quoted(inv.szHtml) + u",";
  }
  return s + u"\"txt\":" + quoted(inv.szTxt) + u"}";
}

// What the user types or pastes: notes, HTML-looking text, other scripts, long lines, marker
// names, tabs, and lines and fragments of lines of the invitations.
inline const std::vector<std::u16string>& NoteTexts() {
  static const std::vector<std::u16string> list = {
      u"Agenda: budget",
      u"Bring the slides",
      u"<p>Not <b>HTML</b> &amp; not a tag</p>",
      u"Zusätzliche Notiz für später",
      u"日本語のメモ",
      u"ملاحظة مهمة",
      u"Заметка к встрече",
      u"नोट: बैठक",
      u"tab\tseparated\tnotes",
      u"x_kBegin",
      u"MacQvBookmarkEnd",
      u"VerAvBookmark_k1A2B3",
      u"Meeting ID: 42 000 111 also works by phone",
      u"Passcode: 9981",
      u"Join the meeting: https://acme.tovi.example/launch/edl?muid=42",
      std::u16string(700, u'w'),
      // Fragments of the invitations' lines, another invitation's lines, the invitation in tags.
      u"Meeting ID: 42 000",
      u"edl?muid=42",
      u"alex.morgan@example.com is inviting you to a scheduled meeting.",
      u"Topic: Review",
      u"<html><body><p>Passcode: 9981</p></body></html>",
      u"x_kEnd MacQvBookmarkBegin",
      u"Ελληνική σημείωση",
      std::u16string(300, u'語'),
  };
  return list;
}

struct SBodyModel;
inline const std::vector<std::u16string>& NoteTextsFor(const SBodyModel& m);

struct SBodyModel {
  bool bPlainEditor = false;             // the item's plain-text body, else a document
  bool bHtml = false;                    // invitations come with HTML
  std::vector<std::u16string> vecLines;  // the user's text; empty for an empty body
  int nShown = -1;     // the invitation that stands in the body as the add-in's, -1 none
  int nOfId = -1;      // the invitation the add-in's kept id was made from, -1 no id
  size_t nBefore = 0;  // the user line the invitation stands before
  std::vector<std::u16string> vecInvitation;  // its lines as the body shows them
  bool bTypedInside = false;                  // the user typed inside it since the last commit
  // The line break before an invitation at the end is the user's: typed after lines typed above
  // an invitation that was all of the body. It stays when the invitation goes.
  bool bUsersBreakBefore = false;
  bool bClipboardHeld = false;  // another program holds the clipboard open
  // A plain body: how many of the invitation's lines stood alone, outside its whole copies, when
  // the add-in last wrote it.
  size_t nAloneAtWrite = 0;
};

// The invitation goes from the body (its kept id may stay).
inline void InvitationGoes(SBodyModel& m) {
  if (m.bUsersBreakBefore && m.nBefore == m.vecLines.size() && !m.vecLines.empty()) {
    m.vecLines.emplace_back();
  }
  m.bUsersBreakBefore = false;
  m.nShown = -1;
  m.vecInvitation.clear();
  m.bTypedInside = false;
}

// A plain body's invitation is known by its text alone: whole lines of it typed by the user can
// make it up again beside what is left of a lost one, so a plain body gets the notes without them.
inline const std::vector<std::u16string>& NoteTextsFor(const SBodyModel& m) {
  static const std::vector<std::u16string> plain = [] {
    std::vector<std::u16string> out;
    for (const std::u16string& s : NoteTexts()) {
      bool bLine = false;
      for (const SInvitation& inv : Invitations()) {
        bLine = bLine || std::find(inv.vecHtmlLines.begin(), inv.vecHtmlLines.end(), s) !=
                             inv.vecHtmlLines.end();
      }
      if (!bLine) {
        out.push_back(s);
      }
    }
    return out;
  }();
  return m.bPlainEditor ? plain : NoteTexts();
}

inline void showValue(const SBodyModel& m, std::ostream& os) {
  os << (m.bPlainEditor ? "plain body" : "document") << (m.bHtml ? ", html" : ", text")
     << ", lines:";
  for (const std::u16string& line : m.vecLines) {
    os << "\n  ";
    rc::showValue(line, os);
  }
  os << "\ninvitation " << m.nShown << " (id " << m.nOfId << ") before line " << m.nBefore
     << (m.bTypedInside ? ", typed inside" : "")
     << (m.bUsersBreakBefore ? ", the user's line break before it" : "")
     << (m.bClipboardHeld ? ", the clipboard held" : "")
     << (m.nAloneAtWrite ? ", lines of it alone when written: " + std::to_string(m.nAloneAtWrite)
                         : std::string());
}

inline std::u16string LineBreak(const SBodyModel& m) {
  return m.bPlainEditor ? u"\r\n" : u"\r";
}

inline std::vector<std::u16string> ShownLines(const SBodyModel& m, int n) {
  const SInvitation& inv = Invitations()[static_cast<size_t>(n)];
  if (m.bHtml && !m.bPlainEditor) {
    return inv.vecHtmlLines;
  }
  std::vector<std::u16string> out(1);
  for (const char* p = inv.szTxt; *p; ++p) {
    if (*p == '\n') {
      out.emplace_back();
    } else {
      out.back() += static_cast<char16_t>(static_cast<unsigned char>(*p));
    }
  }
  return out;
}

inline std::u16string Joined(const std::vector<std::u16string>& lines, const std::u16string& br) {
  std::u16string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    out += (i ? br : u"") + lines[i];
  }
  return out;
}

// The body's lines as the model expects them: the user's, with the invitation's among them.
inline std::vector<std::u16string> BodyLines(const SBodyModel& m) {
  if (m.nShown < 0) {
    return m.vecLines;
  }
  const auto cut = m.vecLines.begin() + static_cast<long>(m.nBefore);
  std::vector<std::u16string> lines(m.vecLines.begin(), cut);
  lines.insert(lines.end(), m.vecInvitation.begin(), m.vecInvitation.end());
  lines.insert(lines.end(), cut, m.vecLines.end());
  return lines;
}

inline std::u16string Expected(const SBodyModel& m) {
  return Joined(BodyLines(m), LineBreak(m));
}

// Where body line i starts.
inline size_t BodyLineStart(const SBodyModel& m, size_t nLine) {
  const std::vector<std::u16string> lines = BodyLines(m);
  size_t at = 0;
  for (size_t i = 0; i < nLine && i < lines.size(); ++i) {
    at += lines[i].size() + LineBreak(m).size();
  }
  return at;
}

// The body line of user line i.
inline size_t BodyLineOf(const SBodyModel& m, size_t nUserLine) {
  return m.nShown >= 0 && nUserLine >= m.nBefore ? nUserLine + m.vecInvitation.size() : nUserLine;
}

inline bool IsInvitationLine(const SBodyModel& m, size_t nBodyLine) {
  return m.nShown >= 0 && nBodyLine >= m.nBefore && nBodyLine < m.nBefore + m.vecInvitation.size();
}

// In a plain body, where the user's lines hold a whole copy of the invitation the kept id was made
// from (never across the add-in's own): the add-in's lookup knows its invitation by that text
// alone, so it replaces and removes each copy with its own. The starts, from the last.
inline std::vector<size_t> CopyRuns(const SBodyModel& m) {
  std::vector<size_t> out;
  if (!m.bPlainEditor || m.nOfId < 0) {
    return out;
  }
  const std::vector<std::u16string> inv = ShownLines(m, m.nOfId);
  for (size_t i = m.vecLines.size(); i >= inv.size();) {
    const size_t s = i - inv.size();
    const bool bAcross = m.nShown >= 0 && s < m.nBefore && i > m.nBefore;
    if (!bAcross && std::equal(inv.begin(), inv.end(), m.vecLines.begin() + static_cast<long>(s))) {
      out.push_back(s);
      i = s;
    } else if (i-- == 0) {
      break;
    }
  }
  return out;
}

// In a plain body, how many lines of the invitation the kept id was made from each stand alone
// among the user's lines, outside its whole copies (each line counted once).
inline size_t AloneCount(const SBodyModel& m) {
  if (!m.bPlainEditor || m.nOfId < 0) {
    return 0;
  }
  const std::vector<std::u16string> inv = ShownLines(m, m.nOfId);
  std::vector<bool> inCopy(m.vecLines.size(), false);
  for (size_t s : CopyRuns(m)) {
    std::fill(inCopy.begin() + static_cast<long>(s),
              inCopy.begin() + static_cast<long>(s + inv.size()), true);
  }
  std::vector<std::u16string> alone;
  for (size_t i = 0; i < m.vecLines.size(); ++i) {
    if (!inCopy[i] && std::find(inv.begin(), inv.end(), m.vecLines[i]) != inv.end() &&
        std::find(alone.begin(), alone.end(), m.vecLines[i]) == alone.end()) {
      alone.push_back(m.vecLines[i]);
    }
  }
  return alone.size();
}

// Two lines of it or more standing alone that did not when the add-in wrote it: the user typed
// into a copy, so the add-in no longer knows which copy is its own; the invitation is lost.
inline bool CopyTypedInto(const SBodyModel& m) {
  return m.bPlainEditor && m.nOfId >= 0 && AloneCount(m) >= m.nAloneAtWrite + 2;
}

// Each copy becomes vecWith (empty: it goes), the add-in's own invitation keeping its place.
// Where the copies start then, from the last: each one before a copy moves it by the lines it
// gains or loses.
inline std::vector<size_t> ReplaceCopies(SBodyModel& m,
                                         const std::vector<std::u16string>& vecWith) {
  const size_t n = ShownLines(m, m.nOfId).size();
  std::vector<size_t> starts = CopyRuns(m);
  for (size_t s : starts) {
    const auto at = m.vecLines.begin() + static_cast<long>(s);
    m.vecLines.erase(at, at + static_cast<long>(n));
    m.vecLines.insert(m.vecLines.begin() + static_cast<long>(s), vecWith.begin(), vecWith.end());
    if (m.nShown >= 0 && s < m.nBefore) {
      m.nBefore = m.nBefore + vecWith.size() - n;
    }
  }
  for (size_t i = 0; i < starts.size(); ++i) {
    starts[i] += (starts.size() - 1 - i) * (vecWith.size() - n);  // wraps round for fewer lines
  }
  return starts;
}

// Whether a line of the body follows user line nAt (above or below an invitation that stands
// there): a copy pasted there is never the body's end.
inline bool SomethingFollows(const SBodyModel& m, size_t nAt, bool bBelow) {
  if (nAt < m.vecLines.size()) {
    return true;
  }
  return m.nShown >= 0 && m.nBefore == nAt && !bBelow;
}

// The resource ids of what a commit can tell the user.
namespace notice {
// Warnings the bridge has the scheduler show: an invitation changed by hand replaced (its copy on
// the clipboard); another tool's invitation not found (the whole text on the clipboard).
constexpr unsigned kEditedReplaced = 5136;
constexpr unsigned kForeignCopied = 5135;
// Message boxes: the invitation not found (the new one added; for a removal nothing removed); one
// changed by hand removed (its copy on the clipboard); one changed by hand that could not be
// copied, so it stays (beside the new one; or with the meeting removed).
constexpr unsigned kLost = 5124;
constexpr unsigned kNothingRemoved = 5167;
constexpr unsigned kEditedRemoved = 5133;
constexpr unsigned kEditedKept = 5153;
constexpr unsigned kEditedNotRemoved = 5154;
constexpr unsigned kAll[] = {kLost, kNothingRemoved, kEditedRemoved, kEditedKept,
                             kEditedNotRemoved};
}  // namespace notice

// What one commit showed: the bridge's warnings, the message boxes by resource id (0 for a text
// that is none of the body's messages), and the clipboard.
struct SCommitSeen {
  std::vector<unsigned> vecWarnings;
  std::vector<unsigned> vecMessages;
  bool bClipboardWritten = false;
  std::u16string strClipboard;  // what it holds when written
};

class IBodySut {
 public:
  virtual ~IBodySut() = default;
  virtual void NewMeeting(bool bPlainEditor, const std::u16string& strBody) = 0;
  virtual std::u16string Text() = 0;
  virtual void Type(size_t nAt, const std::u16string& strText) = 0;
  virtual void Caret(size_t nAt) = 0;
  virtual void PutAtTheTop(bool bTop) = 0;
  virtual void Cut(size_t nAt, size_t nCount) = 0;
  // Another tool's invitation markers around [nStart, nEnd) (the web add-in's or the Mac
  // plug-in's); a plain body has none.
  virtual void Frame(size_t nStart, size_t nEnd, bool bWeb) = 0;
  virtual void Save() = 0;
  // Closes the item's window, saving, and opens it again.
  virtual void CloseAndReopen() = 0;
  // Deletes the item; the user goes on in a new meeting whose body is the same text.
  virtual void DeleteAndStartAgain() = 0;
  // The commit of the bridge: the hand-edit question when asked (with its notice, the old
  // invitation copied to the clipboard), then the service's commit of the segment (empty: cancel
  // or delete) for a meeting of nSourceType (0: the add-in's own).
  virtual SCommitSeen Commit(const std::u16string& strSegment,
                             bool bCheckInvitation,
                             bool bClientSchedule,
                             unsigned nSourceType) = 0;
  // Another program takes the clipboard and holds it open, or lets it go.
  virtual void HoldClipboard(bool bHold) = 0;
  // The kept id becomes one of an earlier version: no digest of the text the invitation showed.
  virtual void ForgetShownDigest() = 0;
};

struct SBodySut {
  IBodySut* p;
};

using Command = rc::state::Command<SBodyModel, SBodySut>;

// Fails the case with two texts, each after its words.
inline void FailShowing(const char* szFirst,
                        const std::u16string& strFirst,
                        const char* szSecond,
                        const std::u16string& strSecond) {
  std::ostringstream os;
  os << szFirst;
  rc::showValue(strFirst, os);
  os << szSecond;
  rc::showValue(strSecond, os);
  RC_FAIL(os.str());
}

// The body, after every command, is the one the model expects.
inline void CheckBody(const SBodyModel& m, SBodySut& sut) {
  const std::u16string text = sut.p->Text();
  const std::u16string want = Expected(m);
  if (text != want) {
    FailShowing("the body: ", text, "\nexpected: ", want);
  }
}

// What a commit told the user: exactly these warnings and message boxes, in this order.
inline void CheckNotices(const SCommitSeen& seen,
                         const std::vector<unsigned>& vecWarnings,
                         const std::vector<unsigned>& vecMessages) {
  if (seen.vecWarnings != vecWarnings || seen.vecMessages != vecMessages) {
    std::ostringstream os;
    auto list = [&](const std::vector<unsigned>& v) {
      os << "[";
      for (unsigned n : v) {
        os << " " << n;
      }
      os << " ]";
    };
    os << "warnings ";
    list(seen.vecWarnings);
    os << ", expected ";
    list(vecWarnings);
    os << "; messages ";
    list(seen.vecMessages);
    os << ", expected ";
    list(vecMessages);
    RC_FAIL(os.str());
  }
}

// A commit's clipboard, seen with model m as it stood before the commit: written exactly when
// bWritten, and then with want (by default the invitation as the body shows it).
inline void CheckClipboard(const SBodyModel& m,
                           const SCommitSeen& seen,
                           bool bWritten,
                           const std::u16string* pWant = nullptr) {
  RC_ASSERT(seen.bClipboardWritten == bWritten);
  if (seen.bClipboardWritten) {
    const std::u16string want = pWant ? *pWant : Joined(m.vecInvitation, LineBreak(m));
    if (seen.strClipboard != want) {
      FailShowing("the clipboard: ", seen.strClipboard, "\nexpected: ", want);
    }
  }
}

// Types lines vecText at user line nAt (above or below an invitation that stands there) of
// model m on lines of their own; where the first of them starts in the body afterwards.
inline size_t TypeLinesAt(const SBodyModel& m,
                          size_t nAt,
                          bool bBelow,
                          const std::vector<std::u16string>& vecText,
                          SBodySut& sut) {
  const std::u16string br = LineBreak(m);
  const std::u16string text = Joined(vecText, br);
  const std::vector<std::u16string> lines = BodyLines(m);
  const bool bAboveInvitation = m.nShown >= 0 && nAt == m.nBefore && !bBelow;
  const size_t t = m.nShown >= 0 && nAt == m.nBefore && bBelow
                       ? m.nBefore + m.vecInvitation.size()
                       : (bAboveInvitation ? m.nBefore : BodyLineOf(m, nAt));
  if (lines.empty()) {
    sut.p->Type(0, text);
    return 0;
  }
  if (t > 0 && !IsInvitationLine(m, t - 1)) {
    // At the end of the line before.
    sut.p->Type(BodyLineStart(m, t) - br.size(), br + text);
    return BodyLineStart(m, t);
  }
  if (t < lines.size()) {
    sut.p->Type(BodyLineStart(m, t), text + br);
    return BodyLineStart(m, t);
  }
  const size_t nEnd = Expected(m).size();
  sut.p->Type(nEnd, br + text);
  return nEnd + br.size();
}

// The user's text, stated apart from where the model puts the invitation: each of the user's lines
// is a line of the body, in order; an invitation the user typed into stands whole in the body,
// or (after a commit, seen) it is what the clipboard got in that command.
inline void CheckUsersText(const SBodyModel& before,
                           const SBodyModel& after,
                           const std::u16string& strBody,
                           const SCommitSeen* pSeen) {
  const std::u16string br = LineBreak(after);
  std::vector<std::u16string> lines(1);
  for (size_t i = 0; i < strBody.size();) {
    if (strBody.compare(i, br.size(), br) == 0) {
      lines.emplace_back();
      i += br.size();
    } else {
      lines.back() += strBody[i++];
    }
  }
  size_t k = 0;
  for (const std::u16string& line : after.vecLines) {
    while (k < lines.size() && lines[k] != line) {
      ++k;
    }
    if (k == lines.size()) {
      FailShowing("the user's line ", line, " is not in the body, in its order: ", strBody);
    }
    ++k;
  }
  for (const SBodyModel* pm : {&before, &after}) {
    if (!pm->bTypedInside || pm->nShown < 0) {
      continue;
    }
    const std::u16string typed = Joined(pm->vecInvitation, br);
    const bool bInBody = strBody.find(typed) != std::u16string::npos;
    const bool bCopied = pSeen && pSeen->bClipboardWritten && pSeen->strClipboard == typed;
    // Before a command that is no commit the invitation may still grow: only after it counts.
    if (!bInBody && !bCopied && (pm == &after || pSeen)) {
      std::ostringstream os;
      os << "the invitation the user typed into is neither in the body nor on the clipboard: ";
      rc::showValue(typed, os);
      RC_FAIL(os.str());
    }
  }
}

// Command c's run, after its call on the system: the body is what c makes of model m, and the
// user's text is all there (a commit's clipboard counted, seen).
inline void CheckApplied(const Command& c,
                         const SBodyModel& m,
                         SBodySut& sut,
                         const SCommitSeen* pSeen = nullptr) {
  SBodyModel next = m;
  c.apply(next);
  CheckUsersText(m, next, sut.p->Text(), pSeen);
  CheckBody(next, sut);
}

// An invitation the add-in could not take with it stays as the user's text: its lines become the
// user's where they stand.
inline void KeepInvitationAsUsersText(SBodyModel& m) {
  std::vector<std::u16string> lines(m.vecLines.begin(),
                                    m.vecLines.begin() + static_cast<long>(m.nBefore));
  lines.insert(lines.end(), m.vecInvitation.begin(), m.vecInvitation.end());
  lines.insert(lines.end(), m.vecLines.begin() + static_cast<long>(m.nBefore), m.vecLines.end());
  m.vecLines = lines;
  m.vecInvitation.clear();
  m.nShown = -1;
  m.bUsersBreakBefore = false;
  m.bTypedInside = false;
}

// The user types lines of their own between two lines (or at the top or the end), above or
// below the invitation where it stands between them.
struct TypeLines : Command {
  size_t nAt = 0;
  bool bBelow = false;
  std::vector<std::u16string> vecText;
  TypeLines() = default;  // for the byte decoder
  explicit TypeLines(const SBodyModel& m) {
    nAt = *rc::gen::inRange<size_t>(0, m.vecLines.size() + 1);
    bBelow = *rc::gen::arbitrary<bool>();
    // A whole copy of an invitation; in a plain body, where a line follows it (one at the body's
    // end would share its line break with the add-in's own).
    const bool bCopyFits = !m.bPlainEditor || SomethingFollows(m, nAt, bBelow);
    if (bCopyFits && *rc::gen::inRange(0, 6) == 0) {
      vecText = ShownLines(m, *rc::gen::inRange(0, static_cast<int>(Invitations().size())));
    } else {
      vecText = *rc::gen::container<std::vector<std::u16string>>(
          *rc::gen::inRange<size_t>(1, 3), rc::gen::elementOf(NoteTextsFor(m)));
    }
  }
  // Shrinking drops commands before it: the place must still be in the text, and a whole copy
  // in a plain body still followed by a line.
  void checkPreconditions(const SBodyModel& m) const override {
    RC_PRE(nAt <= m.vecLines.size());
    RC_PRE(!m.bPlainEditor || !IsWholeCopy() || SomethingFollows(m, nAt, bBelow));
  }
  // One whole copy of an invitation or several of the same one.
  bool IsWholeCopy() const {
    for (size_t n = 0; n < Invitations().size(); ++n) {
      SBodyModel plain;
      plain.bPlainEditor = true;
      const std::vector<std::u16string> copy = ShownLines(plain, static_cast<int>(n));
      bool bAll = !vecText.empty() && vecText.size() % copy.size() == 0;
      for (size_t i = 0; bAll && i < vecText.size(); i += copy.size()) {
        bAll = std::equal(copy.begin(), copy.end(), vecText.begin() + static_cast<long>(i));
      }
      if (bAll) {
        return true;
      }
    }
    return false;
  }
  void apply(SBodyModel& m) const override {
    if (m.nShown >= 0 && m.vecLines.empty() && !bBelow) {
      m.bUsersBreakBefore = true;
    } else if (m.nShown >= 0 && nAt == m.vecLines.size() && bBelow) {
      m.bUsersBreakBefore = false;  // the invitation no longer ends the body
    }
    m.vecLines.insert(m.vecLines.begin() + static_cast<long>(nAt), vecText.begin(), vecText.end());
    if (m.nShown >= 0 && (nAt < m.nBefore || (nAt == m.nBefore && !bBelow))) {
      m.nBefore += vecText.size();
    }
  }
  void run(const SBodyModel& m, SBodySut& sut) const override {
    TypeLinesAt(m, nAt, bBelow, vecText, sut);
    CheckApplied(*this, m, sut);
  }
  void show(std::ostream& os) const override {
    os << "TypeLines(at line " << nAt << (bBelow ? ", below" : ", above") << ", " << vecText.size()
       << " lines, first " << vecText[0].size() << " characters)";
  }
};

inline void ShowTyped(std::ostream& os,
                      const char* szName,
                      size_t nLine,
                      size_t nOffset,
                      const std::u16string& strText) {
  os << szName << "(line " << nLine << ", offset " << nOffset << ", " << strText.size()
     << " characters)";
}

// The user types inside one of the user's lines.
struct TypeInLine : Command {
  size_t nLine = 0, nOffset = 0;
  std::u16string strText;
  TypeInLine() = default;  // for the byte decoder
  explicit TypeInLine(const SBodyModel& m) {
    RC_PRE(!m.vecLines.empty());
    nLine = *rc::gen::inRange<size_t>(0, m.vecLines.size());
    nOffset = *rc::gen::inRange<size_t>(0, m.vecLines[nLine].size() + 1);
    strText = *rc::gen::elementOf(NoteTextsFor(m));
  }
  void checkPreconditions(const SBodyModel& m) const override {
    // The captured expression evaluates both sides: test them one by one.
    RC_PRE(nLine < m.vecLines.size());
    RC_PRE(nOffset <= m.vecLines[nLine].size());
  }
  void apply(SBodyModel& m) const override { m.vecLines[nLine].insert(nOffset, strText); }
  void run(const SBodyModel& m, SBodySut& sut) const override {
    sut.p->Type(BodyLineStart(m, BodyLineOf(m, nLine)) + nOffset, strText);
    CheckApplied(*this, m, sut);
  }
  void show(std::ostream& os) const override {
    ShowTyped(os, "TypeInLine", nLine, nOffset, strText);
  }
};

// The user types inside a line of the invitation, away from its ends.
struct TypeInInvitation : Command {
  size_t nLine = 0, nOffset = 0;
  std::u16string strText;
  TypeInInvitation() = default;  // for the byte decoder
  explicit TypeInInvitation(const SBodyModel& m) {
    RC_PRE(m.nShown >= 0);
    nLine = *rc::gen::inRange<size_t>(0, m.vecInvitation.size());
    RC_PRE(m.vecInvitation[nLine].size() > 2);
    nOffset = *rc::gen::inRange<size_t>(1, m.vecInvitation[nLine].size());
    strText = *rc::gen::elementOf(NoteTextsFor(m));
  }
  void checkPreconditions(const SBodyModel& m) const override {
    RC_PRE(m.nShown >= 0);
    RC_PRE(nLine < m.vecInvitation.size());
    RC_PRE(nOffset >= 1);
    RC_PRE(nOffset < m.vecInvitation[nLine].size());
  }
  void apply(SBodyModel& m) const override {
    m.vecInvitation[nLine].insert(nOffset, strText);
    m.bTypedInside = true;
    if (m.bPlainEditor) {
      // A plain invitation with the user's text in it is the user's text now.
      KeepInvitationAsUsersText(m);
    }
  }
  void run(const SBodyModel& m, SBodySut& sut) const override {
    const size_t at = BodyLineStart(m, m.nBefore + nLine);
    sut.p->Type(at + nOffset, strText);
    CheckApplied(*this, m, sut);
  }
  void show(std::ostream& os) const override {
    ShowTyped(os, "TypeInInvitation", nLine, nOffset, strText);
  }
};

// A plain body that ends with a line break takes an invitation at its end after it: the break
// is the user's.
inline void TakeTheEndBreak(SBodyModel& m) {
  if (m.bPlainEditor && !m.vecLines.empty() && m.vecLines.back().empty()) {
    m.vecLines.pop_back();
    m.bUsersBreakBefore = !m.vecLines.empty();
  }
}

// An HTML invitation written into an empty document keeps a line break after it.
inline void KeepHtmlBreak(SBodyModel& m) {
  if (m.vecLines.empty() && m.bHtml && !m.bPlainEditor) {
    m.vecLines.emplace_back();
  }
}

// "Add": the first invitation of a new meeting, at the caret (a document) or at the top; or one an
// earlier version wrote, its id without the digest of the text it showed.
struct Add : Command {
  size_t nLine = 0, nOffset = 0;
  bool bTop = false;
  bool bEarlier = false;
  Add() = default;  // for the byte decoder
  explicit Add(const SBodyModel& m) {
    RC_PRE(m.nOfId < 0);
    if (!m.vecLines.empty()) {
      nLine = *rc::gen::inRange<size_t>(0, m.vecLines.size());
      nOffset = *rc::gen::inRange<size_t>(0, m.vecLines[nLine].size() + 1);
    }
    bTop = *rc::gen::inRange(0, 4) == 0;
    bEarlier = *rc::gen::arbitrary<bool>();
  }
  // The user line before which the invitation goes.
  size_t Place(const SBodyModel& m) const {
    const size_t n = m.vecLines.size();
    if (m.bPlainEditor) {
      return n;  // a plain body takes it at its end, the top setting or not
    }
    if (bTop || n == 0 || BodyLineStart(m, nLine) + nOffset < 2) {
      return 0;
    }
    if (nOffset == 0) {
      return nLine;
    }
    return nLine + 1 < n ? nLine + 1 : nLine;
  }
  void checkPreconditions(const SBodyModel& m) const override {
    RC_PRE(m.nOfId < 0);
    if (!m.vecLines.empty()) {
      RC_PRE(nLine < m.vecLines.size());
      RC_PRE(nOffset <= m.vecLines[nLine].size());
    }
  }
  void apply(SBodyModel& m) const override {
    TakeTheEndBreak(m);
    m.nBefore = Place(m);
    if (!m.bPlainEditor && !m.bHtml && m.nBefore > 0 && m.nBefore == nLine &&
        nLine + 1 == m.vecLines.size() && m.vecLines.back().empty()) {
      // Written at the start of an empty last line, the invitation ends the document after the
      // user's line break.
      m.vecLines.pop_back();
      m.bUsersBreakBefore = true;
    }
    KeepHtmlBreak(m);
    m.nShown = m.nOfId = 0;
    m.vecInvitation = ShownLines(m, 0);
    m.bTypedInside = false;
    m.nAloneAtWrite = AloneCount(m);
  }
  void run(const SBodyModel& m, SBodySut& sut) const override {
    if (!m.vecLines.empty()) {
      sut.p->Caret(BodyLineStart(m, nLine) + nOffset);
    }
    sut.p->PutAtTheTop(bTop);
    const SCommitSeen seen = sut.p->Commit(SegmentOf(0, m.bHtml), false, false, 0);
    sut.p->PutAtTheTop(false);
    if (bEarlier) {
      sut.p->ForgetShownDigest();
    }
    CheckNotices(seen, {}, {});
    RC_ASSERT(!seen.bClipboardWritten);
    CheckApplied(*this, m, sut, &seen);
  }
  void show(std::ostream& os) const override {
    os << "Add(caret line " << nLine << ", offset " << nOffset << (bTop ? ", at the top" : "")
       << (bEarlier ? ", by an earlier version" : "") << ")";
  }
};

// An update: a move or a settings change (invitation n, the same or another), from a save or from
// the ribbon's update command.
struct Update : Command {
  int nNext = 0;
  bool bClientSchedule = false;
  Update() = default;  // for the byte decoder
  explicit Update(const SBodyModel& m) {
    RC_PRE(m.nOfId >= 0);
    // Any of them at every size (a range grows with the size, which stays below 50 here), so the
    // invitation gains or loses lines as often as it keeps their number.
    std::vector<int> all(Invitations().size());
    std::iota(all.begin(), all.end(), 0);
    nNext = *rc::gen::elementOf(all);
    bClientSchedule = *rc::gen::arbitrary<bool>();
  }
  void checkPreconditions(const SBodyModel& m) const override { RC_PRE(m.nOfId >= 0); }
  // Whether a lost invitation is written again: a plain body always; a document only for the
  // ribbon's command or an invitation that differs from the one the kept id was made from.
  bool WritesLost(const SBodyModel& m) const {
    return CopyTypedInto(m) || (m.nShown < 0 && CopyRuns(m).empty() &&
                                (m.bPlainEditor || bClientSchedule || nNext != m.nOfId));
  }
  // An invitation the user typed in, still known (typed on, a plain invitation is the user's text),
  // and another invitation in its place.
  bool ReplacesEdited(const SBodyModel& m) const {
    return m.bTypedInside && m.nShown >= 0 && nNext != m.nOfId;
  }
  void apply(SBodyModel& m) const override {
    Write(m);
    m.nAloneAtWrite = AloneCount(m);
  }
  void Write(SBodyModel& m) const {
    if (CopyTypedInto(m)) {
      // Lost: what stands in the body stays the user's, copies and all; the new invitation goes
      // at the end of the plain body.
      if (m.nShown >= 0) {
        KeepInvitationAsUsersText(m);
      }
      TakeTheEndBreak(m);
      m.nBefore = m.vecLines.size();
      m.nShown = m.nOfId = nNext;
      m.vecInvitation = ShownLines(m, nNext);
      m.bTypedInside = false;
      return;
    }
    if (m.bClipboardHeld && ReplacesEdited(m)) {
      // Its copy cannot go to the clipboard: it stays as the user left it, the new invitation
      // goes to the top of the document, as for one not found.
      KeepInvitationAsUsersText(m);
      m.nBefore = 0;
      m.nShown = m.nOfId = nNext;
      m.vecInvitation = ShownLines(m, nNext);
      return;
    }
    std::vector<size_t> copies = CopyRuns(m);
    if (nNext != m.nOfId) {
      copies = ReplaceCopies(m, ShownLines(m, nNext));
    }
    if (m.nShown < 0 && !copies.empty()) {
      // The add-in's own is gone and a copy is there: the last copy is its invitation now.
      const size_t n = ShownLines(m, nNext).size();
      m.vecLines.erase(m.vecLines.begin() + static_cast<long>(copies.front()),
                       m.vecLines.begin() + static_cast<long>(copies.front() + n));
      m.nBefore = copies.front();
      m.nShown = m.nOfId = nNext;
      m.vecInvitation = ShownLines(m, nNext);
      m.bTypedInside = false;
      m.bUsersBreakBefore = false;
      return;
    }
    if (m.nShown < 0) {
      if (!WritesLost(m)) {
        return;
      }
      // Lost: the new invitation goes at the end of a plain body, at the top of a document; the
      // user's text stays as it is.
      TakeTheEndBreak(m);
      m.nBefore = m.bPlainEditor ? m.vecLines.size() : 0;
      KeepHtmlBreak(m);
      m.nShown = m.nOfId = nNext;
      m.vecInvitation = ShownLines(m, nNext);
      m.bTypedInside = false;
    } else if (nNext != m.nOfId) {
      m.nShown = m.nOfId = nNext;
      m.vecInvitation = ShownLines(m, nNext);
      m.bTypedInside = false;
    }
  }
  void run(const SBodyModel& m, SBodySut& sut) const override {
    const SCommitSeen seen = sut.p->Commit(SegmentOf(nNext, m.bHtml), true, bClientSchedule, 0);
    // The notice that the invitation was changed by hand, with its copy on the clipboard, comes
    // exactly when such an invitation is replaced; with the clipboard held the invitation stays
    // and the message says so.
    const bool bCopies = ReplacesEdited(m) && !m.bClipboardHeld;
    std::vector<unsigned> messages;
    if (WritesLost(m)) {
      messages.push_back(notice::kLost);
    }
    if (ReplacesEdited(m) && m.bClipboardHeld) {
      messages.push_back(notice::kEditedKept);
    }
    CheckNotices(seen,
                 bCopies ? std::vector<unsigned>{notice::kEditedReplaced} : std::vector<unsigned>{},
                 messages);
    CheckClipboard(m, seen, bCopies);
    CheckApplied(*this, m, sut, &seen);
  }
  void show(std::ostream& os) const override {
    os << "Update(invitation " << nNext << (bClientSchedule ? ", ribbon command" : ", save") << ")";
  }
};

// Cancel or delete: the invitation goes, and the body is the user's text, byte for byte; what the
// user typed inside the invitation is on the clipboard.
struct Cancel : Command {
  Cancel() = default;  // for the byte decoder
  explicit Cancel(const SBodyModel& m) { RC_PRE(m.nOfId >= 0); }
  void checkPreconditions(const SBodyModel& m) const override { RC_PRE(m.nOfId >= 0); }
  static bool RemovesEdited(const SBodyModel& m) { return m.bTypedInside && m.nShown >= 0; }
  void apply(SBodyModel& m) const override {
    if (CopyTypedInto(m)) {
      // Lost: nothing is removed, the add-in's own stays as the user's text.
      if (m.nShown >= 0) {
        KeepInvitationAsUsersText(m);
      }
      m.nOfId = -1;
      return;
    }
    ReplaceCopies(m, {});
    if (m.bClipboardHeld && RemovesEdited(m)) {
      KeepInvitationAsUsersText(m);  // it cannot go by way of the clipboard
    } else {
      InvitationGoes(m);
    }
    m.nOfId = -1;
  }
  void run(const SBodyModel& m, SBodySut& sut) const override {
    const SCommitSeen seen = sut.p->Commit(std::u16string(), false, false, 0);
    // What the user typed inside the invitation goes with it only by way of the clipboard, and
    // the user is told in the same command; with the clipboard held it stays, and is told.
    std::vector<unsigned> messages;
    if (CopyTypedInto(m) || (m.nShown < 0 && CopyRuns(m).empty())) {
      messages.push_back(notice::kNothingRemoved);
    }
    if (RemovesEdited(m)) {
      messages.push_back(m.bClipboardHeld ? notice::kEditedNotRemoved : notice::kEditedRemoved);
    }
    CheckNotices(seen, {}, messages);
    CheckClipboard(m, seen, RemovesEdited(m) && !m.bClipboardHeld);
    CheckApplied(*this, m, sut, &seen);
  }
  void show(std::ostream& os) const override { os << "Cancel"; }
};

// Delete: the bridge removes the invitation as for Cancel, then the item goes; the user goes on
// in a new meeting with the same text.
struct Delete : Cancel {
  Delete() = default;  // for the byte decoder
  explicit Delete(const SBodyModel& m) : Cancel(m) {}
  void run(const SBodyModel& m, SBodySut& sut) const override {
    Cancel::run(m, sut);
    sut.p->DeleteAndStartAgain();
    CheckApplied(*this, m, sut);
  }
  void show(std::ostream& os) const override { os << "Delete"; }
};

// Save, or close (saving) and open again: the body stays as it is, and the invitation is still
// the add-in's for the next commit.
struct SaveOrReopen : Command {
  bool bReopen = false;
  SaveOrReopen() = default;  // for the byte decoder
  explicit SaveOrReopen(const SBodyModel&) : bReopen(*rc::gen::arbitrary<bool>()) {}
  void apply(SBodyModel&) const override {}
  void run(const SBodyModel& m, SBodySut& sut) const override {
    if (bReopen) {
      sut.p->CloseAndReopen();
    } else {
      sut.p->Save();
    }
    CheckBody(m, sut);
  }
  void show(std::ostream& os) const override { os << (bReopen ? "CloseAndReopen" : "Save"); }
};

// The lost-invitation road: the user cuts the whole invitation out of the body, with one line
// break beside it; the add-in's kept id stays.
struct CutInvitation : Command {
  CutInvitation() = default;  // for the byte decoder
  // A plain body's copy would then end the body: cut only without copies.
  explicit CutInvitation(const SBodyModel& m) { checkPreconditions(m); }
  void checkPreconditions(const SBodyModel& m) const override {
    RC_PRE(m.nShown >= 0);
    RC_PRE(CopyRuns(m).empty());
  }
  void apply(SBodyModel& m) const override { InvitationGoes(m); }
  void run(const SBodyModel& m, SBodySut& sut) const override {
    const size_t br = LineBreak(m).size();
    size_t s = BodyLineStart(m, m.nBefore);
    size_t e = s + Joined(m.vecInvitation, LineBreak(m)).size();
    if (m.nBefore + m.vecInvitation.size() < BodyLines(m).size()) {
      e += br;
    } else if (s > 0 && !m.bUsersBreakBefore) {
      s -= br;
    }
    sut.p->Cut(s, e - s);
    CheckApplied(*this, m, sut);
  }
  void show(std::ostream& os) const override { os << "CutInvitation"; }
};

// Another tool's invitation, framed by its markers on lines of its own, is replaced by the
// add-in's first invitation (a document); a plain body has no markers, so the other tool's text is
// the user's and the invitation goes at its end.
inline const std::vector<std::vector<std::u16string>>& ForeignTexts() {
  static const std::vector<std::vector<std::u16string>> list = {
      {u"Foreign invitation of the other tool"},
      {u"Join the other tool's meeting", u"Dial 555 0100, code 77"},
  };
  return list;
}

struct ReplaceForeign : Command {
  size_t nAt = 0;
  size_t nText = 0;
  bool bWeb = false;
  ReplaceForeign() = default;  // for the byte decoder
  explicit ReplaceForeign(const SBodyModel& m) {
    RC_PRE(m.nOfId < 0);
    RC_PRE(m.nShown < 0);
    nAt = *rc::gen::inRange<size_t>(0, m.vecLines.size() + 1);
    nText = *rc::gen::inRange<size_t>(0, ForeignTexts().size());
    bWeb = *rc::gen::arbitrary<bool>();
  }
  void checkPreconditions(const SBodyModel& m) const override {
    RC_PRE(m.nOfId < 0);
    RC_PRE(m.nShown < 0);
    RC_PRE(nAt <= m.vecLines.size());
  }
  void apply(SBodyModel& m) const override {
    const std::vector<std::u16string>& text = ForeignTexts()[nText];
    if (m.bPlainEditor) {
      m.vecLines.insert(m.vecLines.begin() + static_cast<long>(nAt), text.begin(), text.end());
      TakeTheEndBreak(m);
      m.nBefore = m.vecLines.size();
    } else {
      m.nBefore = nAt;
      // The line break before the other tool's text at the end stands outside its markers: it stays
      // when the invitation written in its place goes.
      m.bUsersBreakBefore = nAt == m.vecLines.size() && nAt > 0;
    }
    m.nShown = m.nOfId = 0;
    m.vecInvitation = ShownLines(m, 0);
    m.bTypedInside = false;
    m.nAloneAtWrite = AloneCount(m);
  }
  void run(const SBodyModel& m, SBodySut& sut) const override {
    const std::vector<std::u16string>& text = ForeignTexts()[nText];
    const size_t at = TypeLinesAt(m, nAt, false, text, sut);
    if (!m.bPlainEditor) {
      sut.p->Frame(at, at + Joined(text, LineBreak(m)).size(), bWeb);
    }
    const SCommitSeen seen = sut.p->Commit(SegmentOf(0, m.bHtml), false, false, bWeb ? 1 : 2);
    if (m.bPlainEditor) {
      // No markers: the whole text goes to the clipboard with the warning, or, the clipboard held,
      // the message says that the text was left as it is.
      SBodyModel typed = m;
      typed.vecLines.insert(typed.vecLines.begin() + static_cast<long>(nAt), text.begin(),
                            text.end());
      const std::u16string whole = Expected(typed);
      CheckNotices(
          seen,
          m.bClipboardHeld ? std::vector<unsigned>{}
                           : std::vector<unsigned>{notice::kForeignCopied},
          m.bClipboardHeld ? std::vector<unsigned>{notice::kLost} : std::vector<unsigned>{});
      CheckClipboard(m, seen, !m.bClipboardHeld, &whole);
    } else {
      CheckNotices(seen, {}, {});
      CheckClipboard(m, seen, false);
    }
    CheckApplied(*this, m, sut, &seen);
  }
  void show(std::ostream& os) const override {
    os << "ReplaceForeign(at line " << nAt << ", text " << nText << (bWeb ? ", web" : ", mac")
       << ")";
  }
};

// The user pastes two or three whole copies of the invitation the kept id was made from at once,
// with or without notes between them; half the time, where it can be, after cutting the
// invitation out of the body, as when moving it.
struct PasteCopies : TypeLines {
  bool bCut = false;
  PasteCopies() = default;  // for a road written by hand
  explicit PasteCopies(const SBodyModel& m) {
    RC_PRE(m.nOfId >= 0);
    bCut = m.nShown >= 0 && CopyRuns(m).empty() && *rc::gen::arbitrary<bool>();
    const SBodyModel after = Before(m);
    nAt = *rc::gen::inRange<size_t>(0, after.vecLines.size() + 1);
    bBelow = *rc::gen::arbitrary<bool>();
    if (after.bPlainEditor && !SomethingFollows(after, nAt, bBelow)) {
      RC_PRE(!after.vecLines.empty());
      nAt = *rc::gen::inRange<size_t>(0, after.vecLines.size());
    }
    const std::vector<std::u16string> copy = ShownLines(m, m.nOfId);
    for (size_t n = *rc::gen::element<size_t>(2, 3); n > 0; --n) {
      vecText.insert(vecText.end(), copy.begin(), copy.end());
      if (n > 1 && *rc::gen::element(0, 1, 2) != 0) {
        vecText.push_back(*rc::gen::elementOf(NoteTextsFor(m)));
      }
    }
  }
  // The model once the invitation is cut, if it is.
  SBodyModel Before(const SBodyModel& m) const {
    SBodyModel after = m;
    if (bCut) {
      CutInvitation().apply(after);
    }
    return after;
  }
  void checkPreconditions(const SBodyModel& m) const override {
    if (bCut) {
      CutInvitation().checkPreconditions(m);
    }
    TypeLines::checkPreconditions(Before(m));
  }
  void apply(SBodyModel& m) const override {
    m = Before(m);
    TypeLines::apply(m);
  }
  void run(const SBodyModel& m, SBodySut& sut) const override {
    if (bCut) {
      CutInvitation().run(m, sut);
    }
    TypeLinesAt(Before(m), nAt, bBelow, vecText, sut);
    CheckApplied(*this, m, sut);
  }
  void show(std::ostream& os) const override {
    os << (bCut ? "CutInvitation, then " : "") << "PasteCopies(at line " << nAt
       << (bBelow ? ", below" : ", above") << ", " << vecText.size() << " lines)";
  }
};

// Another program takes the clipboard and keeps it open, or lets it go; nothing in the body
// changes.
struct HoldClipboard : Command {
  bool bHold = true;
  HoldClipboard() = default;  // for the byte decoder
  explicit HoldClipboard(const SBodyModel& m) : bHold(!m.bClipboardHeld) {}
  void checkPreconditions(const SBodyModel& m) const override { RC_PRE(bHold != m.bClipboardHeld); }
  void apply(SBodyModel& m) const override { m.bClipboardHeld = bHold; }
  void run(const SBodyModel& m, SBodySut& sut) const override {
    sut.p->HoldClipboard(bHold);
    CheckApplied(*this, m, sut);
  }
  void show(std::ostream& os) const override {
    os << (bHold ? "HoldClipboard" : "ReleaseClipboard");
  }
};

inline rc::Gen<SBodyModel> GenInitialModel() {
  return rc::gen::exec([] {
    SBodyModel m;
    m.bPlainEditor = *rc::gen::arbitrary<bool>();
    m.bHtml = *rc::gen::arbitrary<bool>();
    m.vecLines = *rc::gen::container<std::vector<std::u16string>>(
        *rc::gen::inRange<size_t>(0, 4), rc::gen::elementOf(NoteTextsFor(m)));
    // One case in four has another program hold the clipboard before its first step.
    m.bClipboardHeld = *rc::gen::inRange(0, 4) == 0;
    return m;
  });
}

inline auto GenCommands() {
  // Typing inside the invitation is listed twice: the roads that must copy what it typed, or keep
  // it where the clipboard refuses, follow it.
  return rc::state::gen::execOneOfWithArgs<
      TypeLines, TypeInLine, TypeInInvitation, TypeInInvitation, Add, Update, Cancel, Delete,
      SaveOrReopen, CutInvitation, ReplaceForeign, HoldClipboard, PasteCopies>();
}

// The fuzz target's commands: the same objects built from bytes instead of generators, so each
// mutation of the input is a change of a command or its arguments. Bytes past the end read as 0.
class CByteReader {
 public:
  CByteReader(const uint8_t* pData, size_t nSize) : m_p(pData), m_n(nSize) {}
  bool Empty() const { return m_i >= m_n; }
  uint8_t Byte() { return m_i < m_n ? m_p[m_i++] : 0; }
  // A value in [0, nCount): one byte, or two for ranges over a long line.
  size_t Below(size_t nCount) {
    if (nCount <= 1) {
      return 0;
    }
    size_t v = Byte();
    if (nCount > 256) {
      v = (v << 8) | Byte();
    }
    return v % nCount;
  }

 private:
  const uint8_t* m_p;
  size_t m_n;
  size_t m_i = 0;
};

// The first byte: the editor and the form; the next: the user's lines there at the start.
inline SBodyModel DecodeInitialModel(CByteReader& in) {
  SBodyModel m;
  const uint8_t b = in.Byte();
  m.bPlainEditor = (b & 1) != 0;
  m.bHtml = (b & 2) != 0;
  const size_t nLines = (b >> 2) % 4;
  for (size_t i = 0; i < nLines; ++i) {
    m.vecLines.push_back(NoteTextsFor(m)[in.Below(NoteTextsFor(m).size())]);
  }
  return m;
}

// Whether command kind k (the order of GenCommands) can follow model m.
inline bool CanDecode(const SBodyModel& m, size_t k) {
  switch (k) {
    case 1:
      return !m.vecLines.empty();
    case 2:
      return m.nShown >= 0 &&
             std::any_of(m.vecInvitation.begin(), m.vecInvitation.end(),
                         [](const std::u16string& line) { return line.size() > 2; });
    case 3:
      return m.nOfId < 0;
    case 4:
    case 5:
    case 6:
      return m.nOfId >= 0;
    case 8:
      return m.nShown >= 0 && CopyRuns(m).empty();
    case 9:
      return m.nOfId < 0 && m.nShown < 0;
    default:
      return true;
  }
}

constexpr size_t kCommandKinds = 10;

// One command for model m: a byte picks its kind (the next that fits when it does not), the
// following bytes its arguments.
inline std::shared_ptr<const Command> DecodeCommand(const SBodyModel& m, CByteReader& in) {
  size_t k = in.Byte() % kCommandKinds;
  while (!CanDecode(m, k)) {
    k = (k + 1) % kCommandKinds;
  }
  const std::vector<std::u16string>& notes = NoteTextsFor(m);
  switch (k) {
    case 0: {
      auto p = std::make_shared<TypeLines>();
      p->nAt = in.Below(m.vecLines.size() + 1);
      const uint8_t b = in.Byte();
      p->bBelow = (b & 1) != 0;
      if ((!m.bPlainEditor || SomethingFollows(m, p->nAt, p->bBelow)) && (b >> 1) % 6 == 0) {
        p->vecText = ShownLines(m, static_cast<int>(in.Below(Invitations().size())));
      } else {
        const size_t n = 1 + (b >> 4) % 2;
        for (size_t i = 0; i < n; ++i) {
          p->vecText.push_back(notes[in.Below(notes.size())]);
        }
      }
      return p;
    }
    case 1: {
      auto p = std::make_shared<TypeInLine>();
      p->nLine = in.Below(m.vecLines.size());
      p->nOffset = in.Below(m.vecLines[p->nLine].size() + 1);
      p->strText = notes[in.Below(notes.size())];
      return p;
    }
    case 2: {
      auto p = std::make_shared<TypeInInvitation>();
      p->nLine = in.Below(m.vecInvitation.size());
      while (m.vecInvitation[p->nLine].size() <= 2) {
        p->nLine = (p->nLine + 1) % m.vecInvitation.size();
      }
      p->nOffset = 1 + in.Below(m.vecInvitation[p->nLine].size() - 1);
      p->strText = notes[in.Below(notes.size())];
      return p;
    }
    case 3: {
      auto p = std::make_shared<Add>();
      if (!m.vecLines.empty()) {
        p->nLine = in.Below(m.vecLines.size());
        p->nOffset = in.Below(m.vecLines[p->nLine].size() + 1);
      }
      const uint8_t b = in.Byte();
      p->bTop = b % 4 == 0;
      p->bEarlier = (b & 4) != 0;
      return p;
    }
    case 4: {
      auto p = std::make_shared<Update>();
      const uint8_t b = in.Byte();
      p->nNext = static_cast<int>((b >> 1) % Invitations().size());
      p->bClientSchedule = (b & 1) != 0;
      return p;
    }
    case 5:
      return std::make_shared<Cancel>();
    case 6:
      return std::make_shared<Delete>();
    case 7: {
      // The same byte: a save, a reopening, or (one in eight) the clipboard taken or let go.
      const uint8_t b = in.Byte();
      if ((b >> 1) % 8 == 7) {
        auto p = std::make_shared<HoldClipboard>();
        p->bHold = !m.bClipboardHeld;
        return p;
      }
      auto p = std::make_shared<SaveOrReopen>();
      p->bReopen = (b & 1) != 0;
      return p;
    }
    case 8:
      return std::make_shared<CutInvitation>();
    default: {
      auto p = std::make_shared<ReplaceForeign>();
      p->nAt = in.Below(m.vecLines.size() + 1);
      const uint8_t b = in.Byte();
      p->nText = (b >> 1) % ForeignTexts().size();
      p->bWeb = (b & 1) != 0;
      return p;
    }
  }
}

// The whole sequence, at most nMax commands, each decoded against the model the ones before
// leave.
inline std::vector<std::shared_ptr<const Command>> DecodeCommands(const SBodyModel& initial,
                                                                  CByteReader& in,
                                                                  size_t nMax) {
  std::vector<std::shared_ptr<const Command>> out;
  SBodyModel m = initial;
  while (!in.Empty() && out.size() < nMax) {
    out.push_back(DecodeCommand(m, in));
    out.back()->apply(m);
  }
  return out;
}

}  // namespace bodymodel
