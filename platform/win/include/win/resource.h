#pragma once
// Resources of modules loaded as data files. A resource package (koprc.dll) is a zip whose entries
// are named "<TYPE>/<NAME>": the type as its upper-case name (the integer types by their usual
// names: BITMAP, ICON, DIALOG, STRING, RCDATA ...; others as "#<n>"), the name upper-case or the
// decimal id. String tables are stored as on Windows: "STRING/<id / 16 + 1>" holds 16
// length-prefixed UTF-16LE strings. "ICON/<id>" holds a whole .ico file.

#include <win/types.h>

#include <string>

#include "jvxwin_export.h"

#define MAKEINTRESOURCEW(i) (reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEW
#define IS_INTRESOURCE(r) ((reinterpret_cast<ULONG_PTR>(r) >> 16) == 0)

#define RT_CURSOR MAKEINTRESOURCEW(1)
#define RT_BITMAP MAKEINTRESOURCEW(2)
#define RT_ICON MAKEINTRESOURCEW(3)
#define RT_MENU MAKEINTRESOURCEW(4)
#define RT_DIALOG MAKEINTRESOURCEW(5)
#define RT_STRING MAKEINTRESOURCEW(6)
#define RT_RCDATA MAKEINTRESOURCEW(10)
#define RT_GROUP_ICON MAKEINTRESOURCEW(14)
#define RT_VERSION MAKEINTRESOURCEW(16)
#define RT_HTML MAKEINTRESOURCEW(23)

#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x00000000u
#define LR_LOADFROMFILE 0x00000010u
#define LR_DEFAULTSIZE 0x00000040u
#define LR_SHARED 0x00008000u

#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L

extern "C" {
JVXWIN_API HRSRC WINAPI FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
JVXWIN_API HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo);
JVXWIN_API DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo);
JVXWIN_API LPVOID WINAPI LockResource(HGLOBAL hResData);
JVXWIN_API BOOL WINAPI FreeResource(HGLOBAL hResData);
// cchBufferMax 0: *lpBuffer receives a read-only pointer to the string (not terminated).
JVXWIN_API int WINAPI LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);
// Icons of the module at the default size (32 x 32), shared: DestroyIcon leaves them.
JVXWIN_API HICON WINAPI LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName);
// IMAGE_ICON only; cx/cy 0 take the resource's own size, or 32 x 32 with LR_DEFAULTSIZE.
JVXWIN_API HANDLE WINAPI
LoadImageW(HINSTANCE hInst, LPCWSTR name, UINT type, int cx, int cy, UINT fuLoad);
JVXWIN_API BOOL WINAPI DestroyIcon(HICON hIcon);
}

namespace jvxwin {

// The image an icon handle stands for: the chosen entry of the .ico file (PNG or DIB bytes).
struct IconImage {
  int nWidth = 0;
  int nHeight = 0;
  int nBitCount = 0;
  std::string strBytes;
};
JVXWIN_API bool GetIconImage(HICON hIcon, IconImage* pImage);

}  // namespace jvxwin
