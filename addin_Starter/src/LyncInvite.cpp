/*
 * Runs the "/Invite" job as a small state machine driven by timers on a message loop.
 * RunLyncInvite reads host and contacts from the command line and starts a LyncInviteSession,
 * which asks the client for its meeting. Replies come in through IPCActionReceived, are kept in
 * m_strReply and are judged later in OnTimer: a long enough one is turned into a chat message, a
 * short first one starts a meeting that is then polled for. Each way out posts a quit message,
 * which ends the loop.
 */
#include "LyncInvite.h"

#include <json/json.h>

#include <win/debug.h>
#include <win/module.h>
#include <win/utf.h>
#include <win/window.h>
#include <windows.h>

#include <dui/AtlApp.h>

#include <exception>
#include <sstream>
#include <string>

#include "SipHandler.h"
#include "UpdateSource.h"
#include "common/AutoFunTrace.h"
#include "common/ClientRequests.h"
#include "common/JsonText.h"
#include "common/ResourceLoader.h"
#include "common/ServiceUrl.h"
#include "common/WLog.h"
#include "common/WinMsgChannel.h"

extern WTL::CAppModule _Module;

namespace {

using WString = Jvx::CStringT<char16_t>;

constexpr char16_t kCompanion[] = u"m_addin_starter.exe";

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// The value always in double quotes, by the Windows rules: backslashes before a quote (or the
// closing quote) doubled, a quote escaped.
std::u16string QuotedValue(const WString& strValue) {
  std::u16string out = u"\"";
  size_t nBackslashes = 0;
  for (size_t i = 0; i < strValue.GetLength(); ++i) {
    const char16_t c = strValue[i];
    if (c == u'\\') {
      ++nBackslashes;
      continue;
    }
    // Backslashes are held back until the next character shows whether they stand before a quote.
    // The value a\"b becomes "a\\\"b" (one backslash, so 1 * 2 + 1 = 3 before the quote), while
    // the backslash in C:\dir stays single.
    out.append(c == u'"' ? nBackslashes * 2 + 1 : nBackslashes, u'\\');
    nBackslashes = 0;
    out += c;
  }
  out.append(nBackslashes * 2, u'\\');
  out += u'"';
  return out;
}

// Without a channel the type is 3, the same fallback JoinWithClient uses.
int ChannelType() {
  CWinMsgChannel* pChannel = GetWinMsgChannel();
  return pChannel ? pChannel->GetChannelType() : 3;
}

}  // namespace

// The word is found as plain text, case included, not as a whole argument. In /Invite Host="a.b"
// Contacts="c" the word Host= gives a.b. An absent word and an empty value both give an empty
// string.
WString ReadInviteValue(const WString& strCmdLine, const char16_t* szWord) {
  const std::u16string line(strCmdLine.c_str(), strCmdLine.GetLength());
  const std::u16string word(szWord);
  const size_t nAt = line.find(word);
  if (nAt == std::u16string::npos) {
    return WString();
  }
  size_t nBegin = nAt + word.size();
  size_t nEnd = nBegin;
  while (nEnd < line.size() && line[nEnd] != u' ') {
    ++nEnd;
  }
  while (nBegin < nEnd && IsBlank(line[nBegin])) {
    ++nBegin;
  }
  while (nEnd > nBegin && IsBlank(line[nEnd - 1])) {
    --nEnd;
  }
  while (nBegin < nEnd && line[nBegin] == u'"') {
    ++nBegin;
  }
  while (nEnd > nBegin && line[nEnd - 1] == u'"') {
    --nEnd;
  }
  return WString(line.substr(nBegin, nEnd - nBegin).c_str());
}

WString BuildSendLyncMessageArgs(const WString& strMessage,
                                 const WString& strHost,
                                 const WString& strContacts) {
  const std::u16string args = u" /SendLyncMessage Message=" + QuotedValue(strMessage) + u" Host=" +
                              QuotedValue(strHost) + u" Contacts=" + QuotedValue(strContacts);
  return WString(args.c_str());
}

