// GDI+ drawing into the drawing log, and images read from streams (GIF frames with giflib, PNG
// with libpng); the images keep their pixels, which the pictures show.

#include <gif_lib.h>
#include <png.h>
#include <win/gdiplus.h>
#include <win/utf.h>

#include <algorithm>
#include <cstring>

namespace Gdiplus {

// {6AEDBD6D-3FB5-418A-83A6-7F45229DC872}, as GDI+ names the time dimension.
const GUID FrameDimensionTime = {0x6AEDBD6D,
                                 0x3FB5,
                                 0x418A,
                                 {0x83, 0xA6, 0x7F, 0x45, 0x22, 0x9D, 0xC8, 0x72}};

namespace {

// The read position that giflib carries in UserData while it pulls the file from memory. The bytes
// are borrowed and have to outlive the open GIF; nPos never passes their end.
struct CMemoryReader {
  const std::vector<uint8_t>* pBytes;
  size_t nPos;
};

// The callback handed to DGifOpen. It gives at most what is left, so at the end of the bytes it
// returns a short count or 0, from which giflib sees that the data has run out.
int ReadMemory(GifFileType* gif, GifByteType* out, int n) {
  auto* r = static_cast<CMemoryReader*>(gif->UserData);
  const size_t nTake = std::min(static_cast<size_t>(std::max(n, 0)), r->pBytes->size() - r->nPos);
  std::memcpy(out, r->pBytes->data() + r->nPos, nTake);
  r->nPos += nTake;
  return static_cast<int>(nTake);
}

// Rewinds first, so the stream's position on entry doesn't matter, then appends blocks until one
// comes back short. 10000 bytes arrive as 4096, 4096 and 1808; 8192 bytes need a third read that
// returns 0.
bool ReadAll(IStream* stream, std::vector<uint8_t>* out) {
  LARGE_INTEGER zero{};
  if (FAILED(stream->Seek(zero, STREAM_SEEK_SET, nullptr))) {
    return false;
  }
  uint8_t buf[4096];
  for (;;) {
    // Reset for each round, so that a failed read that leaves the count alone appends nothing.
    ULONG nRead = 0;
    const HRESULT hr = stream->Read(buf, sizeof(buf), &nRead);
    out->insert(out->end(), buf, buf + nRead);
    if (FAILED(hr)) {
      return false;
    }
    if (nRead < sizeof(buf)) {
      return true;
    }
  }
}

// The most pixel bytes an animation keeps for the pictures; a larger one shows as its box.
constexpr size_t kMaxShownBytes = 32u << 20;

// Each frame of a GIF as shown: drawn over what the frames before left, as their disposal says.
std::vector<std::vector<uint8_t>> ComposeGif(const GifFileType* gif) {
  const size_t cx = static_cast<size_t>(gif->SWidth);
  const size_t cy = static_cast<size_t>(gif->SHeight);
  std::vector<std::vector<uint8_t>> frames;
  // The extra 1 counts the canvas itself. At 640 x 480 a frame takes 1228800 bytes, so up to 26
  // frames fit in the 32 MiB. Above that the result is empty, and the caller keeps the frames
  // without pixels.
  if (cx == 0 || cy == 0 || cx > 16384 || cy > 16384 ||
      cx * cy * 4 * (static_cast<size_t>(gif->ImageCount) + 1) > kMaxShownBytes) {
    return frames;
  }
  // Starts fully transparent, so places that no frame has drawn yet have alpha 0.
  std::vector<uint8_t> canvas(cx * cy * 4, 0);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& img = gif->SavedImages[i];
    const GifImageDesc& d = img.ImageDesc;
    GraphicsControlBlock gcb{};
    // A zeroed block would name colour index 0 as transparent, so this value has to stand for
    // frames without a control extension.
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(const_cast<GifFileType*>(gif), i, &gcb);
    // A frame's own colour table takes precedence over the one shared by the file.
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    // Has to be copied before the frame is drawn, and only this disposal mode needs it, which
    // spares the others a copy of the whole canvas.
    const std::vector<uint8_t> before =
        gcb.DisposalMode == DISPOSE_PREVIOUS ? canvas : std::vector<uint8_t>();
    if (map && img.RasterBits) {
      for (int y = 0; y < d.Height; ++y) {
        for (int x = 0; x < d.Width; ++x) {
          const int px = d.Left + x;
          const int py = d.Top + y;
          const int c = img.RasterBits[static_cast<size_t>(y) * static_cast<size_t>(d.Width) +
                                       static_cast<size_t>(x)];
          // Skipped pixels keep what earlier frames left there. The test also drops parts of a
          // frame outside the canvas and indices beyond its colour table.
          if (px < 0 || py < 0 || static_cast<size_t>(px) >= cx || static_cast<size_t>(py) >= cy ||
              c == gcb.TransparentColor || c >= map->ColorCount) {
            continue;
          }
          uint8_t* p = &canvas[(static_cast<size_t>(py) * cx + static_cast<size_t>(px)) * 4];
          p[0] = map->Colors[c].Red;
          p[1] = map->Colors[c].Green;
          p[2] = map->Colors[c].Blue;
          p[3] = 255;
        }
      }
    }
    // The frame is stored before its disposal, because disposal only prepares the canvas for the
    // next frame.
    frames.push_back(canvas);
    // Clears just this frame's rectangle, clipped to the canvas, to transparent; the file's
    // background colour is not used.
    if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
      for (int y = std::max(0, d.Top); y < d.Top + d.Height && static_cast<size_t>(y) < cy; ++y) {
        for (int x = std::max(0, d.Left); x < d.Left + d.Width && static_cast<size_t>(x) < cx;
             ++x) {
          std::memset(&canvas[(static_cast<size_t>(y) * cx + static_cast<size_t>(x)) * 4], 0, 4);
        }
      }
    } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
      // If frame 1 draws a patch with this mode, frame 2 starts again from the canvas as frame 0
      // left it.
      canvas = before;
    }
  }
  return frames;
}

