#pragma once
// One way of editing the invitation segment in an appointment body. An editor lives for one call
// of the appointment service; what it knows of an earlier segment comes from the id it is given.

#include "jvxkit/JvxString.h"

namespace calbridge {

class CBodySegment {
 public:
  virtual ~CBodySegment() = default;
  // Nonzero when a segment was written and its id generated.
  virtual int Append(const Jvx::CStringT<char16_t>& strSegment, int nClientSchedule) = 0;
  virtual int AppendToHead(const Jvx::CStringT<char16_t>& strSegment) = 0;
  // Nonzero when the id is usable (the word-processor editor also needs to find the segment).
  virtual int Init(const Jvx::CStringT<char16_t>& strSegId) = 0;
  // 1 when the segment was replaced and a new id generated; nRewrite becomes 1 when the editor
  // could not write into the segment and the body should be rewritten.
  virtual int Update(const Jvx::CStringT<char16_t>& strSegment, int& nRewrite) = 0;
  virtual int Remove() = 0;
  // Nonzero when the segment of the id given to Init can still be found in the body.
  virtual int HasSegment() = 0;
  virtual int GetID(Jvx::CStringT<char16_t>& strSegId) = 0;
  virtual void EraseAllContent() = 0;
  // Nonzero when the given invitation would replace one the user changed by hand: the segment
  // of the id given to Init is in the body, differs from what was written, and the new
  // invitation differs from the id's.
  virtual int IsInviteChanged(const Jvx::CStringT<char16_t>& strSegment) = 0;
  // Nonzero when the segment of the id given to Init is in the body and differs from the text
  // the add-in wrote: the user typed or pasted inside it.
  virtual int IsEditedByHand() = 0;
  virtual int CopyAllContentToClipboard() = 0;
  virtual int CopyToviSegmentToClipboard(const Jvx::CStringT<char16_t>& strSegId) = 0;
  // bWebAddin: nonzero for the web add-in's markers, 0 for the Mac plug-in's.
  virtual int CanIdentifyWebAddinMacPluginBody(int bWebAddin) = 0;
  virtual void RemoveAddInMacPluginMeetingBody(int bWebAddin) = 0;
  virtual int UpdateAddInOrMacMeetingBody(Jvx::CStringT<char16_t> strSegment, int bWebAddin) = 0;
};

}  // namespace calbridge
