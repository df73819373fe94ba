// The user's text in the body on the mail add-in's road, where a lookup or a write could take
// some of it: a plain invitation whose first or last line the user edited, beside a note that
// repeats that line, and "Add" with the caret inside a word of the user's.

#include <win/clipboard.h>
#include <win/folders.h>
#include <win/memory.h>
#include <win/prefix.h>
#include <win/utf.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <string>
#include <tuple>
#include <vector>

#include "MailAddinRoad.h"

namespace {

using e2etest::BodyLines;
using e2etest::MailAddinRoad;
using e2etest::MissingLine;
using e2etest::ReadJsonFile;
using e2etest::Section;
using e2etest::ShownBody;
namespace fs = std::filesystem;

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
  // What the road of MoveThenCancel printed while the moved meeting was saved, and the two bodies.
  struct SMovedThenCancelled {
    std::string strSaving;
    std::string strMoved;
    std::string strCancelled;
  };
  // The body set, the meeting moved and saved, then cancelled from its ribbon.
  SMovedThenCancelled MoveThenCancel(const std::string& strBody) {
    const std::string strOut =
        Road({"open 1", "set 1 body \"" + InScript(strBody) + "\"",
              "set 1 start \"2030-03-05 12:00\"", "set 1 end \"2030-03-05 13:00\"",
              "answer message ok", "echo == saving", "close 1 save", "open 1", "echo == moved",
              "show 1", "answer window CDuiWarningWithNotShowAgain click btn_ok",
              "click inspector 1 tvAptCmdCancel", "echo == cancelled", "show 1", "close 1 save",
              "echo == end"});
    return {Section(strOut, "saving"), ShownBody(Section(strOut, "moved")),
            ShownBody(Section(strOut, "cancelled"))};
  }
};

// Another invitation of the same organizer in the notes repeats the own invitation's first
// line; the user edits the own first line (or the last, with a note line below beginning with
// it). Moving the meeting adds the new invitation and keeps every line; cancelling it takes the
// new invitation and gives back all the rest.
// The edited plain invitation is the user's text from then on, so the message the road meets is
// the one that the invitation was not found (a message box, pictured at 96, 120 and 144 dpi),
// never the notice of a hand edit.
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
    const auto [strSaving, strMoved, strCancelled] = MoveThenCancel(strBody);
    ASSERT_FALSE(HasFailure());
    // The save that moves the meeting meets the one message, pictured (its layout checked by
    // the road), and no notice of a hand edit.
    EXPECT_EQ(1u, e2etest::CountOf(strSaving,
                                   "event message \"Tovi Meetings\": Tovi Meetings "
                                   "could not find its meeting invitation in this "
                                   "appointment's text, so it left all of the text as "
                                   "it is. Any updated invitation was added"))
        << strSaving;
    EXPECT_NE(std::string::npos, strSaving.find("/run/pictures/messagebox-1.svg\n")) << strSaving;
    EXPECT_EQ(std::string::npos, strSaving.find("CDuiWarningWithNotShowAgain")) << strSaving;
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

// The body in a document as `editor ID text` prints it, its paragraph marks restored.
std::string EditorText(const std::string& strSection) {
  std::string first = strSection.substr(0, strSection.find('\n'));
  return ShownBody("body: " + first);
}

