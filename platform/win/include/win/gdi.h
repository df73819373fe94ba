#pragma once
// GDI of the stand-in: device contexts, fonts, stock objects, system brushes and cursors, and a
// drawing log. Nothing is rasterised: every drawing call on a window's device context is kept as
// a record in that window's log, which tests read and pictures draw. The log is locked, since a
// window may be drawn on from a thread of its own (an animation).

#include <win/resource.h>
#include <win/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "jvxwin_export.h"

typedef DWORD COLORREF;
typedef HANDLE HGDIOBJ;

#define RGB(r, g, b)                                                                             \
  (static_cast<COLORREF>(static_cast<BYTE>(r) | (static_cast<WORD>(static_cast<BYTE>(g)) << 8) | \
                         (static_cast<DWORD>(static_cast<BYTE>(b)) << 16)))
#define GetRValue(c) (static_cast<BYTE>(c))
#define GetGValue(c) (static_cast<BYTE>((c) >> 8))
#define GetBValue(c) (static_cast<BYTE>((c) >> 16))

#define LF_FACESIZE 32
#define LF_FULLFACESIZE 64
#define FW_NORMAL 400
#define FW_BOLD 700
#define TRANSPARENT 1
#define OPAQUE 2
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWTEXT 8
#define IDC_ARROW MAKEINTRESOURCEW(32512)

struct LOGFONTW {
  LONG lfHeight;
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
};
typedef LOGFONTW* LPLOGFONTW;

struct TEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};

// What EnumFontFamiliesW hands its callback in place of the LOGFONTW.
struct ENUMLOGFONTW {
  LOGFONTW elfLogFont;
  WCHAR elfFullName[LF_FULLFACESIZE];
  WCHAR elfStyle[LF_FACESIZE];
};

#define TRUETYPE_FONTTYPE 0x0004

#define BI_RGB 0
#define DIB_RGB_COLORS 0
#define AC_SRC_OVER 0x00
#define AC_SRC_ALPHA 0x01
#define ULW_ALPHA 0x00000002
#define SRCCOPY 0x00CC0020
#define HALFTONE 4
#define PS_SOLID 0
#define PS_DOT 2
// What a clip call answers: the clip is empty, or a rectangle (0 is an error).
#define NULLREGION 1
#define SIMPLEREGION 2

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // above 0: bottom-up
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};
struct BLENDFUNCTION {
  BYTE BlendOp;
  BYTE BlendFlags;
  BYTE SourceConstantAlpha;
  BYTE AlphaFormat;
};
typedef int(CALLBACK* FONTENUMPROCW)(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM);

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
typedef PAINTSTRUCT* LPPAINTSTRUCT;

extern "C" {
JVXWIN_API HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf);
// Fonts only: the LOGFONTW of the font; 0 for anything else.
JVXWIN_API int WINAPI GetObjectW(HANDLE h, int c, LPVOID pv);
// Stock objects are never deleted (TRUE, nothing happens).
JVXWIN_API BOOL WINAPI DeleteObject(HGDIOBJ ho);
JVXWIN_API HGDIOBJ WINAPI GetStockObject(int i);
JVXWIN_API HBRUSH WINAPI GetSysColorBrush(int nIndex);
JVXWIN_API DWORD WINAPI GetSysColor(int nIndex);
JVXWIN_API HCURSOR WINAPI LoadCursorW(HINSTANCE hInstance, LPCWSTR lpCursorName);
// A device context of the window's client area; null for a window that does not exist.
JVXWIN_API HDC WINAPI GetDC(HWND hWnd);
JVXWIN_API int WINAPI ReleaseDC(HWND hWnd, HDC hDC);
JVXWIN_API HDC WINAPI BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint);
JVXWIN_API BOOL WINAPI EndPaint(HWND hWnd, const PAINTSTRUCT* lpPaint);
JVXWIN_API HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h);
JVXWIN_API int WINAPI SetBkMode(HDC hdc, int mode);
JVXWIN_API COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color);
JVXWIN_API COLORREF WINAPI GetTextColor(HDC hdc);
JVXWIN_API HWND WINAPI WindowFromDC(HDC hDC);
// Information contexts: only the display driver ("DISPLAY") is known; they draw nothing.
JVXWIN_API HDC WINAPI CreateICW(LPCWSTR pszDriver,
                                LPCWSTR pszDevice,
                                LPCWSTR pszPort,
                                const void* pdm);
