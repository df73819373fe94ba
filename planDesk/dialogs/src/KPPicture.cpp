// Resource pictures: loading, the GDI nine-grid and tiling, the frames of a GIF, the cache.

#include "dialogs/KPPicture.h"

#include <common/AutoFunTrace.h>
#include <dui/WindowWnd.h>
#include <win/memory.h>
#include <win/resource.h>

#include <algorithm>
#include <cstring>

using W = Jvx::CStringT<char16_t>;

namespace {

// Loads pictures from module resources and draws them. A picture keeps a GDI+ bitmap and an
// HBITMAP that Load makes from it: the plain GDI calls draw from the second, the Gdiplus variants
// from the first. States lie side by side in one image, and StateRect picks the wanted one, which
// is then stretched as a nine-part grid or tiled. PictureCache loads a picture at its first
// request, sets its corners and state count before handing it out, and stays its owner.
int Width(const RECT& rc) {
  return rc.right - rc.left;
}
int Height(const RECT& rc) {
  return rc.bottom - rc.top;
}

// One part from the source into the destination: copied at its size, stretched, or blended.
void DrawPart(HDC hdc,
              HDC hdcMem,
              const RECT& rcDest,
              const RECT& rcSrc,
              bool bAlpha,
              bool bStretch) {
  // Parts without area are skipped. They arise when a corner is 0 or the target is narrower than
  // its two corners together.
  if (Width(rcDest) <= 0 || Height(rcDest) <= 0 || Width(rcSrc) <= 0 || Height(rcSrc) <= 0) {
    return;
  }
  if (bAlpha) {
    // A constant alpha of 255 leaves the blending to the alpha of the pixels. AlphaBlend scales by
    // itself when the sizes differ, so bStretch plays no part here.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(hdc, rcDest.left, rcDest.top, Width(rcDest), Height(rcDest), hdcMem, rcSrc.left,
               rcSrc.top, Width(rcSrc), Height(rcSrc), blend);
  } else if (bStretch) {
    StretchBlt(hdc, rcDest.left, rcDest.top, Width(rcDest), Height(rcDest), hdcMem, rcSrc.left,
               rcSrc.top, Width(rcSrc), Height(rcSrc), SRCCOPY);
  } else {
    // BitBlt has one size only, the destination's; from the source rectangle it takes just the
    // top-left corner.
    BitBlt(hdc, rcDest.left, rcDest.top, Width(rcDest), Height(rcDest), hdcMem, rcSrc.left,
           rcSrc.top, SRCCOPY);
  }
}

}  // namespace

// ---- ResourceImage ----

bool ResourceImage::LoadFromResource(HMODULE hModule,
                                     const char16_t* szName,
                                     const char16_t* szType) {
  CAutoFunTrace trace(u"ResourceImage::LoadFromResource");
  HRSRC hRes = hModule ? FindResourceW(hModule, szName, szType) : nullptr;
  const DWORD nSize = hRes ? SizeofResource(hModule, hRes) : 0;
  const void* pBytes = hRes ? LockResource(LoadResource(hModule, hRes)) : nullptr;
  if (!pBytes || nSize == 0) {
    return false;
  }
  // CreateStreamOnHGlobal wants movable global memory, so the resource bytes are copied into a
  // block of their own.
  HGLOBAL hMem = GlobalAlloc(GMEM_MOVEABLE, nSize);
  if (!hMem) {
    return false;
  }
  std::memcpy(GlobalLock(hMem), pBytes, nSize);
  GlobalUnlock(hMem);
  IStream* pStream = nullptr;
  // TRUE hands the block to the stream, which frees it with its last reference; it is freed here
  // only when no stream came about.
  if (FAILED(CreateStreamOnHGlobal(hMem, TRUE, &pStream)) || !pStream) {
    GlobalFree(hMem);
    return false;
  }
  const bool bOk = LoadFromStream(pStream);
  // Gives up the local reference only; GDI+ holds its own for as long as the bitmap needs the
  // stream.
  pStream->Release();
  if (bOk && pBitmap) {
    pBitmap->SetNameForLog(szName);
  }
  return bOk;
}

