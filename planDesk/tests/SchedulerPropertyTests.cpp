// The scheduler object as a user and the meeting client play it: changes of the appointment and
// of its settings, saves, cancelled waits and reopened windows, with the client's answers given
// at once, later, out of order, twice or never. Whatever the road, once it is quiet a save
// leaves the item on one meeting of the client, and that meeting holds the item's data.

#include <dui/Automation.h>
#include <gtest/gtest.h>
#include <jvxtest/Property.h>
#include <rapidcheck.h>
#include <rapidcheck/state.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "SchedulerTestSupport.h"
#include "ToviService.h"
#include "scheduler/MeetingInfo.h"

namespace actiontest {
namespace {

const char* const kRoadSubjects[] = {"Design review", "Budget", "Retro"};
const char* const kRoadDurations[] = {"30", "60", "90"};
const char* const kRoadPasswords[] = {"8642", "1357", "9090"};

// What the user has made of the item: the appointment and its settings as they stand.
struct SItemModel {
  int nSubject = 0;
  int nDuration = 0;
  int nPassword = 0;
  bool bDeleted = false;  // the user deleted the item: nothing more is done with it
};

// What happens at one look at a wait dialog: the client answers the oldest or the newest of
// the requests it holds (once, or twice), it holds them all a while longer, or the user cancels.
enum class EWaitStep { kAnswerOldest, kAnswerNewest, kAnswerTwice, kHold, kCancel };

std::ostream& operator<<(std::ostream& os, EWaitStep e) {
  static const char* const kNames[] = {"oldest", "newest", "twice", "hold", "cancel"};
  return os << kNames[static_cast<int>(e)];
}

std::string ApptJson(const SItemModel& m) {
  return std::string("{\"duration\":\"") + kRoadDurations[m.nDuration] +
         "\",\"startTime\":\"1767225600\",\"subject\":\"" + kRoadSubjects[m.nSubject] + "\"}";
}

std::string SettingJson(int nPassword) {
  return std::string("{\"meetingPassword\":\"") + kRoadPasswords[nPassword] + "\"}\n";
}

// A user who waits for a wait dialog between the road's steps.
void WaitingUser(DuiLib::Automation::CSession& s) {
  s.Wait(10);
}

// The item in its window, the scheduler object that serves it, and the client's answers the
// road holds back: the commits' and updates' answers, which the client withholds and the road
// gives in its name, in whatever order the road says.
class CSchedulerRoad {
 public:
  CSchedulerRoad(CWindowScript& window, std::function<void()> endClient)
      : m_window(window), m_endClient(std::move(endClient)) {
    Reopen(SItemModel());
  }
  ~CSchedulerRoad() { DuiLib::Automation::RegisterDriver("#32770/300", WaitingUser); }
  CSchedulerRoad(const CSchedulerRoad&) = delete;
  CSchedulerRoad& operator=(const CSchedulerRoad&) = delete;

