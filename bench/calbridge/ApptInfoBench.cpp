// The appointment information of items with 0, 100 and 500 recipients (half SMTP addresses,
// half directory addresses already in the address cache), beside the bare object-model reads
// of the same recipients: the time per recipient of both and their ratio, so that the growth
// is seen to be linear.
#include <benchmark/benchmark.h>
#include <office/outlook.h>
#include <win/prefix.h>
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
#include "common/JsonText.h"
#include "global/GlobalInfo.h"
#include "jvxtest/TempDir.h"

using W = Jvx::CStringT<char16_t>;
using jvxwin::CComBSTR;
using jvxwin::CComObject;
using jvxwin::CComPtr;
using jvxwin::CComVariant;

namespace {

const int kRecipientCounts[] = {0, 100, 500};
// The information beside its floor: what the service adds to what no form of it can spare
// (1.3 times the floor in the release tree on a quiet machine, 1.5 on a loaded one).
constexpr double kGoalToFloor = 2.0;

// One client engine over a prefix, with one item per recipient count.
class CApptBench {
 public:
  CApptBench() {
    jvxwin::SetSettingString("timeZone", "W. Europe Standard Time");
    m_pGlobal = std::make_unique<calbridge::CGlobalInfo>();
    calbridge::g_Global = m_pGlobal.get();
    m_pGlobal->LoadTimeZones();
    m_pClient = std::make_unique<mailclient::CMailClient>(&m_out);
    std::string strError;
    m_bOk = m_pClient->Start(false, &strError);
    for (int nCount : kRecipientCounts) {
      m_mapItems[nCount] = m_bOk ? MakeItem(nCount) : 0;
    }
  }
  ~CApptBench() {
    if (m_pClient) {
      m_pClient->Stop();
    }
    m_pClient.reset();
    calbridge::g_Global = nullptr;
  }
  bool Ok() const { return m_bOk; }
  _AppointmentItem* Item(int nCount) { return m_pClient->Core().ItemFor(m_mapItems[nCount]); }

 private:
  bool Run(const std::string& strLine) {
    std::vector<std::string> words;
    std::string strError;
    m_out.str("");
    return mailclient::SplitCommandLine(strLine, &words, &strError) && m_pClient->Run(words);
  }
  int64_t MakeItem(int nCount) {
    if (!Run("new meeting \"Bench " + std::to_string(nCount) + "\"")) {
      m_bOk = false;
      return 0;
    }
    const std::string strOut = m_out.str();
    const size_t at = strOut.find("item ");
    const int64_t nId = at == std::string::npos ? 0 : std::stoll(strOut.substr(at + 5));
    const std::string s = std::to_string(nId);
    m_bOk = m_bOk && Run("set " + s + " start \"2030-03-04 09:00\"") &&
            Run("set " + s + " duration 45");
    for (int i = 0; i < nCount && m_bOk; ++i) {
      const std::string strUser = "u" + std::to_string(nCount) + "x" + std::to_string(i);
      if (i % 2 == 0) {
        m_bOk = Run("recipient " + s + " \"" + strUser + " <" + strUser + "@example.com>\"");
        continue;
      }
      // A directory address the cache already knows.
      const std::string strDn = "/o=Example/cn=" + strUser;
      m_bOk = Run("directory add \"" + strUser + "\" " + strUser + "@example.com ex=" + strDn) &&
              Run("recipient " + s + " \"" + strDn + "\"");
      m_pGlobal->StoreEx2Smtp(W(jvxwin::Utf8ToUtf16(strDn).c_str()),
                              {W(jvxwin::Utf8ToUtf16(strUser + "@example.com").c_str())});
    }
    return nId;
  }

