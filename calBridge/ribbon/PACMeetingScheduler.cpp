/*
 * Fills an appointment from one account of the list in g_Global. OnAttach refreshes the user
 * configuration, checks the index, packs the invitation into a JSON segment for the appointment
 * service and then extends the location through AppendToLocation. Init must have supplied the
 * service; without it, or after Uninit, the appointment is not touched.
 */
#include "ribbon/PACMeetingScheduler.h"

#include <win/oleauto.h>
#include <win/window.h>

#include "common/AutoFunTrace.h"
#include "common/JsonText.h"
#include "global/GlobalInfo.h"
#include "global/JsonRead.h"

using W = Jvx::CStringT<char16_t>;
using jvxwin::CComBSTR;

namespace calbridge {

void CPACMeetingScheduler::Init(IAppointmentService* pService) {
  CAutoFunTrace trace(u"CPACMeetingScheduler::Init");
  m_spApptService = pService;
}

void CPACMeetingScheduler::Uninit() {
  CAutoFunTrace trace(u"CPACMeetingScheduler::Uninit");
  m_spApptService.Release();
}

W CPACMeetingScheduler::ComposeMailSegment(const W& strHtml, const W& strText) {
  // The root starts as an object, so two empty inputs give "{}" and not a JSON null. An empty part
  // gets no key at all.
  Json::Value root(Json::objectValue);
  if (!strText.IsEmpty()) {
    root["txt"] = json::Utf8(strText);
  }
  if (!strHtml.IsEmpty()) {
    root["html"] = json::Utf8(strHtml);
  }
  return WriteCompactJsonW(root);
}

HRESULT CPACMeetingScheduler::OnAttach(int32_t nIndex) {
  CAutoFunTrace trace(u"CPACMeetingScheduler::OnAttach");
  if (!g_Global || !g_Global->RefreshUserConfig()) {
    return E_FAIL;
  }
  CPacAccountList* pList = g_Global->GetPacAccountList();
  // With two accounts only 0 and 1 pass. For any other index the user gets a message, and S_OK is
  // returned because the case is dealt with here.
  if (!pList || nIndex < 0 || nIndex >= pList->GetCount()) {
    const CResourceLoader& res = g_Global->GetResourceLoader();
    MessageBoxW(GetActiveWindow(), res.GetString(5118).c_str(), res.GetString(5101).c_str(), MB_OK);
    return S_OK;
  }
  const W strSegment =
      ComposeMailSegment(pList->GetInvitationHtml(nIndex), pList->GetInvitationText(nIndex));
  if (!m_spApptService) {
    return S_OK;
  }
  // The account's invitation is not tracked: the id the body gives back is dropped.
  CComBSTR bstrSegment(strSegment.c_str());
  BSTR bstrNewId = nullptr;
  m_spApptService->CommitCustMailSeg(bstrSegment, nullptr, &bstrNewId);
  SysFreeString(bstrNewId);
  W strPiece = pList->GetLocationText(nIndex);
  // The first text that is not empty wins: location, then alternative location, then dial-in.
  if (strPiece.IsEmpty()) {
    strPiece = pList->GetAltLocationText(nIndex);
  }
  if (strPiece.IsEmpty()) {
    strPiece = pList->GetDialInText(nIndex);
  }
  AppendToLocation(strPiece);
  return S_OK;
}

void CPACMeetingScheduler::AppendToLocation(const W& strText) {
  CAutoFunTrace trace(u"CPACMeetingScheduler::AppendToLocation");
  // An account without any location text adds nothing: appending it would leave a dangling "; ".
  if (!m_spApptService || strText.IsEmpty()) {
    return;
  }
  BSTR bstr = nullptr;
  m_spApptService->get_Location(&bstr);
  W strCurrent(bstr ? bstr : u"");
  SysFreeString(bstr);
  // Attaching the same account again finds its text already in the location and adds nothing.
  if (strCurrent.find(strText) != W::npos) {
    return;
  }
  // Trimmed before the test, so a location of blanks counts as empty and gets no separator. "Room
  // 1  " with "Dial" becomes "Room 1; Dial".
  strCurrent.TrimRight();
  if (!strCurrent.IsEmpty()) {
    strCurrent += u"; ";
  }
  strCurrent += strText;
  strCurrent.Trim();
  CComBSTR bstrNew(strCurrent.c_str());
  m_spApptService->put_Location(bstrNew);
}

}  // namespace calbridge