bool ResourceImage::LoadFromStream(IStream* pStream) {
  // Cleared first, so a failed load leaves an empty image and not the previous one with its
  // frames.
  Clear();
  pBitmap = std::make_unique<Gdiplus::Bitmap>(pStream);
  if (pBitmap->GetLastStatus() != Gdiplus::Ok) {
    pBitmap.reset();
    return false;
  }
  return true;
}

bool ResourceImage::RotateFlip(Gdiplus::RotateFlipType type) {
  return pBitmap && pBitmap->RotateFlip(type) == Gdiplus::Ok;
}

bool ResourceImage::Draw(HDC hdc, const RECT& rc, const DuiLib::IScalable* pScale) const {
  CAutoFunTrace trace(u"ResourceImage::Draw");
  if (!pBitmap || !hdc) {
    return false;
  }
  RECT rcDraw = rc;
  // An empty rectangle means the picture's own size at that position. A 32 by 32 picture at (10,
  // 10) spans 10 to 42, which a scale of 150 turns into 15 to 63, so it is drawn 48 wide.
  if (Width(rcDraw) <= 0 || Height(rcDraw) <= 0) {
    rcDraw = RECT{rc.left, rc.top, rc.left + static_cast<LONG>(GetWidth()),
                  rc.top + static_cast<LONG>(GetHeight())};
  }
  const int nScale = pScale ? pScale->GetScaleFactor() : DuiLib::CHighDpi::GetScaleFactor();
  // The factor is a percentage; the product is formed in 64 bits so that it cannot overflow before
  // the division.
  auto px = [nScale](LONG n) { return static_cast<LONG>(static_cast<int64_t>(n) * nScale / 100); };
  rcDraw = RECT{px(rcDraw.left), px(rcDraw.top), px(rcDraw.right), px(rcDraw.bottom)};
  Gdiplus::Graphics graphics(hdc);
  graphics.DrawImage(pBitmap.get(), rcDraw.left, rcDraw.top, Width(rcDraw), Height(rcDraw));
  return true;
}

void ResourceImage::Clear() {
  vecFrameDelays.clear();
  pBitmap.reset();
  nFrameCount = 0;
  nFrameSelected = 0;
}

// ---- CKPPicture ----

CKPPicture::~CKPPicture() {
  if (m_hBitmap) {
    DeleteObject(m_hBitmap);
  }
}

bool CKPPicture::Load(HMODULE hModule, const char16_t* szName, const char16_t* szType) {
  CAutoFunTrace trace(u"CKPPicture::Load");
  m_image.Clear();
  // The old HBITMAP is deleted before GetHBITMAP overwrites the handle, or it would leak. Setting
  // it to null also makes the GDI drawing return false after a failed load.
  if (m_hBitmap) {
    DeleteObject(m_hBitmap);
    m_hBitmap = nullptr;
  }
  if (!m_image.LoadFromResource(hModule, szName, szType)) {
    return false;
  }
  m_nWidth = static_cast<int>(m_image.GetWidth());
  m_nHeight = static_cast<int>(m_image.GetHeight());
  // A fully transparent background lets the HBITMAP keep the picture's transparency for the
  // AlphaBlend path.
  Gdiplus::Color background(0, 0, 0, 0);
  m_image.pBitmap->GetHBITMAP(background, &m_hBitmap);
  return m_hBitmap != nullptr;
}

void CKPPicture::ReadGifInfo() {
  CAutoFunTrace trace(u"CKPPicture::ReadGifInfo");
  Gdiplus::Bitmap* pBitmap = m_image.pBitmap.get();
  if (!pBitmap) {
    return;
  }
  const UINT nDimensions = pBitmap->GetFrameDimensionsCount();
  if (nDimensions > 0) {
    std::vector<GUID> vecDimensions(nDimensions);
    pBitmap->GetFrameDimensionsList(vecDimensions.data(), nDimensions);
    // The frames are counted along the first dimension in the list.
    m_image.nFrameCount = static_cast<int>(pBitmap->GetFrameCount(&vecDimensions[0]));
  }
  m_image.vecFrameDelays.clear();
  const UINT nSize = pBitmap->GetPropertyItemSize(Gdiplus::PropertyTagFrameDelay);
  if (nSize > 0) {
    // The size covers the PropertyItem and the data behind it, and its value pointer leads into
    // this same buffer. The bytes therefore have to stay where they are while the item is in use.
    m_image.vecFrameDelays.resize(nSize);
    auto* pItem = reinterpret_cast<Gdiplus::PropertyItem*>(m_image.vecFrameDelays.data());
    if (pBitmap->GetPropertyItem(Gdiplus::PropertyTagFrameDelay, nSize, pItem) != Gdiplus::Ok) {
      m_image.vecFrameDelays.clear();
    }
  }
}

