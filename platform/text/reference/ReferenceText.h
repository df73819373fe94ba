#pragma once
// Widths worked out with FreeType and HarfBuzz called directly on one named font file: what the
// tests hold the text engine (and the layouts measured with it) against.

#include <string>
#include <string_view>
#include <vector>

namespace jvxtextref {

// The packaged fonts' folder and the em, in 1/64 pixels, the product's size s is set at
// (2.12 * ((s + 1) / 2) pixels), as docs/DESIGN.md states the rule.
inline constexpr const char* kFontRoot = "/usr/share/fonts/truetype";
long Em64(int nSize);

// The advance of the text shaped in the file at an em of nEm64 / 64 pixels (unhinted, summed in
// 1/64 pixels and rounded once); -1 when the file cannot be read.
int ShapedWidth(const std::string& strFile, long nEm64, std::u16string_view text);
// Whether the file has a glyph for every character of the text.
bool HasGlyphs(const std::string& strFile, std::u16string_view text);

// The file of the UI face (Open Sans) of a style, under kFontRoot.
std::string UiFile(bool bBold = false, bool bItalic = false);
// The width of a text of Latin, Greek and Cyrillic letters (all in the UI face) at the product's
// size s.
int UiWidth(std::u16string_view text, int nSize = 12, bool bBold = false);
// The width of a text all of whose characters are in one packaged file (a path under kFontRoot,
// "droid/DroidSansFallbackFull.ttf") at the product's size s.
int FileWidth(const char* szRelative, std::u16string_view text, int nSize = 12);
// Words (letters of the UI face apart by single blanks) laid greedily into lines of at most
// nLimit pixels at size s: each line as many words as its shaped width allows.
std::vector<std::u16string> WrapWords(std::u16string_view text, int nLimit, int nSize = 12);
// The longest start of the text that with "…" after it is at most nLimit wide at size s, and the
// "…".
std::u16string Ellipsized(std::u16string_view text, int nLimit, int nSize = 12);
// The line pitch of the product's size s: s + s / 3 + 1.
int LineHeight(int nSize = 12);

}  // namespace jvxtextref