WString AllowedJoinUrl(const WString& strReply) {
  const std::string strUtf8 =
      jvxwin::Utf16ToUtf8(std::u16string_view(strReply.c_str(), strReply.GetLength()));
  Json::Value root;
  if (!ParseStrictJsonText(strUtf8, root)) {
    return WString();
  }
  // The object test has to come first: looking up a member by name in a JSON array or number is an
  // error in JsonCpp.
  if (!root.isObject() || !root["joinUrl"].isString()) {
    return WString();
  }
  const std::string strUrl = root["joinUrl"].asString();
  std::string strHost;
  if (strUrl.rfind("https://", 0) != 0 || !ExtractUrlHost(strUrl, strHost) || strHost.empty()) {
    return WString();
  }
  // Any control character or blank would let the link carry more than a link into the chat.
  for (unsigned char c : strUrl) {
    if (c < 0x21 || c == 0x7F) {
      return WString();
    }
  }
  if (!IsAllowedServiceUrl(WString(jvxwin::Utf8ToUtf16(strHost).c_str()))) {
    return WString();
  }
  return WString(jvxwin::Utf8ToUtf16(strUrl).c_str());
}

void ShowLauncherError(int nCode) {
  CAutoFunTrace trace(u"ShowLauncherError");
  UINT nText = 0;
  switch (nCode) {
    case 1:
      nText = 5107;
      break;
    case 2:
      nText = 5105;
      break;
    case 3:
      nText = 5106;
      break;
    case 4:
      nText = 5108;
      break;
    case 6:
      nText = 5112;
      break;
    case 7:
      nText = 5209;
      break;
    case 10:
      nText = 5327;
      break;
    case 777:
      nText = 5104;
      break;
    case 999:
      nText = 5109;
      break;
    // A code outside the list still brings up a box, with an empty text.
    default:
      break;
  }
  if (nCode == 0) {
    return;
  }
  MessageBoxW(GetActiveWindow(), nText ? LoadResStringEx(nText).c_str() : u"",
              LoadResStringEx(5114).c_str(), MB_OK);
}

// The session registers itself as the receiver of the channel's replies, so the destructor closes
// the channel again before the object is gone.
LyncInviteSession::LyncInviteSession(HINSTANCE hInstance) : m_hInstance(hInstance) {
  CAutoFunTrace trace(u"LyncInviteSession::LyncInviteSession");
  InitIPCChannel(this, m_hInstance);
}

LyncInviteSession::~LyncInviteSession() {
  CAutoFunTrace trace(u"LyncInviteSession::~LyncInviteSession");
  Stop();
  TermIPCChannel();
}

// Call this before Start: the values are read when the message is sent, and Stop clears them.
void LyncInviteSession::SetTarget(WString strHost, const WString& strContacts) {
  CAutoFunTrace trace(u"LyncInviteSession::SetTarget");
  m_strHost = strHost;
  m_strContacts = strContacts;
}

void LyncInviteSession::Start() {
  CAutoFunTrace trace(u"LyncInviteSession::Start");
  uint64_t nCaps = 0;
  GetClientCapabilities(&nCaps);
  if ((nCaps & 0x40) == 0) {
    // The box comes before the quit message, since a quit message already in the queue would close
    // it at once. The loop that RunLyncInvite enters next then ends straight away.
    ShowLauncherError(6);
    PostQuitMessage(0);
    return;
  }
  // Makes OnTimer treat the first reply apart from later ones: only that one may start a meeting.
  m_nAwaitingFirstReply = 1;
  if (SendInviteRequestToClient(ChannelType()) == 5) {
    // The text "{}" has 2 characters, which OnTimer takes as no meeting, so this path goes on to
    // StartMeeting.
    IPCActionReceived(8, u"{}");  // no client window: as if it were in no meeting
  }
  SetTimer(kGiveUpTimer, 60000);
}

void LyncInviteSession::IPCActionReceived(uint32_t nAction, const char16_t* szText) {
  CAutoFunTrace trace(u"LyncInviteSession::IPCActionReceived");
  if (nAction != 8) {
    return;
  }
  // A newer reply replaces the stored one. The work is left to a timer 50 ms later instead of
  // being done inside the channel's callback.
  m_strReply = WString(szText ? szText : u"");
  SetTimer(kReplyTimer, 50);
}

void LyncInviteSession::OnTimer(UINT, WPARAM wParam, LPARAM, BOOL&) {
  CAutoFunTrace trace(u"LyncInviteSession::OnTimer");
  switch (wParam) {
    case kReplyTimer:
      KillTimer(kReplyTimer);
      // Later replies are only stored by then; the poll timer looks at them.
      if (m_nAwaitingFirstReply) {
        m_nAwaitingFirstReply = 0;
        // More than 5 characters counts as a reply with content, so "{}" or an empty text means no
        // meeting. Whether it holds a usable link is tested only in SendInviteMessage.
        if (m_strReply.GetLength() > 5) {
          Finish();
        } else {
          StartMeeting();
        }
      }
      break;
    case kPollTimer:
      // Every 500 ms the reply stored since the last tick is tested, and the client is asked again
      // while it is still too short.
      if (m_strReply.GetLength() > 5) {
        Finish();
      } else {
        AskClient();
      }
      break;
    case kGiveUpTimer:
      Stop();
      PostQuitMessage(0);
      break;
    default:
      break;
  }
}

