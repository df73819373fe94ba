// The save road of an unchanged meeting, which every save and send of a meeting runs: the
// save-or-send pre-command through the appointment's ribbon object to its bridge (the change
// test with its sorted attendee comparison, the rooms, the location repair), on mail client items
// with 0, 100 and 500 attendees against the scripted scheduling server. Beside it the two reads of
// the appointment information that the road cannot avoid; the figures per attendee and the ratio
// show what the road adds to them.
#include <benchmark/benchmark.h>
#include <json/json.h>
#include <schema/SchemaSamples.h>
#include <win/module.h>
#include <win/utf.h>

#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Engine.h"
#include "MailClient.h"
#include "appointment/AppointmentService.h"
#include "global/GlobalInfo.h"
#include "jvxtest/TempDir.h"
#include "ribbon/CustInterfaces.h"

namespace {

namespace sch = jvxtest::schema;
using calbridge::CAppointmentService;
using jvxwin::CComBSTR;
using jvxwin::CComObject;
using jvxwin::CComPtr;
using jvxwin::CComQIPtr;

// Attendees turns these sizes into benchmark arguments and RatioReporter::Finalize rebuilds the
// run names from them, so a size added here reaches both the runs and the printed summary.
const int kAttendees[] = {0, 100, 500};

// The scripted scheduling server beside this program, as the add-in's global state loads it.
class CScriptedServer {
 public:
  // Succeeds only after both fakes have been reset, which is why Start sets the user configuration
  // after this call and not before it.
  bool Load() {
    m_h = LoadLibraryW(jvxwin::Utf8ToUtf16(CALBRIDGE_BENCH_SERVER).c_str());
    return m_h && Fn<void (*)()>("FakePlanDeskReset") && Fn<void (*)()>("FakeSchedulerReset");
  }
  template <class F>
  F Fn(const char* szName) {
    return m_h ? JvxProcAddress<F>(m_h, szName) : nullptr;
  }
  // Counts the "Commit" entries in the server's recorded calls. The first commit that makes an
  // item a meeting is among them, so callers compare two counts instead of expecting zero.
  int Commits() {
    auto fnCount = Fn<int (*)()>("FakeSchedulerCallCount");
    auto fnName = Fn<const char* (*)(int)>("FakeSchedulerCallName");
    int n = 0;
    for (int i = 0; fnCount && fnName && i < fnCount(); ++i) {
      n += std::string(fnName(i)) == "Commit" ? 1 : 0;
    }
    return n;
  }

 private:
  HMODULE m_h = nullptr;
};

// A paid user whose saves compare the appointment member by member.
std::u16string UserConfig() {
  // The profile travels as JSON inside a JSON string, hence the two levels of escaping: the result
  // reads {"profile":"{\"proto\":\"...\"}"}. Base64 holds no quote or backslash, so the encoded
  // bytes need no escaping of their own.
  sch::pb::UserProfile p = sch::SampleProfile();
  p.set_id("user-42");
  p.set_value10(2);
  // The shift is made on a 64-bit one, since 32 is past the width of an int.
  p.set_useroption2(int64_t{1} << 32);
  p.set_useroption4(int64_t{1} << 18);
  return jvxwin::Utf8ToUtf16("{\"profile\":\"{\\\"proto\\\":\\\"" + sch::ToBase64(p) + "\\\"}\"}");
}

struct SMeetingItem {
  CComPtr<CComObject<CAppointmentService>> spService;
  CComPtr<ICustAppt> spAppt;
};

class CSaveRoad {
 public:
  // The order matters: the server is loaded and reset first, then its user configuration is set,
  // and only then does LoadUserConfig run. A false return can leave some members set, and main
  // then calls Stop to take them down.
  bool Start(std::string* pError) {
    m_pPrefix = std::make_unique<jvxtest::TempPrefix>();
    if (!m_server.Load()) {
      *pError = "the scripted scheduling server did not load from " CALBRIDGE_BENCH_SERVER;
      return false;
    }
    m_pGlobal = std::make_unique<calbridge::CGlobalInfo>();
    calbridge::g_Global = m_pGlobal.get();
    m_pGlobal->Init();
    m_pGlobal->GetResDll();
    m_server.Fn<void (*)(const char16_t*)>("FakePlanDeskSetUserConfig")(UserConfig().c_str());
    m_pGlobal->LoadUserConfig();
    m_pClient = std::make_unique<mailclient::CMailClient>(&m_out);
    return m_pClient->Start(false, pError);
  }
  // Takes things down in the reverse order of Start: items, client, global state, prefix. The null
  // tests let it run after a Start that ended early, and g_Global is cleared before the object it
  // points to goes.
  void Stop() {
    for (auto& [n, item] : m_mapItems) {
      item.spService->Uninit();
    }
    m_mapItems.clear();
    if (m_pClient) {
      m_pClient->Stop();
      m_pClient.reset();
    }
    if (m_pGlobal) {
      m_pGlobal->Uninit();
    }
    calbridge::g_Global = nullptr;
    m_pGlobal.reset();
    m_pPrefix.reset();
  }