// RGBA pixels of cx x cy turned clockwise by quarter turns.
std::vector<uint8_t> Turn(const std::vector<uint8_t>& in, UINT cx, UINT cy, int nQuarters) {
  // Frames kept without pixels pass through here unchanged, so a caller need not treat them apart.
  if (in.empty() || nQuarters % 4 == 0) {
    return in;
  }
  std::vector<uint8_t> out(in.size());
  const bool bSwap = nQuarters % 2 != 0;
  // The output's row length: a quarter or three-quarter turn exchanges the sides, a half turn
  // doesn't.
  const size_t ocx = bSwap ? cy : cx;
  for (size_t y = 0; y < cy; ++y) {
    for (size_t x = 0; x < cx; ++x) {
      size_t ox = x, oy = y;
      // In a 3 x 2 image turned once, pixel (0, 0) goes to ox = 2 - 1 - 0 = 1, oy = 0, the top
      // right of the 2 x 3 result. Three turns send it to (0, 2), the bottom left.
      if (nQuarters == 1) {
        ox = cy - 1 - y;
        oy = x;
      } else if (nQuarters == 2) {
        ox = cx - 1 - x;
        oy = cy - 1 - y;
      } else {
        ox = y;
        oy = cx - 1 - x;
      }
      std::memcpy(&out[(oy * ocx + ox) * 4], &in[(y * cx + x) * 4], 4);
    }
  }
  return out;
}

}  // namespace

Image::Image(IStream* stream, BOOL) {
  m_status = LoadFromStream(stream);
}

Image::~Image() = default;

