// The user's own notes in the appointment body on the mail add-in's road: written above and
// below the invitation, with an edit inside it, they survive the ribbon's update of the meeting
// and its cancellation, in a word-processor document and in a plain body, also when the edit
// left the invitation impossible to find.

#include <json/json.h>
#include <tinyxml2.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "MailAddinRoad.h"

namespace {

using e2etest::BookmarkSpan;
using e2etest::CountOf;
using e2etest::MailAddinRoad;
using e2etest::MissingLine;
using e2etest::NamedValue;
using e2etest::RequestsStartingWith;
using e2etest::Section;
using e2etest::ShownBody;
using e2etest::ShownToviInfo;

// The notes, as the body keeps them: one "\r" for each line break.
const std::string kHead = "Agenda: budget\rSecond point: hiring";
const std::string kTail = "Bring the slides\rAnd the numbers for March";
const std::string kInside = " (room 4 if the line is busy)";
const std::vector<std::string> kNoteLines = {"Agenda: budget", "Second point: hiring",
                                             "Bring the slides", "And the numbers for March"};
// The text that the add-in's message shows when it could not find its invitation.
const std::string kLostMessage = "could not find its meeting invitation";

struct SNotesCase {
  const char* szName;
  bool bPlain;  // the window shows no word-processor document
  bool bLost;   // the edit inside leaves the invitation impossible to find
};
std::ostream& operator<<(std::ostream& os, const SNotesCase& c) {
  return os << c.szName;
}

// A text for a script line in double quotes: "\n" for each line break.
std::string Quoted(const std::string& s) {
  std::string out;
  for (char c : s) {
    out += c == '\r' ? std::string("\\n") : c == '"' ? std::string("\\\"") : std::string(1, c);
  }
  return out;
}

class NotesKeptRoad : public MailAddinRoad, public ::testing::WithParamInterface<SNotesCase> {
 protected:
  // The SVG text of a picture the road saved.
  std::string Picture(const std::string& strName) {
    tinyxml2::XMLDocument svg;
    EXPECT_EQ(tinyxml2::XML_SUCCESS,
              svg.LoadFile((prefix() / "run" / "pictures" / (strName + ".svg")).c_str()))
        << strName;
    tinyxml2::XMLPrinter printer;
    svg.Print(&printer);
    return printer.CStr();
  }
  // Each line of the notes is a whole line of the text, in order.
  static void ExpectNotes(const std::string& strText, const std::string& strWhere) {
    EXPECT_EQ("", MissingLine(strText, kNoteLines)) << strWhere << ":\n" << strText;
  }
};

TEST_P(NotesKeptRoad, SurviveTheRibbonsUpdateAndTheCancellation) {
  const SNotesCase& c = GetParam();
  if (c.bPlain) {
    m_vecFlags = {"--plain-editor"};
  }
  const std::string strScheduled = Section(Road({
                                               "new meeting \"Design review\"",
                                               "set 1 start \"2030-03-05 10:00\"",
                                               "set 1 end \"2030-03-05 11:00\"",
                                               "recipient 1 \"Bea <bea@example.com>\" required",
                                               "open 1",
                                               "click inspector 1 tvAptCmdAdd",
                                               "echo == scheduled",
                                               "show 1",
                                               "close 1 save",
                                               "echo == end",
                                           }),
                                           "scheduled");
  ASSERT_FALSE(HasFailure());
  const std::string strBody = ShownBody(strScheduled);
  const Json::Value info = ShownToviInfo(strScheduled);
  ASSERT_TRUE(info.isObject()) << strScheduled;
  const std::string strLink = NamedValue(strScheduled, "mapi_toviMeeingLink");
  ASSERT_FALSE(strLink.empty()) << strScheduled;
  const size_t nLinkAt = strBody.find(strLink);
  ASSERT_NE(std::string::npos, nLinkAt) << strScheduled;

  // The user's edits: the notes above and below, and one inside the invitation.
  std::vector<std::string> vecLines = {"open 1"};
  if (c.bPlain) {
    // A plain body is written whole. The edit inside goes into the invitation's first line
    // (lost) or after its link, on a line in the middle.
    std::string strEdited = strBody;
    if (c.bLost) {
      const size_t nFirstLine = strEdited.find('\r');
      ASSERT_NE(std::string::npos, nFirstLine) << strBody;
      strEdited.insert(nFirstLine / 2, " (edited) ");
    } else {
      strEdited.insert(nLinkAt + strLink.size(), kInside);
    }
    vecLines.push_back("set 1 body \"" + Quoted(kHead + "\r" + strEdited + "\r" + kTail) + "\"");
  } else {
    const auto span = BookmarkSpan(strScheduled, info["bookmark"].asString());
    ASSERT_LT(span.first + 40, span.second) << strScheduled;
    vecLines.push_back("editor 1 type " + std::to_string(strBody.size()) + " \"\\n" +
                       Quoted(kTail) + "\"");
    if (c.bLost) {
      // Most of the invitation cut away: too little of it is left to be found.
      vecLines.push_back("editor 1 erase " + std::to_string(span.first + 5) + " " +
                         std::to_string(span.second - 5));
    } else {
      vecLines.push_back("editor 1 type " + std::to_string(nLinkAt + strLink.size()) + " \"" +
                         kInside + "\"");
    }
    vecLines.push_back("editor 1 type 0 \"" + Quoted(kHead) + "\\n\"");
  }
  const std::string strPicture = std::string("notes-") + c.szName;
  const auto picture = [&](const char* szStage) {
    return "picture inspector 1 " +
           (prefix() / "run" / "pictures" / (strPicture + szStage + ".svg")).string();
  };
  std::error_code ec;
  std::filesystem::create_directories(prefix() / "run" / "pictures", ec);
  const std::string strKey = NamedValue(strScheduled, "mapi_toviMeetingKey");
  ASSERT_FALSE(strKey.empty()) << strScheduled;
  vecLines.insert(
      vecLines.end(),
      {"echo == edited", "show 1", picture("-edited"), "close 1 save",
       // A meeting the client scheduled: its window's opening updates the meeting
       // through the ribbon's update command.
       "userprop 1 kSrc client", "userprop 1 qvMeetingNum " + strKey, "open 1", "wait 100",
       "echo == updated", "show 1", picture("-updated"), "click inspector 1 tvAptCmdCancel",
       "echo == cancelled", "show 1", picture("-cancelled"), "close 1 save", "echo == end"});
  const std::string strOut = Road(vecLines);
  ASSERT_FALSE(HasFailure());
  const std::string strEdited = ShownBody(Section(strOut, "edited"));
  const std::string strUpdated = ShownBody(Section(strOut, "updated"));
  const std::string strCancelled = ShownBody(Section(strOut, "cancelled"));
  ExpectNotes(strEdited, "edited");
  // A plain invitation holds only what the add-in wrote: with text typed inside it is lost too.
  const bool bLost = c.bLost || c.bPlain;

  // The update reached the client and, where the invitation was lost, the user was told once.
  EXPECT_EQ(1u, RequestsStartingWith("2;")) << strOut;
  EXPECT_EQ(bLost ? 1u : 0u, CountOf(strOut, kLostMessage)) << strOut;
  // Each note line stays a whole line, in its order, after the update and after the
  // cancellation, which took the add-in's invitation and link out: none is glued or split.
  for (const auto& [strText, strWhere] : {std::pair{strUpdated, std::string("updated")},
                                          std::pair{strCancelled, std::string("cancelled")}}) {
    EXPECT_EQ("", MissingLine(strText, kNoteLines)) << strWhere << ":\n" << strText;
  }
  // Text typed inside a found invitation is the add-in's to rewrite: an update may keep it (an
  // unchanged invitation in a document is not written again) or take it, the cancellation takes
  // it with the invitation.
  if (!bLost) {
    EXPECT_GE(1u, CountOf(strUpdated, kInside)) << strUpdated;
    EXPECT_EQ(0u, CountOf(strCancelled, kInside)) << strCancelled;
  }
  EXPECT_EQ(1u, RequestsStartingWith("3;")) << strOut;
  // The invitation names the link this often.
  const size_t nLinks = CountOf(strBody, strLink);
  ASSERT_GT(nLinks, 0u) << strBody;
  if (bLost) {
    // A new invitation beside what the edit left of the old one, which stays when the new one
    // is taken out.
    const size_t nLeft = c.bPlain ? nLinks : 0u;
    EXPECT_EQ(nLinks + nLeft, CountOf(strUpdated, strLink)) << strUpdated;
    EXPECT_EQ(nLeft, CountOf(strCancelled, strLink)) << strCancelled;
  } else {
    EXPECT_EQ(nLinks, CountOf(strUpdated, strLink)) << strUpdated;
    EXPECT_EQ(0u, CountOf(strCancelled, strLink)) << strCancelled;
    EXPECT_EQ(std::string::npos, strCancelled.find("Meeting ID")) << strCancelled;
  }

  // The window's pictures show the notes kept.
  for (const char* szStage : {"-edited", "-updated", "-cancelled"}) {
    const std::string svg = Picture(strPicture + szStage);
    for (const char* szLine : {"Agenda: budget", "Second point: hiring", "Bring the slides",
                               "And the numbers for March"}) {
      EXPECT_NE(std::string::npos, svg.find(szLine)) << szStage << ": " << szLine;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(,
                         NotesKeptRoad,
                         ::testing::Values(SNotesCase{"Document", false, false},
                                           SNotesCase{"DocumentLost", false, true},
                                           SNotesCase{"PlainBody", true, false},
                                           SNotesCase{"PlainBodyLost", true, true}),
                         [](const auto& info) { return std::string(info.param.szName); });

}  // namespace
