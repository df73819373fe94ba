#pragma once
// The resource library ("koprc.dll", "knprc.dll" for the notes host) loaded as a data file from
// the plug-in's own folder, and its texts by id. String ids from 600 to 5098 and typed resources
// from 600 up are tried first at id + the user-interface language's offset, so that one library
// carries every translation.

#include <win/types.h>

#include <cstddef>

#include "jvxkit/JvxString.h"

class CResourceLoader {
 public:
  CResourceLoader() = default;
  virtual ~CResourceLoader();
  CResourceLoader(const CResourceLoader&) = delete;
  CResourceLoader& operator=(const CResourceLoader&) = delete;

  // Loads the library from the folder of the module holding this code or, when it is not there
  // and that folder is named "x64", from its parent. True at once when a library is loaded.
  bool Load(const char16_t* szFileName);
  // The same from a given folder (the folder of the module, for Load).
  bool LoadFromFolder(const Jvx::CStringT<char16_t>& strFolder, const char16_t* szFileName);
  HMODULE GetModule() const { return m_hModule; }

  // A string-table entry, at most 511 units; empty when there is no library or no such string.
  Jvx::CStringT<char16_t> GetString(UINT nId) const;
  // A typed resource ("XML", "JSON") decoded to wide text: UTF-8 after EF BB BF, UTF-16LE after
  // FF FE, otherwise (and for two bytes or fewer) the ANSI code page. Empty when not found.
  Jvx::CStringT<char16_t> GetResourceText(int nId, const char* szType) const;

 private:
  HMODULE m_hModule = nullptr;
};

// The resource library of the host: "knprc.dll" for the notes host, else "koprc.dll".
const char16_t* ResourceLibraryName();

// The id offset of the user's interface language (0 for English and every language without one).
int GetUILanguageOffset();
// The same for a given language identifier.
int UILanguageOffsetOf(LANGID wLanguage);
// The string bank's language table of a language identifier, 0 when it has none.
int StrbankLanguageTableOf(LANGID wLanguage);
// Selects the string bank's language table for the user's interface language; always true.
bool SelectResourceLanguage();

// The string bank's string of an id; empty when it has none. Exported by name from each plug-in.
__attribute__((visibility("default"))) Jvx::CStringT<char16_t> LoadResStringEx(UINT nId);

// The printf conversions of a format, in order ("%%" is none): each is its length modifier and
// its letter ("d" for "error %d", "lld" for "%lld", "ls" for "%ls"), and a '*' width or precision
// is a "*" of its own before it ("*d" for "%*d"); "!" ends the list at a '%' that starts no valid
// conversion.
std::string FormatConversionsOf(const Jvx::CStringT<char16_t>& strFormat);
// Formats a resource text with the caller's arguments when its conversions are exactly
// szConversions; otherwise the text comes back unformatted and an error is logged, so a wrong
// translation can never read an argument that was not passed.
Jvx::CStringT<char16_t> FormatResText(const Jvx::CStringT<char16_t>& strFormat,
                                      const char* szConversions,
                                      ...);
// LoadResStringEx(nId) formatted as FormatResText does.
Jvx::CStringT<char16_t> FormatResString(UINT nId, const char* szConversions, ...);
// An outside text (a name, a subject, an address, a version, what the user typed) to be inserted
// into a sentence of ours: when it holds a right-to-left letter or a direction control, it comes
// back between U+2068 and U+2069, so its direction ends where it ends and never turns the
// sentence around it; a U+2069 of its own that closes nothing it opened is dropped, as it would
// end the isolation early. Any other text comes back as it is.
Jvx::CStringT<char16_t> IsolateInserted(const Jvx::CStringT<char16_t>& strText);
// An outside text of any length shown where room is counted in characters: its first nMax - 1
// units and an ellipsis when it is longer than nMax (a letter of two units stays whole).
Jvx::CStringT<char16_t> ShortenWithEllipsis(const Jvx::CStringT<char16_t>& strText, size_t nMax);
// An outside text shown inside a sentence of ours, on the sentence's lines: each run of its line
// breaks (CR LF, CR, LF, VT, FF, U+0085, U+2028, U+2029) and tabs becomes one blank, so that its
// lines never push a window's buttons out, and a count of its characters counts what shows.
Jvx::CStringT<char16_t> OnOneLine(const Jvx::CStringT<char16_t>& strText);