JVXWIN_API BOOL WINAPI DeleteDC(HDC hdc);
// Memory device contexts draw into the bitmap selected into them: the calls are kept with the
// bitmap (see jvxwin::BitmapDrawing), no pixel is produced.
JVXWIN_API HDC WINAPI CreateCompatibleDC(HDC hdc);
JVXWIN_API HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy);
// 32-bit, BI_RGB only; the bits are allocated and zeroed for a caller that writes them.
JVXWIN_API HBITMAP WINAPI CreateDIBSection(HDC hdc,
                                           const BITMAPINFO* pbmi,
                                           UINT usage,
                                           void** ppvBits,
                                           HANDLE hSection,
                                           DWORD offset);
// Blits record the destination rectangle (rc), the source rectangle (rcSource) and the source
// bitmap's origin (strImage: the image it was made from) on the destination context.
JVXWIN_API BOOL WINAPI
BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
JVXWIN_API BOOL WINAPI StretchBlt(HDC hdcDest,
                                  int xDest,
                                  int yDest,
                                  int wDest,
                                  int hDest,
                                  HDC hdcSrc,
                                  int xSrc,
                                  int ySrc,
                                  int wSrc,
                                  int hSrc,
                                  DWORD rop);
JVXWIN_API BOOL WINAPI AlphaBlend(HDC hdcDest,
                                  int xDest,
                                  int yDest,
                                  int wDest,
                                  int hDest,
                                  HDC hdcSrc,
                                  int xSrc,
                                  int ySrc,
                                  int wSrc,
                                  int hSrc,
                                  BLENDFUNCTION ftn);
JVXWIN_API int WINAPI SetStretchBltMode(HDC hdc, int mode);
// The clip of a context is one rectangle (or none: its whole surface). Each later drawing record
// on the context keeps the clip it was drawn under (DrawRecord::bClip, rcClip).
// The clip becomes its intersection with the rectangle.
JVXWIN_API int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
// The clip's bounds; without a clip, the context's surface (the client area, the bitmap).
JVXWIN_API int WINAPI GetClipBox(HDC hdc, LPRECT lprect);
// Keeps the context's clip, font, text colour and background mode on its stack: the answer is
// the state's number (1 for the first), 0 on failure.
JVXWIN_API int WINAPI SaveDC(HDC hdc);
// Takes back a kept state, dropping those kept after it: nSavedDC is its number, or below 0
// counts back from the last (-1 the last).
JVXWIN_API BOOL WINAPI RestoreDC(HDC hdc, int nSavedDC);
JVXWIN_API BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, POINT* lppt);
// A layered window takes the picture of the source context's bitmap; the call is recorded in
// the window's drawing log with its position and size (rc), its source point (text "x,y") and
// its constant alpha (nValue).
JVXWIN_API BOOL WINAPI UpdateLayeredWindow(HWND hWnd,
                                           HDC hdcDst,
                                           POINT* pptDst,
                                           SIZE* psize,
                                           HDC hdcSrc,
                                           POINT* pptSrc,
                                           COLORREF crKey,
                                           BLENDFUNCTION* pblend,
                                           DWORD dwFlags);
// The installed fonts of one family (every family without a name), one callback each, until the
// callback answers 0; the answer is the callback's last (1 when no font was given).
JVXWIN_API int WINAPI EnumFontFamiliesW(HDC hdc,
                                        LPCWSTR lpLogfont,
                                        FONTENUMPROCW lpProc,
                                        LPARAM lParam);
}

