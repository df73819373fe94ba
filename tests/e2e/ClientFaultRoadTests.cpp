// The mail add-in's road when the meeting client fails it: a client that ends on a request it
// was started for, a profile answer that cannot be read, an answer that names another meeting
// or no meeting in the form a commit answer has, and a failed fetch followed by another save.
// Each ends at once with its own message; none moves the appointment onto another meeting.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "MailAddinRoad.h"

namespace {

using e2etest::MailAddinRoad;
using e2etest::NamedValue;
using e2etest::Section;
using e2etest::ShownToviInfo;
using e2etest::StoredNamed;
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

// The client answers the create after the user's wait ended (the wait dialog left to itself
// ends with Cancel): the item, still open, keeps the meeting the client made, and its save
// fetches it and writes its invitation rather than leaving that meeting an orphan.
TEST_F(MailAddinRoad, ACreateAnsweredAfterTheWaitEndedIsKeptOnTheOpenItem) {
  Json::Value scenario = m_scenario;
  scenario["faults"]["1"]["delayMs"] = 8000;
  WriteScenario(scenario);
  m_bUserWaits = false;
  const std::string strOut = Road({
      "new meeting \"Design review\"",
      "set 1 start \"2030-03-05 10:00\"",
      "set 1 end \"2030-03-05 11:00\"",
      "open 1",
      "click inspector 1 tvAptCmdAdd",
      "wait 20000 until has mapi_toviMeetingKey 1",
      "echo == saving",
      "save 1",
      "echo == shown",
      "show 1",
      "close 1 discard",
      "echo == end",
  });
  EXPECT_NE(std::string::npos, strOut.find("nobody answers")) << strOut;
  const Json::Value meetings = StoredMeetings();
  ASSERT_EQ(1u, meetings.size()) << strOut;
  const std::string strKey = meetings.getMemberNames()[0];
  const std::string strShown = Section(strOut, "shown");
  EXPECT_EQ(strKey, NamedValue(strShown, "mapi_toviMeetingKey")) << strOut;
  EXPECT_TRUE(ShownToviInfo(strShown).isObject()) << strOut;
  EXPECT_EQ(std::string::npos, Section(strOut, "saving").find("cancelled")) << strOut;
  EXPECT_EQ(1u, Received("1;").size());
}

// The road of a slow first create whose wait ended and a second create answered first: only
// the first wait was left to itself, the client made two meetings, and the item shown under the
// mark names one of them that holds the topic and duration, in its values, invitation and link,
// and not the other; no message. The item's key.
std::string ExpectTheSlowFirstsRoad(const std::string& strOut,
                                    const char* szMark,
                                    const char* szTopic,
                                    const char* szDuration) {
  EXPECT_EQ(1u, e2etest::CountOf(strOut, "nobody answers")) << strOut;
  EXPECT_EQ(2u, e2etest::RequestsStartingWith("1;")) << strOut;
  const Json::Value meetings = e2etest::ReadJsonFile(
      e2etest::fs::path(jvxwin::PrefixPath("meetingclient")) / "meetings.json")["meetings"];
  EXPECT_EQ(2u, meetings.size()) << strOut;
  const std::string strShown = Section(strOut, szMark);
  const std::string strKey = NamedValue(strShown, "mapi_toviMeetingKey");
  EXPECT_TRUE(meetings.isMember(strKey)) << strKey << "\n" << strOut;
  EXPECT_EQ(szDuration, meetings[strKey]["duration"].asString()) << strOut;
  EXPECT_EQ(szTopic, meetings[strKey]["topic"].asString()) << strOut;
  EXPECT_TRUE(ShownToviInfo(strShown).isObject()) << strOut;
  EXPECT_NE(std::string::npos, NamedValue(strShown, "mapi_toviMeeingLink").find(strKey)) << strOut;
  EXPECT_EQ(std::string::npos, strOut.find(kBox)) << strOut;
  for (const std::string& strNumber : meetings.getMemberNames()) {
    if (strNumber != strKey) {
      EXPECT_EQ(std::string::npos, strShown.find(strNumber)) << strNumber << "\n" << strOut;
    }
  }
  return strKey;
}

// The user schedules, the client is slow and the wait ends; the user lengthens the appointment and
// schedules again, and the client answers that create at once, before the first. The item ends
// on one meeting that holds its new time, whichever create's answer its commit took; the other
// meeting is left to the client.
TEST_F(MailAddinRoad, ASecondCreateAnsweredBeforeTheSlowFirstLeavesTheItemsDataOnItsMeeting) {
  Json::Value scenario = m_scenario;
  scenario["faults"]["1"]["delayMs"] = 8000;
  scenario["faults"]["1"]["times"] = 1;
  WriteScenario(scenario);
  m_bUserWaits = false;
  const std::string strOut = Road({
      "new meeting \"Design review\"",
      "set 1 start \"2030-03-05 10:00\"",
      "set 1 end \"2030-03-05 11:00\"",
      "open 1",
      "click inspector 1 tvAptCmdAdd",
      "set 1 end \"2030-03-05 11:30\"",
      e2etest::kWaitForRequests,
      "echo == again",
      "click inspector 1 tvAptCmdAdd",
      "echo == shown",
      "show 1",
      "close 1 save",
      "echo == end",
  });
  ExpectTheSlowFirstsRoad(strOut, "shown", "Design review", "90");
}

// Two appointment windows: in the first the user schedules, the client is slow and the wait
// ends, the window stays open; in the second the user schedules and the client answers the
// second create at once, the first after it. Each item names only a meeting of its own that
// holds its data, in its key, link, invitation and stored values; the first item's next save
// leaves the second's meeting as it was.
TEST_F(MailAddinRoad, TwoWindowsWhoseCreatesAreAnsweredOutOfOrderEachKeepTheirOwnMeeting) {
  Json::Value scenario = m_scenario;
  scenario["faults"]["1"]["delayMs"] = 8000;
  scenario["faults"]["1"]["times"] = 1;
  WriteScenario(scenario);
  m_bUserWaits = false;
  const std::string strOut = Road({
      "new meeting \"Design review\"",
      "set 1 start \"2030-03-05 10:00\"",
      "set 1 end \"2030-03-05 11:00\"",
      "open 1",
      "click inspector 1 tvAptCmdAdd",
      "new meeting \"Budget\"",
      "set 2 start \"2030-03-06 10:00\"",
      "set 2 end \"2030-03-06 11:30\"",
      "open 2",
      e2etest::kWaitForRequests,
      "click inspector 2 tvAptCmdAdd",
      "echo == second",
      "show 2",
      "echo == first",
      "show 1",
      "echo == saving",
      "save 1",
      "echo == saved",
      "show 1",
      "close 2 save",
      "close 1 save",
      "echo == end",
  });
  const std::string strKey = ExpectTheSlowFirstsRoad(strOut, "second", "Budget", "90");
  const std::string strSecond = Section(strOut, "second");
  const Json::Value info = ShownToviInfo(strSecond);
  EXPECT_EQ("Budget", info["meetingTopic"].asString()) << strOut;
  EXPECT_EQ("90", info["meetingDuration"].asString()) << strOut;
  // The first item names none of the two, or one with its own data, and never the second's.
  const Json::Value meetings = StoredMeetings();
  for (const char* szSection : {"first", "saved"}) {
    const std::string strFirst = Section(strOut, szSection);
    EXPECT_EQ(std::string::npos, strFirst.find(strKey)) << szSection << "\n" << strOut;
    const std::string strFirstKey = NamedValue(strFirst, "mapi_toviMeetingKey");
    if (!strFirstKey.empty()) {
      EXPECT_EQ("Design review", meetings[strFirstKey]["topic"].asString()) << strOut;
    }
  }
  EXPECT_EQ(std::string::npos, Section(strOut, "saving").find("cancelled")) << strOut;
  // The first item's save changed nothing of the second's meeting.
  EXPECT_EQ("Budget", StoredMeetings()[strKey]["topic"].asString()) << strOut;
  EXPECT_EQ("90", StoredMeetings()[strKey]["duration"].asString()) << strOut;
}

// An update whose answer the add-in never took: withheld, sent in the client's name by another
// program, or come after the wait ended. The client changed the meeting; the item is marked, so
// that its next save sends the update even when the appointment is back at what the last confirmed
// update said.
struct UnconfirmedUpdate {
  const char* name;
  const char* szFault;
  Json::Value value;
};
std::ostream& operator<<(std::ostream& os, const UnconfirmedUpdate& c) {
  return os << c.name;
}

class AnUnconfirmedUpdate : public MailAddinRoad,
                            public ::testing::WithParamInterface<UnconfirmedUpdate> {};

constexpr char kUpdatePending[] = "mapi_toviUpdatePending";

TEST_P(AnUnconfirmedUpdate, MarksTheItemAndItsNextSaveSendsTheUpdate) {
  const std::string strRoad = ScheduleInWindow();
  const std::string strKey = NamedValue(Section(strRoad, "scheduled"), "mapi_toviMeetingKey");
  ASSERT_FALSE(strKey.empty()) << strRoad;
  const std::string strStart = StoredMeetings()[strKey]["startTime"].asString();
  Json::Value scenario = m_scenario;
  scenario["faults"]["2"][GetParam().szFault] = GetParam().value;
  scenario["faults"]["2"]["times"] = 1;  // the next update is answered
  WriteScenario(scenario);
  m_bUserWaits = false;
  const std::string strOut = Road({
      "open 1",
      "set 1 start \"2030-03-05 14:00\"",
      "set 1 end \"2030-03-05 15:00\"",
      "echo == moving",
      "save 1",
      "echo == marked",
      "show 1",
      // Back at the time of the last confirmed update: nothing changed since.
      "set 1 start \"2030-03-05 10:00\"",
      "set 1 end \"2030-03-05 11:00\"",
      "echo == saving",
      "save 1",
      "echo == shown",
      "show 1",
      "close 1",
      "echo == end",
  });
  EXPECT_NE(std::string::npos, Section(strOut, "moving").find("Write cancelled")) << strOut;
  EXPECT_FALSE(NamedValue(Section(strOut, "marked"), kUpdatePending).empty()) << strOut;
  EXPECT_EQ(2u, Received("2;").size()) << strOut;
  EXPECT_EQ(std::string::npos, Section(strOut, "saving").find("cancelled")) << strOut;
  EXPECT_TRUE(NamedValue(Section(strOut, "shown"), kUpdatePending).empty()) << strOut;
  EXPECT_EQ(strStart, StoredMeetings()[strKey]["startTime"].asString());
  const Json::Value item = StoreItem("Calendar", "Design review");
  ASSERT_TRUE(item.isObject());
  EXPECT_TRUE(StoredNamed(item, kUpdatePending).second.empty());
}

INSTANTIATE_TEST_SUITE_P(Faults,
                         AnUnconfirmedUpdate,
                         ::testing::Values(UnconfirmedUpdate{"withheld", "neverAnswer", true},
                                           UnconfirmedUpdate{"forged", "forgedSender", true},
                                           // past the wait dialog's patience
                                           UnconfirmedUpdate{"late", "delayMs", 8000}),
                         [](const auto& info) { return std::string(info.param.name); });

// The settings click on the saved item's window.
const std::vector<std::string> kSettingsClick = {"open 1", "echo == settings",
                                                 "click inspector 1 tvAptCmdSetting", "echo == end",
                                                 "close 1 discard"};

// A save and a settings click where no window can be made: each tells the user at once that the
// client cannot be reached, the save is cancelled, and no wait is left to the user's Cancel.
void ExpectToldTheClientCannotBeReached(const std::string& strOut, const std::string& strSettings) {
  EXPECT_TRUE(HasBox(Section(strOut, "saving"), kUnreachable)) << strOut;
  EXPECT_NE(std::string::npos, Section(strOut, "saving").find("save cancelled")) << strOut;
  EXPECT_TRUE(HasBox(Section(strSettings, "settings"), kUnreachable)) << strSettings;
  for (const std::string* pOut : {&strOut, &strSettings}) {
    EXPECT_EQ(std::string::npos, pOut->find("event wait ended")) << *pOut;
  }
}

// The files of the prefix a road must leave as they were, by path.
std::map<std::string, std::string> FilesUnder(const std::vector<e2etest::fs::path>& vecDirs) {
  std::map<std::string, std::string> out;
  for (const e2etest::fs::path& dir : vecDirs) {
    for (const auto& entry : e2etest::fs::recursive_directory_iterator(dir)) {
      // A lock file holds the pid of whoever holds it.
      if (entry.is_regular_file() && entry.path().extension() != ".lock") {
        std::ifstream in(entry.path(), std::ios::binary);
        out[entry.path().string()] = std::string((std::istreambuf_iterator<char>(in)), {});
      }
    }
  }
  return out;
}

// No window of the desktop can be published (a full disk or a read-only prefix stand for it:
// a file where the folder was), so no wait dialog can be made and no client is heard from. The
// save and the settings click say so at once, and no file is lost or torn.
TEST_F(MailAddinRoad, AWindowFolderThatCannotBeWrittenEndsTheSaveWithAMessage) {
  const std::string strRoad = ScheduleInWindow();
  ASSERT_FALSE(NamedValue(Section(strRoad, "scheduled"), "mapi_toviMeetingKey").empty());
  e2etest::EndClientsStartedFrom(m_install.strProgram);
  const std::vector<e2etest::fs::path> vecKept = {prefix() / "mailclient", prefix() / "registry"};
  const auto before = FilesUnder(vecKept);
  const e2etest::fs::path windows = jvxwin::DesktopPath("windows");
  e2etest::fs::remove_all(windows);
  { std::ofstream(windows) << "not a folder"; }
  const std::string strOut = MoveAndSave();
  const std::string strSettings = Road(kSettingsClick);
  e2etest::fs::remove(windows);
  ExpectToldTheClientCannotBeReached(strOut, strSettings);
  EXPECT_EQ(before, FilesUnder(vecKept));
}

}  // namespace