// The corners are widths in the picture's own pixels when the source is cut; DrawState also scales
// them to get the corners of the destination.
void CKPPicture::SetCorners(int nLeft, int nTop, int nRight, int nBottom) {
  m_nLeft = nLeft;
  m_nTop = nTop;
  m_nRight = nRight;
  m_nBottom = nBottom;
}

int CKPPicture::GetStateWidth() const {
  // Whole division: 100 pixels in 3 states give 33 each, and the last column is not drawn. A width
  // of 0 makes the drawing methods return false.
  return m_nWidth == 0 || m_nStateCount == 0 ? 0 : m_nWidth / m_nStateCount;
}

int CKPPicture::GetFrameCount() const {
  // A picture with a single frame reports 0, the same as one whose frames were not read.
  return m_image.nFrameCount >= 2 ? m_image.nFrameCount : 0;
}

int CKPPicture::GetFrameDelay() const {
  if (m_image.nFrameCount < 2 || m_image.vecFrameDelays.empty()) {
    return 0;
  }
  const auto* pItem = reinterpret_cast<const Gdiplus::PropertyItem*>(m_image.vecFrameDelays.data());
  // The item holds one 32-bit delay per frame; a frame beyond the stored ones gets a delay of 0.
  const size_t nCount = pItem->length / sizeof(uint32_t);
  const size_t nFrame = static_cast<size_t>(m_image.nFrameSelected);
  if (!pItem->value || nFrame >= nCount) {
    return 0;
  }
  // GDI+ stores hundredths of a second and the result is in milliseconds: 12 becomes 120.
  return static_cast<int>(static_cast<const uint32_t*>(pItem->value)[nFrame]) * 10;
}

void CKPPicture::SelectFrame(int nFrame) {
  if (m_image.nFrameCount < 2 || !m_image.pBitmap) {
    return;
  }
  // An index outside the range falls back to the first frame, so a caller may simply count up:
  // with 5 frames, 5 shows frame 0.
  if (nFrame < 0 || nFrame >= m_image.nFrameCount) {
    nFrame = 0;
  }
  // The choice reaches the GDI+ drawing, which reads this bitmap; the GDI calls draw the HBITMAP
  // taken in Load.
  m_image.pBitmap->SelectActiveFrame(&Gdiplus::FrameDimensionTime, static_cast<UINT>(nFrame));
  m_image.nFrameSelected = nFrame;
}

RECT CKPPicture::StateRect(int nState) const {
  // An unknown state is drawn as the first one. For a picture 90 wide with 3 states, state 2
  // covers 60 to 90.
  if (nState < 0 || nState >= m_nStateCount) {
    nState = 0;
  }
  const int w = GetStateWidth();
  return RECT{nState * w, 0, (nState + 1) * w, m_nHeight};
}

bool CKPPicture::DrawState(int nState, HDC hdc, const RECT& rc, bool bHollow, bool bAlpha) {
  // The rectangle and the corners are both converted from logical units, so the border grows along
  // with the picture.
  const RECT rcDest = DuiLib::CHighDpi::ToPhysical(rc);
  const RECT rcCorners{DuiLib::CHighDpi::ToPhysical(m_nLeft), DuiLib::CHighDpi::ToPhysical(m_nTop),
                       DuiLib::CHighDpi::ToPhysical(m_nRight),
                       DuiLib::CHighDpi::ToPhysical(m_nBottom)};
  return DrawNineGrid(nState, hdc, rcDest, rcCorners, bHollow, bAlpha);
}