// The notices and messages of the add-in over the text the user typed in its invitation, in a
// document, each road's picture kept: Cancel copies the changed invitation and says so; a
// settings change that leaves the invitation as it is says nothing and keeps the typed line,
// while one that changes it tells the hand edit; a formatted invitation that cannot be written
// goes in as its text, with the message that names the folder and the cause, on the schedule
// road and the settings road.
class InvitationNoticeRoad : public BodyTextRoad {
 protected:
  static constexpr const char* kTyped = "Dial-in for Bea: +1 555 0199";
  // The meeting scheduled in a document holding a note; the document's text.
  std::string ScheduledDocument() {
    const std::string strOut = Road(
        {"new meeting \"Weekly\"", "set 1 start \"2030-03-05 10:00\"",
         "set 1 end \"2030-03-05 11:00\"", "recipient 1 \"Bea <bea@example.com>\" required",
         "set 1 body \"Agenda: budget\"", "open 1", "answer window DUIMainFrame click btn_continue",
         "answer message ok", "echo == schedule", "click inspector 1 tvAptCmdAdd",
         "echo == scheduled", "editor 1 text", "close 1 save", "echo == end"});
    m_strScheduleOut = Section(strOut, "schedule");
    return EditorText(Section(strOut, "scheduled"));
  }
  // The script line that types the dial-in line under the invitation's first line.
  std::string TypeUnderFirstLine(const std::string& strText) {
    const size_t at = strText.find("is inviting you");
    const size_t end = at == std::string::npos ? at : strText.find('\r', at);
    EXPECT_NE(std::string::npos, end) << strText;
    return "editor 1 type " + std::to_string(end == std::string::npos ? 0 : end) + " \"" +
           InScript(std::string("\r") + kTyped) + "\"";
  }
  static fs::path PluginFolder() {
    return fs::path(jvxwin::KnownFolderPath(FOLDERID_RoamingAppData)) / "Tovi Plugin";
  }
  // A file in the plug-in folder's place: nothing can be written into it.
  static void BlockPluginFolder() {
    fs::rename(PluginFolder(), PluginFolder().string() + ".away");
    std::ofstream(PluginFolder().string()) << "not a folder";
  }
  static void UnblockPluginFolder() {
    fs::remove(PluginFolder());
    fs::rename(PluginFolder().string() + ".away", PluginFolder());
  }
  std::string m_strScheduleOut;
};

// At 96 and 144 dpi: the removal message is laid out whole at each.
class InvitationRemovalRoad : public InvitationNoticeRoad,
                              public ::testing::WithParamInterface<int> {};

TEST_P(InvitationRemovalRoad, CancelCopiesAnInvitationTypedInAndSaysSo) {
  ASSERT_TRUE(jvxwin::SetSettingInt("dpi", GetParam()));
  const std::string strText = ScheduledDocument();
  ASSERT_FALSE(HasFailure());
  const std::string strOut =
      Road({"open 1", TypeUnderFirstLine(strText), "answer message ok", "echo == cancelled",
            "click inspector 1 tvAptCmdCancel", "show 1", "close 1 save", "echo == end"});
  const std::string strCancelled = Section(strOut, "cancelled");
  EXPECT_NE(std::string::npos, strCancelled.find("event message \"Tovi Meetings\": The meeting "
                                                 "invitation in this appointment was changed by "
                                                 "hand. Tovi Meetings removed it"))
      << strOut;
  EXPECT_EQ("Agenda: budget", ShownBody(strCancelled)) << strOut;
}

INSTANTIATE_TEST_SUITE_P(Roads,
                         InvitationRemovalRoad,
                         ::testing::Values(96, 144),
                         [](const auto& info) { return "Dpi" + std::to_string(info.param); });

TEST_F(InvitationNoticeRoad, TheHandEditNoticeComesOnlyWhenTheInvitationIsReplaced) {
  const std::string strText = ScheduledDocument();
  ASSERT_FALSE(HasFailure());
  const std::string strOut =
      Road({"open 1", TypeUnderFirstLine(strText), "answer window DUIMainFrame click btn_continue",
            "echo == same", "click inspector 1 tvAptCmdSetting", "show 1",
            "answer window DUIMainFrame click chk_password click btn_continue",
            "answer window CDuiWarningWithNotShowAgain picture hand-edit-notice click btn_ok",
            "echo == changed", "click inspector 1 tvAptCmdSetting", "show 1", "close 1 save",
            "echo == end"});
  const std::string strSame = Section(strOut, "same");
  EXPECT_EQ(std::string::npos, strSame.find("CDuiWarningWithNotShowAgain")) << strOut;
  EXPECT_NE(std::string::npos, ShownBody(strSame).find(kTyped)) << strOut;
  const std::string strChanged = Section(strOut, "changed");
  EXPECT_NE(std::string::npos, strChanged.find("event window CDuiWarningWithNotShowAgain"))
      << strOut;
  EXPECT_EQ(std::string::npos, ShownBody(strChanged).find(kTyped)) << strOut;
  EXPECT_NE(std::string::npos, ShownBody(strChanged).find("Agenda: budget")) << strOut;
}

