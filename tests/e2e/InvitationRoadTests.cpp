// The invitation in the appointment body on the mail add-in's road: written by the first commit
// into a word-processor document or a plain body, found again after the user edited around it,
// replaced when a commit changes the meeting's topic and removed when the item is deleted.

#include <json/json.h>

#include <string>
#include <utility>
#include <vector>

#include "MailAddinRoad.h"

namespace {

using e2etest::AsStored;
using e2etest::BookmarkSpan;
using e2etest::CountOf;
using e2etest::MailAddinRoad;
using e2etest::NamedValue;
using e2etest::RequestsStartingWith;
using e2etest::Section;
using e2etest::ShownBody;
using e2etest::ShownToviInfo;
using e2etest::StoredNamed;

const std::vector<std::string> kScheduleLines = {
    "new meeting \"Design review\"",
    "set 1 start \"2030-03-05 10:00\"",
    "set 1 end \"2030-03-05 11:00\"",
    "recipient 1 \"Bea <bea@example.com>\" required",
    "open 1",
    "click inspector 1 tvAptCmdAdd",
    "echo == scheduled",
    "show 1",
};

struct SBodyKind {
  const char* szName;
  bool bPlain;  // the window shows no word-processor document
};
std::ostream& operator<<(std::ostream& os, const SBodyKind& c) {
  return os << c.szName;
}

class InvitationRoad : public MailAddinRoad, public ::testing::WithParamInterface<SBodyKind> {};

TEST_P(InvitationRoad, IsWrittenFoundAfterEditsReplacedOnATopicChangeAndRemovedOnDelete) {
  const bool bPlain = GetParam().bPlain;
  if (bPlain) {
    m_vecFlags = {"--plain-editor"};
  }
  std::vector<std::string> vecLines = kScheduleLines;
  vecLines.insert(vecLines.end(), {"close 1 save", "echo == end"});
  const std::string strScheduled = Section(Road(vecLines), "scheduled");
  ASSERT_FALSE(HasFailure());
  const Json::Value meetings = StoredMeetings();
  ASSERT_EQ(1u, meetings.size()) << strScheduled;
  const std::string strKey = meetings.getMemberNames()[0];
  const std::string strLink = NamedValue(strScheduled, "mapi_toviMeeingLink");
  ASSERT_NE(std::string::npos, strLink.find("&from=plugin")) << strScheduled;

  // The form of the segment follows the editor: HTML between bookmarks in a document, the plain
  // invitation text in a plain body.
  const Json::Value info = ShownToviInfo(strScheduled);
  ASSERT_TRUE(info.isObject()) << strScheduled;
  const std::string strBody = ShownBody(strScheduled);
  std::string strSegment;
  std::pair<size_t, size_t> span;
  if (bPlain) {
    EXPECT_FALSE(info.isMember("html")) << strScheduled;
    EXPECT_FALSE(info.isMember("bookmark")) << strScheduled;
    strSegment = AsStored(info["txt"].asString());
    ASSERT_NE(std::string::npos, strBody.find(strSegment)) << strScheduled;
    EXPECT_EQ(std::string::npos, strScheduled.find("bookmark: ")) << strScheduled;
  } else {
    ASSERT_TRUE(info.isMember("html")) << strScheduled;
    span = BookmarkSpan(strScheduled, info["bookmark"].asString());
    ASSERT_LT(span.first, span.second) << strScheduled;
    ASSERT_LE(span.second, strBody.size()) << strScheduled;
    strSegment = strBody.substr(span.first, span.second - span.first);
  }
  EXPECT_NE(std::string::npos, strSegment.find("Topic: Design review")) << strSegment;
  EXPECT_NE(std::string::npos, strSegment.find(strLink)) << strSegment;
  EXPECT_NE(std::string::npos, strSegment.find("Meeting ID: " + strKey)) << strSegment;

  // The user writes before and after the invitation; then the meeting moves and its topic
  // changes, so the commit brings a new invitation.
  const std::string strHead = "Agenda: budget";
  const std::string strTail = "Bring the slides";
  std::vector<std::string> vecEdit = {"open 1"};
  if (bPlain) {
    // The plain body is only written whole; "\n" in the command stands for each line break.
    const std::string strNew = strHead + "\r" + strBody + "\r" + strTail;
    std::string strQuoted;
    for (char c : strNew) {
      strQuoted += c == '\r'  ? std::string("\\n")
                   : c == '"' ? std::string("\\\"")
                              : std::string(1, c);
    }
    vecEdit.push_back("set 1 body \"" + strQuoted + "\"");
  } else {
    vecEdit.push_back("editor 1 type " + std::to_string(strBody.size()) + " \"\\n" + strTail +
                      "\"");
    vecEdit.push_back("editor 1 type 0 \"" + strHead + "\\n\"");
  }
  vecEdit.insert(vecEdit.end(),
                 {"echo == edited", "show 1", "set 1 subject \"Design review v2\"",
                  "set 1 start \"2030-03-05 14:00\"", "set 1 end \"2030-03-05 15:00\"", "save 1",
                  "echo == updated", "show 1", "close 1", "echo == end"});
  const std::string strOut = Road(vecEdit);
  ASSERT_FALSE(HasFailure());
  const std::string strEdited = Section(strOut, "edited");
  const std::string strUpdated = Section(strOut, "updated");

  // The client has the new topic; the body the new invitation once, in the place of the old,
  // with the user's text around it.
  EXPECT_EQ(1u, RequestsStartingWith("2;"));
  ASSERT_TRUE(StoredMeetings().isMember(strKey));
  EXPECT_EQ("Design review v2", StoredMeetings()[strKey]["topic"].asString());
  EXPECT_EQ(strKey, NamedValue(strUpdated, "mapi_toviMeetingKey"));
  const std::string strAfter = ShownBody(strUpdated);
  EXPECT_EQ(1u, CountOf(strAfter, "Topic: Design review v2")) << strUpdated;
  EXPECT_EQ(0u, CountOf(strAfter, "Topic: Design review\r")) << strUpdated;
  EXPECT_EQ(0u, CountOf(strAfter, "Topic: Design review\n")) << strUpdated;
  EXPECT_EQ(1u, CountOf(strAfter, strLink)) << strUpdated;
  EXPECT_EQ(0u, strAfter.rfind(strHead, 0)) << strUpdated;
  ASSERT_GE(strAfter.size(), strTail.size());
  EXPECT_EQ(strTail, strAfter.substr(strAfter.size() - strTail.size())) << strUpdated;
  const Json::Value updated = ShownToviInfo(strUpdated);
  EXPECT_EQ("Design review v2", updated["meetingTopic"].asString()) << strUpdated;
  if (bPlain) {
    EXPECT_NE(std::string::npos, strAfter.find(AsStored(updated["txt"].asString()))) << strUpdated;
  } else {
    // The same bookmark, found again after the edits, now spans the new invitation; the user's
    // lines lie outside it.
    EXPECT_EQ(info["bookmark"], updated["bookmark"]) << strUpdated;
    EXPECT_NE(info["htmlMd5"], updated["htmlMd5"]) << strUpdated;
    const auto before = BookmarkSpan(strEdited, info["bookmark"].asString());
    EXPECT_EQ(span.first + strHead.size() + 1, before.first) << strEdited;
    const auto now = BookmarkSpan(strUpdated, info["bookmark"].asString());
    ASSERT_LT(now.first, now.second) << strUpdated;
    ASSERT_LE(now.second, strAfter.size()) << strUpdated;
    const std::string strInside = strAfter.substr(now.first, now.second - now.first);
    EXPECT_NE(std::string::npos, strInside.find("Topic: Design review v2")) << strInside;
    EXPECT_EQ(std::string::npos, strInside.find(strHead)) << strInside;
    EXPECT_EQ(std::string::npos, strInside.find(strTail)) << strInside;
  }

  // The deletion of the unopened item: the meeting goes, and the copy in Deleted Items keeps
  // neither the invitation nor the join link, and no key.
  Road({"delete 1"});
  EXPECT_EQ(1u, RequestsStartingWith("3;" + strKey + ";"));
  EXPECT_EQ(0u, StoredMeetings().size());
  const Json::Value deleted = StoreItem("Deleted Items", "Design review v2");
  ASSERT_TRUE(deleted.isObject());
  const std::string strDeletedBody = deleted["body"].asString();
  EXPECT_EQ(std::string::npos, strDeletedBody.find("Topic:")) << strDeletedBody;
  EXPECT_EQ(std::string::npos, strDeletedBody.find(strLink)) << strDeletedBody;
  EXPECT_EQ(std::string::npos, deleted["location"].asString().find(strLink))
      << deleted["location"].asString();
  EXPECT_EQ((std::pair<bool, std::string>{true, ""}), StoredNamed(deleted, "mapi_toviMeetingKey"));
  // The segment is cut out of the body; the user's text stays.
  EXPECT_EQ(0u, strDeletedBody.rfind(strHead, 0)) << strDeletedBody;
  EXPECT_NE(std::string::npos, strDeletedBody.find(strTail)) << strDeletedBody;
}

INSTANTIATE_TEST_SUITE_P(,
                         InvitationRoad,
                         ::testing::Values(SBodyKind{"Document", false},
                                           SBodyKind{"PlainBody", true}),
                         [](const auto& info) { return std::string(info.param.szName); });

}  // namespace
