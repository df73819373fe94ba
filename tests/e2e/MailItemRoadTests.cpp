// Mail items on the mail add-in's road: beside a scheduled meeting, a mail in the inbox is
// selected, opened and deleted, and one is deleted unopened, both carrying the meeting's key;
// the add-in gives the mail-read window no ribbon, never takes a mail for a meeting and leaves
// the meeting as it is.

#include <json/json.h>

#include <string>

#include "MailAddinRoad.h"

namespace {

using e2etest::Line;
using e2etest::MailAddinRoad;
using e2etest::NamedValue;
using e2etest::RequestsStartingWith;
using e2etest::Section;

TEST_F(MailAddinRoad, MailItemsAreNoMeetingsToTheAddin) {
  const std::string strScheduled = Road({
      "new meeting \"Design review\"",
      "set 1 start \"2030-03-05 10:00\"",
      "set 1 end \"2030-03-05 11:00\"",
      "recipient 1 \"Bea <bea@example.com>\" required",
      "open 1",
      "click inspector 1 tvAptCmdAdd",
      "close 1 save",
      "show 1",
  });
  ASSERT_FALSE(HasFailure());
  const std::string strKey = NamedValue(strScheduled, "mapi_toviMeetingKey");
  ASSERT_FALSE(strKey.empty()) << strScheduled;
  ASSERT_EQ(1u, StoredMeetings().size()) << strScheduled;

  // Two mails carrying the meeting's key, as a forwarded invitation might: one selected, opened
  // and deleted, one deleted unopened.
  const std::string strOut = Road({
      "new mail \"Minutes of the review\"",
      "userprop 2 mapi_toviMeetingKey " + strKey,
      "new mail Newsletter",
      "userprop 3 mapi_toviMeetingKey " + strKey,
      "folder Inbox",
      "select 2",
      "open 2",
      "echo == mail ribbon",
      "ribbon inspector 2",
      "echo == mail open",
      "close 2",
      "delete 2",
      "delete 3",
      "echo == deleted",
      "list \"Deleted Items\"",
      "show 2",
      "echo == end",
  });
  ASSERT_FALSE(HasFailure());
  ASSERT_NE(std::string::npos, strOut.find("item 2\n")) << strOut;
  ASSERT_NE(std::string::npos, strOut.find("item 3\n")) << strOut;

  // The mail window asks the add-in for the mail-read ribbon, which it answers with none.
  EXPECT_NE(std::string::npos, strOut.find("add-in GetCustomUI Microsoft.Outlook.Mail.Read"))
      << strOut;
  EXPECT_NE(std::string::npos, strOut.find("== mail ribbon\n== mail open\n")) << strOut;

  // Both mails are in "Deleted Items", as mails the add-in wrote nothing into.
  const std::string strDeleted = Section(strOut, "deleted");
  EXPECT_NE(std::string::npos, strDeleted.find("Minutes of the review  (mail)")) << strDeleted;
  EXPECT_NE(std::string::npos, strDeleted.find("Newsletter  (mail)")) << strDeleted;
  EXPECT_EQ("kind: mail", Line(strDeleted, "kind: ")) << strDeleted;
  EXPECT_EQ("", Line(strDeleted, "named property: ")) << strDeleted;
  for (const char* szSubject : {"Minutes of the review", "Newsletter"}) {
    const Json::Value stored = StoreItem("Deleted Items", szSubject);
    ASSERT_TRUE(stored.isObject()) << szSubject;
    EXPECT_EQ("mail", stored["kind"].asString()) << szSubject;
  }

  // The meeting is untouched: no delete request, still in the client's store and the calendar.
  EXPECT_EQ(0u, RequestsStartingWith("3;")) << strOut;
  EXPECT_TRUE(StoredMeetings().isMember(strKey));
  EXPECT_TRUE(StoreItem("Calendar", "Design review").isObject());
}

}  // namespace