TEST_F(InvitationNoticeRoad, AnInvitationThatCannotBeWrittenIsToldAndGoesInAsText) {
  // The schedule road.
  fs::create_directories(PluginFolder());
  BlockPluginFolder();
  const std::string strText = ScheduledDocument();
  UnblockPluginFolder();
  ASSERT_FALSE(HasFailure());
  EXPECT_NE(std::string::npos, m_strScheduleOut.find("event message \"Tovi Meetings\": Tovi "
                                                     "Meetings could not write the formatted "
                                                     "meeting invitation into its folder"))
      << m_strScheduleOut;
  // The invitation went in as its text: its join line and meeting id, and no passcode line, as
  // the meeting has none yet.
  EXPECT_NE(std::string::npos, strText.find("Agenda: budget")) << strText;
  EXPECT_NE(std::string::npos, strText.find("\rJoin the meeting: https://")) << strText;
  EXPECT_NE(std::string::npos, strText.find("\rMeeting ID: ")) << strText;
  EXPECT_EQ(std::string::npos, strText.find("Passcode")) << strText;
  // The settings road: the passcode turned on while the folder takes no file.
  BlockPluginFolder();
  const std::string strOut =
      Road({"open 1", "answer window DUIMainFrame click chk_password click btn_continue",
            "answer message ok", "echo == changed", "click inspector 1 tvAptCmdSetting",
            "echo == written", "editor 1 text", "close 1 save", "echo == end"});
  UnblockPluginFolder();
  const std::string strChanged = Section(strOut, "changed");
  // The settings change's invitation went in as its text too, with the passcode now turned on.
  const std::string strWritten = EditorText(Section(strOut, "written"));
  EXPECT_NE(std::string::npos, strWritten.find("Agenda: budget")) << strWritten;
  EXPECT_NE(std::string::npos, strWritten.find("\rJoin the meeting: https://")) << strWritten;
  EXPECT_NE(std::string::npos, strWritten.find("\rPasscode: ")) << strWritten;
  EXPECT_NE(std::string::npos,
            strChanged.find("event message \"Tovi Meetings\": Tovi Meetings could "
                            "not write the formatted meeting invitation into "
                            "its folder"))
      << strOut;
  EXPECT_NE(std::string::npos, strChanged.find("(Not a directory)")) << strOut;
  // Once for the settings change.
  const std::string strMessage = "could not write the formatted";
  const size_t nFirst = strChanged.find(strMessage);
  EXPECT_EQ(std::string::npos, strChanged.find(strMessage, nFirst + 1)) << strOut;
}

// The desktop's clipboard as another program uses it, from the test's own process.
void PutClipboard(const std::string& strText) {
  const std::u16string w = jvxwin::Utf8ToUtf16(strText);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, (w.size() + 1) * sizeof(char16_t));
  std::memcpy(GlobalLock(h), w.c_str(), (w.size() + 1) * sizeof(char16_t));
  GlobalUnlock(h);
  EXPECT_NE(nullptr, SetClipboardData(CF_UNICODETEXT, h));
  CloseClipboard();
}

std::string ClipboardText() {
  if (!OpenClipboard(nullptr)) {
    return "<not opened>";
  }
  std::string out = "<empty>";
  if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
    out = jvxwin::Utf16ToUtf8(static_cast<const char16_t*>(GlobalLock(h)));
    GlobalUnlock(h);
  }
  CloseClipboard();
  return out;
}

