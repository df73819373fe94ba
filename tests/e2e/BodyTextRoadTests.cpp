// The user's text in the body on the mail add-in's road, where a lookup or a write could take
// some of it: a plain invitation whose first or last line the user edited, beside a note that
// repeats that line, and "Add" with the caret inside a word of the user's.

#include <win/prefix.h>

#include <string>
#include <tuple>
#include <vector>

#include "MailAddinRoad.h"

namespace {

using e2etest::BodyLines;
using e2etest::MailAddinRoad;
using e2etest::MissingLine;
using e2etest::Section;
using e2etest::ShownBody;

// A text for a script line in double quotes: "\n" for each line break.
std::string InScript(const std::string& s) {
  std::string out;
  for (char c : s) {
    out += c == '\r' ? std::string("\\n") : c == '"' ? std::string("\\\"") : std::string(1, c);
  }
  return out;
}

std::vector<std::string> WithoutTrailingEmpty(std::vector<std::string> lines) {
  while (!lines.empty() && lines.back().empty()) {
    lines.pop_back();
  }
  return lines;
}

class BodyTextRoad : public MailAddinRoad {
 protected:
  // The meeting scheduled from its window in a plain body holding the notes; its body.
  std::string ScheduledPlain(const std::string& strNotes) {
    m_vecFlags = {"--plain-editor"};
    const std::string strOut = Road(
        {"new meeting \"Weekly\"", "set 1 start \"2030-03-05 10:00\"",
         "set 1 end \"2030-03-05 11:00\"", "recipient 1 \"Bea <bea@example.com>\" required",
         "set 1 body \"" + InScript(strNotes) + "\"", "open 1", "click inspector 1 tvAptCmdAdd",
         "echo == scheduled", "show 1", "close 1 save", "echo == end"});
    return ShownBody(Section(strOut, "scheduled"));
  }
  // The body set, the meeting moved and saved, then cancelled from its ribbon: the two bodies.
  std::pair<std::string, std::string> MoveThenCancel(const std::string& strBody) {
    const std::string strOut = Road(
        {"open 1", "set 1 body \"" + InScript(strBody) + "\"", "set 1 start \"2030-03-05 12:00\"",
         "set 1 end \"2030-03-05 13:00\"", "answer window CDuiWarningWithNotShowAgain click btn_ok",
         "close 1 save", "open 1", "echo == moved", "show 1", "click inspector 1 tvAptCmdCancel",
         "echo == cancelled", "show 1", "close 1 save", "echo == end"});
    return {ShownBody(Section(strOut, "moved")), ShownBody(Section(strOut, "cancelled"))};
  }
};

// Another invitation of the same organizer in the notes repeats the own invitation's first
// line; the user edits the own first line (or the last, with a note line below beginning with
// it). Moving the meeting adds the new invitation and keeps every line; cancelling it takes the
// new invitation and gives back all the rest.
// At 96, 120 and 144 dpi: the notice that the invitation was changed by hand is laid out whole
// at each.
class EditedEdgeLineRoad : public BodyTextRoad,
                           public ::testing::WithParamInterface<std::tuple<bool, int>> {};

TEST_P(EditedEdgeLineRoad, TakesNoNoteLine) {
  const bool bFirst = std::get<0>(GetParam());
  ASSERT_TRUE(jvxwin::SetSettingInt("dpi", std::get<1>(GetParam())));
  {
    const std::string strScheduled = ScheduledPlain("For reference, the kickoff:");
    ASSERT_FALSE(HasFailure());
    const std::vector<std::string> own = WithoutTrailingEmpty(BodyLines(strScheduled));
    ASSERT_GT(own.size(), 3u) << strScheduled;
    ASSERT_EQ("For reference, the kickoff:", own[0]) << strScheduled;
    const std::string strFirst = own[1], strLast = own.back();
    std::vector<std::string> lines = {own[0]};
    if (bFirst) {
      lines.insert(lines.end(), {strFirst, "Topic: Kickoff", "Meeting ID: 8150000777",
                                 "My notes: bring the slides"});
    }
    for (size_t i = 1; i < own.size(); ++i) {
      lines.push_back(own[i]);
    }
    if (bFirst) {
      lines[5] = "My edit: " + strFirst;
    } else {
      lines.back() = "Edited: " + strLast;
      lines.push_back(strLast + " also works by phone");
    }
    std::string strBody;
    for (const std::string& line : lines) {
      strBody += (strBody.empty() ? "" : "\r") + line;
    }
    const auto [strMoved, strCancelled] = MoveThenCancel(strBody);
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ("", MissingLine(strMoved, lines)) << strMoved;
    // The new invitation stands below the user's lines, once.
    const std::vector<std::string> moved = WithoutTrailingEmpty(BodyLines(strMoved));
    ASSERT_GT(moved.size(), lines.size()) << strMoved;
    EXPECT_EQ(lines, std::vector<std::string>(moved.begin(), moved.begin() + lines.size()))
        << strMoved;
    EXPECT_EQ(strFirst, moved[lines.size()]) << strMoved;
    EXPECT_EQ(lines, WithoutTrailingEmpty(BodyLines(strCancelled))) << strCancelled;
  }
}

INSTANTIATE_TEST_SUITE_P(Roads,
                         EditedEdgeLineRoad,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(96, 120, 144)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) ? "FirstLine" : "LastLine") +
                                  "_Dpi" + std::to_string(std::get<1>(info.param));
                         });

// "Add" with the caret inside a word: the invitation goes on lines of its own without splitting
// the word, and the cancellation gives back the user's text as it was, character for character.
TEST_F(BodyTextRoad, AddWithTheCaretInsideAWordSplitsNoWord) {
  for (const auto& [strNotes, nCaret] :
       {std::pair{std::string("Agenda: budget"), 11},
        std::pair{std::string("Agenda: budget\rSecond point: hiring"), 3}}) {
    SCOPED_TRACE(strNotes + " caret " + std::to_string(nCaret));
    const std::string strOut =
        Road({"new meeting \"Budget\"", "set 1 start \"2030-03-05 10:00\"",
              "set 1 end \"2030-03-05 11:00\"", "recipient 1 \"Bea <bea@example.com>\" required",
              "set 1 body \"" + InScript(strNotes) + "\"", "open 1",
              "editor 1 caret " + std::to_string(nCaret) + " " + std::to_string(nCaret),
              "click inspector 1 tvAptCmdAdd", "echo == added", "show 1",
              "click inspector 1 tvAptCmdCancel", "echo == cancelled", "show 1", "close 1 save",
              "echo == end"});
    const std::string strAdded = ShownBody(Section(strOut, "added"));
    const std::vector<std::string> notes = BodyLines(strNotes);
    EXPECT_EQ("", MissingLine(strAdded, notes)) << strAdded;
    EXPECT_NE(std::string::npos, strAdded.find("Meeting ID")) << strAdded;
    EXPECT_EQ(strNotes, ShownBody(Section(strOut, "cancelled")));
  }
}

}  // namespace
