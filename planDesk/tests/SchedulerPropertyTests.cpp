// Two or three open items, each with its scheduler object, over the one request service, as a
// user and the meeting client play them: changes of the appointments and of their settings,
// saves, cancelled waits, reopened windows and deletions, with the client's answers given at
// once, later, out of order, several in one pass, twice or never, or the client ending. Whatever
// the road, a save whose requests were all answered ends without the user's Cancel, and once
// the road is quiet each item is on one meeting of its own that holds its data; every other
// meeting of the client was left by a create whose wait ended first, or that was out together
// with another create, or by a deletion the user was told had failed.

#include <dui/Automation.h>
#include <gtest/gtest.h>
#include <jvxtest/Property.h>
#include <rapidcheck.h>
#include <rapidcheck/state.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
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

// Each item's subjects are its own, so that a meeting holding another item's data shows.
const char* const kItemSubjects[3][3] = {{"Design review", "Design sync", "Design demo"},
                                         {"Budget", "Budget plan", "Budget close"},
                                         {"Retro", "Retro notes", "Retro actions"}};
const char* const kRoadDurations[] = {"30", "60", "90"};
const char* const kRoadPasswords[] = {"8642", "1357", "9090"};

// What the user has made of one item: the appointment and its settings as they stand.
struct SItemModel {
  int nSubject = 0;
  int nDuration = 0;
  int nPassword = 0;
  bool bDeleted = false;  // the user deleted the item: nothing more is done with it
};

// The items of the road.
struct SRoadModel {
  std::vector<SItemModel> items;
};

// What happens at one look at a wait dialog: the client answers the oldest or the newest of
// the requests it holds (once, or twice), or all of them back to back in one pass of the
// service (oldest or newest first), it holds them all a while longer, or the user cancels.
enum class EWaitStep {
  kAnswerOldest,
  kAnswerNewest,
  kAnswerTwice,
  kAnswerAll,
  kAnswerAllNewestFirst,
  kHold,
  kCancel
};

std::ostream& operator<<(std::ostream& os, EWaitStep e) {
  static const char* const kNames[] = {"oldest",           "newest", "twice", "all",
                                       "all newest first", "hold",   "cancel"};
  return os << kNames[static_cast<int>(e)];
}

std::string ApptJson(size_t nItem, const SItemModel& m) {
  return std::string("{\"duration\":\"") + kRoadDurations[m.nDuration] +
         "\",\"startTime\":\"1767225600\",\"subject\":\"" + kItemSubjects[nItem][m.nSubject] +
         "\"}";
}

std::string SettingJson(int nPassword) {
  return std::string("{\"meetingPassword\":\"") + kRoadPasswords[nPassword] + "\"}\n";
}

// A user who waits for a wait dialog between the road's steps.
void WaitingUser(DuiLib::Automation::CSession& s) {
  s.Wait(10);
}

// The number of the meeting a create answer names ("number;link").
std::string NumberOf(const std::string& strAnswer) {
  return strAnswer.substr(0, strAnswer.find(';'));
}

// How many looks at a wait with nothing left to answer it anywhere make it one that outlived
// every answer: the state is then still, so the count only rules out a look between two steps.
constexpr int kStillLooks = 50;
// A wait that never ends though answers still come is ended by the user after this many looks.
constexpr int kLookLimit = 6000;

// The items in their windows, the scheduler object that serves each, and the client's answers
// the road holds back: the commits' and updates' answers, which the client withholds and the
// road gives in its name, in whatever order the road says.
class CSchedulerRoad {
 public:
  CSchedulerRoad(CWindowScript& window, std::function<void()> endClient, size_t nItems)
      : m_window(window), m_endClient(std::move(endClient)), m_items(nItems) {
    for (size_t i = 0; i < nItems; ++i) {
      Reopen(i, SItemModel());
    }
  }
  ~CSchedulerRoad() { DuiLib::Automation::RegisterDriver("#32770/300", WaitingUser); }
  CSchedulerRoad(const CSchedulerRoad&) = delete;
  CSchedulerRoad& operator=(const CSchedulerRoad&) = delete;

