#pragma once
// The segment in the item's plain-text body, found again by its first and last lines, and the
// attachment positions that rewriting the body must keep.

#include <office/outlook.h>
#include <win/atl.h>
#include <win/window.h>

#include <string>
#include <utility>
#include <vector>

#include "body/BodySegment.h"
#include "jvxkit/JvxString.h"

namespace calbridge {

// Puts the text on the clipboard as CF_UNICODETEXT; 1 when it was placed. pbOpened tells whether
// the clipboard could be opened (an empty text only empties it and gives 0).
int CopyTextToClipboard(const Jvx::CStringT<char16_t>& strText,
                        HWND hOwner,
                        bool* pbOpened = nullptr);

class CBodyAttachments {
 public:
  CBodyAttachments() = default;
  ~CBodyAttachments();
  CBodyAttachments(const CBodyAttachments&) = delete;
  CBodyAttachments& operator=(const CBodyAttachments&) = delete;

  int Init(IUnknown* pItem, LONG nLower, LONG nUpper);
  int GetAttachmentPos(std::vector<LONG>& vecPositions) const;
  // Gives the attachments recorded in (nLower, nUpper] the positions nLower, nLower + 1, ...
  int UpdateMineField(LONG& nLower, LONG nUpper);
  void Uninit();

 private:
  jvxwin::CComPtr<_AppointmentItem> m_spItem;
  std::vector<jvxwin::CComPtr<Attachment>> m_vecAttachments;
  std::vector<LONG> m_vecPositions;
  LONG m_nLower = 0;
  LONG m_nUpper = 0;
};

class CNativeEditor : public CBodySegment {
 public:
  using WStr = Jvx::CStringT<char16_t>;

  explicit CNativeEditor(IUnknown* pItem);
  ~CNativeEditor() override;

  int Append(const WStr& strSegment, int nClientSchedule) override;
  int AppendToHead(const WStr& strSegment) override;
  int Init(const WStr& strSegId) override;
  int Update(const WStr& strSegment, int& nRewrite) override;
  int Remove() override;
  int HasSegment() override;
  int GetID(WStr& strSegId) override;
  void EraseAllContent() override;
  int IsInviteChanged(const WStr& strSegment) override;
  // A segment is found only where the body holds the text it was written with.
  int IsEditedByHand() override { return 0; }
  int CopyAllContentToClipboard() override;
  int CopyToviSegmentToClipboard(const WStr& strSegId) override;
  int CanIdentifyWebAddinMacPluginBody(int bWebAddin) override;
  void RemoveAddInMacPluginMeetingBody(int bWebAddin) override;
  int UpdateAddInOrMacMeetingBody(WStr strSegment, int bWebAddin) override;

  int GenerateID(const WStr& strText);
  static int ParseID(const WStr& strSegId, WStr& strText);
  static WStr GetSegmentText(const WStr& strSegment);
  // The place [nStart, nEnd) of the kept id's segment in the body.
  int IdentifySeg(const WStr& strSegId, size_t& nStart, size_t& nEnd);
  static bool IsSameText(const WStr& strA, const WStr& strB);
  // The old segment with the body's first "<mailto...>" tag removed when it is short enough.
  static WStr WithoutMailtoTag(const WStr& strSegment, const WStr& strBody);
  // Every span of the body that holds the text on lines of its own, from the last to the first.
  static std::vector<std::pair<size_t, size_t>> FindSegments(const WStr& strSegText,
                                                             const WStr& strBody);
  // Where the segment is found in a body (the last of those spans); the same rules as
  // IdentifySeg, on given texts.
  static bool FindSegment(const WStr& strSegText,
                          const WStr& strBody,
                          size_t& nStart,
                          size_t& nEnd);
  static void TakeSpanWithItsLine(std::u16string& strBody,
                                  size_t nStart,
                                  size_t nEnd,
                                  bool bAddedBreak);
  // The id's member telling that the line break before the written text was the add-in's.
  static constexpr const char* kAddedBreak = "lineBreakAdded";
  // The member of the id with how many of the invitation's lines stood alone, outside each copy
  // of it, when it was written; two more of them later mean a copy was typed into.
  static constexpr const char* kLinesAlone = "linesStandingAlone";
  static bool AddedBreakOf(const WStr& strSegId);

 private:
  WStr GetBody();
  bool PutBody(const WStr& strBody);
  WStr GetContent();

  jvxwin::CComPtr<_AppointmentItem> m_spItem;
  WStr m_strId;
  bool m_bAddedBreak = false;
  CBodyAttachments m_attachments;
};

}  // namespace calbridge