  // The window closed and opened again: a new object, given the key the item stores.
  void Reopen(const SItemModel& m) {
    m_p.Release();
    m_sink.m_got.clear();
    EXPECT_EQ(S_OK, jvxwin::CComObject<CToviScheduler>::CreateInstance(&m_p.p));
    if (!m_p) {
      return;
    }
    m_p->AddRef();
    m_p->Advise(&m_sink);
    const std::string strTovi = m_strItemKey.empty() ? std::string("{\"meetingKey\":null}")
                                                     : "{\"meetingKey\":\"" + m_strItemKey + "\"}";
    m_p->SetMeetingInfo(CComBSTR(Wide(strTovi).c_str()), CComBSTR(Wide(ApptJson(m)).c_str()));
  }
  void Change(const SItemModel& m) {
    m_p->SetMeetingInfo(nullptr, CComBSTR(Wide(ApptJson(m)).c_str()));
  }
  // A save (or the settings confirmed, bShow) with what the client and the user do at each look
  // at its wait dialogs; past those the client answers the oldest (or the newest) request it
  // holds, and when it holds none for a while the user cancels.
  HRESULT Save(const SItemModel& m,
               bool bShow,
               const std::vector<EWaitStep>& steps,
               bool bNewestFirst = false) {
    m_window.strModel = SettingJson(m.nPassword);
    m_window.endCodes = {1};
    std::deque<EWaitStep> plan(steps.begin(), steps.end());
    int nIdle = 0;
    int nLook = 0;
    // Answers an earlier save left with the client are held from the first look: the plan
    // waits for this save's own request, so its "newest" is this save's and not the earlier.
    const size_t nWithheldBefore = Held().all.size();
    DuiLib::Automation::RegisterDriver("#32770/300", [&](DuiLib::Automation::CSession& s) {
      // The plan's steps are taken at every other look once this save's request is held.
      const SHeld h = Held();
      const bool bHolding = !h.held.empty() && h.all.size() > nWithheldBefore;
      const int nThisLook = bHolding ? ++nLook : nLook;
      EWaitStep step = bNewestFirst ? EWaitStep::kAnswerNewest : EWaitStep::kAnswerOldest;
      if (bHolding && !plan.empty()) {
        step = EWaitStep::kHold;
        if (nThisLook % 2 == 0) {
          step = plan.front();
          plan.pop_front();
        }
      } else if (!bHolding || nThisLook % 4 != 0) {
        // Past the plan the client's answers come apart, a few looks from each other.
        step = EWaitStep::kHold;
      }
      if (step == EWaitStep::kCancel) {
        s.Click("2");
        return;
      }
      if (step == EWaitStep::kHold && bHolding) {
        nIdle = 0;
      } else if (step == EWaitStep::kHold) {
        if (++nIdle > 60) {
          s.Click("2");  // the user gives up on a wait nobody will end
          return;
        }
      } else if (Answer(step)) {
        nIdle = 0;
      } else if (++nIdle > 60) {
        s.Click("2");
        return;
      }
      s.Wait(10);
    });
    const HRESULT hr = m_p->Commit(0, bShow ? SHOW_SETTING_ANYWAY : NOT_SHOW_SETTING);
    DuiLib::Automation::RegisterDriver("#32770/300", WaitingUser);
    if (hr == S_OK) {
      m_strItemKey = U8(m_p->MeetingKey());
    }
    TakeNotices();
    return hr;
  }
  // The user deletes the item: its meeting is deleted at the client, or the user is told it
  // was not. A save the client never confirmed left the item with no meeting to delete.
  void Delete() {
    const std::string strKey = m_strItemKey;
    jvxwin::ClearMessageBoxHistory();
    const HRESULT hr = m_p->Delete(0);
    TakeNotices();
    const bool bTold = !jvxwin::MessageBoxHistory().empty();
    if (strKey.empty()) {
      RC_ASSERT(hr == S_OK);
      return;
    }
    RC_TAG(hr == S_OK ? "a meeting deleted" : "a delete told as failed");
    RC_ASSERT(hr == S_OK || bTold);
    if (hr == S_OK) {
      RC_ASSERT(!ClientMeetings().isMember(strKey));
    }
  }
  // The client ends: the answers it held never come. The next request starts it again.
  void ClientDies() {
    m_endClient();
    for (size_t n : Held().held) {
      m_given.insert(n);
    }
    Pump();
    TakeNotices();
  }
  // The client answers between the user's steps; the service's passes run.
  void ClientAnswers(EWaitStep step) {
    Answer(step);
    Pump();
    TakeNotices();
  }
  // The add-in keeps a key it is told of while the item has none.
  void TakeNotices() {
    for (const auto& [nType, strKey] : m_sink.m_got) {
      if (nType == MEETING_KEY_KEPT && m_strItemKey.empty()) {
        m_strItemKey = strKey;
      }
    }
    m_sink.m_got.clear();
  }
  static void Pump() {
    WaitUntil([] { return false; }, std::chrono::milliseconds(40));
  }

  const std::string& ItemKey() const { return m_strItemKey; }
  CToviScheduler& Scheduler() { return *m_p; }