  // The item's window closed and opened again: a new object, given the key the item stores.
  void Reopen(size_t nItem, const SItemModel& m) {
    SItem& item = m_items[nItem];
    item.p.Release();
    item.sink.m_got.clear();
    EXPECT_EQ(S_OK, jvxwin::CComObject<CToviScheduler>::CreateInstance(&item.p.p));
    if (!item.p) {
      return;
    }
    item.p->AddRef();
    item.p->Advise(&item.sink);
    const std::string strTovi = item.strKey.empty() ? std::string("{\"meetingKey\":null}")
                                                    : "{\"meetingKey\":\"" + item.strKey + "\"}";
    item.p->SetMeetingInfo(CComBSTR(Wide(strTovi).c_str()),
                           CComBSTR(Wide(ApptJson(nItem, m)).c_str()));
  }
  void Change(size_t nItem, const SItemModel& m) {
    m_items[nItem].p->SetMeetingInfo(nullptr, CComBSTR(Wide(ApptJson(nItem, m)).c_str()));
  }
  // A save (or the settings confirmed, bShow) with what the client and the user do at each look
  // at its wait dialogs; past those the client answers the oldest (or the newest) request it
  // holds. A wait that outlives every answer fails the road.
  HRESULT Save(size_t nItem,
               const SItemModel& m,
               bool bShow,
               const std::vector<EWaitStep>& steps,
               bool bNewestFirst = false) {
    m_window.strModel = SettingJson(m.nPassword);
    m_window.endCodes = {1};
    std::deque<EWaitStep> plan(steps.begin(), steps.end());
    int nLook = 0;
    int nStill = 0;
    int nLooks = 0;
    const char* szStuck = nullptr;
    // Answers an earlier save left with the client are held from the first look: the plan
    // waits for this save's own request, so its "newest" is this save's and not the earlier.
    const size_t nWithheldBefore = Held().all.size();
    const size_t nCreatesBefore = Creates().size();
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
      const bool bAnswered = step != EWaitStep::kHold && Answer(step);
      // Nothing is held, the client has every request answered and the service has nothing to
      // send or hand over: the wait is for nothing, and stays so.
      if (!bAnswered && h.held.empty() && ClientIdle() && ServiceIdle()) {
        if (++nStill > kStillLooks) {
          szStuck = "a save whose requests were all answered waits for the user's Cancel";
          s.Click("2");
          return;
        }
      } else {
        nStill = 0;
      }
      if (++nLooks > kLookLimit) {
        szStuck = "a wait never ended";
        s.Click("2");
        return;
      }
      s.Wait(10);
    });
    const HRESULT hr = m_items[nItem].p->Commit(0, bShow ? SHOW_SETTING_ANYWAY : NOT_SHOW_SETTING);
    DuiLib::Automation::RegisterDriver("#32770/300", WaitingUser);
    const std::vector<std::string> creates = Creates();
    for (size_t i = nCreatesBefore; i < creates.size(); ++i) {
      m_mapCreateSaved[NumberOf(creates[i])] = hr == S_OK;
    }
    if (szStuck) {
      RC_FAIL(szStuck);
    }
    if (hr == S_OK) {
      m_items[nItem].strKey = U8(m_items[nItem].p->MeetingKey());
    }
    TakeNotices();
    return hr;
  }
  // The user deletes the item: its meeting is deleted at the client, or the user is told it
  // was not. A save the client never confirmed left the item with no meeting to delete.
  void Delete(size_t nItem) {
    SItem& item = m_items[nItem];
    const std::string strKey = item.strKey;
    jvxwin::ClearMessageBoxHistory();
    const HRESULT hr = item.p->Delete(0);
    TakeNotices();
    const bool bTold = !jvxwin::MessageBoxHistory().empty();
    item.bDeleted = true;
    if (strKey.empty()) {
      RC_ASSERT(hr == S_OK);
      return;
    }
    RC_TAG(hr == S_OK ? "a meeting deleted" : "a delete told as failed");
    RC_ASSERT(hr == S_OK || bTold);
    if (hr == S_OK) {
      RC_ASSERT(!ClientMeetings().isMember(strKey));
    } else {
      m_setToldNotDeleted.insert(strKey);
    }
  }
  // The client ends: the answers it held never come. The next request starts it again.
  void ClientDies() {
    m_endClient();
    for (size_t n : Held().held) {
      m_given.insert(n);
    }
    // What the ended client took and never answered is lost with it.
    m_nLost = Unanswered();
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
    for (SItem& item : m_items) {
      for (const auto& [nType, strKey] : item.sink.m_got) {
        if (nType == MEETING_KEY_KEPT && item.strKey.empty()) {
          item.strKey = strKey;
        }
      }
      item.sink.m_got.clear();
    }
  }
  static void Pump() {
    WaitUntil([] { return false; }, std::chrono::milliseconds(40));
  }

  size_t Items() const { return m_items.size(); }
  const std::string& ItemKey(size_t nItem) const { return m_items[nItem].strKey; }
  CToviScheduler& Scheduler(size_t nItem) { return *m_items[nItem].p; }
  // No two items that are not deleted name one meeting.
  void CheckItemsApart() const {
    std::set<std::string> keys;
    for (const SItem& item : m_items) {
      if (!item.bDeleted && !item.strKey.empty()) {
        RC_ASSERT(keys.insert(item.strKey).second);
      }
    }
  }
  // Every meeting a create of the road made that no item names was made by a create whose save
  // did not go through, or that was out together with another create, or was a deleted item's
  // that the user was told was not deleted.
  void CheckOrphans() {
    Held();  // the last look at what was out together
    std::set<std::string> named;
    for (const SItem& item : m_items) {
      if (!item.bDeleted && !item.strKey.empty()) {
        named.insert(item.strKey);
      }
    }
    const Json::Value meetings = ClientMeetings();
    for (const auto& [strNumber, bSaved] : m_mapCreateSaved) {
      if (!meetings.isMember(strNumber) || named.count(strNumber) != 0 ||
          m_setToldNotDeleted.count(strNumber) != 0 || m_setOutTogether.count(strNumber) != 0) {
        continue;
      }
      RC_ASSERT(!bSaved);
    }
  }

 private:
  struct SItem {
    jvxwin::CComPtr<jvxwin::CComObject<CToviScheduler>> p;
    CKeptKeySink sink;
    std::string strKey;
    bool bDeleted = false;
  };
  // The answers the client holds back, by their place among all it withheld in this road.
  struct SHeld {
    std::vector<std::pair<unsigned, std::string>> all;
    std::vector<size_t> held;
  };
  SHeld Held() {
    SHeld h;
    for (const Json::Value& line : TranscriptLines("note")) {
      const unsigned nAction = line["action"].asUInt();
      if ((nAction == 1 || nAction == 2) && line["note"].asString() == "withheld") {
        h.all.emplace_back(nAction, line["text"].asString());
      }
    }
    std::vector<std::string> vecCreatesOut;
    for (size_t i = 0; i < h.all.size(); ++i) {
      if (m_given.count(i) == 0) {
        h.held.push_back(i);
        if (h.all[i].first == 1) {
          vecCreatesOut.push_back(NumberOf(h.all[i].second));
        }
      }
    }
    // Creates with the client at the same time: either one's answer may reach the other.
    if (vecCreatesOut.size() > 1) {
      m_setOutTogether.insert(vecCreatesOut.begin(), vecCreatesOut.end());
    }
    return h;
  }
  // Every create the client answered or withheld, its answer, in the order of the requests.
  static std::vector<std::string> Creates() {
    std::vector<std::string> out;
    for (const Json::Value& line : ReadTranscript()) {
      const std::string strDir = line["dir"].asString();
      if (line["action"].asUInt() == 1 &&
          (strDir == "out" || (strDir == "note" && line["note"].asString() == "withheld"))) {
        out.push_back(line["text"].asString());
      }
    }
    return out;
  }
  // The requests the client took and has neither answered nor withheld.
  static long Unanswered() {
    long n = 0;
    for (const Json::Value& line : ReadTranscript()) {
      const std::string strDir = line["dir"].asString();
      if (strDir == "in") {
        ++n;
      } else if (strDir == "out" || (strDir == "note" && line["note"].asString() == "withheld")) {
        --n;
      }
    }
    return n;
  }
  bool ClientIdle() const { return Unanswered() == m_nLost; }
  // No request of the service is to be sent, has an answer to hand over, or waits for a client
  // being started.
  static bool ServiceIdle() {
    for (const auto& pRequest : g_pToviService->Requests()) {
      if (!pRequest) {
        continue;
      }
      const int nState = pRequest->GetState();
      if (nState == CRequestNeedFeedback::kToBeSent || nState == CRequestNeedFeedback::kAnswered ||
          (nState == CRequestNeedFeedback::kSentWaiting && !pRequest->IsWithClient() &&
           !pRequest->IsAnswered())) {
        return false;
      }
    }
    return true;
  }
  // Gives answers the client holds; false when it holds none.
  bool Answer(EWaitStep step) {
    const SHeld h = Held();
    if (h.held.empty()) {
      return false;
    }
    std::vector<size_t> order;
    if (step == EWaitStep::kAnswerAll) {
      order = h.held;
    } else if (step == EWaitStep::kAnswerAllNewestFirst) {
      order.assign(h.held.rbegin(), h.held.rend());
    } else {
      order.push_back(step == EWaitStep::kAnswerNewest ? h.held.back() : h.held.front());
    }
    // All of them before the service's next pass.
    for (size_t n : order) {
      m_given.insert(n);
      const W strText = Wide(h.all[n].second);
      g_pToviService->IPCActionReceived(h.all[n].first, strText.c_str());
      if (step == EWaitStep::kAnswerTwice) {
        g_pToviService->IPCActionReceived(h.all[n].first, strText.c_str());
      }
    }
    return true;
  }

  CWindowScript& m_window;
  std::function<void()> m_endClient;
  std::vector<SItem> m_items;
  std::set<size_t> m_given;
  long m_nLost = 0;
  // Of every create, by the meeting it made: whether the save that sent it went through.
  std::map<std::string, bool> m_mapCreateSaved;
  std::set<std::string> m_setOutTogether;
  std::set<std::string> m_setToldNotDeleted;
};