  jvxtest::TempPrefix m_prefix;
  std::ostringstream m_out;
  std::unique_ptr<calbridge::CGlobalInfo> m_pGlobal;
  std::unique_ptr<mailclient::CMailClient> m_pClient;
  std::map<int, int64_t> m_mapItems;
  bool m_bOk = false;
};

// Made when first asked; main ends it, and its prefix with it, before the process ends.
std::unique_ptr<CApptBench> g_pBench;

CApptBench& Bench() {
  if (!g_pBench) {
    g_pBench = std::make_unique<CApptBench>();
  }
  return *g_pBench;
}

void BM_ApptInfo(benchmark::State& state) {
  const int nCount = static_cast<int>(state.range(0));
  if (!Bench().Ok()) {
    state.SkipWithError("the client engine did not start");
    return;
  }
  CComObject<calbridge::CAppointmentService>* p = nullptr;
  CComObject<calbridge::CAppointmentService>::CreateInstance(&p);
  CComPtr<CComObject<calbridge::CAppointmentService>> sp(p);
  p->Init(Bench().Item(nCount));
  for (auto _ : state) {
    BSTR bstr = nullptr;
    p->GetApptInfo(&bstr);
    benchmark::DoNotOptimize(bstr);
    SysFreeString(bstr);
  }
  p->Uninit();
}

// The item of the run's recipient count, or none when the engine did not start.
_AppointmentItem* ItemOrSkip(benchmark::State& state) {
  if (!Bench().Ok()) {
    state.SkipWithError("the client engine did not start");
    return nullptr;
  }
  return Bench().Item(static_cast<int>(state.range(0)));
}

// One recipient's bare reads: the recipient itself, its sendable flag, name and address entry,
// and the entry's type and address.
struct CRecipientReads {
  CComBSTR bstrName, bstrType, bstrAddress;
  bool bEntry = false;
};

// Calls fn with the bare reads of each recipient of the item.
template <typename Fn>
void ForEachRecipient(_AppointmentItem* pItem, Fn fn) {
  CComPtr<Recipients> spRecips;
  pItem->get_Recipients(&spRecips);
  LONG n = 0;
  spRecips->get_Count(&n);
  for (LONG i = 1; i <= n; ++i) {
    CComPtr<Recipient> spRecip;
    spRecips->Item(CComVariant(static_cast<int>(i)), &spRecip);
    VARIANT_BOOL bSendable = VARIANT_FALSE;
    CRecipientReads reads;
    spRecip->get_Sendable(&bSendable);
    spRecip->get_Name(&reads.bstrName);
    CComPtr<AddressEntry> spEntry;
    spRecip->get_AddressEntry(&spEntry);
    if (spEntry) {
      reads.bEntry = true;
      spEntry->get_Type(&reads.bstrType);
      spEntry->get_Address(&reads.bstrAddress);
    }
    fn(reads);
  }
}

// The reads the information cannot do without, the ones it makes of each recipient.
void BM_BareReads(benchmark::State& state) {
  _AppointmentItem* pItem = ItemOrSkip(state);
  if (!pItem) {
    return;
  }
  for (auto _ : state) {
    ForEachRecipient(
        pItem, [](CRecipientReads& reads) { benchmark::DoNotOptimize(reads.bstrAddress.m_str); });
  }
}

// What no form of the information can spare, each recipient's: the bare reads, the address
// cache's answer for a directory address, the attendee's name and address in UTF-8 in an
// object of the list, and the styled writing of the whole. The information beside it shows
// what the service adds: its traces, its checks and its conversions.
void BM_Floor(benchmark::State& state) {
  _AppointmentItem* pItem = ItemOrSkip(state);
  if (!pItem) {
    return;
  }
  for (auto _ : state) {
    Json::Value info(Json::objectValue);
    Json::Value attendees(Json::arrayValue);
    ForEachRecipient(pItem, [&attendees](CRecipientReads& reads) {
      if (!reads.bEntry) {
        return;
      }
      W strSmtp(reads.bstrAddress.m_str ? reads.bstrAddress.m_str : u"");
      if (reads.bstrType.m_str && (reads.bstrType.m_str[0] | 0x20) == u'e') {
        std::vector<W> vecSmtp;
        if (calbridge::g_Global->LookupEx2Smtp(strSmtp, vecSmtp) && !vecSmtp.empty()) {
          strSmtp = vecSmtp.front();
        }
      }
      Json::Value attendee(Json::objectValue);
      attendee[Json::StaticString("name")] =
          jvxwin::Utf16ToUtf8(reads.bstrName.m_str ? reads.bstrName.m_str : u"");
      attendee[Json::StaticString("email")] = jvxwin::Utf16ToUtf8(strSmtp.c_str());
      attendees.append(std::move(attendee));
    });
    info["attendees"] = std::move(attendees);
    std::string strText = WriteStyledJson(info);
    benchmark::DoNotOptimize(strText.data());
  }
}

// Only the styled writing of the same information, as the service's last step does it: the part
// of the information that no recipient read or address lookup can spare.
void BM_WriteOnly(benchmark::State& state) {
  const int nCount = static_cast<int>(state.range(0));
  if (!Bench().Ok()) {
    state.SkipWithError("the client engine did not start");
    return;
  }
  CComObject<calbridge::CAppointmentService>* p = nullptr;
  CComObject<calbridge::CAppointmentService>::CreateInstance(&p);
  CComPtr<CComObject<calbridge::CAppointmentService>> sp(p);
  p->Init(Bench().Item(nCount));
  BSTR bstr = nullptr;
  p->GetApptInfo(&bstr);
  Json::Value info;
  const bool bParsed = bstr && ParseJsonTextW(W(bstr), info);
  SysFreeString(bstr);
  p->Uninit();
  if (!bParsed) {
    state.SkipWithError("the information did not parse");
    return;
  }
  for (auto _ : state) {
    std::string strText = WriteStyledJson(info);
    benchmark::DoNotOptimize(strText.data());
  }
}

BENCHMARK(BM_ApptInfo)->Arg(0)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareReads)->Arg(0)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteOnly)->Arg(0)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Floor)->Arg(100)->Arg(500)->Unit(benchmark::kMicrosecond);

class PerRecipientReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      m_us[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    for (int nCount : kRecipientCounts) {
      const std::string strArg = "/" + std::to_string(nCount);
      const double dInfo = m_us["BM_ApptInfo" + strArg];
      const double dBare = m_us["BM_BareReads" + strArg];
      const double dWrite = m_us["BM_WriteOnly" + strArg];
      const double dFloor = m_us["BM_Floor" + strArg];
      if (nCount == 0) {
        std::printf(
            "appointment information, no recipients: %.1f us (bare reads %.1f us, writing "
            "%.1f us)\n",
            dInfo, dBare, dWrite);
        continue;
      }
      // The bare reads alone are a twentieth of any form of the information: its floor is
      // what no form can spare, the reads, the cache's answers, the attendees' objects and
      // the writing.
      std::printf(
          "appointment information, %d recipients: %.2f us per recipient; its floor (the bare "
          "reads %.2f us, the address cache's answers, the attendees' objects and the styled "
          "writing %.2f us) %.2f us, ratio %.2f (goal <= %.1f)\n",
          nCount, dInfo / nCount, dBare / nCount, dWrite / nCount, dFloor / nCount,
          dFloor > 0 ? dInfo / dFloor : 0.0, kGoalToFloor);
    }
  }

 private:
  std::map<std::string, double> m_us;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  PerRecipientReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  g_pBench.reset();
  return 0;
}
