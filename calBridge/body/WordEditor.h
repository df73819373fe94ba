#pragma once
// The segment in the inspector's word-processor document, marked by two bookmarks:
// "VerAvBookmark_" with a random name over the segment, and "VerAvBookmarkEnd" collapsed at its
// end. Also the segments of the web add-in and the Mac plug-in, framed by bookmarks of their own.

#include <json/value.h>
#include <office/outlook.h>
#include <office/word.h>
#include <win/atl.h>

#include <functional>

#include "body/BodySegment.h"
#include "jvxkit/JvxString.h"

namespace calbridge {

class CTempHtmlFile;

// The inspector's document: nonzero with it.
int GetWordDocument(IUnknown* pInspector, Word::_Document** ppDocument);
int HasWordDocument(IUnknown* pInspector);

class CWordEditor : public CBodySegment {
 public:
  using WStr = Jvx::CStringT<char16_t>;

  explicit CWordEditor(IUnknown* pInspector);
  ~CWordEditor() override;

  int Append(const WStr& strSegment, int nClientSchedule) override;
  int AppendToHead(const WStr& strSegment) override;
  int Init(const WStr& strSegId) override;
  int Update(const WStr& strSegment, int& nRewrite) override;
  int Remove() override;
  int GetID(WStr& strSegId) override;
  void EraseAllContent() override;
  int IsInviteChanged(const WStr& strSegment) override;
  int IsEditedByHand() override;
  int CopyAllContentToClipboard() override;
  int CopyToviSegmentToClipboard(const WStr& strSegId) override;
  int CanIdentifyWebAddinMacPluginBody(int bWebAddin) override;
  void RemoveAddInMacPluginMeetingBody(int bWebAddin) override;
  int UpdateAddInOrMacMeetingBody(WStr strSegment, int bWebAddin) override;

  // Segment identity.
  // bFromFirstLetter marks a plain id whose bookmark starts at the text's first letter.
  int GenerateID(const WStr& strBookmarkName, bool bFromFirstLetter = false);
  int ParseID(const WStr& strSegId);
  WStr GetBookmarkName() const;
  static WStr GetRandomString();
  static WStr GetMD5(const WStr& strText);
  // Nonzero when the input is not the invitation the id was made from.
  static int IsSegmentChanged(const Json::Value& input, const Json::Value& id);
  // The id's member with the digest of the segment's text as the document showed it once written.
  static constexpr const char* kShownDigest = "shownMd5";
  // Adds that digest to the kept id when the segment is found.
  void KeepShownDigest();
  // The member of a plain id whose bookmark starts at the text's first printable character;
  // without it the bookmark starts one after that character.
  static constexpr const char* kFromFirstLetter = "bookmarkedFromFirstLetter";

  // Where a write at the caret goes in the document's text; see WordEditor.cpp.
  static LONG WritePoint(LONG nCaret, const WStr& strContent);

  // Bookmarks and lookup.
  int GetSelectionRange(Word::Range** ppRange);
  int AddBookmark(IUnknown* pRange, const char16_t* szName, LONG nStart, LONG nEnd);
  int GetSegmentBookmark(LONG& nStart, LONG& nEnd);
  int IdentifySeg(Word::Range** ppRange);
  int HasSegment() override;
  int RemoveBookmark(const WStr& strName);
  int RemoveAllBookmarks();

  // Offsets of the first printable character and of the non-printable tail of a written text.
  static LONG GetHeadOffset(const WStr& strText);
  static LONG GetTailOffset(const WStr& strText);
  void ResetRangeFont(IUnknown* pRange);

  // Foreign segments.
  int GetBookmarkForAddin(const char16_t* szBegin, const char16_t* szEnd, LONG& nStart, LONG& nEnd);
  int GetBookmarkForMacPlugin(const char16_t* szBegin,
                              const char16_t* szEnd,
                              LONG& nStart,
                              LONG& nEnd);
  int RemoveBookmarksForAddonOrMacPlugin();

 private:
  int ParseInput(const WStr& strSegment);
  int Initialize(const WStr& strSegment);
  int Initialize_Html(const WStr& strHtml);
  int Initialize_PlainText(const WStr& strText);
  int AppendHead_Html(const WStr& strHtml);
  int WriteHtmlSegment(const WStr& strHtml, bool bTop);
  int BookmarkWrittenText(Word::Range* pRange,
                          const WStr& strName,
                          LONG nStart,
                          const char16_t* szFailLog);
  int AppendHead_PlainText(const WStr& strText);
  int Update_Html(const WStr& strHtml);
  int Update_PlainText(const WStr& strText, int& nRewrite);
  int Update_HtmlBetweenBookmarks(const WStr& strHtml, int bWebAddin);
  int Update_PlainTextBetweenBookmarks(const WStr& strText, int bWebAddin);
  int IdentifySeg_Html(Word::Range** ppRange);
  int IdentifySeg_PlainText(Word::Range** ppRange);
  int SegmentRange(bool bPlain, Word::Range** ppRange);
  int Remove_Html();
  int Remove_Plaintext();
  int RemoveSegmentRange();
  void TakeSpanWithItsLine(Word::Range* pRange);
  int FindMarkers(bool bWebAddin,
                  const char16_t* szBegin,
                  const char16_t* szEnd,
                  LONG& nStart,
                  LONG& nEnd);
  jvxwin::CComPtr<Word::Bookmarks> ContentBookmarks();
  // Deletes the bookmarks whose names fnWhich accepts; nonzero when one went.
  int DeleteBookmarks(const std::function<bool(const WStr&)>& fnWhich, const char16_t* szLog);
  int ForeignMarkers(int bWebAddin, LONG& nStart, LONG& nEnd);
  // Inserts the temporary HTML file into the range, which the file's content replaces, and
  // deletes the file; false (nothing inserted) when it was not made or cannot be inserted.
  // nGrowth: how much the document grew.
  bool InsertHtml(Word::Range* pRange, CTempHtmlFile& file, LONG& nGrowth);
  jvxwin::CComPtr<Word::Range> Content();
  jvxwin::CComPtr<Word::Range> InsertionRange();
  WStr InputMember(const char* szName) const;
  bool InputHas(const char* szName) const;

  jvxwin::CComPtr<Word::_Document> m_spWord;
  Json::Value m_input;
  Json::Value m_id;
  int m_nClientSchedule = 0;
  jvxwin::CComPtr<Word::_Font> m_spFont;
  jvxwin::CComPtr<Word::_ParagraphFormat> m_spParagraph;
};

}  // namespace calbridge