// The stored invitation id of every item as an earlier version wrote it: without the digest of
// the text it showed. The store is the mail client's file, rewritten while no road runs.
void ForgetShownDigests(const fs::path& store) {
  Json::Value root = ReadJsonFile(store);
  ASSERT_TRUE(root.isObject());
  bool bFound = false;
  for (Json::Value& item : root["items"]) {
    for (Json::Value& named : item["named"]) {
      if (named["name"].asString() != "mapi_toviInfo") {
        continue;
      }
      Json::Value info = e2etest::ParseJson(named["value"]["text"].asString());
      ASSERT_TRUE(info.isObject()) << named;
      info.removeMember("shownMd5");
      Json::StreamWriterBuilder compact;
      compact["indentation"] = "";
      named["value"]["text"] = Json::writeString(compact, info) + "\n";
      bFound = true;
    }
  }
  ASSERT_TRUE(bFound);
  Json::StreamWriterBuilder writer;
  std::ofstream(store) << Json::writeString(writer, root);
}

// A meeting an earlier version wrote into the body (in a document, its id has no digest of the
// text it showed), never touched since: a settings change replaces it without the hand-edit
// notice and Cancel removes it without a word; the clipboard keeps what the user put there.
class EarlierVersionRoad : public InvitationNoticeRoad,
                           public ::testing::WithParamInterface<bool> {};

TEST_P(EarlierVersionRoad, AnUntouchedInvitationIsNeverCalledChanged) {
  const bool bPlain = GetParam();
  const std::string strText = bPlain ? ScheduledPlain("Agenda: budget") : ScheduledDocument();
  ASSERT_FALSE(HasFailure());
  ASSERT_NE(std::string::npos, strText.find("Meeting")) << strText;
  const fs::path store = prefix() / "mailclient" / "store.json";
  ForgetShownDigests(store);
  PutClipboard("the user's own clipboard");
  const std::string strChange =
      Road({"open 1", "answer window DUIMainFrame click chk_password click btn_continue",
            "echo == changed", "click inspector 1 tvAptCmdSetting", "show 1", "close 1 save",
            "echo == end"});
  const std::string strChanged = Section(strChange, "changed");
  EXPECT_EQ(std::string::npos, strChanged.find("CDuiWarningWithNotShowAgain")) << strChange;
  EXPECT_EQ(std::string::npos, strChanged.find("event message")) << strChange;
  EXPECT_NE(std::string::npos, ShownBody(strChanged).find("Agenda: budget")) << strChange;
  EXPECT_NE(std::string::npos, ShownBody(strChanged).find("Passcode")) << strChange;
  EXPECT_EQ("the user's own clipboard", ClipboardText());
  ForgetShownDigests(store);
  const std::string strCancel =
      Road({"open 1", "echo == cancelled", "click inspector 1 tvAptCmdCancel", "show 1",
            "close 1 save", "echo == end"});
  const std::string strCancelled = Section(strCancel, "cancelled");
  EXPECT_EQ(std::string::npos, strCancelled.find("event message")) << strCancel;
  EXPECT_EQ(std::string::npos, ShownBody(strCancelled).find("Meeting ID")) << strCancel;
  EXPECT_NE(std::string::npos, ShownBody(strCancelled).find("Agenda: budget")) << strCancel;
  EXPECT_EQ("the user's own clipboard", ClipboardText());
}

INSTANTIATE_TEST_SUITE_P(Roads, EarlierVersionRoad, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "PlainBody" : "Document");
});

// Another program holds the clipboard while the user changes the settings of a meeting whose
// invitation the user typed into, or cancels it: the typed line stays in the body and the one
// message says what stayed and why, never that a copy was made. In a document the changed
// invitation stays beside the updated one, or with the meeting removed; in a plain body the
// changed invitation is the user's text, so the updated one is added and Cancel removes nothing.
// At 96 and 144 dpi for the document's two messages: each laid out whole.
struct SHeldRoad {
  const char* szName;
  bool bPlain;
  bool bCancel;
  int nDpi;
  const char* szMessage;  // the start of the one message's text
};

[[maybe_unused]] void PrintTo(const SHeldRoad& r, std::ostream* os) {
  *os << r.szName;
}

class HeldClipboardRoad : public InvitationNoticeRoad,
                          public ::testing::WithParamInterface<SHeldRoad> {};

