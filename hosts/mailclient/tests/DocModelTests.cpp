// The editor document's rules: paragraph marks, bookmarks and live ranges through edits, the
// collection order, and the text an HTML file contributes.

#include <gtest/gtest.h>

#include <jvxtest/Cases.h>

#include <win/utf.h>

#include "DocModel.h"

namespace mailclient {
namespace {

// Exercises the document model on plain strings, without a client or a window. CDocModel edits a
// text and a bookmark list that the test owns and passes by pointer, so results are read straight
// from those variables. Positions are character offsets, a span runs from its start up to but not
// including its end, and a paragraph mark is the single character \r. Table-driven tests cover
// edits and HTML conversion; a separate test walks through bookmark names, order, deletion and
// reset.
struct Edit {
  enum Kind { kInsert, kErase } kind;
  int32_t a;
  int32_t b;  // erase end
  // A pointer, not a string: GCC 12 at -O3 misreads a string nested in these table rows as
  // uninitialised.
  const char16_t* text;
};

struct EditCase {
  std::string name;
  std::u16string start;
  // Offsets into the start text; equal values make a collapsed bookmark.
  int32_t markStart, markEnd;  // the bookmark before the edit
  Edit edit;
  std::u16string text;
  // Expected for the bookmark and for the live range alike, in offsets of the edited text.
  int32_t wantStart, wantEnd;
};
// Lets gtest name the row in a failure message instead of dumping the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const EditCase& c) {
  return os << c.name;
}

class DocModelEdit : public ::testing::TestWithParam<EditCase> {};

TEST_P(DocModelEdit, BookmarkAndRangeFollow) {
  const EditCase& c = GetParam();
  std::u16string text = c.start;
  std::vector<BookmarkData> marks;
  CDocModel doc(&text, &marks);
  ASSERT_TRUE(doc.SetBookmark(u"Seg", c.markStart, c.markEnd));
  RangePos live{c.markStart, c.markEnd};  // a live range over the same span follows alike
  // The document keeps the pointer and moves the two positions in place with each edit, which is
  // how the checks below can read the result from the local variable.
  doc.AddLive(&live);
  if (c.edit.kind == Edit::kInsert) {
    doc.Insert(c.edit.a, c.edit.text);
  } else {
    doc.Erase(c.edit.a, c.edit.b);
  }
  EXPECT_EQ(text, c.text);
  const BookmarkData* b = doc.FindBookmark(u"Seg");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->nStart, c.wantStart);
  EXPECT_EQ(b->nEnd, c.wantEnd);
  EXPECT_EQ(live.nStart, c.wantStart);
  EXPECT_EQ(live.nEnd, c.wantEnd);
  // The range is declared after the document and so is destroyed first; without this call the
  // document would be left with a dangling pointer.
  doc.RemoveLive(&live);
}

