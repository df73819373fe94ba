// The user's note lines on the mail add-in's road stay whole lines, in their order, beside one
// invitation on lines of its own: notes saved before scheduling in a reopened window, notes
// typed at the top of a document whose invitation was cut, and a plain-body note line that
// begins with the invitation's last line.

#include <json/json.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "MailAddinRoad.h"

namespace {

using e2etest::BodyLines;
using e2etest::CountOf;
using e2etest::MailAddinRoad;
using e2etest::MissingLine;
using e2etest::NamedValue;
using e2etest::Section;
using e2etest::ShownBody;
using e2etest::ShownToviInfo;

const std::vector<std::string> kNoteLines = {"Agenda: budget", "Second point: hiring"};

// A text for a script line in double quotes: "\n" for each line break.
std::string ScriptText(const std::string& s) {
  std::string out;
  for (char c : s) {
    out += c == '\r' ? std::string("\\n") : c == '"' ? std::string("\\\"") : std::string(1, c);
  }
  return out;
}

class NoteLinesRoad : public MailAddinRoad {
 protected:
  std::string PictureLine(const std::string& strName) {
    std::error_code ec;
    std::filesystem::create_directories(prefix() / "run" / "pictures", ec);
    return "picture inspector 1 " + (prefix() / "run" / "pictures" / (strName + ".svg")).string();
  }
  // The road's pictures, copied where JVX_KEEP_PICTURES asks, for a person to look at.
  void TearDown() override {
    if (const char* szKeep = std::getenv("JVX_KEEP_PICTURES")) {
      std::error_code ec;
      for (const auto& e : std::filesystem::directory_iterator(prefix() / "run" / "pictures", ec)) {
        std::filesystem::copy_file(e.path(), std::filesystem::path(szKeep) / e.path().filename(),
                                   std::filesystem::copy_options::overwrite_existing, ec);
      }
    }
    MailAddinRoad::TearDown();
  }
  static std::vector<std::string> Scheduling(const std::string& strBody) {
    std::vector<std::string> lines = {
        "new meeting \"Design review\"",
        "set 1 start \"2030-03-05 10:00\"",
        "set 1 end \"2030-03-05 11:00\"",
        "recipient 1 \"Bea <bea@example.com>\" required",
    };
    if (!strBody.empty()) {
      lines.push_back("set 1 body \"" + ScriptText(strBody) + "\"");
    }
    return lines;
  }
  // The invitation's link stands once, on a line of its own or opening one.
  static void ExpectOneInvitation(const std::string& strBody,
                                  const std::string& strLink,
                                  const std::string& strWhere) {
    EXPECT_EQ(1u, CountOf(strBody, "Meeting ID")) << strWhere << ":\n" << strBody;
    const std::vector<std::string> lines = BodyLines(strBody);
    bool bOwnLine = false;
    for (const std::string& line : lines) {
      if (line.find("Meeting ID") != std::string::npos) {
        bOwnLine = line.rfind("Meeting ID", 0) == 0 && line.find("Agenda") == std::string::npos &&
                   line.find("also") == std::string::npos;
      }
    }
    EXPECT_TRUE(bOwnLine) << strWhere << ":\n" << strBody;
    EXPECT_FALSE(strLink.empty()) << strWhere;
  }
};

// Notes saved before scheduling: the window opens with the caret at the top, and "Add" puts the
// invitation above them, on lines of its own.
TEST_F(NoteLinesRoad, NotesSavedBeforeSchedulingStayBelowTheInvitation) {
  std::vector<std::string> lines = Scheduling(kNoteLines[0] + "\r" + kNoteLines[1]);
  lines.insert(lines.end(), {"open 1", "close 1 save", "open 1", "click inspector 1 tvAptCmdAdd",
                             "echo == scheduled", "show 1", PictureLine("note-lines-saved-before"),
                             "close 1 save", "echo == end"});
  const std::string strOut = Section(Road(lines), "scheduled");
  ASSERT_FALSE(HasFailure());
  const std::string strBody = ShownBody(strOut);
  EXPECT_EQ("", MissingLine(strBody, kNoteLines)) << strBody;
  ExpectOneInvitation(strBody, NamedValue(strOut, "mapi_toviMeeingLink"), "scheduled");
}

// The invitation cut below what can be found, notes typed at the top, the caret left mid-line:
// the moved meeting's new invitation goes to the top without splitting the user's line.
TEST_F(NoteLinesRoad, ALostInvitationWrittenAtTheTopSplitsNoNoteLine) {
  std::vector<std::string> lines = Scheduling("");
  lines.insert(lines.end(), {"open 1", "click inspector 1 tvAptCmdAdd", "echo == scheduled",
                             "show 1", "close 1 save", "echo == end"});
  const std::string strScheduled = Section(Road(lines), "scheduled");
  ASSERT_FALSE(HasFailure());
  const Json::Value info = ShownToviInfo(strScheduled);
  ASSERT_TRUE(info.isObject()) << strScheduled;
  const auto span = e2etest::BookmarkSpan(strScheduled, info["bookmark"].asString());
  ASSERT_LT(span.first + 40, span.second) << strScheduled;
  const std::string strNotes = kNoteLines[0] + "\\n" + kNoteLines[1] + "\\n";
  const std::string strOut = Road(
      {"open 1",
       "editor 1 erase " + std::to_string(span.first + 5) + " " + std::to_string(span.second - 5),
       "editor 1 type 0 \"" + strNotes + "\"", "editor 1 caret 5 5",
       "set 1 subject \"Design review, moved\"", "set 1 start \"2030-03-05 12:00\"",
       "set 1 end \"2030-03-05 13:00\"", "close 1 save", "open 1", "echo == moved", "show 1",
       PictureLine("note-lines-lost-top"), "close 1 save", "echo == end"});
  ASSERT_FALSE(HasFailure());
  const std::string strMoved = Section(strOut, "moved");
  const std::string strBody = ShownBody(strMoved);
  EXPECT_EQ("", MissingLine(strBody, kNoteLines)) << strBody;
  ExpectOneInvitation(strBody, NamedValue(strMoved, "mapi_toviMeeingLink"), "moved");
  // The new invitation stands above the notes.
  EXPECT_LT(strBody.find("Meeting ID"), strBody.find(kNoteLines[0])) << strBody;
}

// A plain body whose note line below begins with the invitation's last line: moving the meeting
// replaces the invitation alone, and cancelling it gives the notes back.
TEST_F(NoteLinesRoad, APlainNoteLineThatBeginsWithTheLastLineStaysTheUsers) {
  m_vecFlags = {"--plain-editor"};
  std::vector<std::string> lines = Scheduling(kNoteLines[0]);
  lines.insert(lines.end(), {"open 1", "click inspector 1 tvAptCmdAdd", "echo == scheduled",
                             "show 1", "close 1 save", "echo == end"});
  const std::string strScheduled = Section(Road(lines), "scheduled");
  ASSERT_FALSE(HasFailure());
  const std::string strBody = ShownBody(strScheduled);
  std::vector<std::string> body = BodyLines(strBody);
  while (!body.empty() && body.back().empty()) {
    body.pop_back();
  }
  ASSERT_GT(body.size(), 2u) << strBody;
  const std::string strLast = body.back();
  ASSERT_EQ(0u, strLast.rfind("Meeting ID", 0)) << strBody;
  const std::vector<std::string> notes = {kNoteLines[0], "Bring the slides",
                                          strLast + " also works by phone"};
  const std::string strOut = Road(
      {"open 1", "set 1 body \"" + ScriptText(strBody + "\rBring the slides\r" + notes[2]) + "\"",
       "set 1 start \"2030-03-05 12:00\"", "set 1 end \"2030-03-05 13:00\"", "close 1 save",
       "open 1", "echo == moved", "show 1", PictureLine("note-lines-plain-moved"),
       "click inspector 1 tvAptCmdCancel", "echo == cancelled", "show 1",
       PictureLine("note-lines-plain-cancelled"), "close 1 save", "echo == end"});
  ASSERT_FALSE(HasFailure());
  const std::string strMoved = ShownBody(Section(strOut, "moved"));
  EXPECT_EQ("", MissingLine(strMoved, notes)) << strMoved;
  // The invitation's last line stands once as a line of its own, the note line once beside it.
  const std::vector<std::string> moved = BodyLines(strMoved);
  EXPECT_EQ(1, std::count(moved.begin(), moved.end(), strLast)) << strMoved;
  EXPECT_EQ(1u, CountOf(strMoved, notes[2])) << strMoved;
  const std::string strCancelled = ShownBody(Section(strOut, "cancelled"));
  std::vector<std::string> left = BodyLines(strCancelled);
  while (!left.empty() && left.back().empty()) {
    left.pop_back();
  }
  EXPECT_EQ(notes, left) << strCancelled;
}

}  // namespace
