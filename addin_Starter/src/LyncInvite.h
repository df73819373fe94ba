#pragma once
// "/Invite": turns a Lync conversation into a meeting. The meeting client is asked for the join
// link of the meeting it is in (a new group video meeting when it is in none), the Lync plug-in's
// companion sends the link into the conversation, then the Lync plug-in's update check follows.

#include <win/types.h>

#include <cstdint>

#include "common/MyTimer.h"
#include "common/ToviIPCSink.h"
#include "jvxkit/JvxString.h"

int RunLyncInvite(const Jvx::CStringT<char16_t>& strCmdLine);

// A message box for a result code (caption 5114); code 0 shows nothing.
void ShowLauncherError(int nCode);

// The value after the first occurrence of the word, to the next blank or the end of the line,
// white space and then double quotes removed from both ends.
Jvx::CStringT<char16_t> ReadInviteValue(const Jvx::CStringT<char16_t>& strCmdLine,
                                        const char16_t* szWord);

// The companion's arguments: "/SendLyncMessage" and the three values, each quoted by the Windows
// rules after its word, so that a quote or a backslash in a value cannot add an argument.
Jvx::CStringT<char16_t> BuildSendLyncMessageArgs(const Jvx::CStringT<char16_t>& strMessage,
                                                 const Jvx::CStringT<char16_t>& strHost,
                                                 const Jvx::CStringT<char16_t>& strContacts);

// The join link of an action-8 reply when it may be sent into a chat: https on a host of the
// service; empty otherwise (not JSON, no "joinUrl", another scheme or host).
Jvx::CStringT<char16_t> AllowedJoinUrl(const Jvx::CStringT<char16_t>& strReply);

class LyncInviteSession : public CMyTimer<LyncInviteSession>, public IToviOutlookPluginIPCSink {
 public:
  static constexpr UINT_PTR kPollTimer = 201;
  static constexpr UINT_PTR kGiveUpTimer = 202;
  static constexpr UINT_PTR kReplyTimer = 203;

  explicit LyncInviteSession(HINSTANCE hInstance = nullptr);
  ~LyncInviteSession() override;

  void SetTarget(Jvx::CStringT<char16_t> strHost, const Jvx::CStringT<char16_t>& strContacts);
  void Start();
  void IPCActionReceived(uint32_t nAction, const char16_t* szText) override;
  void OnTimer(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
  void SendInviteMessage();
  void Stop();
  void StartMeeting();

  const Jvx::CStringT<char16_t>& GetReply() const { return m_strReply; }

 private:
  void AskClient();
  void Finish();

  Jvx::CStringT<char16_t> m_strContacts;
  Jvx::CStringT<char16_t> m_strReply;
  Jvx::CStringT<char16_t> m_strHost;
  int32_t m_nAwaitingFirstReply = 0;
  HINSTANCE m_hInstance = nullptr;
};