// The item's meeting at the client holds the item's data: its topic, duration and passcode;
// the meeting record the item shows names that meeting, its subject and its link.
void CheckItemsMeeting(size_t nItem, const SItemModel& m, CSchedulerRoad& road) {
  const std::string strKey = road.ItemKey(nItem);
  RC_ASSERT(!strKey.empty());
  RC_ASSERT(U8(road.Scheduler(nItem).MeetingKey()) == strKey);
  const Json::Value meetings = ClientMeetings();
  RC_ASSERT(meetings.isMember(strKey));
  const Json::Value& meeting = meetings[strKey];
  RC_ASSERT(meeting["topic"].asString() == std::string(kItemSubjects[nItem][m.nSubject]));
  RC_ASSERT(meeting["duration"].asString() == std::string(kRoadDurations[m.nDuration]));
  RC_ASSERT(meeting["setting"]["meetingPassword"].asString() ==
            std::string(kRoadPasswords[m.nPassword]));
  CMeetingInfo shown;
  RC_ASSERT(shown.ParseFromPBString(road.Scheduler(nItem).MeetingPB()));
  RC_ASSERT(U8(shown.m_strMeetingKey) == strKey);
  RC_ASSERT(U8(shown.m_strSubject) == std::string(kItemSubjects[nItem][m.nSubject]));
  RC_ASSERT(U8(shown.m_strJoinUrl).find(strKey) != std::string::npos);
  road.CheckItemsApart();
}

