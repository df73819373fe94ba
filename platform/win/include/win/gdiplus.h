#pragma once
// GDI+ of the stand-in: start-up and shut-down with counted tokens (a module that starts GDI+
// must shut it down with the token it was given; tests read how many start-ups are still open),
// drawing on a window's device context and images read from a stream. Nothing is rasterised:
// each drawing call becomes a record of the window's drawing log (<win/gdi.h>). GIFs are read
// with giflib for their frames' count, sizes and delays; other images only for nothing.

#include <win/com.h>
#include <win/gdi.h>
#include <win/types.h>

#include <memory>
#include <string>
#include <vector>

namespace Gdiplus {

enum Status {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
  FontFamilyNotFound = 14,
  FontStyleNotFound = 15,
  NotTrueTypeFont = 16,
  UnsupportedGdiplusVersion = 17,
  GdiplusNotInitialized = 18,
  PropertyNotFound = 19,
  PropertyNotSupported = 20,
};

typedef void(WINAPI* DebugEventProc)(int level, CHAR* message);

struct GdiplusStartupInput {
  UINT GdiplusVersion = 1;
  DebugEventProc DebugEventCallback = nullptr;
  BOOL SuppressBackgroundThread = FALSE;
  BOOL SuppressExternalCodecs = FALSE;
};

struct GdiplusStartupOutput {
  void* NotificationHook = nullptr;
  void* NotificationUnhook = nullptr;
};

// Version 1 only; a start-up that suppresses the background thread needs an output to take the
// hooks, as GDI+ asks.
JVXWIN_API Status WINAPI GdiplusStartup(ULONG_PTR* token,
                                        const GdiplusStartupInput* input,
                                        GdiplusStartupOutput* output);
// A token that is not open is ignored.
JVXWIN_API void WINAPI GdiplusShutdown(ULONG_PTR token);

typedef float REAL;
typedef uint32_t ARGB;
typedef ULONG PROPID;

// The modes take a fixed int as their type: a caller may pass any number, which the functions
// check and refuse, as the system's functions do.
enum SmoothingMode : int {
  SmoothingModeDefault = 0,
  SmoothingModeHighQuality = 2,
  SmoothingModeAntiAlias = 4
};
enum TextRenderingHint : int {
  TextRenderingHintSystemDefault = 0,
  TextRenderingHintAntiAlias = 4,
  TextRenderingHintClearTypeGridFit = 5,
};

enum RotateFlipType : int {
  RotateNoneFlipNone = 0,
  Rotate90FlipNone = 1,
  Rotate180FlipNone = 2,
  Rotate270FlipNone = 3,
};
enum InterpolationMode : int {
  InterpolationModeDefault = 0,
  InterpolationModeLowQuality = 1,
  InterpolationModeHighQuality = 2,
  InterpolationModeBilinear = 3,
  InterpolationModeBicubic = 4,
  InterpolationModeNearestNeighbor = 5,
  InterpolationModeHighQualityBilinear = 6,
  InterpolationModeHighQualityBicubic = 7,
};
enum Unit : int { UnitWorld = 0, UnitDisplay = 1, UnitPixel = 2 };
enum WrapMode : int {
  WrapModeTile = 0,
  WrapModeTileFlipX = 1,
  WrapModeTileFlipY = 2,
  WrapModeTileFlipXY = 3,
  WrapModeClamp = 4,
};

typedef INT PixelFormat;
constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;

struct Rect {
  Rect() = default;
  Rect(INT x, INT y, INT width, INT height) : X(x), Y(y), Width(width), Height(height) {}
  INT X = 0;
  INT Y = 0;
  INT Width = 0;
  INT Height = 0;
};

// The frame delays of an animated image: one 32-bit value per frame, in hundredths of a second.
constexpr PROPID PropertyTagFrameDelay = 0x5100;
constexpr WORD PropertyTagTypeLong = 4;
JVXWIN_API extern const GUID FrameDimensionTime;

struct PropertyItem {
  PROPID id;
  ULONG length;
  WORD type;
  VOID* value;
};

class Color {
 public:
  Color() = default;
  Color(BYTE r, BYTE g, BYTE b) : m_argb(0xFF000000u | (ARGB(r) << 16) | (ARGB(g) << 8) | b) {}
  Color(BYTE a, BYTE r, BYTE g, BYTE b)
      : m_argb((ARGB(a) << 24) | (ARGB(r) << 16) | (ARGB(g) << 8) | b) {}
  explicit Color(ARGB argb) : m_argb(argb) {}
  ARGB GetValue() const { return m_argb; }
  void SetFromCOLORREF(COLORREF c) {
    m_argb = 0xFF000000u | (ARGB(GetRValue(c)) << 16) | (ARGB(GetGValue(c)) << 8) | GetBValue(c);
  }

