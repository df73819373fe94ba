#pragma once
// Pictures from the resource library ("KPIMGRES"): a strip of states with nine-grid corners,
// drawn through GDI from a bitmap made once at load time, and the process-wide cache that makes
// each picture once per name.

#include <win/gdi.h>
#include <win/gdiplus.h>

#include <map>
#include <memory>

#include "jvxkit/JvxString.h"

namespace DuiLib {
class IScalable;
}

// A GDI+ bitmap loaded from a resource, with its GIF frames.
struct ResourceImage {
  ResourceImage() = default;
  ~ResourceImage() { Clear(); }
  ResourceImage(const ResourceImage&) = delete;
  ResourceImage& operator=(const ResourceImage&) = delete;

  bool LoadFromResource(HMODULE hModule, const char16_t* szName, const char16_t* szType);
  bool LoadFromStream(IStream* pStream);
  UINT GetWidth() const { return pBitmap ? pBitmap->GetWidth() : 0; }
  UINT GetHeight() const { return pBitmap ? pBitmap->GetHeight() : 0; }
  bool IsEmpty() const { return !pBitmap; }
  // Turns the image (90 and 270 swap its sides); false without an image.
  bool RotateFlip(Gdiplus::RotateFlipType type);
  // The whole image into rc (logical units of pScale; the image's size when rc has no area).
  bool Draw(HDC hdc, const RECT& rc, const DuiLib::IScalable* pScale) const;
  void Clear();

  std::unique_ptr<Gdiplus::Bitmap> pBitmap;
  int nFrameCount = 0;
  int nFrameSelected = 0;
  std::vector<uint8_t> vecFrameDelays;  // the PropertyTagFrameDelay item
};

class IKPUIPicEx {
 public:
  virtual bool DrawState(int nState, HDC hdc, const RECT& rc, bool bHollow, bool bAlpha) = 0;
  virtual bool DrawStateWithCorners(int nState,
                                    HDC hdc,
                                    const RECT& rcOuter,
                                    const RECT& rcInner,
                                    bool bHollow,
                                    bool bAlpha) = 0;
  virtual bool TileState(int nState, HDC hdc, const RECT& rc, bool bAlpha) = 0;
  // Through GDI+ from the decoded image (its selected frame): the nine-grid with the picture's
  // corners at their size, and the state as a texture over the rectangle.
  virtual bool DrawStateGdiplus(int nState, HDC hdc, const RECT& rc, bool bHollow) = 0;
  virtual bool TileStateGdiplus(int nState, HDC hdc, const RECT& rc) = 0;
  virtual void SetStateCount(int nCount) = 0;
  virtual void SetCorners(int nLeft, int nTop, int nRight, int nBottom) = 0;
  // Pictures belong to the cache.
  virtual void Release() = 0;
  virtual int GetHeight() const = 0;
  virtual int GetStateWidth() const = 0;
  virtual int GetFrameCount() const = 0;
  virtual int GetFrameDelay() const = 0;
  virtual void SelectFrame(int nFrame) = 0;

 protected:
  ~IKPUIPicEx() = default;
};

class CKPPicture final : public IKPUIPicEx {
 public:
  CKPPicture() = default;
  ~CKPPicture();
  CKPPicture(const CKPPicture&) = delete;
  CKPPicture& operator=(const CKPPicture&) = delete;

  // True when the image was read and its GDI bitmap made.
  bool Load(HMODULE hModule, const char16_t* szName, const char16_t* szType);
  // The frame count and delays of a GIF.
  void ReadGifInfo();

  bool DrawState(int nState, HDC hdc, const RECT& rc, bool bHollow, bool bAlpha) override;
  bool DrawStateWithCorners(int nState,
                            HDC hdc,
                            const RECT& rcOuter,
                            const RECT& rcInner,
                            bool bHollow,
                            bool bAlpha) override;
  bool TileState(int nState, HDC hdc, const RECT& rc, bool bAlpha) override;
  bool DrawStateGdiplus(int nState, HDC hdc, const RECT& rc, bool bHollow) override;
  bool TileStateGdiplus(int nState, HDC hdc, const RECT& rc) override;
  void SetStateCount(int nCount) override { m_nStateCount = nCount; }
  void SetCorners(int nLeft, int nTop, int nRight, int nBottom) override;
  void Release() override {}
  int GetHeight() const override { return m_nHeight; }
  int GetStateWidth() const override;
  int GetFrameCount() const override;
  int GetFrameDelay() const override;
  void SelectFrame(int nFrame) override;

  HBITMAP GetBitmap() const { return m_hBitmap; }
  int GetStateCount() const { return m_nStateCount; }
  RECT GetCorners() const { return RECT{m_nLeft, m_nTop, m_nRight, m_nBottom}; }

 private:
  RECT StateRect(int nState) const;
  // The nine parts from the state into rcDest, with the destination's corner sizes.
  bool DrawNineGrid(int nState,
                    HDC hdc,
                    const RECT& rcDest,
                    const RECT& rcCorners,
                    bool bHollow,
                    bool bAlpha);

  ResourceImage m_image;
  int m_nStateCount = 1;
  int m_nLeft = 0;
  int m_nTop = 0;
  int m_nRight = 0;
  int m_nBottom = 0;
  HBITMAP m_hBitmap = nullptr;
  int m_nWidth = 0;
  int m_nHeight = 0;
};

// One per process: pictures by resource name, without regard to case.
class PictureCache {
 public:
  static PictureCache& Instance();
  // Null for an empty name or an image that cannot be loaded (nothing is cached then). A name
  // already cached gives its picture as it is: the state count and corners given now are not
  // applied.
  CKPPicture* GetPicture(HMODULE hModule,
                         const Jvx::CStringT<char16_t>& strName,
                         int nStateCount,
                         int nLeft,
                         int nTop,
                         int nRight,
                         int nBottom);
  size_t Size() const { return m_mapPictures.size(); }
  // Frees every picture (the module's unload; tests).
  void Clear() { m_mapPictures.clear(); }

 private:
  std::map<std::u16string, std::unique_ptr<CKPPicture>> m_mapPictures;
};