// Once the road is quiet (the answers still held are never given), the user saves each item
// until a save goes through; each item then names a meeting of the client of its own that holds
// its data, and every other meeting is one a create or a deletion left as the notes say.
void CheckQuietRoad(const SRoadModel& model, CSchedulerRoad& road) {
  CSchedulerRoad::Pump();
  for (size_t i = 0; i < model.items.size(); ++i) {
    const SItemModel& m = model.items[i];
    if (m.bDeleted) {
      continue;  // checked when deleted
    }
    HRESULT hr = E_FAIL;
    for (int nTry = 0; nTry < 3 && hr != S_OK; ++nTry) {
      hr = road.Save(i, m, false, {});
    }
    RC_ASSERT(hr == S_OK);
  }
  for (size_t i = 0; i < model.items.size(); ++i) {
    if (!model.items[i].bDeleted) {
      CheckItemsMeeting(i, model.items[i], road);
    }
  }
  road.CheckOrphans();
}

using RoadCommand = rc::state::Command<SRoadModel, CSchedulerRoad>;

// One of the three subjects, durations or passcodes. Not gen::inRange: it narrows its range
// with the generator's size, and at a road's size it gives only the first, so no change changed.
rc::Gen<int> GenChoice() {
  return rc::gen::element(0, 1, 2);
}