// Picks the decoder by the leading bytes, and sets m_status on each way out. The old frames are
// dropped first, so after a failed load there is no frame to select or show.
Status Image::LoadFromStream(IStream* stream) {
  m_frames.clear();
  m_nActive = 0;
  std::vector<uint8_t> bytes;
  if (!stream || !ReadAll(stream, &bytes)) {
    return m_status = InvalidParameter;
  }
  static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPngSignature, 8) == 0) {
    return m_status = LoadPng(bytes);
  }
  if (bytes.size() < 6 || std::memcmp(bytes.data(), "GIF", 3) != 0) {
    return m_status = UnknownImageFormat;
  }
  // The reader and the bytes are locals that giflib uses through a pointer, so the GIF has to be
  // closed before this method returns.
  CMemoryReader reader{&bytes, 0};
  int nError = 0;
  GifFileType* gif = DGifOpen(&reader, ReadMemory, &nError);
  if (!gif) {
    return m_status = UnknownImageFormat;
  }
  // Slurp reads all frames at once, which ComposeGif needs to walk through SavedImages. A failure
  // doesn't return here, because the handle still has to be closed.
  const bool bRead = DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0;
  if (bRead) {
    m_nWidth = static_cast<UINT>(gif->SWidth);
    m_nHeight = static_cast<UINT>(gif->SHeight);
    std::vector<std::vector<uint8_t>> shown = ComposeGif(gif);
    for (int i = 0; i < gif->ImageCount; ++i) {
      GraphicsControlBlock gcb{};
      UINT nDelay = 0;
      // GIF delays are in hundredths of a second; a frame without a control extension gets 0.
      if (DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK && gcb.DelayTime > 0) {
        nDelay = static_cast<UINT>(gcb.DelayTime);
      }
      const GifImageDesc& d = gif->SavedImages[i].ImageDesc;
      // The width and height are those of the frame's own rectangle, but the composed pixels cover
      // the whole screen of m_nWidth x m_nHeight. If ComposeGif gave nothing, the frame still
      // counts and keeps its delay.
      m_frames.push_back(
          {static_cast<UINT>(d.Width), static_cast<UINT>(d.Height), nDelay,
           i < static_cast<int>(shown.size()) ? std::move(shown[i]) : std::vector<uint8_t>(),
           nullptr});
    }
  }
  // Closing frees SavedImages, so it has to come after the loop that reads them.
  DGifCloseFile(gif, &nError);
  return m_status = bRead ? Ok : UnknownImageFormat;
}

Status Image::LoadPng(const std::vector<uint8_t>& bytes) {
  // Decoded whole, so that a damaged image fails here as it would in GDI+.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
    return UnknownImageFormat;
  }
  image.format = PNG_FORMAT_RGBA;
  if (image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384) {
    png_image_free(&image);
    return UnknownImageFormat;
  }
  // The buffer size follows from the RGBA format set above; the side limits hold it to 1 GiB at
  // most.
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return UnknownImageFormat;
  }
  m_nWidth = image.width;
  m_nHeight = image.height;
  // A PNG becomes a single frame with no delay, so the frame methods treat it as an animation of
  // one picture.
  m_frames.push_back({m_nWidth, m_nHeight, 0, std::move(pixels), nullptr});
  return Ok;
}

// Encodes the active frame on first request and keeps the result, so repeated drawing doesn't
// encode again; RotateFlip discards it. Returns null when there is no frame or the frame has no
// pixels.
jvxwin::ImagePng Image::PngForLog() {
  if (m_nActive >= m_frames.size()) {
    return nullptr;
  }
  Frame& f = m_frames[m_nActive];
  if (!f.png && !f.rgba.empty()) {
    // The image's size is passed, not the frame's: a GIF frame may cover only part of the screen,
    // while its pixels fill it, and EncodePng refuses a buffer that doesn't match.
    f.png = jvxwin::EncodePng(static_cast<int>(m_nWidth), static_cast<int>(m_nHeight), f.rgba);
  }
  return f.png;
}

UINT Image::GetWidth() const {
  return m_nWidth;
}

UINT Image::GetHeight() const {
  return m_nHeight;
}

// Any image with frames has the time dimension, a still PNG too.
UINT Image::GetFrameDimensionsCount() const {
  return m_frames.empty() ? 0 : 1;
}

Status Image::GetFrameDimensionsList(GUID* dimensionIDs, UINT count) const {
  if (!dimensionIDs || count < GetFrameDimensionsCount() || m_frames.empty()) {
    return InvalidParameter;
  }
  dimensionIDs[0] = FrameDimensionTime;
  return Ok;
}

