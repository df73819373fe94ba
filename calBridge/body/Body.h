#pragma once
// The single entry to the invitation segment of one appointment item. It picks the editor (the
// inspector's word-processor document, or the plain-text body) and is made for one call.
//
// A segment input is a JSON object {"txt": ..., "html": ...} as UTF-16 text; an empty text means
// that there is no invitation. A segment id is the JSON text an editor made after writing.

#include <office/outlook.h>
#include <win/atl.h>

#include <memory>

#include "body/BodySegment.h"
#include "jvxkit/JvxString.h"

namespace calbridge {

class CBody {
 public:
  // pItem: any COM object; without an appointment item there is no editor and nothing changes.
  explicit CBody(IUnknown* pItem);
  ~CBody();
  CBody(const CBody&) = delete;
  CBody& operator=(const CBody&) = delete;

  // Writes or replaces the segment; strSegId in: the old id (may be empty), out: the id of what
  // the body now holds. Nonzero when a segment was written and the id names it.
  // With bKeepOld (the changed invitation could not be copied) a segment still found stays and
  // the new one goes beside it, as for one that is not found, and the user is told.
  int UpdateSegment(const Jvx::CStringT<char16_t>& strSegment,
                    Jvx::CStringT<char16_t>& strSegId,
                    int nClientSchedule,
                    bool bKeepOld = false);
  // 1 when removed (the id is then emptied). A segment that cannot be found removes nothing.
  int RemoveSegment(Jvx::CStringT<char16_t>& strSegId);
  int CanIdentifySegment(const Jvx::CStringT<char16_t>& strSegId);
  int IsInviteChanged(const Jvx::CStringT<char16_t>& strSegId,
                      const Jvx::CStringT<char16_t>& strSegment);
  HRESULT CopyAllContentToClipboard();
  HRESULT CopyToviSegmentToClipboard(const Jvx::CStringT<char16_t>& strSegId);
  int CanIdentifyWebAddinMacPluginBody(int bWebAddin);
  void RemoveAddInMacPluginMeetingBody(int bWebAddin);
  // On success strSegment is replaced by the new segment's id and the result is 1 (a plain-text
  // id can read exactly as the input it was made from, so the text alone cannot tell).
  int UpdateAddInOrMacMeetingBody(Jvx::CStringT<char16_t>& strSegment, int bWebAddin);

  // The two writing steps of UpdateSegment; each gives the editor's GetID.
  int AppendSegment(const Jvx::CStringT<char16_t>& strSegment, Jvx::CStringT<char16_t>& strSegId);
  int AppendSegmentToHead(const Jvx::CStringT<char16_t>& strSegment,
                          Jvx::CStringT<char16_t>& strSegId);

  // The editor chosen (null without an item); for tests and diagnostics.
  CBodySegment* Editor() const { return m_pSegment.get(); }

 private:
  // Tells the user, once per call, that the invitation was not found and the text was kept:
  // nText says what became of the new invitation (added, or none for a removal).
  void TellInvitationLost(UINT nText);

  std::unique_ptr<CBodySegment> m_pSegment;
  jvxwin::CComPtr<_AppointmentItem> m_spItem;
  int m_nClientSchedule = 0;
  bool m_bToldLost = false;
};

}  // namespace calbridge
