#pragma once
// The object model of the inspector's editor, a word processor document: its content, windows
// and selection, ranges and bookmarks.
//
// The model's rules (those of the word processor):
// - Text is UTF-16; a paragraph mark is one "\r". Text put in with "\r\n" or "\n" gets one "\r"
//   for each such break, so positions count the "\r" once.
// - A position is a character index from 0 to the length of the text. A range is [Start, End).
// - Ranges and bookmarks follow edits. Text inserted before an object's start moves it; text
//   inserted strictly inside it (after its start, before its end) grows it; text inserted at or
//   after its end leaves it (a collapsed object stays in front of text inserted at its place).
//   Deleted text collapses what lies in it to the start of the deletion and moves what follows.
// - The range an edit is made through covers the result: after InsertBefore/InsertAfter it
//   includes the inserted text, after put_Text or InsertFile it is the new text.
// - Bookmarks: names start with a letter, hold letters, digits and '_' and have at most 40
//   characters (E_INVALIDARG otherwise); a name is unique, and Add with an existing name moves
//   that bookmark. A collection lists its bookmarks in the order of their start, then end, then
//   name; a range's collection holds the bookmarks that lie within the range.
// - InsertFile reads the file at once (E_FAIL when it does not exist). An HTML file (".htm",
//   ".html") contributes its text with the tags stripped: <br>, </p>, </div>, </li>, </tr> and
//   </h1>..</h6> end a paragraph, entities are decoded, runs of white space are one blank. Any
//   other file is taken as UTF-8 text.
// - A document shown in an inspector has one window; its selection is the insertion point.

#include <win/com.h>

namespace Word {

enum WdColorIndex : LONG {
  wdNoHighlight = 0,
  wdBlack = 1,
  wdYellow = 7,
};

enum WdBuiltinStyle : LONG {
  wdStyleNormal = -1,
};

struct Range;
struct Bookmarks;
struct Bookmark;
struct Windows;
struct Window;
struct Selection;
struct _Font;
struct _ParagraphFormat;
struct ListFormat;

}  // namespace Word

JVX_DEFINE_GUID(IID_Word_Document, "6a7b0100-4f4c-4b00-8000-000000000001");
JVX_DEFINE_GUID(IID_Word_Range, "6a7b0100-4f4c-4b00-8000-000000000002");
JVX_DEFINE_GUID(IID_Word_Bookmarks, "6a7b0100-4f4c-4b00-8000-000000000003");
JVX_DEFINE_GUID(IID_Word_Bookmark, "6a7b0100-4f4c-4b00-8000-000000000004");
JVX_DEFINE_GUID(IID_Word_Windows, "6a7b0100-4f4c-4b00-8000-000000000005");
JVX_DEFINE_GUID(IID_Word_Window, "6a7b0100-4f4c-4b00-8000-000000000006");
JVX_DEFINE_GUID(IID_Word_Selection, "6a7b0100-4f4c-4b00-8000-000000000007");
JVX_DEFINE_GUID(IID_Word_Font, "6a7b0100-4f4c-4b00-8000-000000000008");
JVX_DEFINE_GUID(IID_Word_ParagraphFormat, "6a7b0100-4f4c-4b00-8000-000000000009");
JVX_DEFINE_GUID(IID_Word_ListFormat, "6a7b0100-4f4c-4b00-8000-00000000000a");

namespace Word {

struct _Document : IDispatch {
  // The whole text, a new range each time.
  STDMETHOD(get_Content)(Range** Content) PURE;
  STDMETHOD(get_Windows)(Windows** List) PURE;
  STDMETHOD(get_Bookmarks)(Bookmarks** List) PURE;
  // A new range; empty variants stand for 0 and the end.
  STDMETHOD(Range)(VARIANT* Start, VARIANT* End, Word::Range** Result) PURE;