UINT Image::GetFrameCount(const GUID* dimensionID) const {
  if (!dimensionID || !IsEqualGUID(*dimensionID, FrameDimensionTime)) {
    return 0;
  }
  return static_cast<UINT>(m_frames.size());
}

// A refused dimension or index leaves the active frame as it was.
Status Image::SelectActiveFrame(const GUID* dimensionID, UINT frameIndex) {
  if (!dimensionID || !IsEqualGUID(*dimensionID, FrameDimensionTime) ||
      frameIndex >= m_frames.size()) {
    return InvalidParameter;
  }
  m_nActive = frameIndex;
  return Ok;
}

// The item and its values share one buffer: the header, then four bytes a frame, so three frames
// need sizeof(PropertyItem) + 12. A result of 0 means that there is no such property.
UINT Image::GetPropertyItemSize(PROPID propId) const {
  if (propId != PropertyTagFrameDelay || m_frames.empty()) {
    return 0;
  }
  return static_cast<UINT>(sizeof(PropertyItem) + m_frames.size() * sizeof(uint32_t));
}

// The caller supplies a buffer of at least the size from GetPropertyItemSize. The value pointer
// leads into that same buffer, so it is valid only as long as the buffer stays in place.
Status Image::GetPropertyItem(PROPID propId, UINT propSize, PropertyItem* buffer) const {
  const UINT nNeeded = GetPropertyItemSize(propId);
  if (nNeeded == 0) {
    return PropertyNotFound;
  }
  if (!buffer || propSize < nNeeded) {
    return InvalidParameter;
  }
  auto* pValues =
      reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(buffer) + sizeof(PropertyItem));
  for (size_t i = 0; i < m_frames.size(); ++i) {
    pValues[i] = m_frames[i].nDelay;
  }
  buffer->id = PropertyTagFrameDelay;
  buffer->length = static_cast<ULONG>(m_frames.size() * sizeof(uint32_t));
  buffer->type = PropertyTagTypeLong;
  buffer->value = pValues;
  return Ok;
}

// Takes only turns without a flip, whose enum values 0 to 3 are the number of clockwise quarter
// turns, so the value can go straight to Turn.
Status Image::RotateFlip(RotateFlipType type) {
  if (m_status != Ok) {
    return m_status;
  }
  if (type < RotateNoneFlipNone || type > Rotate270FlipNone) {
    return InvalidParameter;
  }
  for (auto& f : m_frames) {
    // Turn needs the size from before the rotation, so the sides may only be swapped after this
    // loop. The cached PNG shows the old position and has to go with it.
    f.rgba = Turn(f.rgba, m_nWidth, m_nHeight, static_cast<int>(type));
    f.png = nullptr;
  }
  if (type == Rotate90FlipNone || type == Rotate270FlipNone) {
    std::swap(m_nWidth, m_nHeight);
    for (auto& f : m_frames) {
      std::swap(f.nWidth, f.nHeight);
    }
  }
  // Turns add up across calls: 270 and then 180 degrees give (3 + 2) % 4 = 1, a single quarter
  // turn.
  m_nQuarterTurns = (m_nQuarterTurns + static_cast<int>(type)) % 4;
  return Ok;
}

// The background colour is ignored. The bitmap gets the image's name and the active frame's PNG,
// which may be null when the frame has no pixels.
Status Bitmap::GetHBITMAP(const Color&, HBITMAP* phBitmap) {
  if (!phBitmap) {
    return InvalidParameter;
  }
  *phBitmap = nullptr;
  if (GetLastStatus() != Ok) {
    return GetLastStatus();
  }
  // A turned image's bitmap says so in its origin ("NAME rotate 90").
  std::u16string strOrigin = NameForLog();
  if (RotationForLog() != 0) {
    strOrigin += u" rotate " + jvxwin::Utf8ToUtf16(std::to_string(RotationForLog()));
  }
  *phBitmap = jvxwin::CreateImageBitmap(static_cast<int>(GetWidth()), static_cast<int>(GetHeight()),
                                        strOrigin, PngForLog());
  return *phBitmap ? Ok : OutOfMemory;
}