namespace jvxwin {

// The pixels of an image as a PNG file, shared by every record that draws it.
using ImagePng = std::shared_ptr<const std::string>;

// One recorded drawing call. Colours are 0xAARRGGBB (GDI colours are opaque).
struct DrawRecord {
  std::string strOp;  // "BeginPaint", "EndPaint", "GetDC", "ReleaseDC", "SetBkMode",
                      // "FillRectangle", "DrawLine", "DrawImage", ...
  uint32_t nColor = 0;
  RECT rc{};  // rectangle, or the two points of a line (left, top) to (right, bottom)
  std::u16string strFont;
  LONG nFontHeight = 0;
  LONG nFontWeight = 0;
  std::u16string strText;
  std::u16string strImage;  // an image's name
  UINT nFrame = 0;
  int nValue = 0;      // the mode of SetBkMode, a smoothing mode, ...
  RECT rcSource{};     // a blit's source rectangle in its bitmap
  ImagePng pPng;       // the image drawn (its frame, as turned), when its pixels are known
  bool bClip = false;  // drawn under a clip: only its part inside rcClip shows
  RECT rcClip{};
};

// 8-bit RGBA pixels (rows of cx * 4 bytes, the top row first) as a PNG file; null when they
// cannot be encoded.
JVXWIN_API ImagePng EncodePng(int cx, int cy, const std::vector<uint8_t>& rgba);
// The pixels of a bitmap file (BI_RGB rows of 1, 4 or 8 bits of a palette or of 24 or 32 bits,
// or BI_BITFIELDS of 32 in the same order, either way up) as a PNG; a 32-bit bitmap whose alpha is
// zero throughout is opaque, as GDI draws it. Null for any other file.
JVXWIN_API ImagePng BitmapFilePng(const std::string& bmp);
// The pixels of a PNG file as 8-bit RGBA rows, the top row first; false when it is none.
JVXWIN_API bool DecodePng(const std::string& png, int* pcx, int* pcy, std::vector<uint8_t>* pRgba);
// The size of a PNG file from its header; false when it is none.
JVXWIN_API bool PngSize(const std::string& png, SIZE* pSize);
// Bytes as base64 (the standard alphabet, padded), as a picture's data: URI carries an image.
JVXWIN_API std::string Base64(const std::string& bytes);

JVXWIN_API std::vector<DrawRecord> DrawingLog(HWND hWnd);
// Waits until no drawing of another thread is due on the window: a thread not the window's that
// drew on it through GetDC before its last paint (an animation, whose frame the paint covered)
// has drawn on it again after that paint; at most nTimeoutMs, on the real clock. False when the
// time ran out.
JVXWIN_API bool WaitForThreadDrawing(HWND hWnd, DWORD nTimeoutMs);
JVXWIN_API void ClearDrawingLog(HWND hWnd);
// Adds a record to the log of the window of a device context (GDI+ of the stand-in records
// through it). False when the context is not open.
JVXWIN_API bool RecordDrawing(HDC hdc, const DrawRecord& rec);
// The face, height and weight of a font handle; false when it is not a font.
JVXWIN_API bool FontOf(HFONT h, LOGFONTW* out);

// A bitmap of an image (GDI+'s GetHBITMAP): its origin names the image.
// Its pixels, when known, go with every blit from it.
JVXWIN_API HBITMAP CreateImageBitmap(int cx,
                                     int cy,
                                     const std::u16string& strOrigin,
                                     ImagePng pPng = ImagePng());
// A context that can be drawn on: a window's or a memory context.
JVXWIN_API bool IsDrawingContext(HDC hdc);
// The size and the recorded calls of a bitmap; false when the handle is no bitmap.
JVXWIN_API bool BitmapInfo(HBITMAP h, SIZE* pSize, std::vector<DrawRecord>* pCalls);
// The image a bitmap was made from (empty for a bitmap that is no image's, or no bitmap).
JVXWIN_API std::u16string BitmapOrigin(HBITMAP h);
// Bitmaps alive in this process (a leak shows here).
JVXWIN_API size_t LiveBitmapCount();

// The installed font families: the prefix setting "fontFamilies", names separated by ","
// ("Segoe UI,Arial" when the setting is absent; an empty text is a system without fonts).
JVXWIN_API std::vector<std::u16string> InstalledFontFamilies();
JVXWIN_API bool SetInstalledFontFamilies(const std::vector<std::u16string>& vecFamilies);

// The SVG elements of a window's recorded drawing: the calls of its last paint and the GetDC
// drawing after it, once another thread that draws on the window has drawn after that paint
// (WaitForThreadDrawing, two seconds at most). Each text is drawn as GDI places it (its lines
// aligned and clipped in its rectangle as its style says), each line from where the text engine
// puts it, in the packaged face at the em it measured with, its blanks kept. An image whose pixels
// are known is drawn as itself (its PNG embedded once per picture, each drawing showing its source
// part where it goes); any other as its destination rectangle labelled with its name and frame. A
// record drawn under a clip that it may pass shows only inside it (ClippedSvg).
JVXWIN_API std::string DrawingSvg(HWND hWnd);
// The same, with the element of each image given by fnImage (an empty answer: the labelled
// rectangle).
using ImageSvgFn = std::function<std::string(const DrawRecord&)>;
JVXWIN_API std::string DrawingSvg(HWND hWnd, const ImageSvgFn& fnImage);
// The font-family of a picture's text in a face: the packaged face that stands in for it and that
// the text engine measured with ("'Open Sans', sans-serif" for "Segoe UI" or none), then the
// generic family a viewer without it takes.
JVXWIN_API std::string PictureFontFamily(const std::u16string& strFace);
// UTF-8 text as an SVG picture's character data or attribute value: markup characters escaped,
// and the characters no XML file may hold (the C0 controls but tab, line feed and carriage
// return; U+FFFE, U+FFFF) left out, so that every viewer opens the picture.
JVXWIN_API std::string SvgEscape(const std::string& strUtf8);
// SVG elements shown only inside a clip rectangle: a <g> under a <clipPath> of it, the clip path
// defined the first time its id (made of the rectangle) is not yet in ids.
JVXWIN_API std::string ClippedSvg(const RECT& rc,
                                  const std::string& strElements,
                                  std::set<std::string>& ids);
// A window's whole picture around the SVG elements of its client area: as wide as the window,
// the window's text as its <title>; a WS_CAPTION window gets the title bar the system draws above
// its client area (31 pixels at 96 dpi, scaled to the window's dpi) with that text at its left and,
// with WS_SYSMENU, the close box at its right, and its border; the client area's elements below.
// Texts name the packaged face the text engine measured, with a generic fallback.
JVXWIN_API std::string WindowPictureSvg(HWND hWnd, const std::string& strClient);
// The colours a static text child is painted in, as its parent answers WM_CTLCOLORSTATIC: the
// text's, and the ground its brush fills (bGround false: no brush, or a hollow one, so the
// parent's own drawing shows through). A parent that does not answer leaves the system's black
// text on its own drawing.
// The colour a brush fills with (a stock or a system one); false for the hollow brush and for
// any handle that is no brush.
JVXWIN_API bool BrushColor(HBRUSH h, uint32_t* pArgb);
struct StaticColors {
  uint32_t nText = 0xFF000000u;  // 0xAARRGGBB
  bool bGround = false;
  uint32_t nGround = 0;
};
JVXWIN_API StaticColors StaticColorsOf(HWND hStatic);
// A template dialog as an SVG picture (WindowPictureSvg): its client area, its recorded drawing,
// then each visible
// child as its class and style draw it: a static text laid out as its style says (SS_LEFT,
// SS_CENTER and SS_RIGHT wrap at words inside the control, SS_LEFTNOWORDWRAP and SS_SIMPLE keep
// one line and clip it), framed or filled only by a frame or rectangle style; a button as a
// framed face with its text centred; an edit box framed. Texts are measured and wrapped by the
// text engine, as the window library's are.
JVXWIN_API std::string DialogSvg(HWND hWnd);

}  // namespace jvxwin