 private:
  ARGB m_argb = 0xFF000000u;
};

class Image;

class Brush {
 public:
  virtual ~Brush() = default;
  ARGB ArgbForLog() const { return m_argb; }
  // The image a texture brush fills with, and its wrap mode (stand-in only).
  virtual Image* TextureForLog() const { return nullptr; }
  virtual int WrapForLog() const { return -1; }

 protected:
  ARGB m_argb = 0;
};

class SolidBrush : public Brush {
 public:
  explicit SolidBrush(const Color& color) { m_argb = color.GetValue(); }
};

// Fills with copies of an image laid from the context's origin (the brush keeps the image as
// its caller gives it; it must outlive the brush).
class JVXWIN_API TextureBrush : public Brush {
 public:
  explicit TextureBrush(Image* image, WrapMode wrapMode = WrapModeTile);
  Status GetLastStatus() const { return m_status; }
  Image* TextureForLog() const override { return m_pImage; }
  int WrapForLog() const override { return m_wrap; }

 private:
  Image* m_pImage;
  WrapMode m_wrap;
  Status m_status;
};

// Only the wrap mode is kept: it is what drawing with attributes records.
class ImageAttributes {
 public:
  Status SetWrapMode(WrapMode wrap, const Color& color = Color(), BOOL clamp = FALSE) {
    (void)color, (void)clamp;
    if (wrap < WrapModeTile || wrap > WrapModeClamp) {
      return InvalidParameter;
    }
    m_wrap = wrap;
    return Ok;
  }
  WrapMode WrapModeForLog() const { return m_wrap; }

 private:
  WrapMode m_wrap = WrapModeClamp;
};

class Pen {
 public:
  explicit Pen(const Color& color, REAL width = 1.0f) : m_argb(color.GetValue()), m_width(width) {}
  ARGB ArgbForLog() const { return m_argb; }
  REAL GetWidth() const { return m_width; }