// Inserting at or before the start moves both ends, inside moves only the end, and at the end
// moves neither: two characters into 3..6 give 5..8 at 3, 3..8 at 4 and 3..6 at 6. A collapsed
// bookmark at the insertion point is the exception and stays in front. The \r\n row inserts six
// characters but stores five, hence 8..11. Erasing pulls positions within the cut back to its
// start and shifts later ones by its length: cutting 2..4 turns 3 into 2 and 6 into 4.
INSTANTIATE_TEST_SUITE_P(Edits,
                         DocModelEdit,
                         ::testing::Values(EditCase{"insert_before_moves",
                                                    u"0123456789",
                                                    3,
                                                    6,
                                                    {Edit::kInsert, 1, 0, u"ab"},
                                                    u"0ab123456789",
                                                    5,
                                                    8},
                                           EditCase{"insert_at_start_moves",
                                                    u"0123456789",
                                                    3,
                                                    6,
                                                    {Edit::kInsert, 3, 0, u"ab"},
                                                    u"012ab3456789",
                                                    5,
                                                    8},
                                           EditCase{"insert_inside_grows",
                                                    u"0123456789",
                                                    3,
                                                    6,
                                                    {Edit::kInsert, 4, 0, u"ab"},
                                                    u"0123ab456789",
                                                    3,
                                                    8},
                                           EditCase{"insert_at_end_stays",
                                                    u"0123456789",
                                                    3,
                                                    6,
                                                    {Edit::kInsert, 6, 0, u"ab"},
                                                    u"012345ab6789",
                                                    3,
                                                    6},
                                           EditCase{"insert_after_stays",
                                                    u"0123456789",
                                                    3,
                                                    6,
                                                    {Edit::kInsert, 8, 0, u"ab"},
                                                    u"01234567ab89",
                                                    3,
                                                    6},
                                           EditCase{"collapsed_stays_in_front",
                                                    u"0123456789",
                                                    4,
                                                    4,
                                                    {Edit::kInsert, 4, 0, u"ab"},
                                                    u"0123ab456789",
                                                    4,
                                                    4},
                                           EditCase{"crlf_is_one_mark",
                                                    u"0123456789",
                                                    3,
                                                    6,
                                                    {Edit::kInsert, 0, 0, u"a\r\nb\nc"},
                                                    u"a\rb\rc0123456789",
                                                    8,
                                                    11},
                                           EditCase{"erase_before_moves",
                                                    u"0123456789",
                                                    3,
                                                    6,
                                                    {Edit::kErase, 0, 2, u""},
                                                    u"23456789",
                                                    1,
                                                    4},
                                           EditCase{"erase_inside_shrinks",
                                                    u"0123456789",
                                                    3,
                                                    6,
                                                    {Edit::kErase, 4, 5, u""},
                                                    u"012356789",
                                                    3,
                                                    5},
                                           EditCase{"erase_over_start_cuts",
                                                    u"0123456789",
                                                    3,
                                                    6,
                                                    {Edit::kErase, 2, 4, u""},
                                                    u"01456789",
                                                    2,
                                                    4},
                                           EditCase{"erase_all_collapses",
                                                    u"0123456789",
                                                    3,
                                                    6,
                                                    {Edit::kErase, 2, 8, u""},
                                                    u"0189",
                                                    2,
                                                    2},
                                           EditCase{"erase_after_stays",
                                                    u"0123456789",
                                                    3,
                                                    6,
                                                    {Edit::kErase, 7, 9, u""},
                                                    u"01234569",
                                                    3,
                                                    6}),
                         jvxtest::CaseName());

