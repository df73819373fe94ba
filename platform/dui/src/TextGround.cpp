// What lies behind a text as a person sees it: the colours a window's drawing composes at a
// point, its fills, its images' own pixels and, under a child window, its parent's drawing.

#include <dui/Automation.h>
#include <dui/PaintManager.h>
#include <win/gdi.h>
#include <win/message.h>
#include <win/window.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

#include "Internal.h"

extern char** environ;

namespace DuiLib::detail {

namespace {

bool GroundHolds(const RECT& rc, POINT pt) {
  return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}

// Where a record shows: its rectangle, inside its clip when it was drawn under one.
bool GroundShowsAt(const jvxwin::DrawRecord& r, POINT pt) {
  return GroundHolds(r.rc, pt) && (!r.bClip || GroundHolds(r.rcClip, pt));
}

uint32_t Over(uint32_t below, uint32_t rgb, unsigned nAlpha) {
  auto mix = [&](int shift) {
    const unsigned a = (rgb >> shift) & 0xFF;
    const unsigned b = (below >> shift) & 0xFF;
    return ((a * nAlpha + b * (255 - nAlpha) + 127) / 255) << shift;
  };
  return 0xFF000000u | mix(16) | mix(8) | mix(0);
}

// A vector image drawn into a PNG of cx x cy by rsvg-convert; empty when it cannot run. Each image
// and size is drawn once a process: the answer never changes.
std::string RasteriseSvg(const std::string& svg, int cx, int cy) {
  static std::mutex lock;
  static auto* cache = new std::map<std::string, std::string>;
  const std::string key = std::to_string(cx) + "x" + std::to_string(cy) + " " + svg;
  {
    std::lock_guard<std::mutex> lk(lock);
    if (auto it = cache->find(key); it != cache->end()) {
      return it->second;
    }
  }
  // The image goes in through a file in memory, so that a drawer that stops early cannot break
  // a pipe under this process; its answer comes back through a pipe.
  const int in = memfd_create("skin-image", MFD_CLOEXEC);
  int out[2] = {-1, -1};
  if (in < 0 || pipe2(out, O_CLOEXEC) != 0) {
    if (in >= 0) {
      close(in);
    }
    return std::string();
  }
  size_t done = 0;
  while (done < svg.size()) {
    const ssize_t n = write(in, svg.data() + done, svg.size() - done);
    if (n <= 0) {
      break;
    }
    done += static_cast<size_t>(n);
  }
  std::string png;
  if (done == svg.size() && lseek(in, 0, SEEK_SET) == 0) {
    const std::string w = std::to_string(cx);
    const std::string h = std::to_string(cy);
    const char* argv[] = {"rsvg-convert", "-w", w.c_str(), "-h", h.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    pid_t pid = 0;
    const bool bStarted = posix_spawnp(&pid, "rsvg-convert", &actions, nullptr,
                                       const_cast<char* const*>(argv), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    out[1] = -1;
    if (bStarted) {
      char buf[4096];
      for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) {
        png.append(buf, static_cast<size_t>(n));
      }
      int status = 0;
      if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        png.clear();
      }
    }
  }
  close(in);
  if (out[1] >= 0) {
    close(out[1]);
  }
  close(out[0]);
  std::lock_guard<std::mutex> lk(lock);
  return cache->emplace(key, png).first->second;
}

// One axis of a nine-grid drawing: from where it goes back to where it comes from in the image.
double FromGrid(double x,
                double d0,
                double d1,
                double dl,
                double dr,
                double s0,
                double s1,
                double sl,
                double sr) {
  if (dl + dr <= 0 || sl + sr >= s1 - s0 || dl + dr > d1 - d0) {
    return s0 + (x - d0) * (s1 - s0) / std::max(1.0, d1 - d0);
  }
  if (x < d0 + dl) {
    return s0 + (x - d0) * sl / std::max(1.0, dl);
  }
  if (x >= d1 - dr) {
    return s1 - (d1 - x) * sr / std::max(1.0, dr);
  }
  return s0 + sl + (x - d0 - dl) * (s1 - s0 - sl - sr) / std::max(1.0, d1 - d0 - dl - dr);
}

}  // namespace

bool CGroundPicker::Pixels(const jvxwin::DrawRecord& r, TImagePixels& out) {
  std::string key;
  std::string png;
  if (r.pPng) {
    key = "png " + std::to_string(reinterpret_cast<uintptr_t>(r.pPng.get()));
    png = *r.pPng;
  } else {
    if (!m_pManager || r.strImage.find(u" rotate ") != std::u16string::npos) {
      return false;  // a turned bitmap's pixels are not read
    }
    CDuiString sBase, sModifier, sState;
    int nSize = 0;
    double fScale = 1.0;
    TDrawInfo::SplitModifiers(CDuiString(r.strImage), sBase, sModifier, sState, nSize, fScale);
    key = ToUtf8(sBase.str()) + "?" + ToUtf8(sState.str());
    if (auto it = m_mapImages.find(key); it != m_mapImages.end()) {
      out = it->second;
      return !out.rgba.empty();
    }
    const TImageInfo* img = m_pManager->GetImage(sBase);
    if (!img && !sBase.IsEmpty()) {
      img = m_pManager->GetImageEx(sBase, _T("KPIMGRES"));
    }
    const char* mime = img ? ImageMime(img->strBytes) : nullptr;
    if (mime && std::string(mime) == "image/png") {
      png = img->strBytes;
    } else if (mime && std::string(mime) == "image/svg+xml" && img->nX > 0 && img->nY > 0) {
      png = RasteriseSvg(SvgInState(img->strBytes, sState.str()), img->nX, img->nY);
    }
  }
  if (auto it = m_mapImages.find(key); it != m_mapImages.end()) {
    out = it->second;
    return !out.rgba.empty();
  }
  TImagePixels pixels;
  if (png.empty() || !jvxwin::DecodePng(png, &pixels.cx, &pixels.cy, &pixels.rgba)) {
    pixels = TImagePixels();
  }
  out = m_mapImages.emplace(key, std::move(pixels)).first->second;
  return !out.rgba.empty();
}

bool CGroundPicker::ImageAt(const jvxwin::DrawRecord& r, POINT pt, uint32_t below, uint32_t* pOut) {
  TImagePixels px;
  if (!Pixels(r, px)) {
    return false;
  }
  RECT src = r.rcSource;
  if (src.right <= src.left || src.bottom <= src.top) {
    src = RECT{0, 0, px.cx, px.cy};
  }
  // The corners as the window library draws them: given at the window's dpi, the image's own
  // pixels 96-dpi ones.
  RECT corner{0, 0, 0, 0};
  double fDpi = 1.0;
  double fScale = 1.0;
  if (!r.pPng) {
    std::u16string strCorner = r.strText;
    if (const size_t at = strCorner.find(u" at "); at != std::u16string::npos) {
      fDpi = std::max(1, ParseInt(CDuiString(strCorner.substr(at + 4)))) / 96.0;
      strCorner.resize(at);
    }
    if (strCorner.rfind(u"corner ", 0) != 0 ||
        !ParseRect(CDuiString(strCorner.substr(7)), corner)) {
      corner = RECT{0, 0, 0, 0};
    }
    CDuiString sBase, sModifier, sState;
    int nSize = 0;
    TDrawInfo::SplitModifiers(CDuiString(r.strImage), sBase, sModifier, sState, nSize, fScale);
  }
  const double x = pt.x + 0.5;
  const double y = pt.y + 0.5;
  const double sx = FromGrid(x, r.rc.left, r.rc.right, corner.left * fScale, corner.right * fScale,
                             src.left, src.right, corner.left / fDpi, corner.right / fDpi);
  const double sy = FromGrid(y, r.rc.top, r.rc.bottom, corner.top * fScale, corner.bottom * fScale,
                             src.top, src.bottom, corner.top / fDpi, corner.bottom / fDpi);
  const int ix = std::clamp(static_cast<int>(std::floor(sx)), 0, px.cx - 1);
  const int iy = std::clamp(static_cast<int>(std::floor(sy)), 0, px.cy - 1);
  const uint8_t* p =
      &px.rgba[(static_cast<size_t>(iy) * static_cast<size_t>(px.cx) + static_cast<size_t>(ix)) *
               4];
  unsigned nAlpha = p[3];
  // A faded image (the window library's fade, AlphaBlend's constant alpha) lets more through.
  const int nFade = r.strOp == "AlphaBlend" ? (r.nValue >> 8) & 0xFF : r.nValue;
  if (nFade > 0 && nFade < 255) {
    nAlpha = nAlpha * static_cast<unsigned>(nFade) / 255;
  }
  *pOut = Over(below, (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2], nAlpha);
  return true;
}

bool CGroundPicker::At(const std::vector<jvxwin::DrawRecord>& calls,
                       size_t nEnd,
                       POINT pt,
                       uint32_t base,
                       uint32_t* pOut) {
  uint32_t c = base;
  bool bKnown = true;
  for (size_t k = 0; k < nEnd && k < calls.size(); ++k) {
    const jvxwin::DrawRecord& r = calls[k];
    if (!GroundShowsAt(r, pt)) {
      continue;
    }
    if (r.strOp == "FillRectangle") {
      const unsigned nAlpha = r.nColor >> 24;
      c = Over(c, r.nColor, nAlpha);
      if (nAlpha == 255) {
        bKnown = true;
      }
    } else if (r.strOp == "DrawImage" || r.strOp == "BitBlt" || r.strOp == "StretchBlt" ||
               r.strOp == "AlphaBlend") {
      if (r.strOp != "DrawImage" && !r.pPng) {
        continue;  // a blit of a bitmap of no image: what was drawn on it is in its own records
      }
      uint32_t img = 0;
      if (ImageAt(r, pt, c, &img)) {
        c = img;
      } else {
        bKnown = false;
      }
    } else if (r.strOp == "FillTexture") {
      bKnown = false;  // a tile's pixels are not read
    }
  }
  *pOut = c;
  return bKnown;
}

namespace {

// A window's own drawing of its last paint: the records a window of the library paints when
// painted now, or those of a plain window's log since its last BeginPaint.
std::vector<jvxwin::DrawRecord> OwnDrawing(HWND hWnd, CPaintManagerUI** ppManager) {
  std::vector<jvxwin::DrawRecord> calls;
  *ppManager = Automation::CSession(hWnd).GetManager();
  if (CPaintManagerUI* pm = *ppManager) {
    CControlUI* root = pm->GetRoot();
    RECT rc{0, 0, 0, 0};
    GetClientRect(hWnd, &rc);
    HDC hdc = CreateCompatibleDC(nullptr);
    HBITMAP hbm =
        CreateCompatibleBitmap(hdc, std::max<LONG>(1, rc.right), std::max<LONG>(1, rc.bottom));
    if (root && hdc && hbm) {
      HGDIOBJ hOld = SelectObject(hdc, hbm);
      root->DoPaint(hdc, rc);
      SIZE sz{0, 0};
      jvxwin::BitmapInfo(hbm, &sz, &calls);
      SelectObject(hdc, hOld);
    }
    DeleteObject(hbm);
    DeleteDC(hdc);
    return calls;
  }
  const std::vector<jvxwin::DrawRecord> log = jvxwin::DrawingLog(hWnd);
  size_t nStart = 0;
  for (size_t i = log.size(); i-- > 0;) {
    if (log[i].strOp == "BeginPaint") {
      nStart = i;
      break;
    }
  }
  calls.assign(log.begin() + static_cast<std::ptrdiff_t>(nStart), log.end());
  return calls;
}

}  // namespace

bool WindowGround(HWND hWnd, POINT pt, uint32_t* pOut, int nDepth) {
  const bool bChild = (GetWindowLongW(hWnd, GWL_STYLE) & WS_CHILD) != 0;
  HWND hParent = bChild ? GetParent(hWnd) : nullptr;
  if (!hParent || nDepth > 8) {
    *pOut = 0xFFFFFFFFu;  // a picture's viewer shows a window's undrawn ground white
    return true;
  }
  POINT ptParent = pt;
  ClientToScreen(hWnd, &ptParent);
  ScreenToClient(hParent, &ptParent);
  uint32_t base = 0;
  if (!WindowGround(hParent, ptParent, &base, nDepth + 1)) {
    return false;
  }
  CPaintManagerUI* pm = nullptr;
  const std::vector<jvxwin::DrawRecord> calls = OwnDrawing(hParent, &pm);
  CGroundPicker picker(pm);
  std::vector<jvxwin::DrawRecord> grounds;
  for (const jvxwin::DrawRecord& r : calls) {
    if (r.strOp != "DrawText") {
      grounds.push_back(r);
    }
  }
  return picker.At(grounds, grounds.size(), ptParent, base, pOut);
}

bool IsHighContrastColor(uint32_t argb) {
  for (int i = 0; i < 8; ++i) {
    if ((CPaintManagerUI::GetHighContrastColor(i) & 0xFFFFFFu) == (argb & 0xFFFFFFu)) {
      return true;
    }
  }
  return false;
}

double NeededContrast(uint32_t nText,
                      bool bSkinText,
                      uint32_t nGround,
                      LONG nPixels,
                      bool bBold,
                      UINT nDpi) {
  // A skin's white ground is no palette's; nor is a text in the colour its skin gives it.
  const bool bPaletteGround = IsHighContrastColor(nGround) && (nGround & 0xFFFFFFu) != 0xFFFFFFu;
  const bool bPalette = CPaintManagerUI::IsHighContrast() &&
                        ((IsHighContrastColor(nText) && !bSkinText) || bPaletteGround);
  if (!bPalette) {
    return 3.0;
  }
  // 18 points, or 14 bold, is large text: the ratio it needs is that of any other text.
  const double fPoints = nPixels * 72.0 / std::max<UINT>(1, nDpi);
  return fPoints >= 18.0 || (bBold && fPoints >= 14.0) ? 3.0 : 4.5;
}

}  // namespace DuiLib::detail
