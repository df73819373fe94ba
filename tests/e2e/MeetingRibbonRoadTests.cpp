// The appointment window's ribbon on the mail add-in's road: its cancel command deletes the
// meeting and takes it out of the item; a new meeting is committed once more by its first save
// when the meeting client pre-schedules.

#include <json/json.h>

#include <string>
#include <vector>

#include "MailAddinRoad.h"

namespace {

using e2etest::Line;
using e2etest::MailAddinRoad;
using e2etest::NamedValue;
using e2etest::RequestsStartingWith;
using e2etest::Section;
using e2etest::ShownBody;
using e2etest::StoredNamed;
using toviclient::testing::WriteScenario;

const std::vector<std::string> kMadeMeetingLines = {
    "new meeting \"Design review\"",
    "set 1 start \"2030-03-05 10:00\"",
    "set 1 end \"2030-03-05 11:00\"",
    "recipient 1 \"Bea <bea@example.com>\" required",
    "open 1",
    "click inspector 1 tvAptCmdAdd",
    "echo == scheduled",
    "show 1",
};

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(MailAddinRoad, TheRibbonsCancelDeletesTheMeetingAndTakesItOutOfTheItem) {
  const std::string strOut = Road(
      Joined(kMadeMeetingLines, {"click inspector 1 tvAptCmdCancel", "echo == cancelled", "show 1",
                                 "ribbon inspector 1", "close 1 save", "echo == end"}));
  ASSERT_FALSE(HasFailure());
  const std::string strScheduled = Section(strOut, "scheduled");
  const std::string strCancelled = Section(strOut, "cancelled");
  const std::string strKey = NamedValue(strScheduled, "mapi_toviMeetingKey");
  const std::string strLink = NamedValue(strScheduled, "mapi_toviMeeingLink");
  ASSERT_FALSE(strKey.empty()) << strScheduled;
  ASSERT_FALSE(strLink.empty()) << strScheduled;

  // One delete request, and the client's store no longer has the meeting.
  EXPECT_EQ(1u, RequestsStartingWith("3;" + strKey + ";"));
  EXPECT_EQ(0u, StoredMeetings().size());

  // The item: the meeting's values gone but the unify id, which nothing reads; no invitation,
  // no bookmark, no join link; the ribbon offers "add" again.
  for (const char* szGone : {"mapi_toviMeetingKey", "mapi_toviInfo", "mapi_toviMeeingLink"}) {
    EXPECT_EQ("", Line(strCancelled, std::string("named property: ") + szGone + " "))
        << szGone << "\n"
        << strCancelled;
  }
  EXPECT_EQ(std::string::npos, strCancelled.find("user property: UCCapabilities")) << strCancelled;
  EXPECT_EQ(NamedValue(strScheduled, "mapi_qvMeetingUnifyID"),
            NamedValue(strCancelled, "mapi_qvMeetingUnifyID"));
  EXPECT_FALSE(NamedValue(strCancelled, "mapi_qvMeetingUnifyID").empty());
  const std::string strBody = ShownBody(strCancelled);
  EXPECT_EQ(std::string::npos, strBody.find("Topic:")) << strCancelled;
  EXPECT_EQ(std::string::npos, strBody.find(strLink)) << strCancelled;
  EXPECT_EQ(std::string::npos, strCancelled.find("bookmark: VerAvBookmark")) << strCancelled;
  EXPECT_EQ("location: ", Line(strCancelled, "location: ")) << strCancelled;
  for (const char* szLine :
       {"tvAptCmdAdd visible", "tvAptCmdCancel hidden", "tvAptCmdSetting hidden"}) {
    EXPECT_NE(std::string::npos, strCancelled.find(szLine)) << szLine << "\n" << strCancelled;
  }

  // What the client stored is the cancelled item.
  const Json::Value stored = StoreItem("Calendar", "Design review");
  ASSERT_TRUE(stored.isObject());
  EXPECT_FALSE(StoredNamed(stored, "mapi_toviMeetingKey").first);
  EXPECT_FALSE(StoredNamed(stored, "mapi_toviInfo").first);
  EXPECT_EQ("", stored["location"].asString());
  EXPECT_EQ(std::string::npos, stored["body"].asString().find("Topic:"));
}

struct SPreScheduling {
  const char* szName;
  const char* szClientVersion;
  bool bPreSchedules;  // the version has the capability
};
std::ostream& operator<<(std::ostream& os, const SPreScheduling& c) {
  return os << c.szName;
}

class PreSchedulingRoad : public MailAddinRoad,
                          public ::testing::WithParamInterface<SPreScheduling> {
 protected:
  const char* ClientVersion() const override { return GetParam().szClientVersion; }
};

// A new meeting's first save commits once more. With the subject the only change, which neither
// side counts here (the profile's option word 2 has bit 32 set), the client gets no request; the
// meeting still comes back, and the subject the user emptied is filled from its topic. The next
// save does not commit.
TEST_P(PreSchedulingRoad, TheFirstSaveOfANewMeetingCommitsOnceMore) {
  Json::Value scenario = m_scenario;
  scenario["account"]["userOption2"] = Json::Int64(1) << 32;
  WriteScenario(scenario);
  const std::string strOut =
      Road(Joined(kMadeMeetingLines,
                  {"set 1 subject \"\"", "save 1", "echo == first", "show 1", "set 1 subject \"\"",
                   "save 1", "echo == second", "show 1", "close 1", "echo == end"}));
  ASSERT_FALSE(HasFailure());
  ASSERT_EQ(1u, StoredMeetings().size()) << strOut;
  EXPECT_EQ(1u, RequestsStartingWith("1;"));
  EXPECT_EQ(0u, RequestsStartingWith("2;"));
  const std::string strFirst = Section(strOut, "first");
  EXPECT_EQ(GetParam().bPreSchedules ? "subject: Design review" : "subject: ",
            Line(strFirst, "subject: "))
      << strFirst;
  const std::string strSecond = Section(strOut, "second");
  EXPECT_EQ("subject: ", Line(strSecond, "subject: ")) << strSecond;
  EXPECT_EQ(NamedValue(Section(strOut, "scheduled"), "mapi_toviMeetingKey"),
            NamedValue(strSecond, "mapi_toviMeetingKey"));
}

INSTANTIATE_TEST_SUITE_P(,
                         PreSchedulingRoad,
                         ::testing::Values(SPreScheduling{"WithPreScheduling", "6.4.5.0", true},
                                           SPreScheduling{"WithoutPreScheduling", "6.4.4.0",
                                                          false}),
                         [](const auto& info) { return std::string(info.param.szName); });

}  // namespace