bool CKPPicture::DrawStateWithCorners(int nState,
                                      HDC hdc,
                                      const RECT& rcOuter,
                                      const RECT& rcInner,
                                      bool bHollow,
                                      bool bAlpha) {
  // The corners are the distances between the two rectangles, which are used without conversion.
  // Outer (0, 0, 100, 40) with inner (10, 5, 90, 35) gives 10, 5, 10 and 5.
  const RECT rcCorners{std::abs(rcInner.left - rcOuter.left), std::abs(rcInner.top - rcOuter.top),
                       std::abs(rcOuter.right - rcInner.right),
                       std::abs(rcOuter.bottom - rcInner.bottom)};
  return DrawNineGrid(nState, hdc, rcOuter, rcCorners, bHollow, bAlpha);
}

bool CKPPicture::DrawNineGrid(int nState,
                              HDC hdc,
                              const RECT& rcDest,
                              const RECT& dc,
                              bool bHollow,
                              bool bAlpha) {
  CAutoFunTrace trace(u"CKPPicture::DrawNineGrid");
  const RECT rcState = StateRect(nState);
  if (!m_hBitmap || Width(rcDest) <= 0 || Height(rcDest) <= 0 || Width(rcState) <= 0 ||
      Height(rcState) <= 0) {
    return false;
  }
  HDC hdcMem = CreateCompatibleDC(hdc);
  if (!hdcMem) {
    return false;
  }
  HGDIOBJ hOld = SelectObject(hdcMem, m_hBitmap);
  // After HALFTONE is set, GDI requires the brush origin to be set again, or brushes may be
  // misaligned; the next call does that.
  SetStretchBltMode(hdc, HALFTONE);
  SetBrushOrgEx(hdc, 0, 0, nullptr);
  if (dc.left == 0 && dc.top == 0 && dc.right == 0 && dc.bottom == 0) {
    DrawPart(hdc, hdcMem, rcDest, rcState, bAlpha, true);
  } else {
    const RECT& s = rcState;
    const RECT& d = rcDest;
    // Source columns and rows (the picture's corners) and destination ones (the given corners).
    const int sx[4] = {s.left, s.left + m_nLeft, s.right - m_nRight, s.right};
    // Neighbouring entries bound one part. A state from 0 to 30 with corners of 10 gives the
    // source columns 0, 10, 20, 30; a target from 0 to 100 with corners of 15 gives 0, 15, 85,
    // 100.
    const int sy[4] = {s.top, s.top + m_nTop, s.bottom - m_nBottom, s.bottom};
    const int dx[4] = {d.left, d.left + dc.left, d.right - dc.right, d.right};
    const int dy[4] = {d.top, d.top + dc.top, d.bottom - dc.bottom, d.bottom};
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 3; ++col) {
        // A hollow grid leaves the target's centre as it was, for a frame around existing content.
        if (bHollow && row == 1 && col == 1) {
          continue;
        }
        const bool bCorner = row != 1 && col != 1;
        const RECT rcSrc{sx[col], sy[row], sx[col + 1], sy[row + 1]};
        const RECT rcPart{dx[col], dy[row], dx[col + 1], dy[row + 1]};
        // Corners are copied at the destination's size without scaling; the rest stretches.
        DrawPart(hdc, hdcMem, rcPart,
                 bCorner && !bAlpha ? RECT{rcSrc.left, rcSrc.top, rcSrc.left + Width(rcPart),
                                           rcSrc.top + Height(rcPart)}
                                    : rcSrc,
                 bAlpha, !bCorner);
      }
    }
  }
  // The old object goes back in before the DC is deleted. A bitmap can be selected into only one
  // DC at a time, so this also frees m_hBitmap for the next drawing.
  SelectObject(hdcMem, hOld);
  DeleteDC(hdcMem);
  return true;
}