namespace {

// The prefix's folders on a small disk of their own, in a mount namespace of this process (and
// the programs it starts), so nothing outside sees it and it goes with the process. Needs the
// right to mount; without it the test is skipped.
class CPrefixOnOwnDisk {
 public:
  explicit CPrefixOnOwnDisk(const e2etest::fs::path& prefix) : m_disk(prefix.string() + ".disk") {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return;
    }
    e2etest::fs::create_directories(m_disk);
    if (mount("jvxdisk", m_disk.c_str(), "tmpfs", 0, "size=64m") != 0) {
      return;
    }
    for (const auto& entry : e2etest::fs::directory_iterator(prefix)) {
      // The programs' folders are only read, and their files are too large for the disk.
      if (!entry.is_directory() ||
          entry.path().filename().string().rfind("Program Files", 0) == 0) {
        continue;
      }
      const e2etest::fs::path copy = m_disk / entry.path().filename();
      CopyTree(entry.path(), copy);
      if (mount(copy.c_str(), entry.path().c_str(), nullptr, MS_BIND, nullptr) != 0) {
        return;
      }
      m_vecBound.push_back(entry.path());
    }
    m_bReady = true;
  }
  ~CPrefixOnOwnDisk() {
    for (auto it = m_vecBound.rbegin(); it != m_vecBound.rend(); ++it) {
      umount2(it->c_str(), MNT_DETACH);
    }
    umount2(m_disk.c_str(), MNT_DETACH);
    std::error_code ec;
    e2etest::fs::remove_all(m_disk, ec);
  }
  bool IsReady() const { return m_bReady; }