 protected:
  ~_Document() = default;
};

struct Range : IDispatch {
  STDMETHOD(get_Text)(BSTR* Text) PURE;
  // Replaces the range's text.
  STDMETHOD(put_Text)(BSTR Text) PURE;
  STDMETHOD(get_Start)(LONG* Start) PURE;
  // Clamped to the text; an End before the Start moves with it.
  STDMETHOD(put_Start)(LONG Start) PURE;
  STDMETHOD(get_End)(LONG* End) PURE;
  STDMETHOD(put_End)(LONG End) PURE;
  STDMETHOD(SetRange)(LONG Start, LONG End) PURE;
  STDMETHOD(InsertBefore)(BSTR Text) PURE;
  STDMETHOD(InsertAfter)(BSTR Text) PURE;
  // Replaces the range with the file's content (see the rules above); the variants are optional.
  STDMETHOD(InsertFile)
  (BSTR FileName,
   VARIANT* Range,
   VARIANT* ConfirmConversions,
   VARIANT* Link,
   VARIANT* Attachment) PURE;
  // Puts the range's text on the clipboard.
  STDMETHOD(Copy)() PURE;
  STDMETHOD(get_Bookmarks)(Bookmarks** List) PURE;
  STDMETHOD(get_Font)(_Font** Font) PURE;
  STDMETHOD(put_Font)(_Font* Font) PURE;
  STDMETHOD(get_ParagraphFormat)(_ParagraphFormat** Format) PURE;
  STDMETHOD(put_ParagraphFormat)(_ParagraphFormat* Format) PURE;
  // A style name (VT_BSTR) or a WdBuiltinStyle (VT_I4).
  STDMETHOD(get_Style)(VARIANT* Style) PURE;
  STDMETHOD(put_Style)(VARIANT* Style) PURE;
  STDMETHOD(get_HighlightColorIndex)(WdColorIndex* Index) PURE;
  STDMETHOD(put_HighlightColorIndex)(WdColorIndex Index) PURE;
  STDMETHOD(get_ListFormat)(ListFormat** Format) PURE;

 protected:
  ~Range() = default;
};

struct Bookmarks : IDispatch {
  STDMETHOD(get_Count)(LONG* Count) PURE;
  // A 1-based index (VT_I4) or a name (VT_BSTR); E_INVALIDARG when there is none.
  STDMETHOD(Item)(VARIANT* Index, Bookmark** Item) PURE;
  // Range: a Range (VT_DISPATCH), or omitted (VT_ERROR / VT_EMPTY / null) for the collection's
  // own range.
  STDMETHOD(Add)(BSTR Name, VARIANT* Range, Bookmark** Item) PURE;
  STDMETHOD(Exists)(BSTR Name, VARIANT_BOOL* Exists) PURE;

 protected:
  ~Bookmarks() = default;
};

struct Bookmark : IDispatch {
  STDMETHOD(get_Name)(BSTR* Name) PURE;
  STDMETHOD(get_Start)(LONG* Start) PURE;
  STDMETHOD(put_Start)(LONG Start) PURE;
  STDMETHOD(get_End)(LONG* End) PURE;
  STDMETHOD(put_End)(LONG End) PURE;
  STDMETHOD(get_Range)(Word::Range** Result) PURE;
  // E_FAIL on a bookmark that was deleted already.
  STDMETHOD(Delete)() PURE;

 protected:
  ~Bookmark() = default;
};

struct Windows : IDispatch {
  STDMETHOD(get_Count)(LONG* Count) PURE;
  STDMETHOD(Item)(VARIANT* Index, Window** Item) PURE;

 protected:
  ~Windows() = default;
};

struct Window : IDispatch {
  STDMETHOD(get_Selection)(Selection** Result) PURE;

 protected:
  ~Window() = default;
};

struct Selection : IDispatch {
  // A new range over the selection.
  STDMETHOD(get_Range)(Word::Range** Result) PURE;
  STDMETHOD(get_Start)(LONG* Start) PURE;
  STDMETHOD(get_End)(LONG* End) PURE;

 protected:
  ~Selection() = default;
};

struct _Font : IDispatch {
  STDMETHOD(get_Name)(BSTR* Name) PURE;
  STDMETHOD(put_Name)(BSTR Name) PURE;
  STDMETHOD(get_Size)(FLOAT* Size) PURE;
  STDMETHOD(put_Size)(FLOAT Size) PURE;

 protected:
  ~_Font() = default;
};

struct _ParagraphFormat : IDispatch {
  STDMETHOD(get_Alignment)(LONG* Alignment) PURE;
  STDMETHOD(put_Alignment)(LONG Alignment) PURE;

 protected:
  ~_ParagraphFormat() = default;
};

struct ListFormat : IDispatch {
  // Removes numbers and bullets from the paragraphs of the range.
  STDMETHOD(RemoveNumbers)(VARIANT* NumberType) PURE;

 protected:
  ~ListFormat() = default;
};

}  // namespace Word

JVX_IID_TRAIT(Word::_Document, IID_Word_Document);
JVX_IID_TRAIT(Word::Range, IID_Word_Range);
JVX_IID_TRAIT(Word::Bookmarks, IID_Word_Bookmarks);
JVX_IID_TRAIT(Word::Bookmark, IID_Word_Bookmark);
JVX_IID_TRAIT(Word::Windows, IID_Word_Windows);
JVX_IID_TRAIT(Word::Window, IID_Word_Window);
JVX_IID_TRAIT(Word::Selection, IID_Word_Selection);
JVX_IID_TRAIT(Word::_Font, IID_Word_Font);
JVX_IID_TRAIT(Word::_ParagraphFormat, IID_Word_ParagraphFormat);
JVX_IID_TRAIT(Word::ListFormat, IID_Word_ListFormat);