 private:
  // Gives one of the answers the client holds; false when it holds none.
  // The answers the client holds back, by their place among all it withheld in this road.
  struct SHeld {
    std::vector<std::pair<unsigned, std::string>> all;
    std::vector<size_t> held;
  };
  SHeld Held() const {
    SHeld h;
    for (const Json::Value& line : TranscriptLines("note")) {
      const unsigned nAction = line["action"].asUInt();
      if ((nAction == 1 || nAction == 2) && line["note"].asString() == "withheld") {
        h.all.emplace_back(nAction, line["text"].asString());
      }
    }
    for (size_t i = 0; i < h.all.size(); ++i) {
      if (m_given.count(i) == 0) {
        h.held.push_back(i);
      }
    }
    return h;
  }
  bool Answer(EWaitStep step) {
    const SHeld h = Held();
    const auto& all = h.all;
    const auto& held = h.held;
    if (held.empty()) {
      return false;
    }
    const size_t n = step == EWaitStep::kAnswerNewest ? held.back() : held.front();
    m_given.insert(n);
    const W strText = Wide(all[n].second);
    g_pToviService->IPCActionReceived(all[n].first, strText.c_str());
    if (step == EWaitStep::kAnswerTwice) {
      g_pToviService->IPCActionReceived(all[n].first, strText.c_str());
    }
    return true;
  }