// An item the user still has.
size_t GenItem(const SRoadModel& m) {
  std::vector<size_t> live;
  for (size_t i = 0; i < m.items.size(); ++i) {
    if (!m.items[i].bDeleted) {
      live.push_back(i);
    }
  }
  RC_PRE(!live.empty());
  return *rc::gen::elementOf(live);
}

// Each command has a constructor that generates it and one that states it, for the roads
// replayed alone.
struct ItemCommand : RoadCommand {
  explicit ItemCommand(size_t item) : nItem(item) {}
  size_t nItem;
  void checkPreconditions(const SRoadModel& m) const override {
    RC_PRE(nItem < m.items.size() && !m.items[nItem].bDeleted);
  }
  void ShowItem(std::ostream& os) const { os << "item " << nItem + 1 << ": "; }
};

struct ChangeAppointment : ItemCommand {
  explicit ChangeAppointment(const SRoadModel& m)
      : ItemCommand(GenItem(m)), nSubject(*GenChoice()), nDuration(*GenChoice()) {}
  ChangeAppointment(size_t item, int subject, int duration)
      : ItemCommand(item), nSubject(subject), nDuration(duration) {}
  int nSubject;
  int nDuration;
  void apply(SRoadModel& m) const override {
    m.items[nItem].nSubject = nSubject;
    m.items[nItem].nDuration = nDuration;
  }
  void run(const SRoadModel& m, CSchedulerRoad& road) const override {
    SRoadModel next = m;
    apply(next);
    road.Change(nItem, next.items[nItem]);
  }
  void show(std::ostream& os) const override {
    ShowItem(os);
    os << "change " << kItemSubjects[nItem][nSubject] << " " << kRoadDurations[nDuration];
  }
};

struct SaveItem : ItemCommand {
  explicit SaveItem(const SRoadModel& m)
      : ItemCommand(GenItem(m)),
        bSettings(*rc::gen::arbitrary<bool>()),
        nPassword(*GenChoice()),
        // A quarter of the saves are given up on as soon as the client holds their request:
        // what a create answered late can do to the saves after it needs one often.
        steps(*rc::gen::weightedOneOf<std::vector<EWaitStep>>(
            {{1, rc::gen::just(std::vector<EWaitStep>{EWaitStep::kCancel})},
             {3, rc::gen::resize(
                     4,
                     rc::gen::container<std::vector<EWaitStep>>(
                         rc::gen::weightedElement<EWaitStep>({{2, EWaitStep::kAnswerOldest},
                                                              {2, EWaitStep::kAnswerNewest},
                                                              {1, EWaitStep::kAnswerTwice},
                                                              {2, EWaitStep::kAnswerAll},
                                                              {2, EWaitStep::kAnswerAllNewestFirst},
                                                              {4, EWaitStep::kHold},
                                                              {2, EWaitStep::kCancel}})))}})),
        bNewestFirst(*rc::gen::arbitrary<bool>()) {}
  SaveItem(size_t item,
           bool settings,
           int password,
           std::vector<EWaitStep> vecSteps,
           bool newestFirst)
      : ItemCommand(item),
        bSettings(settings),
        nPassword(password),
        steps(std::move(vecSteps)),
        bNewestFirst(newestFirst) {}
  // The settings window confirmed with another passcode, or a plain save.
  bool bSettings;
  int nPassword;
  std::vector<EWaitStep> steps;
  bool bNewestFirst;
  void apply(SRoadModel& m) const override {
    if (bSettings) {
      m.items[nItem].nPassword = nPassword;
    }
  }
  void run(const SRoadModel& m, CSchedulerRoad& road) const override {
    SRoadModel next = m;
    apply(next);
    // A save that went through leaves the item on a meeting with its data, unless the client
    // has not confirmed an update yet (the next save sends it).
    const bool bClientGone = !IsToviClientWindowPresent();
    const HRESULT hr = road.Save(nItem, next.items[nItem], bSettings, steps, bNewestFirst);
    if (bClientGone && hr == S_OK) {
      RC_TAG("a save started the client again");
    }
    if (hr == S_OK && !road.Scheduler(nItem).IsUpdateUnconfirmed()) {
      CheckItemsMeeting(nItem, next.items[nItem], road);
    }
    road.CheckItemsApart();
  }
  void show(std::ostream& os) const override {
    ShowItem(os);
    os << (bSettings ? std::string("settings ") + kRoadPasswords[nPassword] : "save") << " [";
    for (EWaitStep step : steps) {
      os << " " << step;
    }
    os << " ]" << (bNewestFirst ? " then newest first" : "");
  }
};