// Only positive sizes in 32-bit ARGB are accepted. The frame has no pixels, so PngForLog returns
// null for it, and its name is made from the size, such as "argb 16x8".
Bitmap::Bitmap(INT width, INT height, PixelFormat format) {
  if (width <= 0 || height <= 0 || format != PixelFormat32bppARGB) {
    m_status = InvalidParameter;
    return;
  }
  m_nWidth = static_cast<UINT>(width);
  m_nHeight = static_cast<UINT>(height);
  m_frames.push_back(Frame{m_nWidth, m_nHeight, 0, {}, nullptr});
  SetNameForLog(u"argb " +
                jvxwin::Utf8ToUtf16(std::to_string(width) + "x" + std::to_string(height)));
}

// A missing or failed image or an unknown wrap mode doesn't throw; it shows in the status.
TextureBrush::TextureBrush(Image* image, WrapMode wrapMode)
    : m_pImage(image),
      m_wrap(wrapMode),
      m_status(image && image->GetLastStatus() == Ok && wrapMode >= WrapModeTile &&
                       wrapMode <= WrapModeClamp
                   ? Ok
                   : InvalidParameter) {}

// The context is tested once, here; if it is refused, Record returns InvalidParameter for each
// later call.
Graphics::Graphics(HDC hdc)
    : m_hdc(hdc), m_status(jvxwin::IsDrawingContext(hdc) ? Ok : InvalidParameter) {}

// Draws into the image's own list of calls instead of a device context. Only the pointer is kept,
// so the image has to outlive this object.
Graphics::Graphics(Image* image)
    : m_pImage(image), m_status(image && image->GetLastStatus() == Ok ? Ok : InvalidParameter) {}

// The common end of the drawing methods. The status has to be tested first: a null image also
// leaves m_pImage null, and the record would otherwise go to m_hdc. A failed recording is returned
// but doesn't change m_status.
Status Graphics::Record(jvxwin::DrawRecord rec) {
  if (m_status != Ok) {
    return m_status;
  }
  if (m_pImage) {
    m_pImage->RecordForLog(std::move(rec));
    return Ok;
  }
  return jvxwin::RecordDrawing(m_hdc, rec) ? Ok : Win32Error;
}

// Settings go into the log as entries of their own, so their place among the drawing calls shows
// what they apply to.
Status Graphics::SetSmoothingMode(SmoothingMode mode) {
  jvxwin::DrawRecord rec;
  rec.strOp = "SetSmoothingMode";
  rec.nValue = mode;
  return Record(rec);
}

Status Graphics::SetTextRenderingHint(TextRenderingHint hint) {
  jvxwin::DrawRecord rec;
  rec.strOp = "SetTextRenderingHint";
  rec.nValue = hint;
  return Record(rec);
}

// Negative sizes are refused, empty ones recorded. The rectangle is kept by its edges: x = 10 with
// width 5 gives right = 15.
Status Graphics::FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height) {
  if (!brush || width < 0 || height < 0) {
    return InvalidParameter;
  }
  jvxwin::DrawRecord rec;
  rec.strOp = "FillRectangle";
  rec.nColor = brush->ArgbForLog();
  rec.rc = RECT{x, y, x + width, y + height};
  if (Image* pTexture = brush->TextureForLog()) {
    // A texture: the image that fills, its wrap mode, and its size as the source of one tile.
    rec.strOp = "FillTexture";
    rec.strImage = pTexture->NameForLog();
    rec.pPng = pTexture->PngForLog();
    rec.nValue = brush->WrapForLog();
    rec.rcSource = RECT{0, 0, static_cast<LONG>(pTexture->GetWidth()),
                        static_cast<LONG>(pTexture->GetHeight())};
    // A tile filled whole from a part of an image says which ("tile NAME l,t,r,b"), so that a
    // picture can draw the fill.
    for (const jvxwin::DrawRecord& c : pTexture->CallsForLog()) {
      // Only a call that covers the tile exactly from its origin counts, and the last such call
      // wins, as it was drawn over the others.
      if (c.strOp == "DrawImage" && !c.strImage.empty() && c.rc.left == 0 && c.rc.top == 0 &&
          c.rc.right == rec.rcSource.right && c.rc.bottom == rec.rcSource.bottom) {
        // Without a source width the destination rectangle is named instead. A tile drawn from
        // 16,0 to 24,8 of an image yields "tile NAME 16,0,24,8".
        const RECT& s = c.rcSource.right > c.rcSource.left ? c.rcSource : c.rc;
        rec.strText =
            u"tile " + c.strImage + u" " +
            jvxwin::Utf8ToUtf16(std::to_string(s.left) + "," + std::to_string(s.top) + "," +
                                std::to_string(s.right) + "," + std::to_string(s.bottom));
      }
    }
  }
  return Record(rec);
}

