#pragma once
// Puts one of the user's personal audio-conference accounts into an appointment: its invitation
// into the body and its location text or dial-in numbers into the location. Nothing is
// scheduled and nothing is stored on the item.

#include <win/atl.h>

#include "appointment/CalBridgeInterfaces.h"
#include "ribbon/CustInterfaces.h"

namespace calbridge {

class CPACMeetingScheduler : public IInternalToviScheduler {
 public:
  CPACMeetingScheduler() = default;
  virtual ~CPACMeetingScheduler() = default;
  CPACMeetingScheduler(const CPACMeetingScheduler&) = delete;
  CPACMeetingScheduler& operator=(const CPACMeetingScheduler&) = delete;

  void Init(IAppointmentService* pService) override;
  void Uninit() override;
  HRESULT OnAttach(int32_t nIndex) override;
  HRESULT OnDetach() override { return S_FALSE; }
  HRESULT OnChangeSetting() override { return S_FALSE; }
  HRESULT OnCommit() override { return S_FALSE; }
  HRESULT ExecutePreCommand(const Jvx::CStringT<char16_t>&) override { return S_FALSE; }

  static Jvx::CStringT<char16_t> ComposeMailSegment(const Jvx::CStringT<char16_t>& strHtml,
                                                    const Jvx::CStringT<char16_t>& strText);
  void AppendToLocation(const Jvx::CStringT<char16_t>& strText);

 private:
  jvxwin::CComPtr<IAppointmentService> m_spApptService;
};

}  // namespace calbridge