void LyncInviteSession::Finish() {
  // Has to run before Stop, which clears the reply, host and contacts it uses.
  SendInviteMessage();
  Stop();
  PostQuitMessage(0);
}

void LyncInviteSession::AskClient() {
  // A client this flow started had no window when the channel was opened: its message window,
  // the address the client answers to, is made once the client's window exists.
  CWinMsgChannel* pChannel = GetWinMsgChannel();
  if (!pChannel || !pChannel->GetMsgWindow()) {
    if (pChannel) {
      pChannel->AllocateWnd(this, m_hInstance);
    } else {
      InitIPCChannel(this, m_hInstance);
    }
  }
  SendInviteRequestToClient(ChannelType());
}

void LyncInviteSession::StartMeeting() {
  CAutoFunTrace trace(u"LyncInviteSession::StartMeeting");
  // After this, polling carries the flow on, and the 60-second limit is set anew so that the
  // client has its full time to open the meeting.
  StartMeetingWithClient(3, ChannelType());
  SetTimer(kPollTimer, 500);
  SetTimer(kGiveUpTimer, 60000);
}

void LyncInviteSession::Stop() {
  CAutoFunTrace trace(u"LyncInviteSession::Stop");
  m_strHost.clear();
  m_strContacts.clear();
  m_strReply.clear();
  KillTimer(kPollTimer);
  KillTimer(kGiveUpTimer);
}

void LyncInviteSession::SendInviteMessage() {
  CAutoFunTrace trace(u"LyncInviteSession::SendInviteMessage");
  {
    // Parsed here only to tell a broken reply from one without an allowed link. A broken one ends
    // the method, and the update check below is skipped too.
    Json::Value root;
    if (!ParseStrictJsonTextW(m_strReply, root)) {
      CONSOLE_LOG(0) << u"LyncInviteSession::SendInviteMessage the reply does not parse";
      return;
    }
  }
  const WString strLink = AllowedJoinUrl(m_strReply);
  if (strLink.IsEmpty() && !m_strReply.IsEmpty()) {
    CONSOLE_LOG(0) << u"LyncInviteSession::SendInviteMessage no join link of the service";
  }
  // Without a link the message stays empty and the companion is not started, but the update check
  // still follows.
  const WString strMessage = strLink.IsEmpty() ? WString() : LoadResStringEx(5117) + strLink;
  if (!strMessage.IsEmpty() && !m_strContacts.IsEmpty()) {
    bool bRefused = false;
    StartVerifiedBesideLauncher(
        kCompanion, BuildSendLyncMessageArgs(strMessage, m_strHost, m_strContacts), &bRefused);
    if (bRefused) {
      ShowLauncherError(7);
      return;
    }
  }
  // The check runs in a second launcher process, whose Run finds the verb and calls its job, so
  // this session can end without waiting for it.
  if (HasUpdate(CLyncPluginUpdateSource())) {
    bool bRefused = false;
    StartVerifiedBesideLauncher(u"addin_Starter.exe", WString(u"/LyncPluginCheckForUpdate"),
                                &bRefused);
    if (bRefused) {
      ShowLauncherError(7);
    }
  }
}

int RunLyncInvite(const WString& strCmdLine) {
  CAutoFunTrace trace(u"RunLyncInvite");
  // All three words must be there, or the job ends before a channel or a loop is made.
  if (strCmdLine.Find(u"/Invite", 0) == nullptr || strCmdLine.Find(u"Host=", 0) == nullptr ||
      strCmdLine.Find(u"Contacts=", 0) == nullptr) {
    return 0;
  }
  const WString strHost = ReadInviteValue(strCmdLine, u"Host=");
  const WString strContacts = ReadInviteValue(strCmdLine, u"Contacts=");
  WTL::CMessageLoop loop;
  _Module.AddMessageLoop(&loop);
  {
    // The inner scope destroys the session, and with it its timers and the channel, before the
    // message loop is taken off the module.
    LyncInviteSession session(_Module.GetModuleInstance());
    session.SetTarget(strHost, strContacts);
    session.Start();
    loop.Run();
  }
  _Module.RemoveMessageLoop();
  return 0;
}