bool CKPPicture::TileState(int nState, HDC hdc, const RECT& rc, bool bAlpha) {
  CAutoFunTrace trace(u"CKPPicture::TileState");
  const RECT rcDest = DuiLib::CHighDpi::ToPhysical(rc);
  const RECT rcState = StateRect(nState);
  const int w = Width(rcState);
  const int h = Height(rcState);
  if (!m_hBitmap || w <= 0 || h <= 0 || Width(rcDest) <= 0 || Height(rcDest) <= 0) {
    return false;
  }
  HDC hdcMem = CreateCompatibleDC(hdc);
  if (!hdcMem) {
    return false;
  }
  HGDIOBJ hOld = SelectObject(hdcMem, m_hBitmap);
  // Tiles from the top-left corner; the last column and row are cut to what remains.
  for (int y = rcDest.top; y < rcDest.bottom; y += h) {
    // Source and destination are cut alike, so nothing is scaled. States 40 wide over a target of
    // 100 give columns of 40, 40 and 20.
    const int ch = std::min(h, static_cast<int>(rcDest.bottom) - y);
    for (int x = rcDest.left; x < rcDest.right; x += w) {
      const int cw = std::min(w, static_cast<int>(rcDest.right) - x);
      DrawPart(hdc, hdcMem, RECT{x, y, x + cw, y + ch},
               RECT{rcState.left, rcState.top, rcState.left + cw, rcState.top + ch}, bAlpha, false);
    }
  }
  SelectObject(hdcMem, hOld);
  DeleteDC(hdcMem);
  return true;
}

bool CKPPicture::DrawStateGdiplus(int nState, HDC hdc, const RECT& rc, bool bHollow) {
  CAutoFunTrace trace(u"CKPPicture::DrawStateGdiplus");
  Gdiplus::Bitmap* pImage = m_image.pBitmap.get();
  const RECT d = DuiLib::CHighDpi::ToPhysical(rc);
  const RECT s = StateRect(nState);
  if (!pImage || Width(d) <= 0 || Height(d) <= 0 || Width(s) <= 0 || Height(s) <= 0) {
    return false;
  }
  Gdiplus::Graphics graphics(hdc);
  auto part = [&](const RECT& rcDest, const RECT& rcSrc, const Gdiplus::ImageAttributes* pAttr) {
    // GDI+ gets only parts that have an area in both rectangles; corners of 0 leave some of them
    // empty.
    if (Width(rcDest) > 0 && Height(rcDest) > 0 && Width(rcSrc) > 0 && Height(rcSrc) > 0) {
      graphics.DrawImage(
          pImage, Gdiplus::Rect(rcDest.left, rcDest.top, Width(rcDest), Height(rcDest)), rcSrc.left,
          rcSrc.top, Width(rcSrc), Height(rcSrc), Gdiplus::UnitPixel, pAttr);
    }
  };
  if (m_nLeft == 0 && m_nTop == 0 && m_nRight == 0 && m_nBottom == 0) {
    graphics.SetInterpolationMode(Gdiplus::InterpolationModeHighQualityBicubic);
    part(d, s, nullptr);
    return true;
  }
  // The corners keep their size; the edges and the centre are filled with flipped tiles.
  const int l = m_nLeft;
  const int t = m_nTop;
  const int r = m_nRight;
  const int b = m_nBottom;
  // The wrap mode decides which pixels GDI+ takes when smoothing reaches past the edge of the
  // image. Each strip mirrors along the direction in which it is stretched, and the centre along
  // both.
  Gdiplus::ImageAttributes flipX;
  flipX.SetWrapMode(Gdiplus::WrapModeTileFlipX);
  Gdiplus::ImageAttributes flipY;
  flipY.SetWrapMode(Gdiplus::WrapModeTileFlipY);
  Gdiplus::ImageAttributes flipXY;
  flipXY.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
  // The four corners have the same size in source and target, so they are drawn unscaled.
  part(RECT{d.left, d.top, d.left + l, d.top + t}, RECT{s.left, s.top, s.left + l, s.top + t},
       nullptr);
  part(RECT{d.right - r, d.top, d.right, d.top + t}, RECT{s.right - r, s.top, s.right, s.top + t},
       nullptr);
  part(RECT{d.left, d.bottom - b, d.left + l, d.bottom},
       RECT{s.left, s.bottom - b, s.left + l, s.bottom}, nullptr);
  part(RECT{d.right - r, d.bottom - b, d.right, d.bottom},
       RECT{s.right - r, s.bottom - b, s.right, s.bottom}, nullptr);
  // Only the length changes along the top and bottom. With corners of 10, a state 30 wide and a
  // target 100 wide, source columns 10 to 20 fill 10 to 90.
  part(RECT{d.left + l, d.top, d.right - r, d.top + t},
       RECT{s.left + l, s.top, s.right - r, s.top + t}, &flipX);
  part(RECT{d.left + l, d.bottom - b, d.right - r, d.bottom},
       RECT{s.left + l, s.bottom - b, s.right - r, s.bottom}, &flipX);
  part(RECT{d.left, d.top + t, d.left + l, d.bottom - b},
       RECT{s.left, s.top + t, s.left + l, s.bottom - b}, &flipY);
  part(RECT{d.right - r, d.top + t, d.right, d.bottom - b},
       RECT{s.right - r, s.top + t, s.right, s.bottom - b}, &flipY);
  if (!bHollow) {
    // One pixel narrower and lower than the centre, so the flipped tiles do not bleed in the
    // edge's last row and column.
    part(RECT{d.left + l, d.top + t, d.right - r, d.bottom - b},
         RECT{s.left + l, s.top + t, s.right - r - 1, s.bottom - b - 1}, &flipXY);
  }
  return true;
}