  // The meeting item with that many attendees, made a meeting by a first commit.
  SMeetingItem* Item(int nAttendees, std::string* pError) {
    // Both benchmarks ask for the same sizes, and the library may call a benchmark function
    // several times to settle its iteration count, so a finished item is reused.
    auto it = m_mapItems.find(nAttendees);
    if (it != m_mapItems.end()) {
      return &it->second;
    }
    // Emptied so that the id below is read from this command's output alone.
    m_out.str("");
    if (!Run("new meeting \"Budget review\"")) {
      *pError = "no item: " + m_out.str();
      return nullptr;
    }
    const std::string strOut = m_out.str();
    // For output holding "item 7", the 5 skips "item " and stoll reads 7, stopping at the first
    // character that is not a digit.
    const std::string strId = std::to_string(std::stoll(strOut.substr(strOut.find("item ") + 5)));
    bool bOk = Run("set " + strId + " start \"2030-03-05 10:00\"") &&
               Run("set " + strId + " end \"2030-03-05 11:00\"") &&
               Run("set " + strId + " location \"Room 4\"");
    for (int i = 0; bOk && i < nAttendees; ++i) {
      // Names in falling order, so the comparison sorts every list.
      const std::string strName = "Person " + std::to_string(100000 - i);
      bOk = Run("recipient " + strId + " \"" + strName + " <p" + std::to_string(i) +
                "@example.com>\" required");
    }
    SMeetingItem item;
    CComObject<CAppointmentService>* p = nullptr;
    if (!bOk || CComObject<CAppointmentService>::CreateInstance(&p) != S_OK) {
      *pError = "the item could not be made: " + m_out.str();
      return nullptr;
    }
    // CreateInstance hands out an object without a reference; the smart pointer takes the first
    // one before Init and GetToviAppt use the object.
    item.spService = p;
    CComPtr<IDispatch> spDisp;
    if (p->Init(m_pClient->Core().ItemFor(std::stoll(strId))) != S_OK ||
        p->GetToviAppt(&spDisp) != S_OK) {
      *pError = "the appointment service did not start";
      return nullptr;
    }
    item.spAppt = CComQIPtr<ICustAppt>(spDisp);
    // The meeting the server gives back starts and lasts as the appointment does: a stored
    // start or duration that differs would count as a change on every save.
    BSTR bstrInfo = nullptr;
    // The result is not tested here: a null string becomes empty text, which fails the parse below
    // and ends in "no appointment information".
    p->GetApptInfo(&bstrInfo);
    Json::Value info;
    std::istringstream in(jvxwin::Utf16ToUtf8(bstrInfo ? bstrInfo : u""));
    SysFreeString(bstrInfo);
    Json::CharReaderBuilder builder;
    std::string strErrors;
    if (!Json::parseFromStream(builder, in, &info, &strErrors) || !info.isObject()) {
      *pError = "no appointment information";
      return nullptr;
    }
    sch::pb::MeetingProto m = sch::SampleMeeting();
    m.set_starttime(std::stoll(info["startTime"].asString()));
    m.set_duration(std::stoi(info["duration"].asString()));
    m.set_joinurl("https://us02web.tovi.com/launch/edl?muid=9384756123");
    const std::u16string strMeeting = jvxwin::Utf8ToUtf16(sch::ToBase64(m));
    // Set before the command below, so that its commit is answered with this meeting.
    m_server.Fn<void (*)(const char16_t*, const char16_t*, const char16_t*, const char16_t*)>(
        "FakeSchedulerSetTexts")(strMeeting.c_str(), u"", u"", u"en");
    if (!item.spAppt || item.spAppt->ExecutePreCommand(CComBSTR(u"toToviMeeting")) != S_OK) {
      *pError = "the first commit failed";
      return nullptr;
    }
    // Only a finished item is stored, so a failed attempt is built anew on the next call. The
    // pointer stays valid as other sizes are added, because map nodes do not move.
    return &m_mapItems.emplace(nAttendees, item).first->second;
  }
  int Commits() { return m_server.Commits(); }

