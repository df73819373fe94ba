// The meetings the bridge adopts when it starts: the first byte says which program wrote the data
// (even: the web add-in's custom property, odd: the Mac plug-in's "UCInband"), the rest is the
// value as the item holds it.
#include <win/atl.h>

#include "AddInFuzz.h"
#include "FakeApptService.h"
#include "appointment/WebAddInNames.h"
#include "bridge/ToviSchedulerProxy.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) {
    return 0;
  }
  addinfuzz::Global();
  const bool bWebAddIn = (data[0] & 1) == 0;
  const Jvx::CStringT<char16_t> strValue = addinfuzz::Text(data + 1, size - 1);
  jvxwin::CComObject<calbridgetest::CFakeApptService>* pService = nullptr;
  if (FAILED(jvxwin::CComObject<calbridgetest::CFakeApptService>::CreateInstance(&pService))) {
    return 0;
  }
  jvxwin::CComPtr<IAppointmentService> spService(pService);
  pService->m_mapStore[bWebAddIn ? calbridge::O365_ADDIN_MAPI_MAME : u"UCInband"] =
      strValue.GetCData();
  jvxwin::CComObject<calbridge::CToviSchedulerProxy>* pBridge = nullptr;
  if (FAILED(jvxwin::CComObject<calbridge::CToviSchedulerProxy>::CreateInstance(&pBridge))) {
    return 0;
  }
  jvxwin::CComPtr<IToviSchedulerProxy> spBridge(pBridge);
  pBridge->Init(spService);
  // A meeting is adopted with a key, or not at all; the web add-in's key is a number.
  const int32_t nType = pBridge->GetMeetingSourceType();
  if ((nType != 0) == pBridge->GetMeetingKey().IsEmpty()) {
    __builtin_trap();
  }
  if (nType == 1) {
    for (char16_t c : pBridge->GetMeetingKey().GetCData()) {
      if (!(c == u'-' || (c >= u'0' && c <= u'9'))) {
        __builtin_trap();
      }
    }
  }
  if (nType != 0 && nType != (bWebAddIn ? 1 : 2)) {
    __builtin_trap();
  }
  pBridge->Uninit();
  return 0;
}
