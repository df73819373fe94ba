#pragma once
// The editor's document: the body text with its bookmarks, and the positions of the live ranges
// that follow every edit (the rules are those of <office/word.h>).

#include <cstdint>
#include <string>
#include <vector>

#include "Store.h"

namespace mailclient {

struct RangePos {
  int32_t nStart = 0;
  int32_t nEnd = 0;
};

class CDocModel {
 public:
  // The text and bookmarks live in the item's data.
  CDocModel(std::u16string* pText, std::vector<BookmarkData>* pBookmarks)
      : m_pText(pText), m_pBookmarks(pBookmarks) {}

  const std::u16string& Text() const { return *m_pText; }
  int32_t Length() const { return static_cast<int32_t>(m_pText->size()); }
  int32_t Clamp(int32_t n) const { return n < 0 ? 0 : (n > Length() ? Length() : n); }

  // Paragraph breaks ("\r\n", "\n") as one "\r".
  static std::u16string Normalize(std::u16string_view s);
  // The text an HTML document contributes.
  static std::u16string HtmlToText(std::u16string_view html);

  // Edits; every bookmark and live range follows. Insert gives the inserted length.
  int32_t Insert(int32_t nPos, std::u16string_view text);
  void Erase(int32_t nStart, int32_t nEnd);
  // The whole text replaced: every bookmark goes (a body written from outside the editor).
  void Reset(std::u16string_view text);

  void AddLive(RangePos* p) { m_vecLive.push_back(p); }
  void RemoveLive(RangePos* p);

  // Bookmarks.
  static bool IsValidBookmarkName(std::u16string_view name);
  BookmarkData* FindBookmark(std::u16string_view name);
  // Adds or moves; false for an invalid name.
  bool SetBookmark(std::u16string_view name, int32_t nStart, int32_t nEnd);
  bool DeleteBookmark(std::u16string_view name);
  // The bookmarks lying within [nStart, nEnd], in collection order.
  std::vector<BookmarkData> BookmarksWithin(int32_t nStart, int32_t nEnd) const;

 private:
  std::u16string* m_pText;
  std::vector<BookmarkData>* m_pBookmarks;
  std::vector<RangePos*> m_vecLive;
};

}  // namespace mailclient