 private:
  ARGB m_argb;
  REAL m_width;
};

// An image read from a stream. A GIF is read for its frames, a PNG decoded whole for its size
// (one frame); any other bytes, or a damaged image, make an image whose status is
// UnknownImageFormat.
class JVXWIN_API Image {
 public:
  explicit Image(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
  virtual ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  Status GetLastStatus() const { return m_status; }
  UINT GetWidth() const;
  UINT GetHeight() const;
  UINT GetFrameDimensionsCount() const;
  Status GetFrameDimensionsList(GUID* dimensionIDs, UINT count) const;
  UINT GetFrameCount(const GUID* dimensionID) const;
  Status SelectActiveFrame(const GUID* dimensionID, UINT frameIndex);
  UINT GetPropertyItemSize(PROPID propId) const;
  Status GetPropertyItem(PROPID propId, UINT propSize, PropertyItem* buffer) const;
  // Turns the image by quarter turns clockwise; 90 and 270 swap its width and height.
  Status RotateFlip(RotateFlipType type);

  // Stand-in only: the name the drawing log and pictures give the image, and its active frame.
  void SetNameForLog(const std::u16string& strName) { m_strName = strName; }
  const std::u16string& NameForLog() const { return m_strName; }
  UINT ActiveFrame() const { return m_nActive; }
  // How far the image is turned: 0, 90, 180 or 270 degrees.
  int RotationForLog() const { return m_nQuarterTurns * 90; }
  // What a Graphics on the image drew into it (a bitmap made at a size).
  const std::vector<jvxwin::DrawRecord>& CallsForLog() const { return m_calls; }
  void RecordForLog(jvxwin::DrawRecord rec) { m_calls.push_back(std::move(rec)); }
  // The active frame as a PNG (as turned), encoded on first use; null when the pixels are not
  // known (a bitmap made at a size).
  jvxwin::ImagePng PngForLog();

 protected:
  // A subclass that finds its bytes itself reads them with LoadFromStream.
  Image() = default;
  Status LoadFromStream(IStream* stream);

 private:
  Status LoadPng(const std::vector<uint8_t>& bytes);

 private:
  struct Frame {
    UINT nWidth;
    UINT nHeight;
    UINT nDelay;  // hundredths of a second
    // The frame as shown: the whole image's RGBA pixels, empty when not known.
    std::vector<uint8_t> rgba;
    jvxwin::ImagePng png;
  };
  Status m_status = Ok;
  UINT m_nWidth = 0;
  UINT m_nHeight = 0;
  std::vector<Frame> m_frames;
  UINT m_nActive = 0;
  int m_nQuarterTurns = 0;
  std::u16string m_strName;
  std::vector<jvxwin::DrawRecord> m_calls;

  friend class Bitmap;
};

// A bitmap read from a stream, as Image; GetHBITMAP makes a GDI bitmap of its size whose origin
// is the image's name for the log, with " rotate <degrees>" after it when the image is turned
// (GdipCreateHBITMAPFromBitmap).
class JVXWIN_API Bitmap : public Image {
 public:
  explicit Bitmap(IStream* stream, BOOL useEmbeddedColorManagement = FALSE)
      : Image(stream, useEmbeddedColorManagement) {}
  // An empty bitmap of a size to draw into (Graphics on it); 32-bit ARGB only. Its name for the
  // log is "argb <width>x<height>".
  Bitmap(INT width, INT height, PixelFormat format);
  Status GetHBITMAP(const Color& colorBackground, HBITMAP* phBitmap);
};

class JVXWIN_API Graphics {
 public:
  explicit Graphics(HDC hdc);
  // Drawing into an image: the calls are kept with it (Image::CallsForLog).
  explicit Graphics(Image* image);
  static Graphics* FromImage(Image* image) { return new Graphics(image); }
  ~Graphics() = default;
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;

  Status GetLastStatus() const { return m_status; }
  Status SetSmoothingMode(SmoothingMode mode);
  Status SetTextRenderingHint(TextRenderingHint hint);
  Status FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height);
  Status DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2);
  Status DrawImage(Image* image, INT x, INT y, INT width, INT height);
  Status SetInterpolationMode(InterpolationMode mode);
  // The source part of the image into dest: recorded with both rectangles, the attributes' wrap
  // mode (nValue; -1 without attributes) and the image's turn (nFrame holds the active frame, the
  // text "rotate <degrees>" the turn). Pixel units only.
  Status DrawImage(Image* image,
                   const Rect& dest,
                   INT srcx,
                   INT srcy,
                   INT srcwidth,
                   INT srcheight,
                   Unit srcUnit,
                   const ImageAttributes* imageAttributes = nullptr);

 private:
  Status Record(jvxwin::DrawRecord rec);
  HDC m_hdc = nullptr;
  Image* m_pImage = nullptr;
  Status m_status;
};

}  // namespace Gdiplus

namespace jvxwin {
// Start-ups of this process not yet shut down.
JVXWIN_API int GdiplusOpenCount();
}  // namespace jvxwin
