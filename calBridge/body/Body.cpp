#include "body/Body.h"

#include <win/window.h>

#include <new>

#include "body/BodyMessage.h"
#include "body/NativeEditor.h"
#include "body/WordEditor.h"
#include "common/AutoFunTrace.h"
#include "common/WLog.h"
#include "global/GlobalInfo.h"

using W = Jvx::CStringT<char16_t>;
using jvxwin::CComPtr;
using jvxwin::CComQIPtr;

namespace calbridge {
namespace {

// The messages that the invitation could not be found and the user's text was left alone: the
// new invitation added, or (a removal) nothing removed.
constexpr UINT kInvitationLostText = 5124;
constexpr UINT kNothingRemovedText = 5167;
// The message that an invitation changed by hand was removed and copied to the clipboard.
constexpr UINT kEditedRemovedText = 5133;
// The messages that an invitation changed by hand could not be copied to the clipboard, so it
// stays: beside the updated invitation, or with the meeting removed.
constexpr UINT kEditedKeptText = 5153;
constexpr UINT kEditedNotRemovedText = 5154;
constexpr UINT kMessageCaption = 5101;

}  // namespace

W BodyText(UINT nId) {
  if (!g_Global) {
    return W();
  }
  g_Global->GetResDll();
  return g_Global->GetResourceLoader().GetString(nId);
}

void ShowBodyMessage(const W& strText) {
  CAutoFunTrace trace(u"ShowBodyMessage");
  if (!g_Global) {
    return;
  }
  MessageBoxW(GetActiveWindow(), strText.c_str(),
              g_Global->GetResourceLoader().GetString(kMessageCaption).c_str(), MB_OK);
}

CBody::CBody(IUnknown* pItem) {
  CAutoFunTrace trace(u"CBody::CBody");
  m_spItem = CComQIPtr<_AppointmentItem>(pItem);
  if (!m_spItem) {
    CONSOLE_LOG(0) << u"m_spItem is null";
    return;
  }
  try {
    if (g_Global && g_Global->IsForcePlaintext()) {
      m_pSegment = std::make_unique<CNativeEditor>(m_spItem);
      return;
    }
    CComPtr<_Inspector> spInspector;
    if (FAILED(m_spItem->GetInspector(&spInspector)) || !spInspector) {
      CONSOLE_LOG(2) << u"spInspector is null";
      m_pSegment = std::make_unique<CNativeEditor>(m_spItem);
      return;
    }
    if (HasWordDocument(spInspector)) {
      m_pSegment = std::make_unique<CWordEditor>(spInspector);
    } else {
      m_pSegment = std::make_unique<CNativeEditor>(m_spItem);
    }
  } catch (const std::exception&) {
    CONSOLE_LOG(0) << u"cannot make the body editor";
    m_pSegment.reset();
  }
}

CBody::~CBody() {
  m_pSegment.reset();
  m_spItem.Release();
}

int CBody::AppendSegment(const W& strSegment, W& strSegId) {
  m_pSegment->Append(strSegment, m_nClientSchedule);
  return m_pSegment->GetID(strSegId);
}

int CBody::AppendSegmentToHead(const W& strSegment, W& strSegId) {
  m_pSegment->AppendToHead(strSegment);
  return m_pSegment->GetID(strSegId);
}

int CBody::UpdateSegment(const W& strSegment, W& strSegId, int nClientSchedule, bool bKeepOld) {
  CAutoFunTrace trace(u"CBody::UpdateSegment");
  if (!m_pSegment) {
    return 0;
  }
  try {
    m_nClientSchedule = nClientSchedule;
    if (strSegId.IsEmpty()) {
      if (!g_Global) {
        return 0;
      }
      return GetPutInvitationAtTheTop() ? AppendSegmentToHead(strSegment, strSegId)
                                        : AppendSegment(strSegment, strSegId);
    }
    if (m_pSegment->Init(strSegId) && m_pSegment->HasSegment() && bKeepOld) {
      CONSOLE_LOG(0) << u"CBody::UpdateSegment keeps the changed invitation";
      const int n = AppendSegmentToHead(strSegment, strSegId);
      ShowBodyMessage(BodyText(kEditedKeptText));
      return n;
    }
    if (m_pSegment->Init(strSegId) && m_pSegment->HasSegment()) {
      int nRewrite = 0;
      if (m_pSegment->Update(strSegment, nRewrite) == 1) {
        return m_pSegment->GetID(strSegId);
      }
      if (nRewrite != 1) {
        return 0;
      }
      // The invitation is there but cannot be written over: the new one goes to the top.
      CONSOLE_LOG(0) << u"CBody::UpdateSegment cannot write over the invitation";
    } else if (!m_nClientSchedule && !IsInviteChanged(strSegId, strSegment)) {
      return 0;
    } else {
      CONSOLE_LOG(0) << u"CBody::UpdateSegment cannot find the invitation, the body is kept";
    }
    // Whatever else the body holds is the user's: it stays as it is.
    const int n = AppendSegmentToHead(strSegment, strSegId);
    TellInvitationLost(kInvitationLostText);
    return n;
  } catch (const std::exception&) {
    CONSOLE_LOG(0) << u"CBody::UpdateSegment failed";
    return 0;
  }
}

int CBody::RemoveSegment(W& strSegId) {
  CAutoFunTrace trace(u"CBody::RemoveSegment");
  if (!m_pSegment) {
    return 0;
  }
  try {
    if (m_pSegment->Init(strSegId) && m_pSegment->HasSegment()) {
      // What the user typed inside the invitation goes with it: it is on the clipboard first,
      // and the user is told.
      const bool bEdited = m_pSegment->IsEditedByHand() != 0;
      if (bEdited && !m_pSegment->CopyToviSegmentToClipboard(strSegId)) {
        CONSOLE_LOG(0) << u"CBody::RemoveSegment cannot copy the changed invitation, it stays";
        ShowBodyMessage(BodyText(kEditedNotRemovedText));
        return 0;
      }
      if (m_pSegment->Remove() == 1) {
        strSegId.clear();
        if (bEdited) {
          ShowBodyMessage(BodyText(kEditedRemovedText));
        }
        return 1;
      }
      return 0;
    }
    CONSOLE_LOG(0) << u"CBody::RemoveSegment cannot find the invitation, nothing is removed";
    TellInvitationLost(kNothingRemovedText);
  } catch (const std::exception&) {
    CONSOLE_LOG(0) << u"CBody::RemoveSegment failed";
  }
  return 0;
}

void CBody::TellInvitationLost(UINT nText) {
  CAutoFunTrace trace(u"CBody::TellInvitationLost");
  if (m_bToldLost || !g_Global) {
    return;
  }
  m_bToldLost = true;
  ShowBodyMessage(BodyText(nText));
}

int CBody::CanIdentifySegment(const W& strSegId) {
  CAutoFunTrace trace(u"CBody::CanIdentifySegment");
  if (!m_pSegment) {
    return 0;
  }
  try {
    // A plain editor accepts any id: only a segment still in the body is identified.
    W scratch;
    return m_pSegment->Init(strSegId) && m_pSegment->HasSegment() && m_pSegment->GetID(scratch) ? 1
                                                                                                : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

int CBody::IsInviteChanged(const W& strSegId, const W& strSegment) {
  CAutoFunTrace trace(u"CBody::IsInviteChanged");
  if (!m_pSegment) {
    return 0;
  }
  try {
    m_pSegment->Init(strSegId);
    return m_pSegment->IsInviteChanged(strSegment);
  } catch (const std::exception&) {
    return 0;
  }
}

HRESULT CBody::CopyAllContentToClipboard() {
  CAutoFunTrace trace(u"CBody::CopyAllContentToClipboard");
  try {
    return m_pSegment && m_pSegment->CopyAllContentToClipboard() ? S_OK : E_FAIL;
  } catch (const std::exception&) {
    return E_FAIL;
  }
}

HRESULT CBody::CopyToviSegmentToClipboard(const W& strSegId) {
  CAutoFunTrace trace(u"CBody::CopyToviSegmentToClipboard");
  try {
    return m_pSegment && m_pSegment->CopyToviSegmentToClipboard(strSegId) ? S_OK : E_FAIL;
  } catch (const std::exception&) {
    return E_FAIL;
  }
}

int CBody::CanIdentifyWebAddinMacPluginBody(int bWebAddin) {
  CAutoFunTrace trace(u"CBody::CanIdentifyWebAddinMacPluginBody");
  try {
    return m_pSegment ? m_pSegment->CanIdentifyWebAddinMacPluginBody(bWebAddin) : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

void CBody::RemoveAddInMacPluginMeetingBody(int bWebAddin) {
  CAutoFunTrace trace(u"CBody::RemoveAddInMacPluginMeetingBody");
  if (!m_pSegment || !m_spItem) {
    return;
  }
  try {
    // Without the other tool's markers nothing in the body is known to be its invitation.
    if (!m_pSegment->CanIdentifyWebAddinMacPluginBody(bWebAddin)) {
      CONSOLE_LOG(0) << u"CBody::RemoveAddInMacPluginMeetingBody cannot find the invitation, "
                        u"nothing is removed";
      TellInvitationLost(kNothingRemovedText);
      return;
    }
    m_pSegment->RemoveAddInMacPluginMeetingBody(bWebAddin);
  } catch (const std::exception&) {
    CONSOLE_LOG(0) << u"CBody::RemoveAddInMacPluginMeetingBody failed";
  }
}

int CBody::UpdateAddInOrMacMeetingBody(W& strSegment, int bWebAddin) {
  CAutoFunTrace trace(u"CBody::UpdateAddInOrMacMeetingBody");
  if (!m_pSegment || !m_spItem) {
    return 0;
  }
  try {
    if (!m_pSegment->CanIdentifyWebAddinMacPluginBody(bWebAddin)) {
      // The body is kept and the add-in's invitation goes to the top; the scheduler bridge has
      // already told the user and put the whole text on the clipboard.
      CONSOLE_LOG(0) << u"CBody::UpdateAddInOrMacMeetingBody cannot find the invitation, the "
                        u"body is kept";
      W strId;
      if (AppendSegmentToHead(strSegment, strId) && !strId.IsEmpty()) {
        strSegment = strId;
        return 1;
      }
      return 0;
    }
    if (m_pSegment->UpdateAddInOrMacMeetingBody(strSegment, bWebAddin) == 1) {
      m_pSegment->GetID(strSegment);
      return 1;
    }
  } catch (const std::exception&) {
    CONSOLE_LOG(0) << u"CBody::UpdateAddInOrMacMeetingBody failed";
  }
  return 0;
}

}  // namespace calbridge
