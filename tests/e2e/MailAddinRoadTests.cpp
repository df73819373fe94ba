// The mail add-in's road: an appointment made a meeting from its window's ribbon (no settings
// window: "showSetting" is off), moved and deleted; an update the client refuses; the commit's
// appointment information.

#include <tinyxml2.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MailAddinRoad.h"

namespace {

using e2etest::Line;
using e2etest::MailAddinRoad;
using e2etest::NamedValue;
using e2etest::ParseJson;
using e2etest::Section;
using e2etest::Unescape;
using toviclient::testing::RequestPayload;
using toviclient::testing::TranscriptLines;
using toviclient::testing::WriteScenario;

TEST_F(MailAddinRoad, AMeetingIsScheduledFromTheWindowMovedAndDeleted) {
  // 10:00 in W. Europe in March is 09:00 UTC; 14:00 is four hours later.
  const std::string strStart = "1898931600";
  const std::string strMoved = "1898946000";
  const std::string strOut = ScheduleInWindow();
  ASSERT_FALSE(HasFailure());
  EXPECT_NE(std::string::npos, strOut.find("CalBridge.OutlookConnector: connected")) << strOut;
  EXPECT_NE(std::string::npos, Section(strOut, "ribbon").find("tvAptCmdAdd visible"))
      << Section(strOut, "ribbon");

  // The client the product started: its launch carried no request and came before the profile
  // request; one commit, and the fetch of the new meeting after it.
  const std::vector<Json::Value> lines = TranscriptLines("in");
  const auto itLaunch = std::find_if(lines.begin(), lines.end(), [](const Json::Value& line) {
    return line["via"].asString() == "launch";
  });
  ASSERT_NE(lines.end(), itLaunch) << "the product did not start the client";
  EXPECT_EQ(std::string::npos, (*itLaunch)["text"].asString().find("uname="));
  const auto itProfile = std::find_if(lines.begin(), lines.end(), [](const Json::Value& line) {
    return RequestPayload(line["text"].asString()).rfind("6;", 0) == 0;
  });
  ASSERT_NE(lines.end(), itProfile);
  EXPECT_LT(itLaunch - lines.begin(), itProfile - lines.begin());
  ASSERT_EQ(1u, Received("1;").size());

  // The meeting in the client's store, its number stored on the item.
  const std::string strScheduled = Section(strOut, "scheduled");
  const Json::Value before = StoredMeetings();
  ASSERT_EQ(1u, before.size()) << strOut;
  const std::string strKey = before.getMemberNames()[0];
  EXPECT_EQ(strStart, before[strKey]["startTime"].asString());
  EXPECT_EQ("Design review", before[strKey]["topic"].asString());
  EXPECT_EQ(1u, Received("4;" + strKey + ";").size()) << "one fetch after the commit";
  EXPECT_EQ(NamedValue(strScheduled, "mapi_toviMeetingKey"), strKey) << strScheduled;

  // The location ends in the join link the item also stores; the invitation stands inside the
  // bookmark the stored segment names.
  const std::string strLink = NamedValue(strScheduled, "mapi_toviMeeingLink");
  EXPECT_NE(std::string::npos, strLink.find("&from=plugin")) << strScheduled;
  EXPECT_EQ("location: " + strLink, Line(strScheduled, "location: "));
  const Json::Value info = ParseJson(Unescape(NamedValue(strScheduled, "mapi_toviInfo")));
  ASSERT_TRUE(info.isObject()) << strScheduled;
  EXPECT_EQ(strStart, info["meetingStartTime"].asString());
  const std::string strBookmark = info["bookmark"].asString();
  ASSERT_EQ(0u, strBookmark.rfind("VerAvBookmark_", 0)) << strScheduled;
  const std::string strMark = Line(strScheduled, "bookmark: " + strBookmark + " ");
  ASSERT_FALSE(strMark.empty()) << strScheduled;
  const std::string strRange = strMark.substr(strMark.rfind(' ') + 1);
  const size_t nFrom = std::stoul(strRange);
  const size_t nTo = std::stoul(strRange.substr(strRange.find('-') + 1));
  // `show` prints each paragraph mark as a backslash and an r.
  std::string strBody = Line(strScheduled, "body: ").substr(6);
  for (size_t at = 0; (at = strBody.find("\\r", at)) != std::string::npos; ++at) {
    strBody.replace(at, 2, "\r");
  }
  ASSERT_LE(nTo, strBody.size()) << strScheduled;
  const std::string strInside = strBody.substr(nFrom, nTo - nFrom);
  EXPECT_NE(std::string::npos, strInside.find("Topic: Design review")) << strInside;
  EXPECT_NE(std::string::npos, strInside.find(strLink)) << strInside;
  EXPECT_NE(std::string::npos, strInside.find("Meeting ID: " + strKey)) << strInside;
  EXPECT_FALSE(NamedValue(strScheduled, "mapi_qvMeetingUnifyID").empty()) << strScheduled;
  EXPECT_NE(std::string::npos, strScheduled.find("user property: UCCapabilities = "));
  EXPECT_NE(std::string::npos, strScheduled.find("tvAptCmdCancel visible")) << strScheduled;

  // The main window's picture shows the add-in's controls.
  tinyxml2::XMLDocument explorer;
  ASSERT_EQ(tinyxml2::XML_SUCCESS,
            explorer.LoadFile((prefix() / "run" / "pictures" / "explorer.svg").c_str()));
  tinyxml2::XMLPrinter explorerText;
  explorer.Print(&explorerText);
  EXPECT_NE(std::string::npos, std::string(explorerText.CStr())
                                   .find("data-id=\"tvExpCmdScheduleMeeting\" data-visible=\"1\""));

  // The window's picture shows the segment between its bookmarks.
  tinyxml2::XMLDocument svg;
  ASSERT_EQ(tinyxml2::XML_SUCCESS,
            svg.LoadFile((prefix() / "run" / "pictures" / "inspector-1.svg").c_str()));
  tinyxml2::XMLPrinter printer;
  svg.Print(&printer);
  EXPECT_NE(std::string::npos, std::string(printer.CStr()).find(strBookmark));

  // The move, in a client started again: one update, the store and the item's segment carry
  // the new start.
  const std::string strMovedShow = Road({
      "open 1",
      "set 1 start \"2030-03-05 14:00\"",
      "set 1 end \"2030-03-05 15:00\"",
      "save 1",
      "show 1",
      "close 1",
      "new appointment \"Second\"",
      "open 2",
      "echo == second",
      "ribbon inspector 2",
      "close 2 discard",
      "echo == end",
  });
  // The configuration planDesk fetched and kept in the first run: both accounts offered on a
  // new appointment.
  const std::string strSecond = Section(strMovedShow, "second");
  for (const char* szLine : {"tvAptCmdAdd visible", "tvAptCmdPAC visible", "tvAptCmdpac1 visible",
                             "tvAptCmdpac2 visible"}) {
    EXPECT_NE(std::string::npos, strSecond.find(szLine)) << szLine << "\n" << strSecond;
  }
  EXPECT_EQ(1u, Received("2;").size());
  const Json::Value after = StoredMeetings();
  ASSERT_TRUE(after.isMember(strKey));
  EXPECT_EQ(strMoved, after[strKey]["startTime"].asString());
  EXPECT_EQ(
      strMoved,
      ParseJson(Unescape(NamedValue(strMovedShow, "mapi_toviInfo")))["meetingStartTime"].asString())
      << strMovedShow;
  EXPECT_EQ(1u, Received("1;").size());

  // The deletion, of the item unopened: one delete request, no meeting left, the item in
  // Deleted Items keyless.
  const std::string strDeleted = Road({"delete 1", "list \"Deleted Items\""});
  EXPECT_EQ(std::vector<std::string>{"3;" + strKey + ";msOutlook;"}, Received("3;"));
  EXPECT_EQ(0u, StoredMeetings().size());
  EXPECT_NE(std::string::npos, strDeleted.find("Design review")) << strDeleted;
  const Json::Value deleted = StoreItem("Deleted Items", "Design review");
  ASSERT_TRUE(deleted.isObject());
  for (const Json::Value& named : deleted["named"]) {
    if (named["name"].asString() == "mapi_toviMeetingKey") {
      EXPECT_EQ("", named["value"]["text"].asString());
    }
  }
}

// An update the client refuses is shown to the user and changes nothing on the item.
TEST_F(MailAddinRoad, ARefusedUpdateIsShownAndChangesNothing) {
  const std::string strRoad = ScheduleInWindow();
  const std::string strScheduled = Section(strRoad, "scheduled");
  ASSERT_EQ(1u, StoredMeetings().size()) << strRoad;
  ASSERT_FALSE(NamedValue(strScheduled, "mapi_toviInfo").empty()) << strScheduled;
  Json::Value scenario = m_scenario;
  scenario["faults"]["2"]["errorText"] = "0;Error 9999 the meeting is locked";
  WriteScenario(scenario);

  const std::string strOut = MoveAndSave();
  EXPECT_EQ(1u, Received("2;").size());
  // Message boxes are reported on standard error, which is not buffered: anywhere in the output.
  EXPECT_NE(std::string::npos,
            strOut.find("message box \"Tovi Meetings\": Error 9999 the meeting is locked"))
      << strOut;
  EXPECT_NE(std::string::npos, Section(strOut, "saving").find("save cancelled"));
  const std::string strShown = Section(strOut, "shown");
  EXPECT_EQ(NamedValue(strScheduled, "mapi_toviInfo"), NamedValue(strShown, "mapi_toviInfo"));
  EXPECT_EQ(NamedValue(strScheduled, "mapi_toviMeetingKey"),
            NamedValue(strShown, "mapi_toviMeetingKey"));
  EXPECT_EQ(Line(strScheduled, "location: "), Line(strShown, "location: "));
}

// Deletions the client does not confirm: the user is told at once that the meeting was not
// deleted, or that the client could not be reached; nobody is told it was deleted.
struct UnconfirmedDeletion {
  const char* name;
  const char* szFault;  // "crash", or the answer text that replaces the client's
  const char* szBox;
  size_t nLeft;  // meetings left in the client's store
};
std::ostream& operator<<(std::ostream& os, const UnconfirmedDeletion& c) {
  return os << c.name;
}

class MailAddinDeletion : public MailAddinRoad,
                          public ::testing::WithParamInterface<UnconfirmedDeletion> {};

TEST_P(MailAddinDeletion, AnUnconfirmedDeletionIsNotReportedAsDone) {
  const UnconfirmedDeletion& c = GetParam();
  const std::string strRoad = ScheduleInWindow();
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(1u, StoredMeetings().size()) << strRoad;
  Json::Value scenario = m_scenario;
  if (std::string(c.szFault) == "crash") {
    scenario["faults"]["3"]["crash"] = true;
  } else {
    scenario["faults"]["3"]["errorText"] = c.szFault;
  }
  WriteScenario(scenario);
  const std::string strOut = Road({"delete 1"});
  EXPECT_EQ(1u, Received("3;").size());
  EXPECT_EQ(c.nLeft, StoredMeetings().size());
  EXPECT_NE(std::string::npos,
            strOut.find(std::string("message box \"Tovi Meetings\": ") + c.szBox))
      << strOut;
  EXPECT_EQ(std::string::npos, strOut.find("The meeting was deleted")) << strOut;
}

INSTANTIATE_TEST_SUITE_P(
    Answers,
    MailAddinDeletion,
    // The simulator carries a delete out before its answer is replaced by garbage.
    ::testing::Values(
        UnconfirmedDeletion{"garbage", "garbage", "Tovi Meetings could not delete this meeting", 0},
        UnconfirmedDeletion{"clientEnds", "crash",
                            "Tovi Meetings could not reach the Tovi Meetings program", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A client without the named channel: the add-in talks to it by WM_COPYDATA. An answer to the
// commit that another program sends in the client's name first is refused; the client's own
// answer schedules the meeting.
TEST_F(MailAddinRoad, OnTheCopyDataChannelAForgedAnswerIsRefused) {
  Json::Value scenario = m_scenario;
  scenario["namedChannel"] = false;
  scenario["faults"]["1"]["forgedFirst"] = "0;Error 3068";
  WriteScenario(scenario);
  const std::string strOut = ScheduleInWindow();
  ASSERT_FALSE(HasFailure());
  bool bForged = false;
  for (const Json::Value& line : TranscriptLines("out")) {
    bForged = bForged || (line["via"].asString() == "forged" && line["action"].asUInt() == 1u);
  }
  EXPECT_TRUE(bForged) << "no answer was forged";
  size_t nCommits = 0;
  for (const Json::Value& line : TranscriptLines("in")) {
    if (RequestPayload(line["text"].asString()).rfind("1;", 0) == 0) {
      ++nCommits;
      EXPECT_EQ("copydata", line["via"].asString());
    }
  }
  EXPECT_EQ(1u, nCommits);
  // The forged refusal, had it been taken, would have been shown.
  EXPECT_EQ(std::string::npos, strOut.find("not allowed for your account")) << strOut;
  const Json::Value meetings = StoredMeetings();
  ASSERT_EQ(1u, meetings.size()) << strOut;
  EXPECT_EQ(meetings.getMemberNames()[0],
            NamedValue(Section(strOut, "scheduled"), "mapi_toviMeetingKey"))
      << strOut;
}

// The appointment information the add-in writes reaches the client in the commit: the series'
// times and both attendees, the directory one by its SMTP address.
TEST_F(MailAddinRoad, TheCommitCarriesTheSeriesAndItsAttendees) {
  Road({
      "directory add \"Carl Jones\" carl.jones@example.com ex=/o=Example/cn=carl",
      "new meeting \"Weekly sync\"",
      "set 1 start \"2030-03-04 09:00\"",
      "set 1 end \"2030-03-04 09:45\"",
      "recur 1 weekly days=mo,we count=6",
      "recipient 1 \"Bea <bea@example.com>\" required",
      "recipient 1 \"/o=Example/cn=carl\" required",
      "open 1",
      "click inspector 1 tvAptCmdAdd",
      "close 1 save",
  });
  const std::vector<std::string> commits = Received("1;");
  ASSERT_EQ(1u, commits.size());
  const std::string strHeader = "1;;;;;;;;;;;;;";
  ASSERT_EQ(0u, commits[0].rfind(strHeader, 0)) << commits[0];
  const Json::Value payload = ParseJson(commits[0].substr(strHeader.size()));
  ASSERT_TRUE(payload.isObject()) << commits[0];
  const Json::Value& appt = payload["apptInfo"];
  // 09:00 in W. Europe in March is 08:00 UTC.
  EXPECT_EQ("1898841600", appt["startTime"].asString()) << commits[0];
  EXPECT_EQ("45", appt["duration"].asString());
  EXPECT_EQ("W. Europe Standard Time", appt["timezone"].asString());
  EXPECT_TRUE(appt["recurrence"].asBool());
  std::vector<std::string> vecEmails;
  for (const Json::Value& attendee : appt["attendees"]) {
    vecEmails.push_back(attendee["email"].asString());
  }
  EXPECT_EQ((std::vector<std::string>{"bea@example.com", "carl.jones@example.com"}), vecEmails)
      << commits[0];
}

}  // namespace

// The last main window closed while an appointment window is open: the add-in works on for the
// session, and a main window opened later schedules too.
TEST_F(MailAddinRoad, AnAppointmentWindowKeepsTheAddinPastTheLastMainWindow) {
  const std::string strOut = Road({
      "new meeting \"Late review\"",
      "set 1 start \"2030-03-05 10:00\"",
      "set 1 end \"2030-03-05 11:00\"",
      "recipient 1 \"Bea <bea@example.com>\" required",
      "open 1",
      "explorer close",
      "click inspector 1 tvAptCmdAdd",
      "echo == moved",
      "set 1 start \"2030-03-05 14:00\"",
      "set 1 end \"2030-03-05 15:00\"",
      "save 1",
      "echo == second",
      "close 1",
      "explorer open",
      "slot \"2030-03-06 10:00\" \"2030-03-06 11:00\"",
      "click explorer tvExpCmdScheduleMeeting",
      "set active subject \"From the new window\"",
      "wait 60000 until has mapi_toviMeetingKey active",
      "close active save",
      "echo == end",
      "quit",
  });
  EXPECT_EQ(std::string::npos, Section(strOut, "moved").find("save cancelled")) << strOut;
  EXPECT_EQ(2u, Received("1;").size()) << strOut;
  EXPECT_EQ(1u, Received("2;").size()) << strOut;
  const Json::Value meetings = StoredMeetings();
  ASSERT_EQ(2u, meetings.size()) << strOut;
  std::vector<std::string> vecTopics;
  for (const std::string& strKey : meetings.getMemberNames()) {
    vecTopics.push_back(meetings[strKey]["topic"].asString());
    if (vecTopics.back() == "Late review") {
      // 14:00 in W. Europe in March is 13:00 UTC.
      EXPECT_EQ("1898946000", meetings[strKey]["startTime"].asString());
    }
  }
  std::sort(vecTopics.begin(), vecTopics.end());
  EXPECT_EQ((std::vector<std::string>{"From the new window", "Late review"}), vecTopics);
}

// The user clicks the window's command before the command the explorer left for it runs: one
// meeting, one invitation.
TEST_F(MailAddinRoad, AClickBeforeThePendingCommandSchedulesOnce) {
  const std::string strOut = Road({
      "slot \"2030-03-06 10:00\" \"2030-03-06 11:00\"",
      "click explorer tvExpCmdScheduleMeeting",
      "click inspector active tvAptCmdAdd",
      "echo == scheduled",
      "editor active bookmarks",
      "close active save",
      "echo == end",
  });
  EXPECT_EQ(1u, Received("1;").size()) << strOut;
  EXPECT_EQ(1u, StoredMeetings().size()) << strOut;
  const std::string strScheduled = Section(strOut, "scheduled");
  size_t nInvitations = 0;
  for (size_t at = strScheduled.find("VerAvBookmark_"); at != std::string::npos;
       at = strScheduled.find("VerAvBookmark_", at + 1)) {
    ++nInvitations;
  }
  EXPECT_EQ(1u, nInvitations) << strScheduled;
}