  // Folders, files and links; the sockets of programs that have ended are left behind.
  static void CopyTree(const e2etest::fs::path& from, const e2etest::fs::path& to) {
    e2etest::fs::create_directories(to);
    for (const auto& entry : e2etest::fs::recursive_directory_iterator(from)) {
      const e2etest::fs::path target = to / e2etest::fs::relative(entry.path(), from);
      if (entry.is_symlink()) {
        e2etest::fs::copy_symlink(entry.path(), target);
      } else if (entry.is_directory()) {
        e2etest::fs::create_directories(target);
      } else if (entry.is_regular_file()) {
        e2etest::fs::copy_file(entry.path(), target);
      }
    }
  }

  // Writes a file of filler until the disk has no byte left.
  bool Fill() {
    const int fd = open((m_disk / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) {
      return false;
    }
    const std::string block(1 << 16, 'x');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    for (size_t n = 4096; n > 0; n /= 2) {
      while (write(fd, block.data(), n) > 0) {
      }
    }
    const bool bFull = errno == ENOSPC;
    close(fd);
    return bFull;
  }
  // Makes every folder of the prefix read-only.
  bool MakeReadOnly() {
    for (const e2etest::fs::path& dir : m_vecBound) {
      if (mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        return false;
      }
    }
    return true;
  }

 private:
  e2etest::fs::path m_disk;
  std::vector<e2etest::fs::path> m_vecBound;
  bool m_bReady = false;
};

class FullOrReadOnlyPrefix : public MailAddinRoad, public ::testing::WithParamInterface<bool> {};

// A meeting saved, then the prefix's disk full or read-only: moving it, the settings window's OK
// and scheduling a new meeting each end with the client's message of why, the save is cancelled,
// and no file is lost or torn.
TEST_P(FullOrReadOnlyPrefix, TheSaveAndTheSettingsSayWhyAndNothingIsTorn) {
  const std::string strRoad = ScheduleInWindow();
  ASSERT_FALSE(NamedValue(Section(strRoad, "scheduled"), "mapi_toviMeetingKey").empty());
  e2etest::EndClientsStartedFrom(m_install.strProgram);
  CPrefixOnOwnDisk disk(prefix());
  if (!disk.IsReady()) {
    GTEST_SKIP() << "this process may not mount a disk of its own";
  }
  const std::vector<e2etest::fs::path> vecKept = {prefix() / "mailclient", prefix() / "registry"};
  const auto before = FilesUnder(vecKept);
  ASSERT_TRUE(GetParam() ? disk.MakeReadOnly() : disk.Fill());
  const std::string strOut = MoveAndSave();
  const std::string strSettings = Road(kSettingsClick);
  const std::string strSchedule =
      Road({"new meeting \"Budget\"", "set 2 start \"2030-03-06 10:00\"",
            "set 2 end \"2030-03-06 11:00\"", "open 2", "echo == schedule",
            "click inspector 2 tvAptCmdAdd", "echo == shown", "show 2", "echo == end",
            "close 2 discard"});
  // The desktop works on such a disk as on any other: the client comes up and tells why it could
  // not keep the move, and the save is cancelled; the settings window opens, and its OK, which
  // updates the meeting, is told the same. Nothing says the client cannot be reached.
  const std::string strCause = GetParam() ? "its folder cannot be written" : "the disk is full";
  const std::string strNotKept = "Tovi Meetings could not save the meeting: " + strCause + ".";
  EXPECT_TRUE(HasBox(Section(strOut, "saving"), strNotKept)) << strOut;
  EXPECT_NE(std::string::npos, Section(strOut, "saving").find("save cancelled")) << strOut;
  EXPECT_NE(std::string::npos, Section(strSettings, "settings").find("DUIMainFrame"))
      << strSettings;
  EXPECT_TRUE(HasBox(Section(strSettings, "settings"), strNotKept)) << strSettings;
  // A new meeting scheduled there is told the same, and its item is left as it was.
  EXPECT_TRUE(HasBox(Section(strSchedule, "schedule"), strNotKept)) << strSchedule;
  EXPECT_TRUE(NamedValue(Section(strSchedule, "shown"), "mapi_toviMeetingKey").empty())
      << strSchedule;
  EXPECT_NE(std::string::npos, Section(strSchedule, "shown").find("body: \n")) << strSchedule;
  for (const std::string* pOut : {&strOut, &strSettings, &strSchedule}) {
    EXPECT_EQ(std::string::npos, pOut->find(kUnreachable)) << *pOut;
    EXPECT_EQ(std::string::npos, pOut->find("event wait ended")) << *pOut;
  }
  EXPECT_EQ(before, FilesUnder(vecKept));
}

INSTANTIATE_TEST_SUITE_P(Disk,
                         FullOrReadOnlyPrefix,
                         ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "readOnly" : "full"; });

}  // namespace