bool CKPPicture::TileStateGdiplus(int nState, HDC hdc, const RECT& rc) {
  CAutoFunTrace trace(u"CKPPicture::TileStateGdiplus");
  Gdiplus::Bitmap* pImage = m_image.pBitmap.get();
  const RECT s = StateRect(nState);
  if (!pImage || Width(s) <= 0 || Height(s) <= 0) {
    return false;
  }
  // A texture brush repeats the whole of its bitmap, so the state is first copied into one of its
  // own; otherwise the neighbouring states would appear in the pattern.
  Gdiplus::Bitmap tile(Width(s), Height(s), Gdiplus::PixelFormat32bppARGB);
  if (tile.GetLastStatus() != Gdiplus::Ok) {
    return false;
  }
  {
    // The inner block ends this Graphics object before the brush is made from the tile.
    Gdiplus::Graphics copy(&tile);
    copy.DrawImage(pImage, Gdiplus::Rect(0, 0, Width(s), Height(s)), s.left, s.top, Width(s),
                   Height(s), Gdiplus::UnitPixel);
  }
  const RECT d = DuiLib::CHighDpi::ToPhysical(rc);
  Gdiplus::TextureBrush brush(&tile);
  Gdiplus::Graphics graphics(hdc);
  graphics.FillRectangle(&brush, d.left, d.top, Width(d), Height(d));
  return true;
}

// ---- PictureCache ----

PictureCache& PictureCache::Instance() {
  static PictureCache cache;
  return cache;
}

CKPPicture* PictureCache::GetPicture(HMODULE hModule,
                                     const W& strName,
                                     int nStateCount,
                                     int nLeft,
                                     int nTop,
                                     int nRight,
                                     int nBottom) {
  CAutoFunTrace trace(u"PictureCache::GetPicture");
  if (strName.IsEmpty()) {
    return nullptr;
  }
  // Lower-cased for ASCII letters, so "Close.png" and "close.png" share one entry. The resource is
  // looked up by the same key, which works because FindResourceW ignores case.
  std::u16string strKey(strName.c_str());
  for (char16_t& ch : strKey) {
    if (ch >= u'A' && ch <= u'Z') {
      ch = static_cast<char16_t>(ch - u'A' + u'a');
    }
  }
  // The key is the name alone. A later call gets the picture as the first one set it up, whatever
  // corners, state count or module it passes.
  auto it = m_mapPictures.find(strKey);
  if (it != m_mapPictures.end()) {
    return it->second.get();
  }
  auto pPicture = std::make_unique<CKPPicture>();
  if (!pPicture->Load(hModule, strKey.c_str(), u"KPIMGRES")) {
    // A failure is not stored, so the next request for this name tries to load it again.
    return nullptr;
  }
  pPicture->SetCorners(nLeft, nTop, nRight, nBottom);
  pPicture->SetStateCount(nStateCount);
  // The length test comes first because size() - 4 would wrap around for a shorter name such as
  // "a.b".
  if (strKey.size() >= 4 && strKey.compare(strKey.size() - 4, 4, u".gif") == 0) {
    pPicture->ReadGifInfo();
  }
  // Taken before the move empties pPicture. The map owns the object through a pointer, so its
  // address stays the same as other pictures are added; callers must not delete it.
  CKPPicture* p = pPicture.get();
  m_mapPictures.emplace(std::move(strKey), std::move(pPicture));
  return p;
}