// Here rc holds the two end points, not a box, so left may be greater than right. The cast drops
// any fraction of the pen's width.
Status Graphics::DrawLine(const Pen* pen, INT x1, INT y1, INT x2, INT y2) {
  if (!pen) {
    return InvalidParameter;
  }
  jvxwin::DrawRecord rec;
  rec.strOp = "DrawLine";
  rec.nColor = pen->ArgbForLog();
  rec.rc = RECT{x1, y1, x2, y2};
  rec.nValue = static_cast<int>(pen->GetWidth());
  return Record(rec);
}

// Draws the active frame into the given box. The log names image and frame besides the PNG, so the
// call can still be told apart when there are no pixels.
Status Graphics::DrawImage(Image* image, INT x, INT y, INT width, INT height) {
  if (!image || image->GetLastStatus() != Ok) {
    return InvalidParameter;
  }
  jvxwin::DrawRecord rec;
  rec.strOp = "DrawImage";
  rec.rc = RECT{x, y, x + width, y + height};
  rec.strImage = image->NameForLog();
  rec.nFrame = image->ActiveFrame();
  rec.pPng = image->PngForLog();
  if (image->RotationForLog() != 0) {
    rec.strText = u"rotate " + jvxwin::Utf8ToUtf16(std::to_string(image->RotationForLog()));
  }
  return Record(rec);
}

Status Graphics::SetInterpolationMode(InterpolationMode mode) {
  if (mode < InterpolationModeDefault || mode > InterpolationModeHighQualityBicubic) {
    return InvalidParameter;
  }
  jvxwin::DrawRecord rec;
  rec.strOp = "SetInterpolationMode";
  rec.nValue = mode;
  return Record(rec);
}

// Only pixel units are accepted, so the source rectangle can be logged without conversion.
Status Graphics::DrawImage(Image* image,
                           const Rect& dest,
                           INT srcx,
                           INT srcy,
                           INT srcwidth,
                           INT srcheight,
                           Unit srcUnit,
                           const ImageAttributes* imageAttributes) {
  if (!image || image->GetLastStatus() != Ok || srcUnit != UnitPixel || srcwidth < 0 ||
      srcheight < 0 || dest.Width < 0 || dest.Height < 0) {
    return InvalidParameter;
  }
  jvxwin::DrawRecord rec;
  rec.strOp = "DrawImage";
  rec.rc = RECT{dest.X, dest.Y, dest.X + dest.Width, dest.Y + dest.Height};
  rec.rcSource = RECT{srcx, srcy, srcx + srcwidth, srcy + srcheight};
  rec.strImage = image->NameForLog();
  rec.nFrame = image->ActiveFrame();
  rec.pPng = image->PngForLog();
  // -1 marks a call without attributes, which keeps it apart from a real wrap mode.
  rec.nValue = imageAttributes ? imageAttributes->WrapModeForLog() : -1;
  if (image->RotationForLog() != 0) {
    rec.strText = u"rotate " + jvxwin::Utf8ToUtf16(std::to_string(image->RotationForLog()));
  }
  return Record(rec);
}

}  // namespace Gdiplus