  CWindowScript& m_window;
  std::function<void()> m_endClient;
  std::set<size_t> m_given;
  CKeptKeySink m_sink;
  jvxwin::CComPtr<jvxwin::CComObject<CToviScheduler>> m_p;
  std::string m_strItemKey;
};

// The item's meeting at the client holds the item's data: its topic, duration and passcode.
void CheckItemsMeeting(const SItemModel& m, CSchedulerRoad& road) {
  const std::string strKey = road.ItemKey();
  RC_ASSERT(!strKey.empty());
  RC_ASSERT(U8(road.Scheduler().MeetingKey()) == strKey);
  const Json::Value meetings = ClientMeetings();
  RC_ASSERT(meetings.isMember(strKey));
  const Json::Value& meeting = meetings[strKey];
  RC_ASSERT(meeting["topic"].asString() == std::string(kRoadSubjects[m.nSubject]));
  RC_ASSERT(meeting["duration"].asString() == std::string(kRoadDurations[m.nDuration]));
  RC_ASSERT(meeting["setting"]["meetingPassword"].asString() ==
            std::string(kRoadPasswords[m.nPassword]));
  CMeetingInfo shown;
  RC_ASSERT(shown.ParseFromPBString(road.Scheduler().MeetingPB()));
  RC_ASSERT(U8(shown.m_strMeetingKey) == strKey);
  RC_ASSERT(U8(shown.m_strSubject) == std::string(kRoadSubjects[m.nSubject]));
}

// Once the road is quiet (the answers still held are never given), the user saves until a save
// goes through; the item then names a meeting of the client that holds its data.
void CheckQuietItem(const SItemModel& m, CSchedulerRoad& road) {
  CSchedulerRoad::Pump();
  if (m.bDeleted) {
    return;  // checked when deleted; what the client still holds is an orphan
  }
  HRESULT hr = E_FAIL;
  for (int nTry = 0; nTry < 3 && hr != S_OK; ++nTry) {
    hr = road.Save(m, false, {});
  }
  RC_ASSERT(hr == S_OK);
  CheckItemsMeeting(m, road);
}

using RoadCommand = rc::state::Command<SItemModel, CSchedulerRoad>;

// One of the three subjects, durations or passcodes. Not gen::inRange: it narrows its range
// with the generator's size, and at a road's size it gives only the first, so no change changed.
rc::Gen<int> GenChoice() {
  return rc::gen::element(0, 1, 2);
}

// Each command has a constructor that generates it and one that states it, for the roads
// replayed alone.
struct ChangeAppointment : RoadCommand {
  void checkPreconditions(const SItemModel& m) const override { RC_PRE(!m.bDeleted); }
  ChangeAppointment() : nSubject(*GenChoice()), nDuration(*GenChoice()) {}
  ChangeAppointment(int subject, int duration) : nSubject(subject), nDuration(duration) {}
  int nSubject;
  int nDuration;
  void apply(SItemModel& m) const override {
    m.nSubject = nSubject;
    m.nDuration = nDuration;
  }
  void run(const SItemModel& m, CSchedulerRoad& road) const override {
    SItemModel next = m;
    apply(next);
    road.Change(next);
  }
  void show(std::ostream& os) const override {
    os << "change " << kRoadSubjects[nSubject] << " " << kRoadDurations[nDuration];
  }
};

struct SaveItem : RoadCommand {
  void checkPreconditions(const SItemModel& m) const override { RC_PRE(!m.bDeleted); }
  SaveItem()
      : bSettings(*rc::gen::arbitrary<bool>()),
        nPassword(*GenChoice()),
        steps(
            *rc::gen::resize(4,
                             rc::gen::container<std::vector<EWaitStep>>(
                                 rc::gen::weightedElement<EWaitStep>({{2, EWaitStep::kAnswerOldest},
                                                                      {2, EWaitStep::kAnswerNewest},
                                                                      {1, EWaitStep::kAnswerTwice},
                                                                      {4, EWaitStep::kHold},
                                                                      {2, EWaitStep::kCancel}})))),
        bNewestFirst(*rc::gen::arbitrary<bool>()) {}
  SaveItem(bool settings, int password, std::vector<EWaitStep> vecSteps, bool newestFirst)
      : bSettings(settings),
        nPassword(password),
        steps(std::move(vecSteps)),
        bNewestFirst(newestFirst) {}
  // The settings window confirmed with another passcode, or a plain save.
  bool bSettings;
  int nPassword;
  std::vector<EWaitStep> steps;
  bool bNewestFirst;
  void apply(SItemModel& m) const override {
    if (bSettings) {
      m.nPassword = nPassword;
    }
  }
  void run(const SItemModel& m, CSchedulerRoad& road) const override {
    SItemModel next = m;
    apply(next);
    // A save that went through leaves the item on a meeting with its data, unless the client
    // has not confirmed an update yet (the next save sends it).
    const bool bClientGone = !IsToviClientWindowPresent();
    const HRESULT hr = road.Save(next, bSettings, steps, bNewestFirst);
    if (bClientGone && hr == S_OK) {
      RC_TAG("a save started the client again");
    }
    if (hr == S_OK && !road.Scheduler().IsUpdateUnconfirmed()) {
      CheckItemsMeeting(next, road);
    }
  }
  void show(std::ostream& os) const override {
    os << (bSettings ? std::string("settings ") + kRoadPasswords[nPassword] : "save") << " [";
    for (EWaitStep step : steps) {
      os << " " << step;
    }
    os << " ]" << (bNewestFirst ? " then newest first" : "");
  }
};

struct CloseAndReopen : RoadCommand {
  void checkPreconditions(const SItemModel& m) const override { RC_PRE(!m.bDeleted); }
  void run(const SItemModel& m, CSchedulerRoad& road) const override { road.Reopen(m); }
  void show(std::ostream& os) const override { os << "reopen"; }
};

struct ClientDies : RoadCommand {
  void run(const SItemModel&, CSchedulerRoad& road) const override { road.ClientDies(); }
  void show(std::ostream& os) const override { os << "client dies"; }
};

struct DeleteItem : RoadCommand {
  void checkPreconditions(const SItemModel& m) const override { RC_PRE(!m.bDeleted); }
  void apply(SItemModel& m) const override { m.bDeleted = true; }
  void run(const SItemModel&, CSchedulerRoad& road) const override { road.Delete(); }
  void show(std::ostream& os) const override { os << "delete"; }
};

struct ClientAnswers : RoadCommand {
  ClientAnswers()
      : step(*rc::gen::element(EWaitStep::kAnswerOldest,
                               EWaitStep::kAnswerNewest,
                               EWaitStep::kAnswerTwice)) {}
  explicit ClientAnswers(EWaitStep e) : step(e) {}
  EWaitStep step;
  void run(const SItemModel&, CSchedulerRoad& road) const override { road.ClientAnswers(step); }
  void show(std::ostream& os) const override { os << "client answers " << step; }
};

class SchedulerRoadTest : public SchedulerTest {
 protected:
  void SetUp() override {
    SchedulerTest::SetUp();
    Json::Value scenario(Json::objectValue);
    scenario["faults"]["1"]["neverAnswer"] = true;
    scenario["faults"]["2"]["neverAnswer"] = true;
    RunClient("7.2.0.0", scenario);
  }
  // Each road reads only its own requests and answers: the client appends to its transcript,
  // which starts empty again here.
  static void StartTranscriptAfresh() {
    std::error_code ec;  // none yet before the first request
    std::filesystem::resize_file(jvxwin::PrefixPath("meetingclient") + "/transcript.jsonl", 0, ec);
  }
  // Plays a road from a fresh item and checks it once quiet.
  void PlayRoad(const std::vector<std::shared_ptr<const RoadCommand>>& road) {
    m_window = CWindowScript();
    StartTranscriptAfresh();
    CSchedulerRoad sut(m_window, [this] {
      m_client.Stop();
      toviclient::testing::EndClientsStartedFrom(m_install.strProgram);
    });
    SItemModel model;
    rc::state::runAll(road, model, sut);
    for (const auto& pCommand : road) {
      pCommand->apply(model);
    }
    CheckQuietItem(model, sut);
  }
  // The same outside the property, a failure reported to the test.
  void ReplayRoad(const std::vector<std::shared_ptr<const RoadCommand>>& road) {
    try {
      PlayRoad(road);
    } catch (const rc::detail::CaseResult& result) {
      ADD_FAILURE() << result.description;
    }
  }
};

TEST_F(SchedulerRoadTest, AQuietItemIsOnOneMeetingThatHoldsItsData) {
  jvxtest::CheckProperty(
      [this] {
        // Roads of up to about sixteen steps: longer ones repeat what shorter ones reach.
        PlayRoad(*rc::gen::resize(
            16, rc::state::gen::commands(
                    SItemModel(),
                    rc::state::gen::execOneOfWithArgs<ChangeAppointment, ChangeAppointment,
                                                      SaveItem, SaveItem, SaveItem, CloseAndReopen,
                                                      ClientAnswers, ClientDies, DeleteItem>())));
      },
      100);
}

// Roads the property found, replayed alone.
TEST_F(SchedulerRoadTest, ShrunkRoadsLeaveTheItemOnAMeetingWithItsData) {
  using S = EWaitStep;
  using Road = std::vector<std::shared_ptr<const RoadCommand>>;
  // The user cancels the wait while the client holds the create, lengthens the meeting and
  // saves; the client answers the second create first, then the first, which the second
  // commit takes: the meeting it ends on is updated with the item's data.
  ReplayRoad(Road{std::make_shared<SaveItem>(false, 0, std::vector<S>{S::kCancel}, false),
                  std::make_shared<ChangeAppointment>(0, 2),
                  std::make_shared<SaveItem>(false, 0, std::vector<S>{}, true)});
  // The same with another passcode confirmed in the settings in place of the change.
  ReplayRoad(Road{std::make_shared<SaveItem>(false, 0, std::vector<S>{S::kCancel}, false),
                  std::make_shared<SaveItem>(true, 2, std::vector<S>{}, true)});
  // The window is closed and opened again between the two: the first create's answer, which
  // nobody waits for any more, is taken by the second commit.
  ReplayRoad(Road{std::make_shared<SaveItem>(false, 0, std::vector<S>{S::kCancel}, false),
                  std::make_shared<CloseAndReopen>(),
                  std::make_shared<SaveItem>(true, 2, std::vector<S>{}, false)});
}

}  // namespace
}  // namespace actiontest
