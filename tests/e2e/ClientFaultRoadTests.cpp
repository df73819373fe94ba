// The mail add-in's road when the meeting client fails it: a client that ends on a request it
// was started for, a profile answer that cannot be read, an answer that names another meeting
// or no meeting in the form a commit answer has, and a failed fetch followed by another save.
// Each ends at once with its own message; none moves the appointment onto another meeting.

#include <string>
#include <vector>

#include "MailAddinRoad.h"

namespace {

using e2etest::MailAddinRoad;
using e2etest::NamedValue;
using e2etest::Section;
using toviclient::testing::WriteScenario;

constexpr char kBox[] = "message box \"Tovi Meetings\": ";
constexpr char kUnreachable[] = "Tovi Meetings could not reach the Tovi Meetings program";
constexpr char kUnreadable[] = "Tovi Meetings could not read the answer of the Tovi Meetings";
constexpr char kNotSaved[] = "Tovi Meetings could not save this meeting";

bool HasBox(const std::string& strOut, const std::string& strText) {
  return strOut.find(kBox + strText) != std::string::npos;
}

// A fault of the client on the first schedule of an appointment, by the request it hits.
struct FirstScheduleFault {
  const char* name;
  const char* szAction;  // the answer action of the faulty request
  const char* szFault;   // "crash", or the answer text that replaces the client's
  const char* szBox;     // the start of the message the user is shown
  size_t nMeetings;      // in the client's store afterwards
};
std::ostream& operator<<(std::ostream& os, const FirstScheduleFault& c) {
  return os << c.name;
}

class ClientFaultRoad : public MailAddinRoad,
                        public ::testing::WithParamInterface<FirstScheduleFault> {};

TEST_P(ClientFaultRoad, TheUserIsToldAtOnceAndNoMeetingIsLeftHalfMade) {
  const FirstScheduleFault& c = GetParam();
  Json::Value scenario = m_scenario;
  if (std::string(c.szFault) == "crash") {
    scenario["faults"][c.szAction]["crash"] = true;
  } else {
    scenario["faults"][c.szAction]["errorText"] = c.szFault;
  }
  WriteScenario(scenario);
  const std::string strOut = ScheduleInWindow();
  EXPECT_TRUE(HasBox(strOut, c.szBox)) << strOut;
  // No user gave up on a wait dialog: each ended on its own.
  EXPECT_EQ(std::string::npos, strOut.find("event wait ended")) << strOut;
  const std::string strScheduled = Section(strOut, "scheduled");
  const std::string strKey = NamedValue(strScheduled, "mapi_toviMeetingKey");
  // The meetings the client made; the item keeps the key of one of them, or none.
  const Json::Value meetings = StoredMeetings();
  EXPECT_EQ(c.nMeetings, meetings.size()) << strOut;
  EXPECT_TRUE(strKey.empty() || meetings.isMember(strKey)) << strKey << "\n" << strOut;
}

INSTANTIATE_TEST_SUITE_P(Requests,
                         ClientFaultRoad,
                         ::testing::Values(
                             // The client the profile request starts ends on it.
                             FirstScheduleFault{"profileCrash", "6", "crash", kUnreachable, 0},
                             FirstScheduleFault{"createCrash", "1", "crash", kUnreachable, 0},
                             FirstScheduleFault{"fetchCrash", "4", "crash", kUnreachable, 1},
                             FirstScheduleFault{"profileGarbage", "6", "garbage", kUnreadable, 0},
                             FirstScheduleFault{"profileTrailingComma", "6", "{\"proto\":\"\",}",
                                                kUnreadable, 0},
                             // A bare number is no commit answer: the item keeps no meeting 42
                             // (the one the client made is left to it).
                             FirstScheduleFault{"createBareNumber", "1", "42", kNotSaved, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// An update answered with another meeting's number and link: the item stays on its meeting,
// which the client updated, and the next save goes on working.
TEST_F(MailAddinRoad, AnUpdateAnsweredWithAnotherNumberKeepsTheItemsMeeting) {
  const std::string strRoad = ScheduleInWindow();
  const std::string strKey = NamedValue(Section(strRoad, "scheduled"), "mapi_toviMeetingKey");
  ASSERT_FALSE(strKey.empty()) << strRoad;
  ASSERT_NE("8150000999", strKey);
  Json::Value scenario = m_scenario;
  scenario["faults"]["2"]["errorText"] =
      "8150000999;https://acme.tovi.com/launch/edl?muid=mu8150000999";
  WriteScenario(scenario);
  const std::string strOut = MoveAndSave();
  EXPECT_EQ(strKey, NamedValue(Section(strOut, "shown"), "mapi_toviMeetingKey")) << strOut;
  EXPECT_FALSE(HasBox(strOut, kUnreadable)) << strOut;
  EXPECT_EQ(std::string::npos, Section(strOut, "saving").find("save cancelled")) << strOut;
  EXPECT_EQ(1u, Received("2;").size());
  EXPECT_TRUE(Received("4;8150000999;").empty());

  // With the client answering truly again, a later change is saved on the same meeting.
  WriteScenario(m_scenario);
  const std::string strLater = ChangeAndSave({"set 1 end \"2030-03-05 15:30\""});
  EXPECT_EQ(std::string::npos, strLater.find(kBox)) << strLater;
  EXPECT_EQ(strKey, NamedValue(Section(strLater, "shown"), "mapi_toviMeetingKey")) << strLater;
  EXPECT_EQ(2u, Received("2;").size());
}

// A schedule whose fetch failed, then a move whose fetch of the settings fails too: the second
// save shows that fetch's message only, not the first save's again.
TEST_F(MailAddinRoad, ASaveAfterAFailedFetchShowsOnlyItsOwnMessage) {
  Json::Value scenario = m_scenario;
  scenario["faults"]["4"]["errorText"] = "0;Error 3001";
  WriteScenario(scenario);
  const std::string strOut = Road({
      "new meeting \"Design review\"",
      "set 1 start \"2030-03-05 10:00\"",
      "set 1 end \"2030-03-05 11:00\"",
      "open 1",
      "click inspector 1 tvAptCmdAdd",
      "set 1 start \"2030-03-05 14:00\"",
      "set 1 end \"2030-03-05 15:00\"",
      "save 1",
      "close 1 discard",
  });
  EXPECT_EQ(1u, e2etest::CountOf(strOut, kBox + std::string(kUnreadable))) << strOut;
  EXPECT_TRUE(HasBox(strOut, "Please sign in")) << strOut;
  EXPECT_EQ(1u, Received("1;").size());
}

}  // namespace