TEST_P(HeldClipboardRoad, TheTypedLineStaysAndTheMessageSaysWhy) {
  const SHeldRoad& r = GetParam();
  ASSERT_TRUE(jvxwin::SetSettingInt("dpi", r.nDpi));
  std::string strType;
  if (r.bPlain) {
    const std::string strText = ScheduledPlain("Agenda: budget");
    ASSERT_FALSE(HasFailure());
    const size_t at = strText.find("Meeting ID");
    ASSERT_NE(std::string::npos, at) << strText;
    std::string strTyped = strText;
    strTyped.insert(at + 3, kTyped);
    strType = "set 1 body \"" + InScript(strTyped) + "\"";
  } else {
    strType = TypeUnderFirstLine(ScheduledDocument());
    ASSERT_FALSE(HasFailure());
  }
  PutClipboard("the user's own clipboard");
  std::vector<std::string> lines = {"open 1", strType};
  if (r.bCancel) {
    lines.insert(lines.end(),
                 {"answer message ok", "echo == done", "click inspector 1 tvAptCmdCancel"});
  } else {
    lines.insert(lines.end(),
                 {"answer window DUIMainFrame click chk_password click btn_continue",
                  "answer message ok", "echo == done", "click inspector 1 tvAptCmdSetting"});
  }
  lines.insert(lines.end(), {"show 1", "close 1 save", "echo == end"});
  std::string strOut;
  {
    ASSERT_TRUE(OpenClipboard(nullptr));  // held by this program for the whole road
    strOut = Road(lines);
    CloseClipboard();
  }
  const std::string strDone = Section(strOut, "done");
  EXPECT_EQ(1u, e2etest::CountOf(strDone, "event message")) << strOut;
  EXPECT_NE(std::string::npos,
            strDone.find(std::string("event message \"Tovi Meetings\": ") + r.szMessage))
      << strOut;
  EXPECT_EQ(std::string::npos, strDone.find("was copied to the clipboard")) << strOut;
  if (!r.bCancel) {
    // The settings change's hand-edit warning, which says the old invitation was copied.
    EXPECT_EQ(std::string::npos, strDone.find("CDuiWarningWithNotShowAgain")) << strOut;
  }
  const std::string strBody = ShownBody(strDone);
  EXPECT_NE(std::string::npos, strBody.find(kTyped)) << strOut;
  EXPECT_NE(std::string::npos, strBody.find("Agenda: budget")) << strOut;
  if (!r.bCancel) {
    EXPECT_NE(std::string::npos, strBody.find("Passcode")) << strOut;
  }
  EXPECT_EQ("the user's own clipboard", ClipboardText());
}

constexpr const char* kKeptBeside =
    "The meeting invitation in this appointment was changed by hand, and Tovi Meetings could not "
    "copy it to the clipboard because another program is using the clipboard. So it left the "
    "invitation as you changed it and added the updated invitation";
constexpr const char* kKeptRemoved =
    "The meeting invitation in this appointment was changed by hand, and Tovi Meetings could not "
    "copy it to the clipboard because another program is using the clipboard. So it removed the "
    "meeting but left its invitation";

INSTANTIATE_TEST_SUITE_P(
    Roads,
    HeldClipboardRoad,
    ::testing::Values(
        SHeldRoad{"DocumentSettings_Dpi96", false, false, 96, kKeptBeside},
        SHeldRoad{"DocumentSettings_Dpi144", false, false, 144, kKeptBeside},
        SHeldRoad{"DocumentCancel_Dpi96", false, true, 96, kKeptRemoved},
        SHeldRoad{"DocumentCancel_Dpi144", false, true, 144, kKeptRemoved},
        SHeldRoad{"PlainSettings", true, false, 96,
                  "Tovi Meetings could not find its meeting invitation in this appointment's "
                  "text, so it left all of the text as it is. Any updated invitation was added"},
        SHeldRoad{"PlainCancel", true, true, 96,
                  "Tovi Meetings could not find its meeting invitation in this appointment's "
                  "text, so it removed nothing"}),
    [](const auto& info) { return std::string(info.param.szName); });

}  // namespace
