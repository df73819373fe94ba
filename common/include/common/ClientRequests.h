#pragma once
// The scheduler core's requests to the meeting client, its channel entry points and the queries
// about the installed client. Result codes: 0 done, 2 no client installed, 4 client program
// missing, 5 client not running (or the named channel's server not ready), 8 client program
// failed the signature check, 10 client program cannot be run (kClientCannotRun), 998 empty
// request text, 999 no channel or a failed send or launch.

#include <win/types.h>

#include <cstdint>
#include <string>

#include "common/ToviIPCSink.h"
#include "jvxkit/JvxString.h"

// The client's program file is there but cannot be run (not executable, not a program): told as
// a start that failed, which reinstalling mends.
inline constexpr uint32_t kClientCannotRun = 10;

uint32_t SendScheduleRequestToClient(const char16_t* szText, int nChannel, int nAction);
uint32_t SendProfileRequestToClient(const char16_t* szText, int nChannel);
uint32_t SendGetPacRequestToClient(int nChannel);
uint32_t SendScheduleForListRequestToClient(int nChannel, Jvx::CStringT<char16_t> strList);
uint32_t StartMeetingWithClient(int nCallType, int nChannel);
uint32_t SendBossSettingRequestToClient(int nChannel, Jvx::CStringT<char16_t> strText);
uint32_t SendWebServiceRequestToClient(int nChannel, Jvx::CStringT<char16_t> strText);
// Action 8, the join link of the client's current meeting (the sender id only).
uint32_t SendInviteRequestToClient(int nChannel);
// Joins the meeting with the number (UTF-8): 1 for a missing number, 2 no client installed; to a
// running client over the channel (0, or 999 without a channel or on a failed send), else by
// starting the client (0 started, 4 not found, 999 other).
uint32_t JoinMeetingWithClient(const char* szMeetingNumber, int nChannel);

// A request that must wait for a started client is queued with a ticket (never 0); the caller of
// a sender reads it right after the send: 0 when that send queued nothing.
uint64_t TakeQueuedRequestTicket();
// True when the request was still waiting; it will never be sent.
bool WithdrawQueuedRequest(uint64_t nTicket);
// The longest a request waits for the client it started. A client that has not come up by then
// is not coming up for it; the request is dropped, with a log line, never sent late.
inline constexpr ULONGLONG kMaxClientStartWaitMs = 120000;
// Marks lost (MarkRequestLost) and drops the waiting requests that waited too long, and all of
// them once every client started for them has ended with no client window up: whatever the
// channel, so the request service's timer calls it on every tick.
void ExpireWaitingRequests();
// Sends the waiting requests, oldest first, when the channel (1 or 2) is up and the client runs;
// drops the ones that waited too long whatever the channel. A send that fails is dropped with a
// log line (it may have reached a client that refused it) and ends the pass.
void FlushWaitingRequests(int nChannel);

uint32_t InitIPCChannel(IToviOutlookPluginIPCSink* pSink, HINSTANCE hInstance);
uint32_t TermIPCChannel();

uint32_t IsToviClientLaunched(bool* pbLaunched);
bool IsToviClientTooOld();
uint32_t GetClientVersion(uint16_t* pMajor,
                          uint16_t* pMinor,
                          uint16_t* pBuild,
                          uint16_t* pRevision);
uint32_t GetClientGeneration(int* pGeneration);
uint32_t GetClientCapabilities(uint64_t* pCaps);

// For tests of the tables that hang on single capability bits: every Detect (and so every
// GetClientCapabilities) answers this word while it is set; null goes back to the client.
void SetClientCapabilitiesOverride(const uint64_t* pWord);

class ClientCapabilities {
 public:
  // Computes the word; 2 (no client) with the word cleared, a GetClientVersion error, or 0.
  uint32_t Detect();
  uint64_t Word() const { return m_nWord; }
  bool IsSupported(int nBit) const;
  // For tests of the table: the held version.
  void SetVersion(uint32_t nMajor, uint32_t nMinor, uint32_t nBuild) {
    m_nVersion[0] = nMajor;
    m_nVersion[1] = nMinor;
    m_nVersion[2] = nBuild;
  }

 private:
  uint64_t m_nWord = 0;
  uint32_t m_nVersion[4] = {0, 0, 0, 0};
};

bool ClientSupportsScheduleDataCenter();
bool ClientSupportsScheduleForList();
// Bit 31: the client answers the boss-setting request and writes schedule-for users in the
// current form.
bool ClientSupportsCapability31();

// The display language as a web language code ("zh-CN", "fr", "Ru", ... "en").
Jvx::CStringT<char16_t> GetWebLanguageCode();
Jvx::CStringT<char16_t> WebLanguageCodeOf(LANGID nLang);
// Appends ";" and the code to a list that names "ScheduleDataCenter".
void AppendWebLanguageCode(Jvx::CStringT<char16_t>& strList);