struct CloseAndReopen : ItemCommand {
  explicit CloseAndReopen(const SRoadModel& m) : ItemCommand(GenItem(m)) {}
  explicit CloseAndReopen(size_t item) : ItemCommand(item) {}
  void run(const SRoadModel& m, CSchedulerRoad& road) const override {
    road.Reopen(nItem, m.items[nItem]);
  }
  void show(std::ostream& os) const override {
    ShowItem(os);
    os << "reopen";
  }
};

struct DeleteItem : ItemCommand {
  explicit DeleteItem(const SRoadModel& m) : ItemCommand(GenItem(m)) {}
  explicit DeleteItem(size_t item) : ItemCommand(item) {}
  void apply(SRoadModel& m) const override { m.items[nItem].bDeleted = true; }
  void run(const SRoadModel&, CSchedulerRoad& road) const override {
    road.Delete(nItem);
    road.CheckItemsApart();
  }
  void show(std::ostream& os) const override {
    ShowItem(os);
    os << "delete";
  }
};

struct ClientDies : RoadCommand {
  void run(const SRoadModel&, CSchedulerRoad& road) const override { road.ClientDies(); }
  void show(std::ostream& os) const override { os << "client dies"; }
};

struct ClientAnswers : RoadCommand {
  ClientAnswers()
      : step(*rc::gen::element(EWaitStep::kAnswerOldest,
                               EWaitStep::kAnswerNewest,
                               EWaitStep::kAnswerTwice,
                               EWaitStep::kAnswerAll,
                               EWaitStep::kAnswerAllNewestFirst)) {}
  explicit ClientAnswers(EWaitStep e) : step(e) {}
  EWaitStep step;
  void run(const SRoadModel&, CSchedulerRoad& road) const override {
    road.ClientAnswers(step);
    road.CheckItemsApart();
  }
  void show(std::ostream& os) const override { os << "client answers " << step; }
};

using Road = std::vector<std::shared_ptr<const RoadCommand>>;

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
  // Each road has the service a mail client starts with: what an earlier road left with the
  // client (a create never answered, counted out for as long as the service lives) would make
  // every create of this road one out together with another.
  void StartServiceAfresh() {
    StopService();
    StartService();
    if (IsToviClientWindowPresent()) {
      EXPECT_TRUE(WaitUntil([] {
        const int nChannel = GetWinMsgChannel()->GetChannelType();
        return nChannel == 1 || nChannel == 2;
      }));
    }
  }
  static SRoadModel ModelOf(size_t nItems) {
    SRoadModel model;
    model.items.resize(nItems);
    return model;
  }
  // Plays a road from fresh items and checks it once quiet.
  void PlayRoad(size_t nItems, const Road& road) {
    m_window = CWindowScript();
    StartTranscriptAfresh();
    StartServiceAfresh();
    CSchedulerRoad sut(
        m_window,
        [this] {
          m_client.Stop();
          toviclient::testing::EndClientsStartedFrom(m_install.strProgram);
        },
        nItems);
    SRoadModel model = ModelOf(nItems);
    rc::state::runAll(road, model, sut);
    for (const auto& pCommand : road) {
      pCommand->apply(model);
    }
    CheckQuietRoad(model, sut);
  }
  // The same outside the property, a failure reported to the test.
  void ReplayRoad(size_t nItems, const Road& road) {
    try {
      PlayRoad(nItems, road);
    } catch (const rc::detail::CaseResult& result) {
      ADD_FAILURE() << result.description;
    }
  }
};