// One document is carried through all the steps, so each check depends on the bookmarks set before
// it. The text has 19 characters: "quick" is 4..9, "brown" 10..15 and "fox" 16..19.
TEST(DocModel, BookmarkNamesAndOrder) {
  std::u16string text = u"The quick brown fox";
  std::vector<BookmarkData> marks;
  CDocModel doc(&text, &marks);
  // One name for each rule: not empty, no digit or underscore in front, no space, no hyphen, and
  // at most 40 characters, which the last one exceeds with an x and 40 digits.
  for (const char16_t* bad :
       {u"", u"1abc", u"_x", u"has space", u"a-b", u"x1234567890123456789012345678901234567890"}) {
    EXPECT_FALSE(doc.SetBookmark(bad, 0, 1)) << jvxwin::Utf16ToUtf8(bad);
  }
  // A refused name must leave the list untouched, not just return false.
  EXPECT_TRUE(marks.empty());
  ASSERT_TRUE(doc.SetBookmark(u"b", 10, 15));
  ASSERT_TRUE(doc.SetBookmark(u"a", 4, 9));
  ASSERT_TRUE(doc.SetBookmark(u"c", 4, 9));
  // Collapsed and at the same start as a and c, to test the order among equal starts and the edge
  // of a range.
  ASSERT_TRUE(doc.SetBookmark(u"End", 4, 4));
  // Add with an existing name moves it.
  ASSERT_TRUE(doc.SetBookmark(u"b", 0, 3));
  // Clamped into the text, an end before the start collapses on it.
  ASSERT_TRUE(doc.SetBookmark(u"far", 15, 99));
  ASSERT_TRUE(doc.SetBookmark(u"back", 12, 2));
  std::vector<std::u16string> names;
  // The collection is ordered by position, not by when a bookmark was set: b comes first since it
  // moved to 0, the three starting at 4 follow with the collapsed one in front, then back at 12
  // and far at 15.
  for (const auto& b : doc.BookmarksWithin(0, doc.Length())) {
    names.push_back(b.strName);
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"b", u"End", u"a", u"c", u"back", u"far"}));
  // The end 99 was cut to the text length, 19.
  EXPECT_EQ(doc.FindBookmark(u"far")->nEnd, 19);
  EXPECT_EQ(doc.FindBookmark(u"back")->nEnd, 12);
  // A range's collection: only what lies within it.
  names.clear();
  // Both edges count as within: End sits on the start at 4, and a and c reach exactly to 9.
  // Bookmark b ends at 3, before the range, while back and far begin after it.
  for (const auto& b : doc.BookmarksWithin(4, 9)) {
    names.push_back(b.strName);
  }
  EXPECT_EQ(names, (std::vector<std::u16string>{u"End", u"a", u"c"}));
  EXPECT_TRUE(doc.DeleteBookmark(u"a"));
  // Deleting a name that is no longer there reports false and does nothing else.
  EXPECT_FALSE(doc.DeleteBookmark(u"a"));
  // Writing the body from outside the editor drops every bookmark.
  doc.Reset(u"new\r\nbody");
  // The caller's own string is replaced, and \r\n becomes one paragraph mark here just as it does
  // on insertion.
  EXPECT_EQ(text, u"new\rbody");
  EXPECT_TRUE(marks.empty());
}

struct HtmlCase {
  std::string name;
  std::u16string html;
  std::u16string text;
};
std::ostream& operator<<(std::ostream& os, const HtmlCase& c) {
  return os << c.name;
}

class DocModelHtml : public ::testing::TestWithParam<HtmlCase> {};

// HtmlToText is called on the class, so the conversion needs neither a document nor bookmarks.
TEST_P(DocModelHtml, TextOfHtml) {
  EXPECT_EQ(CDocModel::HtmlToText(GetParam().html), GetParam().text);
}

// Block ends and br give a paragraph mark, but none is left at the end of the text: in
// white_space_runs the div and the first br make the two marks before c, and the last br adds
// nothing. A run of white space shrinks to one space. Numeric entities may be decimal or
// hexadecimal, so &#65;&#x42; gives AB. What cannot be decoded stays as written: an unknown name,
// digits that are not hexadecimal, or 99999999, which lies beyond the last Unicode code point,
// 1114111. A tag without its closing bracket is dropped.
INSTANTIATE_TEST_SUITE_P(
    Html,
    DocModelHtml,
    ::testing::Values(
        HtmlCase{"paragraphs", u"<html><body><p>Join the meeting</p><p>Dial in</p></body></html>",
                 u"Join the meeting\rDial in"},
        HtmlCase{"head_is_not_text",
                 u"<html><head><title>T</title><style>p{}</style></head><body>x</body></html>",
                 u"x"},
        HtmlCase{"white_space_runs", u"<div>a \r\n\t  b</div><br>c<br>", u"a b\r\rc"},
        HtmlCase{"entities", u"a&amp;b &lt;c&gt; &#65;&#x42; &quot;&nbsp;&bogus;",
                 u"a&b <c> AB \" &bogus;"},
        HtmlCase{"unterminated_tag_ends", u"ok<p", u"ok"},
        HtmlCase{"bad_numeric_entity", u"&#xZZ; &#99999999;", u"&#xZZ; &#99999999;"}),
    jvxtest::CaseName());

}  // namespace
}  // namespace mailclient
