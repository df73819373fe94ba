// The scheduler object's readers of the add-in's texts: the meeting key and appointment JSON of
// SetMeetingInfo, the appointment checks and the change detection between two appointments.
// Input: a flag byte, then the tovi info, the appointment, the previous appointment, the setting
// and the previous setting, separated by bytes 0x01.
#include <vector>

#include "CoreFuzz.h"
#include "common/ClientRequests.h"
#include "scheduler/ToviScheduler.h"

namespace {

// A profile whose recurrence switch is on, and a client that supports recurrence, so that the
// checks run their rules.
void Setup() {
  static const bool bDone = [] {
    CGlobalInfo& global = corefuzz::Global();
    global.UpdateProfile(u"{\"userOption6\":8388608,\"tspAccounts\":[1]}");
    static const uint64_t kCaps = ~0ull;
    SetClientCapabilitiesOverride(&kCaps);
    return true;
  }();
  (void)bDone;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  if (size == 0) {
    return 0;
  }
  const uint8_t nFlags = data[0];
  std::vector<jvxwin::CComBSTR> parts;
  const std::string strRest = corefuzz::Bytes(data + 1, size - 1);
  size_t nStart = 0;
  while (parts.size() < 5) {
    const size_t nEnd = strRest.find('\x01', nStart);
    const std::string strPart =
        strRest.substr(nStart, nEnd == std::string::npos ? std::string::npos : nEnd - nStart);
    parts.emplace_back(
        corefuzz::Text(reinterpret_cast<const uint8_t*>(strPart.data()), strPart.size()).c_str());
    if (nEnd == std::string::npos) {
      break;
    }
    nStart = nEnd + 1;
  }
  parts.resize(5);

  jvxwin::CComObject<CToviScheduler>* pScheduler = nullptr;
  if (FAILED(jvxwin::CComObject<CToviScheduler>::CreateInstance(&pScheduler)) || !pScheduler) {
    return 0;
  }
  pScheduler->AddRef();
  pScheduler->SetMeetingInfo(parts[0], parts[2]);
  const CToviScheduler::W strPrevious = pScheduler->ApptInfo();
  pScheduler->SetMeetingInfo(parts[0], parts[1]);
  pScheduler->SetState(pScheduler->ApptInfo(), strPrevious,
                       CToviScheduler::W(parts[3].m_str ? parts[3].m_str : u""),
                       CToviScheduler::W(parts[4].m_str ? parts[4].m_str : u""));
  pScheduler->AnythingChanged();
  pScheduler->CheckComposeApptInfo((nFlags & 1) != 0);
  pScheduler->Release();
  return 0;
}