TEST_F(SchedulerRoadTest, AQuietItemIsOnOneMeetingThatHoldsItsData) {
  jvxtest::CheckProperty(
      [this] {
        const size_t nItems = *rc::gen::element<size_t>(2, 3);
        // Roads of up to about sixteen steps: longer ones repeat what shorter ones reach.
        PlayRoad(
            nItems,
            *rc::gen::resize(
                16,
                rc::state::gen::commands(
                    ModelOf(nItems),
                    rc::state::gen::execOneOfWithArgs<
                        ChangeAppointment, SaveItem, SaveItem, SaveItem, SaveItem, SaveItem,
                        CloseAndReopen, ClientAnswers, ClientAnswers, ClientDies, DeleteItem>())));
      },
      100);
}

// Roads the property found, replayed alone.
TEST_F(SchedulerRoadTest, ShrunkRoadsLeaveTheItemOnAMeetingWithItsData) {
  using S = EWaitStep;
  // The user cancels the wait while the client holds the create, lengthens the meeting and
  // saves; the client answers the second create first, then the first, which the second
  // commit takes: the meeting it ends on is updated with the item's data.
  ReplayRoad(1, Road{std::make_shared<SaveItem>(0, false, 0, std::vector<S>{S::kCancel}, false),
                     std::make_shared<ChangeAppointment>(0, 0, 2),
                     std::make_shared<SaveItem>(0, false, 0, std::vector<S>{}, true)});
  // The same with another passcode confirmed in the settings in place of the change.
  ReplayRoad(1, Road{std::make_shared<SaveItem>(0, false, 0, std::vector<S>{S::kCancel}, false),
                     std::make_shared<SaveItem>(0, true, 2, std::vector<S>{}, true)});
  // The window is closed and opened again between the two: the first create's answer, which
  // nobody waits for any more, is taken by the second commit.
  ReplayRoad(1, Road{std::make_shared<SaveItem>(0, false, 0, std::vector<S>{S::kCancel}, false),
                     std::make_shared<CloseAndReopen>(0),
                     std::make_shared<SaveItem>(0, true, 2, std::vector<S>{}, false)});
  // Two cancelled creates of one unchanged item are the same request; the first's answer,
  // given twice, must not answer both, or the second's answer, still to come, is taken by the
  // next save of another item as if nothing were out.
  ReplayRoad(3, Road{std::make_shared<SaveItem>(2, false, 0, std::vector<S>{S::kCancel}, false),
                     std::make_shared<SaveItem>(2, false, 0, std::vector<S>{S::kCancel}, false),
                     std::make_shared<ClientAnswers>(S::kAnswerTwice)});
}

// A road starts as a fresh mail client would: a create an earlier road left with the client is
// not out together with this road's, so a lone save is followed by no update.
TEST_F(SchedulerRoadTest, ARoadInheritsNoCreateOfTheRoadBefore) {
  using S = EWaitStep;
  // The user deletes the item while its create is still with the client, which never answers
  // it: the road ends with that create out.
  ReplayRoad(1, Road{std::make_shared<SaveItem>(0, false, 0, std::vector<S>{S::kCancel}, false),
                     std::make_shared<DeleteItem>(0)});
  ReplayRoad(1, Road{std::make_shared<SaveItem>(0, false, 0, std::vector<S>{}, false)});
  const std::vector<std::string> commits = CommitsReceived();
  ASSERT_FALSE(commits.empty());
  for (const std::string& strCommit : commits) {
    EXPECT_EQ("1;", strCommit.substr(0, 2)) << strCommit;
  }
}

}  // namespace
}  // namespace actiontest
