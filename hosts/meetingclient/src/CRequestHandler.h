#pragma once
// What the meeting client answers. A request arrives as an action number and a UTF-8 text in one
// of three shapes: the command text of a schedule or profile request ("Tovi --cid= ... --uname=
// <percent-encoded request>"), the sender id with an optional ";" and request text (pac,
// schedule-for, boss setting, web service, invite), or the start-meeting command. The handler
// turns it into the answers (action, text) that go back to the plug-in.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "CMeetingStore.h"
#include "CScenario.h"

namespace toviclient {

struct CClientRequest {
  uint32_t nAction = 0;        // dwData, the IPC action, or the launch URL's action
  std::string strText;         // UTF-8
  bool bStartMeeting = false;  // the start-meeting message of the IPC channel
  // Came by WM_COPYDATA, where a schedule request always says 4 and dwData 2 with a command
  // text is the start-meeting command; on the IPC channel action 2 is a schedule update.
  bool bCopyData = false;
};

// A join (the launch URL's "join" with "confno", or the join command over the channel): not a
// client action, never answered.
inline constexpr uint32_t kJoinRequest = 1000;
// The start of an instant meeting: nothing to answer either.
inline constexpr uint32_t kStartMeetingRequest = 12;

struct CClientAnswer {
  uint32_t nAction = 0;
  std::string strText;
};

// A request made readable: its answer action and the request text proper.
struct CParsedRequest {
  uint32_t nAction = 0;  // 0: nothing the client answers
  std::string strSenderId;
  std::string strPayload;
  std::string strLaunchType;     // start meeting only
  std::string strMeetingNumber;  // join only
};

CParsedRequest ParseRequest(const CClientRequest& request);

// What a schedule-for request asks for: "ScheduleFor" (the people one schedules for) and
// "ScheduleDataCenter" (their data centres), joined with "," and possibly followed by ";" and a
// language code. Pieces are trimmed and compared ignoring case; others are ignored.
struct CScheduleForAsk {
  bool bBosses = false;
  bool bDataCenters = false;
};
CScheduleForAsk ParseScheduleForAsk(std::string_view payload);
// The request carried by a launch URL's parameters; action 0 when it holds none.
CParsedRequest ParseLaunchRequest(const std::map<std::string, std::string>& params);

class CRequestHandler {
 public:
  CRequestHandler(CMeetingStore& store, const CScenario& scenario)
      : m_store(store), m_scenario(scenario) {}

  // The answers to one request (none for a start-meeting request or an unknown action).
  std::vector<CClientAnswer> Handle(const CParsedRequest& request);

  // The profile the client answers with: JSON whose "proto" is a base64 UserProfile.
  std::string ProfileText() const;

 private:
  std::string Commit(const CParsedRequest& request);
  std::string Fetch(const std::string& strPayload) const;
  std::string Delete(const std::string& strPayload);
  // The answer when the change could not be kept: its cause said as it is, never as a right the
  // account lacks.
  std::string SaveFailedAnswer() const;
  std::string PacText() const;
  std::string BossSetting(const std::string& strPayload) const;
  std::string ScheduleForList(const std::string& strPayload) const;
  std::string TemplateList() const;
  std::string Invite() const;
  void StartMeeting(const std::string& strLaunchType);
  // The joined meeting becomes the current one, so that an invite answers its link.
  void Join(const std::string& strNumber);

  CMeetingStore& m_store;
  const CScenario& m_scenario;
};

}  // namespace toviclient