 private:
  bool Run(const std::string& strLine) {
    std::vector<std::string> words;
    std::string error;
    return mailclient::SplitCommandLine(strLine, &words, &error) && m_pClient->Run(words);
  }

  // Members are destroyed from the last to the first, so the client goes before the stream it was
  // given and the prefix goes last.
  std::unique_ptr<jvxtest::TempPrefix> m_pPrefix;
  CScriptedServer m_server;
  std::unique_ptr<calbridge::CGlobalInfo> m_pGlobal;
  std::ostringstream m_out;
  std::unique_ptr<mailclient::CMailClient> m_pClient;
  std::map<int, SMeetingItem> m_mapItems;
};

CSaveRoad g_road;

void BM_SaveRoad(benchmark::State& state) {
  std::string error;
  SMeetingItem* pItem = g_road.Item(static_cast<int>(state.range(0)), &error);
  if (!pItem) {
    state.SkipWithError(error.c_str());
    return;
  }
  // Taken after Item, whose own commit must not count against the loop.
  const int nCommits = g_road.Commits();
  const CComBSTR bstrCommand(u"OutlookSavingOrSending");
  for (auto _ : state) {
    benchmark::DoNotOptimize(pItem->spAppt->ExecutePreCommand(bstrCommand));
  }
  // A commit would mean the loop timed a different road, so the run is marked as failed and
  // RatioReporter leaves its time out.
  if (g_road.Commits() != nCommits) {
    state.SkipWithError("an unchanged meeting was committed on save");
  }
}

void BM_TwoApptInfoReads(benchmark::State& state) {
  std::string error;
  SMeetingItem* pItem = g_road.Item(static_cast<int>(state.range(0)), &error);
  if (!pItem) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    // Two reads make one iteration, so the time compares directly with one pass of BM_SaveRoad.
    for (int i = 0; i < 2; ++i) {
      BSTR bstr = nullptr;
      pItem->spService->GetApptInfo(&bstr);
      benchmark::DoNotOptimize(bstr);
      SysFreeString(bstr);
    }
  }
}

void Attendees(benchmark::internal::Benchmark* b) {
  for (int n : kAttendees) {
    b->Arg(n);
  }
}

BENCHMARK(BM_SaveRoad)->Apply(Attendees)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TwoApptInfoReads)->Apply(Attendees)->Unit(benchmark::kMicrosecond);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (!run.error_occurred) {
        // Keyed by names such as "BM_SaveRoad/100"; the time is in microseconds because both
        // benchmarks are registered with that unit.
        m_us[run.benchmark_name()] = run.GetAdjustedRealTime();
      }
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (int n : kAttendees) {
      // A run that failed or was filtered out has no entry, and the lookup then yields 0, which
      // the test below skips before any division.
      const double road = m_us["BM_SaveRoad/" + std::to_string(n)];
      const double reads = m_us["BM_TwoApptInfoReads/" + std::to_string(n)];
      if (road <= 0 || reads <= 0) {
        continue;
      }
      std::printf("save road with %d attendees: %.1f us, two reads of the appointment %.1f us", n,
                  road, reads);
      if (n > 0) {
        std::printf(" (per attendee %.3f us and %.3f us)", road / n, reads / n);
      }
      std::printf(", ratio %.2f\n", road / reads);
    }
  }

 private:
  std::map<std::string, double> m_us;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  std::string error;
  if (!g_road.Start(&error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    g_road.Stop();
    return 1;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Called here so that the client and the global state end while main still runs, not during the
  // destruction of static objects.
  g_road.Stop();
  benchmark::Shutdown();
  return 0;
}
