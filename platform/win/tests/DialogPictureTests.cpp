// Pictures of template dialogs: static texts laid out as their styles say, standard controls,
// and images drawn through GDI and GDI+ shown as their own pixels.

#include <png.h>
#include <win/dialog.h>
#include <win/gdi.h>
#include <win/gdiplus.h>
#include <win/memory.h>
#include <win/prefix.h>
#include <win/utf.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "ReferenceText.h"
#include "jvxtest/Cases.h"
#include "jvxtest/DialogPackage.h"
#include "jvxtest/Dpi.h"
#include "jvxtest/PngFixture.h"
#include "jvxtest/Svg.h"
#include "jvxtest/TempDir.h"

namespace {

using Pixels = std::vector<uint8_t>;  // RGBA, rows top first

constexpr uint8_t kRed[4] = {0xFF, 0x00, 0x00, 0xFF};
constexpr uint8_t kBlue[4] = {0x00, 0x00, 0xFF, 0xFF};
constexpr uint8_t kNone[4] = {0x00, 0x00, 0x00, 0x00};

// The pixels of a PNG file, read with libpng; empty when it is none.
Pixels ReadPng(const std::string& png, uint32_t* pWidth, uint32_t* pHeight) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    return {};
  }
  image.format = PNG_FORMAT_RGBA;
  Pixels out(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr)) {
    png_image_free(&image);
    return {};
  }
  *pWidth = image.width;
  *pHeight = image.height;
  return out;
}

std::string Pixel(const Pixels& p, uint32_t nWidth, uint32_t x, uint32_t y) {
  const size_t at = (static_cast<size_t>(y) * nWidth + x) * 4;
  return at + 4 <= p.size() ? std::string(reinterpret_cast<const char*>(&p[at]), 4)
                            : std::string("out of the image");
}

std::string Colour(const uint8_t (&c)[4]) {
  return std::string(reinterpret_cast<const char*>(c), 4);
}

std::string Unbase64(const std::string& s) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') {
      return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
      return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
      return c - '0' + 52;
    }
    return c == '+' ? 62 : c == '/' ? 63 : -1;
  };
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : s) {
    const int v = value(c);
    if (v < 0) {
      break;
    }
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

// The PNGs embedded in a picture, in order.
std::vector<std::string> EmbeddedPngs(const std::string& svg) {
  static const std::string kPrefix = "data:image/png;base64,";
  std::vector<std::string> out;
  for (size_t at = svg.find(kPrefix); at != std::string::npos;
       at = svg.find(kPrefix, at + kPrefix.size())) {
    const size_t start = at + kPrefix.size();
    out.push_back(Unbase64(svg.substr(start, svg.find('"', start) - start)));
  }
  return out;
}

size_t Count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + what.size())) {
    ++n;
  }
  return n;
}

// A GIF89a on a 2x1 screen (or a larger one) with a global table of red, blue and black: frame 0
// paints both pixels red; frame 1 paints only the right one blue, the left one left as frame 0 left
// it.
std::string TwoFrameGif(uint16_t nScreenWidth = 2, uint16_t nScreenHeight = 1) {
  std::string s = "GIF89a";
  for (uint16_t v : {nScreenWidth, nScreenHeight}) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
  }
  s += std::string("\x81\x00\x00", 3);  // a global table of four colours
  s += std::string("\xFF\x00\x00\x00\x00\xFF\x00\x00\x00\x00\x00\x00", 12);
  // Frame 0: 2x1 at 0,0, codes clear(4) 0 0 end(5), 3 bits each.
  s += std::string("\x21\xF9\x04\x04\x0A\x00\x00\x00", 8);  // keep the frame (disposal 1)
  s += std::string("\x2C\x00\x00\x00\x00\x02\x00\x01\x00\x00", 10);
  s += std::string("\x02\x02\x04\x0A\x00", 5);
  // Frame 1: 1x1 at 1,0, pixel 1 (blue).
  s += std::string("\x21\xF9\x04\x04\x0A\x00\x00\x00", 8);
  s += std::string("\x2C\x01\x00\x00\x00\x01\x00\x01\x00\x00", 10);
  s += std::string("\x02\x02\x4C\x01\x00", 5);
  s.push_back(';');
  return s;
}

IStream* BytesStream(const std::string& bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  IStream* s = nullptr;
  EXPECT_EQ(S_OK, CreateStreamOnHGlobal(h, TRUE, &s));
  return s;
}

// A 2x1 PNG: red on the left, blue on the right.
std::string RedBluePng() {
  Pixels rgba;
  rgba.insert(rgba.end(), kRed, kRed + 4);
  rgba.insert(rgba.end(), kBlue, kBlue + 4);
  return jvxtest::MakePng(2, 1, std::string(rgba.begin(), rgba.end()));
}

TEST(ImagePixels, EachGifFrameIsShownOverWhatTheFramesBeforeLeft) {
  IStream* stream = BytesStream(TwoFrameGif());
  Gdiplus::Image image(stream);
  stream->Release();
  ASSERT_EQ(Gdiplus::Ok, image.GetLastStatus());
  GUID dim = Gdiplus::FrameDimensionTime;
  ASSERT_EQ(2u, image.GetFrameCount(&dim));
  const std::string kExpected[2][2] = {{Colour(kRed), Colour(kRed)}, {Colour(kRed), Colour(kBlue)}};
  for (UINT f = 0; f < 2; ++f) {
    ASSERT_EQ(Gdiplus::Ok, image.SelectActiveFrame(&dim, f));
    const jvxwin::ImagePng png = image.PngForLog();
    ASSERT_TRUE(png) << f;
    uint32_t w = 0, h = 0;
    const Pixels p = ReadPng(*png, &w, &h);
    ASSERT_EQ(2u, w);
    ASSERT_EQ(1u, h);
    EXPECT_EQ(kExpected[f][0], Pixel(p, w, 0, 0)) << "frame " << f;
    EXPECT_EQ(kExpected[f][1], Pixel(p, w, 1, 0)) << "frame " << f;
    // Encoded once: every drawing of the frame shares it.
    EXPECT_EQ(png, image.PngForLog());
  }
}

struct PixelTurnCase {
  Gdiplus::RotateFlipType type;
  uint32_t nWidth;
  uint32_t nHeight;
  // Where the red and the blue pixel end up.
  uint32_t redX, redY, blueX, blueY;
};

TEST(ImagePixels, APngKeepsItsPixelsAndTurnsWithTheImage) {
  const PixelTurnCase kCases[] = {
      {Gdiplus::RotateNoneFlipNone, 2, 1, 0, 0, 1, 0},
      {Gdiplus::Rotate90FlipNone, 1, 2, 0, 0, 0, 1},
      {Gdiplus::Rotate180FlipNone, 2, 1, 1, 0, 0, 0},
      {Gdiplus::Rotate270FlipNone, 1, 2, 0, 1, 0, 0},
  };
  for (const PixelTurnCase& c : kCases) {
    IStream* stream = BytesStream(RedBluePng());
    Gdiplus::Image image(stream);
    stream->Release();
    ASSERT_EQ(Gdiplus::Ok, image.GetLastStatus());
    ASSERT_EQ(Gdiplus::Ok, image.RotateFlip(c.type));
    const jvxwin::ImagePng png = image.PngForLog();
    ASSERT_TRUE(png) << c.type;
    uint32_t w = 0, h = 0;
    const Pixels p = ReadPng(*png, &w, &h);
    EXPECT_EQ(c.nWidth, w) << c.type;
    EXPECT_EQ(c.nHeight, h) << c.type;
    EXPECT_EQ(Colour(kRed), Pixel(p, w, c.redX, c.redY)) << c.type;
    EXPECT_EQ(Colour(kBlue), Pixel(p, w, c.blueX, c.blueY)) << c.type;
  }
}

TEST(ImagePixels, AnAnimationTooLargeToKeepLoadsWithoutThem) {
  // 4000 x 4000 pixels of two frames: far more than a picture keeps.
  IStream* stream = BytesStream(TwoFrameGif(4000, 4000));
  Gdiplus::Image image(stream);
  stream->Release();
  ASSERT_EQ(Gdiplus::Ok, image.GetLastStatus());
  EXPECT_EQ(4000u, image.GetWidth());
  EXPECT_FALSE(image.PngForLog());
}

TEST(ImagePixels, ABitmapMadeAtASizeHasNone) {
  Gdiplus::Bitmap bitmap(4, 4, Gdiplus::PixelFormat32bppARGB);
  EXPECT_FALSE(bitmap.PngForLog());
}

TEST(ImagePixels, EncodingRefusesPixelsThatDoNotMatchTheSize) {
  EXPECT_FALSE(jvxwin::EncodePng(2, 2, Pixels(12, 0)));
  EXPECT_FALSE(jvxwin::EncodePng(0, 1, Pixels()));
  const jvxwin::ImagePng png = jvxwin::EncodePng(1, 1, Pixels(kNone, kNone + 4));
  ASSERT_TRUE(png);
  SIZE size{};
  ASSERT_TRUE(jvxwin::PngSize(*png, &size));
  EXPECT_EQ(1, size.cx);
  EXPECT_EQ(1, size.cy);
  EXPECT_FALSE(jvxwin::PngSize("GIF89a and more bytes than a header", &size));
}

// A bitmap file of 2 x 2 pixels (B, G, R[, A] each, or indices into a palette of B, G, R, 0
// entries): its rows as given, bottom-up unless bTopDown.
std::string BitmapFile(int nBits,
                       bool bTopDown,
                       const std::vector<std::string>& rows,
                       const std::string& strPalette = "") {
  auto put = [](std::string& s, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) {
      s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
  };
  std::string pixels;
  for (const std::string& row : rows) {
    pixels += row + std::string((4 - row.size() % 4) % 4, '\0');
  }
  std::string s = "BM";
  const auto nOffset = static_cast<uint32_t>(54 + strPalette.size());
  put(s, static_cast<uint32_t>(nOffset + pixels.size()), 4);
  put(s, 0, 4);
  put(s, nOffset, 4);
  put(s, 40, 4);
  put(s, 2, 4);
  put(s, bTopDown ? static_cast<uint32_t>(-2) : 2u, 4);
  put(s, 1, 2);
  put(s, static_cast<uint32_t>(nBits), 2);
  put(s, 0, 4);  // BI_RGB
  s += std::string(12, '\0');
  put(s, static_cast<uint32_t>(strPalette.size() / 4), 4);  // the colours used
  put(s, 0, 4);
  return s + strPalette + pixels;
}

TEST(ImagePixels, ABitmapFileBecomesAPngOfItsPixels) {
  const std::string bgrRed("\x00\x00\xFF", 3), bgrBlue("\xFF\x00\x00", 3);
  const std::string bgraRed("\x00\x00\xFF\xFF", 4), bgraBlue("\xFF\x00\x00\xFF", 4);
  const std::string bgraClear("\x00\x00\xFF\x00", 4);
  struct Case {
    const char* name;
    std::string bmp;
    std::string topLeft, topRight, bottomLeft;
  };
  const Case kCases[] = {
      // Bottom-up: the first row in the file is the bottom one.
      {"24 bits bottom-up", BitmapFile(24, false, {bgrBlue + bgrBlue, bgrRed + bgrBlue}),
       Colour(kRed), Colour(kBlue), Colour(kBlue)},
      {"32 bits top-down", BitmapFile(32, true, {bgraRed + bgraBlue, bgraBlue + bgraBlue}),
       Colour(kRed), Colour(kBlue), Colour(kBlue)},
      // No alpha anywhere: opaque, as GDI draws it.
      {"32 bits without alpha",
       BitmapFile(32, true, {bgraClear + bgraClear, bgraClear + bgraClear}), Colour(kRed),
       Colour(kRed), Colour(kRed)},
      // Palettes of red and blue: bytes of one index, and bits of one, the leftmost highest.
      {"8 bits of a palette",
       BitmapFile(8, true, {std::string("\x00\x01", 2), std::string("\x01\x01", 2)},
                  bgraClear + bgraBlue),
       Colour(kRed), Colour(kBlue), Colour(kBlue)},
      {"1 bit of a palette", BitmapFile(1, true, {"\x40", "\xC0"}, bgraClear + bgraBlue),
       Colour(kRed), Colour(kBlue), Colour(kBlue)},
      // Alpha in one pixel: the others are transparent.
      {"32 bits with alpha", BitmapFile(32, true, {bgraRed + bgraClear, bgraClear + bgraClear}),
       Colour(kRed), std::string("\xFF\x00\x00\x00", 4), std::string("\xFF\x00\x00\x00", 4)},
  };
  for (const Case& c : kCases) {
    const jvxwin::ImagePng png = jvxwin::BitmapFilePng(c.bmp);
    ASSERT_TRUE(png) << c.name;
    uint32_t w = 0, h = 0;
    const Pixels p = ReadPng(*png, &w, &h);
    ASSERT_EQ(2u, w) << c.name;
    ASSERT_EQ(2u, h) << c.name;
    EXPECT_EQ(c.topLeft, Pixel(p, w, 0, 0)) << c.name;
    EXPECT_EQ(c.topRight, Pixel(p, w, 1, 0)) << c.name;
    EXPECT_EQ(c.bottomLeft, Pixel(p, w, 0, 1)) << c.name;
  }
  // Cut short, or of a depth that is not read.
  const std::string whole = BitmapFile(24, false, {bgrRed + bgrRed, bgrRed + bgrRed});
  EXPECT_FALSE(jvxwin::BitmapFilePng(whole.substr(0, whole.size() - 4)));
  std::string eight = whole;
  eight[28] = 8;
  EXPECT_FALSE(jvxwin::BitmapFilePng(eight));
  EXPECT_FALSE(jvxwin::BitmapFilePng("BM"));
}

// A dialog of a template in a test package, modeless, for its picture.
class DialogPicture : public jvxtest::PrefixTest {
 protected:
  void Open(const std::string& strTemplate) {
    m_hDlg = m_dialog.Open(m_dir.path() / "pictures.dll", strTemplate, &Proc);
    ASSERT_NE(nullptr, m_hDlg);
  }
  static INT_PTR CALLBACK Proc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
  // The picture's part of one control.
  std::string ControlPart(int id) const {
    const std::string svg = jvxwin::DialogSvg(m_hDlg);
    const size_t at = svg.find("<g class=\"control\" id=\"c" + std::to_string(id) + "\">");
    return at == std::string::npos ? std::string() : svg.substr(at, svg.find("</g>", at) - at);
  }

  jvxtest::TempDir m_dir;
  jvxtest::PackagedDialog m_dialog;
  HWND m_hDlg = nullptr;
};

// The controls below use the template's 9-point font: 12 pixels, lines of 17;
// a dialog unit is 1.5 pixels across and 2.125 down, each value rounded to the nearest pixel.
constexpr char kTexts[] =
    "<dialog width=\"200\" height=\"94\" font=\"Segoe UI\" fontSize=\"9\">"
    "<control id=\"1\" class=\"STATIC\" x=\"6\" y=\"4\" width=\"40\" height=\"28\" "
    "text=\"alpha beta gamma delta\"/>"
    "<control id=\"2\" class=\"STATIC\" x=\"66\" y=\"4\" width=\"40\" height=\"19\" "
    "text=\"alpha beta\" style=\"SS_CENTER\"/>"
    "<control id=\"3\" class=\"STATIC\" x=\"6\" y=\"47\" width=\"40\" height=\"9\" "
    "text=\"alpha beta gamma delta\" style=\"SS_LEFTNOWORDWRAP\"/>"
    "<control id=\"4\" class=\"STATIC\" x=\"66\" y=\"47\" width=\"26\" height=\"19\" "
    "style=\"SS_BLACKFRAME\"/>"
    "<control id=\"5\" class=\"STATIC\" x=\"134\" y=\"4\" width=\"40\" height=\"19\" "
    "text=\"one two three\" style=\"SS_RIGHT | SS_NOPREFIX\"/>"
    "<control id=\"6\" class=\"STATIC\" x=\"134\" y=\"47\" width=\"62\" height=\"9\" "
    "text=\"&amp;Name &amp;&amp; more\"/>"
    "<control id=\"7\" class=\"BUTTON\" x=\"133\" y=\"75\" width=\"53\" height=\"11\" "
    "text=\"Cancel\" default=\"true\"/>"
    "</dialog>";

// The start of a picture's run of text at x, y (its baseline).
std::string RunAt(LONG x, LONG y) {
  return "<text x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" ";
}

TEST_F(DialogPicture, AStaticTextWrapsAtWordsInsideItsControlWithoutAFrame) {
  ASSERT_NO_FATAL_FAILURE(Open(kTexts));
  const std::string part = ControlPart(1);
  // 60 pixels hold as many words a line as their shaped widths allow, on lines of 17.
  EXPECT_NE(part.find("<svg x=\"9\" y=\"9\" width=\"60\" height=\"60\" overflow=\"hidden\">"),
            std::string::npos)
      << part;
  const std::vector<std::u16string> lines = jvxtextref::WrapWords(u"alpha beta gamma delta", 60);
  ASSERT_GT(lines.size(), 1u);
  for (size_t i = 0; i < lines.size() && i < 3; ++i) {
    const std::string strRun = RunAt(0, 13 + 17 * static_cast<LONG>(i));
    const size_t at = part.find(strRun);
    ASSERT_NE(at, std::string::npos) << strRun << "\n" << part;
    EXPECT_EQ(part.find(">" + jvxwin::Utf16ToUtf8(lines[i]) + "</text>", at),
              part.find("</text>", at) - jvxwin::Utf16ToUtf8(lines[i]).size() - 1)
        << part;
  }
  EXPECT_EQ(part.find("textLength"), std::string::npos) << part;
  EXPECT_EQ(part.find("<rect"), std::string::npos) << part;
  EXPECT_EQ(part.find("alpha beta gamma"), std::string::npos) << part;
}

TEST_F(DialogPicture, EachStaticStyleDrawsAsItSays) {
  ASSERT_NO_FATAL_FAILURE(Open(kTexts));
  // Centred: each line about the middle of the control.
  const std::u16string strFirst = jvxtextref::WrapWords(u"alpha beta gamma delta", 60)[0];
  const std::string centred = ControlPart(2);
  EXPECT_NE(centred.find(RunAt((60 - jvxtextref::UiWidth(strFirst)) / 2, 13)), std::string::npos)
      << centred;
  EXPECT_NE(centred.find(">" + jvxwin::Utf16ToUtf8(strFirst) + "</text>"), std::string::npos)
      << centred;
  // No word wrap: one line, clipped at the control's edge.
  const std::string one = ControlPart(3);
  EXPECT_NE(one.find(">alpha beta gamma delta</text>"), std::string::npos) << one;
  EXPECT_NE(one.find("width=\"60\" height=\"19\" overflow=\"hidden\""), std::string::npos) << one;
  // A frame, and no text.
  const std::string frame = ControlPart(4);
  EXPECT_NE(frame.find("<rect x=\"99\" y=\"100\" width=\"39\" height=\"40\" fill=\"none\" "
                       "stroke=\"#000000\"/>"),
            std::string::npos)
      << frame;
  EXPECT_EQ(frame.find("<text"), std::string::npos) << frame;
  // Right-aligned lines: "one two" ends at the right of 60, "three" on the next.
  const std::string right = ControlPart(5);
  EXPECT_NE(right.find(RunAt(60 - jvxtextref::UiWidth(u"one two"), 13)), std::string::npos)
      << right;
  EXPECT_NE(right.find(">one two</text>"), std::string::npos) << right;
  EXPECT_NE(right.find(">three</text>"), std::string::npos) << right;
  // The mnemonic marks are not shown; "&&" is one "&".
  const std::string prefix = ControlPart(6);
  EXPECT_NE(prefix.find(">Name &amp; more</text>"), std::string::npos) << prefix;
  // A button: its framed face with its text centred in one line.
  const std::string button = ControlPart(7);
  EXPECT_NE(button.find("<rect x=\"200\" y=\"159\" width=\"80\" height=\"23\" fill=\"#E1E1E1\" "
                        "stroke=\"#0078D7\"/>"),
            std::string::npos)
      << button;
  EXPECT_NE(button.find(RunAt((80 - jvxtextref::UiWidth(u"Cancel")) / 2, 16)), std::string::npos)
      << button;
}

TEST_F(DialogPicture, AStyleThatIsNotKnownRefusesTheTemplate) {
  const std::filesystem::path path = m_dir.path() / "bad.dll";
  const std::string strTemplate =
      "<dialog width=\"100\" height=\"100\"><control id=\"1\" class=\"STATIC\" x=\"0\" y=\"0\" "
      "width=\"10\" height=\"10\" style=\"SS_CENTRE\"/></dialog>";
  ASSERT_TRUE(jvxtest::WriteDialogPackage(path, 501, strTemplate));
  HMODULE hRes =
      LoadLibraryExW(jvxwin::Utf8ToUtf16(path.string()).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(nullptr, hRes);
  EXPECT_EQ(nullptr, CreateDialogParamW(hRes, MAKEINTRESOURCEW(501), nullptr, &Proc, 0));
  EXPECT_EQ(static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND), GetLastError());
  FreeLibrary(hRes);
}

TEST_F(DialogPicture, AGifFrameDrawnThroughGdiplusIsShownAsItsPixelsOnce) {
  ASSERT_NO_FATAL_FAILURE(
      Open("<dialog width=\"200\" height=\"100\"><control id=\"302\" class=\"STATIC\" x=\"130\" "
           "y=\"45\" width=\"40\" height=\"40\"/></dialog>"));
  IStream* stream = BytesStream(TwoFrameGif());
  Gdiplus::Image image(stream);
  stream->Release();
  image.SetNameForLog(u"TWO.GIF");
  GUID dim = Gdiplus::FrameDimensionTime;
  // An animation: frame 0, then frame 1 over it at the same place, then frame 1 elsewhere.
  for (UINT f : {0u, 1u}) {
    image.SelectActiveFrame(&dim, f);
    HDC dc = GetDC(m_hDlg);
    {
      Gdiplus::Graphics g(dc);
      ASSERT_EQ(Gdiplus::Ok, g.DrawImage(&image, 130, 45, 40, 20));
      if (f == 1) {
        ASSERT_EQ(Gdiplus::Ok, g.DrawImage(&image, 10, 10, 4, 2));
      }
    }
    ReleaseDC(m_hDlg, dc);
  }
  const std::string svg = jvxwin::DialogSvg(m_hDlg);
  const std::vector<std::string> pngs = EmbeddedPngs(svg);
  ASSERT_EQ(1u, pngs.size()) << svg;
  uint32_t w = 0, h = 0;
  const Pixels p = ReadPng(pngs[0], &w, &h);
  ASSERT_EQ(2u, w);
  EXPECT_EQ(Colour(kRed), Pixel(p, w, 0, 0));
  EXPECT_EQ(Colour(kBlue), Pixel(p, w, 1, 0));
  EXPECT_EQ(2u, Count(svg, "<use href=\"#png1\"/>")) << svg;
  EXPECT_NE(svg.find("<svg class=\"image\" x=\"130\" y=\"45\" width=\"40\" height=\"20\" "
                     "viewBox=\"0 0 2 1\" preserveAspectRatio=\"none\"><title>TWO.GIF frame 1"),
            std::string::npos)
      << svg;
  // The placeholder control draws no frame of its own.
  EXPECT_EQ(ControlPart(302).find("<rect"), std::string::npos) << ControlPart(302);
  EXPECT_EQ(svg.find("stroke-dasharray=\"3,2\""), std::string::npos) << svg;
}

TEST_F(DialogPicture, ABlitOfAnImagesBitmapShowsThePartItTakes) {
  ASSERT_NO_FATAL_FAILURE(Open("<dialog width=\"200\" height=\"100\"></dialog>"));
  IStream* stream = BytesStream(RedBluePng());
  Gdiplus::Bitmap bitmap(stream);
  stream->Release();
  bitmap.SetNameForLog(u"REDBLUE.PNG");
  HBITMAP hbm = nullptr;
  ASSERT_EQ(Gdiplus::Ok, bitmap.GetHBITMAP(Gdiplus::Color(0, 0, 0, 0), &hbm));
  HDC dc = GetDC(m_hDlg);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, hbm);
  // The right pixel, stretched over 10 x 10 at 50,50; then the whole image at 0,0.
  ASSERT_TRUE(StretchBlt(dc, 50, 50, 10, 10, mem, 1, 0, 1, 1, SRCCOPY));
  ASSERT_TRUE(BitBlt(dc, 0, 0, 2, 1, mem, 0, 0, SRCCOPY));
  SelectObject(mem, old);
  DeleteDC(mem);
  ReleaseDC(m_hDlg, dc);
  DeleteObject(hbm);
  const std::string svg = jvxwin::DialogSvg(m_hDlg);
  const std::vector<std::string> pngs = EmbeddedPngs(svg);
  ASSERT_EQ(1u, pngs.size()) << svg;
  uint32_t w = 0, h = 0;
  const Pixels p = ReadPng(pngs[0], &w, &h);
  EXPECT_EQ(Colour(kRed), Pixel(p, w, 0, 0));
  EXPECT_NE(svg.find("x=\"50\" y=\"50\" width=\"10\" height=\"10\" viewBox=\"1 0 1 1\""),
            std::string::npos)
      << svg;
  EXPECT_NE(svg.find("x=\"0\" y=\"0\" width=\"2\" height=\"1\" viewBox=\"0 0 2 1\""),
            std::string::npos)
      << svg;
}

TEST_F(DialogPicture, AnImageWithoutPixelsStaysALabelledBox) {
  ASSERT_NO_FATAL_FAILURE(Open("<dialog width=\"200\" height=\"100\"></dialog>"));
  Gdiplus::Bitmap bitmap(4, 4, Gdiplus::PixelFormat32bppARGB);
  bitmap.SetNameForLog(u"made");
  HDC dc = GetDC(m_hDlg);
  {
    Gdiplus::Graphics g(dc);
    ASSERT_EQ(Gdiplus::Ok, g.DrawImage(&bitmap, 5, 5, 4, 4));
  }
  ReleaseDC(m_hDlg, dc);
  const std::string svg = jvxwin::DialogSvg(m_hDlg);
  EXPECT_EQ(svg.find("data:image/png"), std::string::npos) << svg;
  EXPECT_NE(svg.find(">made frame 0</text>"), std::string::npos) << svg;
}

// 100 x 40 units, one static text at 10,8 of 60 x 12 units; with the 9-point font or without one.
constexpr char kUnitsWithFont[] =
    "<dialog width=\"100\" height=\"40\" font=\"Segoe UI\" fontSize=\"9\">"
    "<control id=\"11\" class=\"STATIC\" x=\"10\" y=\"8\" width=\"60\" height=\"12\"/></dialog>";
constexpr char kUnitsWithoutFont[] =
    "<dialog width=\"100\" height=\"40\">"
    "<control id=\"11\" class=\"STATIC\" x=\"10\" y=\"8\" width=\"60\" height=\"12\"/></dialog>";

struct TemplateUnitsCase {
  std::string name;
  int dpi;
  const char* szTemplate;
  SIZE client;
  RECT rcControl;
  LONG nFontHeight;  // 0: no font
};
std::ostream& operator<<(std::ostream& os, const TemplateUnitsCase& c) {
  return os << c.name;
}

class TemplateUnits : public DialogPicture,
                      public ::testing::WithParamInterface<TemplateUnitsCase> {};

TEST_P(TemplateUnits, AreAQuarterOfTheFontsWidthAndAnEighthOfItsHeight) {
  const TemplateUnitsCase& c = GetParam();
  jvxtest::DpiGuard dpi(c.dpi);
  ASSERT_TRUE(dpi.IsSet());
  ASSERT_NO_FATAL_FAILURE(Open(c.szTemplate));
  RECT rc{};
  ASSERT_TRUE(GetClientRect(m_hDlg, &rc));
  EXPECT_EQ(c.client.cx, rc.right - rc.left);
  EXPECT_EQ(c.client.cy, rc.bottom - rc.top);
  HWND hControl = GetDlgItem(m_hDlg, 11);
  ASSERT_NE(nullptr, hControl);
  RECT rcControl{};
  ASSERT_TRUE(GetWindowRect(hControl, &rcControl));
  POINT tl{rcControl.left, rcControl.top};
  POINT br{rcControl.right, rcControl.bottom};
  ScreenToClient(m_hDlg, &tl);
  ScreenToClient(m_hDlg, &br);
  EXPECT_EQ(c.rcControl.left, tl.x);
  EXPECT_EQ(c.rcControl.top, tl.y);
  EXPECT_EQ(c.rcControl.right, br.x);
  EXPECT_EQ(c.rcControl.bottom, br.y);
  const HFONT hFont = reinterpret_cast<HFONT>(SendMessageW(hControl, WM_GETFONT, 0, 0));
  if (c.nFontHeight == 0) {
    EXPECT_EQ(nullptr, hFont);
  } else {
    LOGFONTW lf{};
    ASSERT_TRUE(jvxwin::FontOf(hFont, &lf));
    EXPECT_EQ(c.nFontHeight, lf.lfHeight);
  }
}

// Worked out by hand. The 9-point font is 12, 15, 18 and 24 pixels; its average width
// (s + 1) / 2 and line s + s / 3 + 1 give units of 6 x 17, 8 x 21, 9 x 25 and 12 x 33 pixels
// (quarters across, eighths down, each value rounded, halves up). Without a font the system
// font's 8 x 16 at 96 dpi: 2 x 2 pixels a unit, 2.5 at 120, 3 at 144, 4 at 192.
INSTANTIATE_TEST_SUITE_P(
    Dpi,
    TemplateUnits,
    ::testing::Values(TemplateUnitsCase{"font96", 96, kUnitsWithFont, SIZE{150, 85},
                                        RECT{15, 17, 105, 43}, -12},
                      TemplateUnitsCase{"font120", 120, kUnitsWithFont, SIZE{200, 105},
                                        RECT{20, 21, 140, 53}, -15},
                      TemplateUnitsCase{"font144", 144, kUnitsWithFont, SIZE{225, 125},
                                        RECT{23, 25, 158, 63}, -18},
                      TemplateUnitsCase{"font192", 192, kUnitsWithFont, SIZE{300, 165},
                                        RECT{30, 33, 210, 83}, -24},
                      TemplateUnitsCase{"system96", 96, kUnitsWithoutFont, SIZE{200, 80},
                                        RECT{20, 16, 140, 40}, 0},
                      TemplateUnitsCase{"system120", 120, kUnitsWithoutFont, SIZE{250, 100},
                                        RECT{25, 20, 175, 50}, 0},
                      TemplateUnitsCase{"system144", 144, kUnitsWithoutFont, SIZE{300, 120},
                                        RECT{30, 24, 210, 60}, 0},
                      TemplateUnitsCase{"system192", 192, kUnitsWithoutFont, SIZE{400, 160},
                                        RECT{40, 32, 280, 80}, 0}),
    jvxtest::CaseName());

// Texts drawn through DrawText, as the picture shows them: 12 pixels of Segoe UI in the face
// that stands in for it at the em the text engine measured with, each run where its width
// (shaped directly) puts it; lines of 17 whose baseline is 13 below their top.
struct PictureRunCase {
  const char* name;
  int nStyle;  // DT_*
  RECT rc;
  const char16_t* szText;
  LONG nWeight;
  const char16_t* szFace;
  double y;
};
std::ostream& operator<<(std::ostream& os, const PictureRunCase& c) {
  return os << c.name;
}

constexpr RECT kRunBox{10, 10, 210, 110};

class PictureRuns : public DialogPicture, public ::testing::WithParamInterface<PictureRunCase> {};

TEST_P(PictureRuns, EachRunSitsOnItsPaintedLineInThePackagedFaceWithItsBlanks) {
  const PictureRunCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Open("<dialog width=\"300\" height=\"200\"></dialog>"));
  HDC dc = GetDC(m_hDlg);
  jvxwin::DrawRecord rec;
  rec.strOp = "DrawText";
  rec.rc = c.rc;
  rec.nColor = 0xFF000000u;
  rec.strText = c.szText;
  rec.strFont = c.szFace;
  rec.nFontHeight = 12;
  rec.nFontWeight = c.nWeight;
  rec.nValue = c.nStyle;
  ASSERT_TRUE(jvxwin::RecordDrawing(dc, rec));
  ReleaseDC(m_hDlg, dc);
  const std::string svg = jvxwin::DialogSvg(m_hDlg);
  const jvxtest::SvgPicture picture = jvxtest::ParseSvg(svg);
  ASSERT_TRUE(picture.bParsed) << picture.strError << svg;
  const std::string strText = jvxwin::Utf16ToUtf8(c.szText);
  const auto runs = picture.Texts(strText);
  ASSERT_EQ(1u, runs.size()) << svg;
  const jvxtest::SvgElement& run = *runs[0];
  // The client area starts below the dialog's title bar: 200 units of the system font down, two
  // pixels a unit at 96 dpi, 400 pixels high.
  const double fClientTop = picture.fHeight - 400;
  const LONG nWidth = jvxtextref::UiWidth(c.szText, 12, c.nWeight >= FW_BOLD);
  const LONG nBox = c.rc.right - c.rc.left;
  const LONG x = c.rc.left + ((c.nStyle & 1)   ? (nBox - nWidth) / 2
                              : (c.nStyle & 2) ? nBox - nWidth
                                               : 0);
  EXPECT_EQ(x, run.PictureX()) << svg;
  EXPECT_EQ(c.y, run.PictureY() - fClientTop) << svg;
  // Drawn as shaped: no length forced on the viewer.
  EXPECT_FALSE(run.Has("textLength")) << svg;
  EXPECT_FALSE(run.Has("lengthAdjust")) << svg;
  EXPECT_EQ(jvxtextref::Em64(12) / 64.0, run.Number("font-size", -1)) << svg;
  EXPECT_EQ("preserve", run.Attr("xml:space")) << svg;
  EXPECT_EQ("'Open Sans', sans-serif", run.Attr("font-family")) << svg;
}

INSTANTIATE_TEST_SUITE_P(
    Styles,
    PictureRuns,
    ::testing::Values(
        PictureRunCase{"top", 0x20, kRunBox, u"account ", FW_NORMAL, u"Segoe UI", 23},
        // 100 high, a line of 17: 83 pixels to share.
        PictureRunCase{"middle", 0x24, kRunBox, u"account ", FW_NORMAL, u"Segoe UI", 64},
        PictureRunCase{"bottom", 0x28, kRunBox, u"account ", FW_NORMAL, u"Segoe UI", 106},
        PictureRunCase{"centred", 0x21, kRunBox, u"ab  cd", FW_NORMAL, u"Segoe UI", 23},
        PictureRunCase{"right", 0x22, kRunBox, u"to", FW_NORMAL, u"Segoe UI", 23},
        // A run at its own extent (DT_SINGLELINE | DT_VCENTER | DT_NOCLIP), as the
        // library draws the runs of a laid-out text.
        PictureRunCase{"bold run", 0x124, RECT{50, 60, 64, 77}, u"to", FW_BOLD, u"Segoe UI", 73},
        // Any face of the product's stands in as the UI face.
        PictureRunCase{"other face", 0x20, kRunBox, u" x", FW_NORMAL, u"Tahoma", 23}),
    jvxtest::CaseName());

TEST_F(DialogPicture, ATemplatesTextsAreRunsOfItsFontWhereTheirWidthsPutThem) {
  ASSERT_NO_FATAL_FAILURE(Open(kTexts));
  const jvxtest::SvgPicture picture = jvxtest::ParseSvg(jvxwin::DialogSvg(m_hDlg));
  ASSERT_TRUE(picture.bParsed) << picture.strError;
  const double fClientTop = picture.fHeight - 200;
  struct Line {
    std::u16string strText;
    double x, y;
  };
  // Left, centred and right-aligned lines of statics, and a button's centred text.
  // Statics 1 and 5 at 9 and 201 across, 9 down, 60 wide; the button at 200, 159, 80 x 23.
  // Baselines 13 below a line's top; the button's line 3 below its top, (23 - 17) / 2.
  const std::vector<std::u16string> left = jvxtextref::WrapWords(u"alpha beta gamma delta", 60);
  const std::vector<std::u16string> right = jvxtextref::WrapWords(u"one two three", 60);
  ASSERT_GE(left.size(), 2u);
  ASSERT_EQ(2u, right.size());
  const Line kLines[] = {{left[0], 9, 22},
                         {left[1], 9, 39},
                         {right[0], 261.0 - jvxtextref::UiWidth(right[0]), 22},
                         {right[1], 261.0 - jvxtextref::UiWidth(right[1]), 39},
                         {u"Cancel", 200.0 + (80 - jvxtextref::UiWidth(u"Cancel")) / 2, 175}};
  for (const Line& l : kLines) {
    const std::string strText = jvxwin::Utf16ToUtf8(l.strText);
    const auto texts = picture.Texts(strText);
    ASSERT_FALSE(texts.empty()) << strText;
    const jvxtest::SvgElement& t = *texts[0];
    EXPECT_EQ(l.x, t.PictureX()) << strText;
    EXPECT_EQ(l.y, t.PictureY() - fClientTop) << strText;
    EXPECT_FALSE(t.Has("textLength")) << strText;
    EXPECT_EQ("'Open Sans', sans-serif", t.Attr("font-family")) << strText;
  }
}

// rsvg-convert draws the picture into a PNG file; false when it cannot run or fails.
bool RenderWithRsvg(const std::string& strSvg, const std::string& strPng) {
  const char* argv[] = {"rsvg-convert", strSvg.c_str(), "-o", strPng.c_str(), nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, "rsvg-convert", nullptr, nullptr, const_cast<char* const*>(argv),
                   environ) != 0) {
    return false;
  }
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A viewer with the packaged face draws a picture's long run to where the text engine measured
// its end, within 2 pixels, at each size of the product's dpis: rsvg-convert takes the face from
// the system's fontconfig, which has the same packaged file.
TEST_F(DialogPicture, AViewerDrawsALongRunToItsMeasuredEnd) {
  ASSERT_NO_FATAL_FAILURE(Open("<dialog width=\"500\" height=\"60\"></dialog>"));
  const std::u16string strText =
      u"Scheduling options for the meeting and the invitation of every attendee will be sent now";
  const int kSizes[] = {12, 15, 18};
  HDC dc = GetDC(m_hDlg);
  for (size_t i = 0; i < std::size(kSizes); ++i) {
    jvxwin::DrawRecord rec;
    rec.strOp = "DrawText";
    rec.rc = RECT{10, 10 + 30 * static_cast<LONG>(i), 990, 40 + 30 * static_cast<LONG>(i)};
    rec.nColor = 0xFF000000u;
    rec.strText = strText;
    rec.strFont = u"Segoe UI";
    rec.nFontHeight = kSizes[i];
    rec.nFontWeight = FW_NORMAL;
    rec.nValue = 0x120;  // DT_SINGLELINE | DT_NOCLIP
    ASSERT_TRUE(jvxwin::RecordDrawing(dc, rec));
  }
  ReleaseDC(m_hDlg, dc);
  const std::string svg = jvxwin::DialogSvg(m_hDlg);
  const jvxtest::SvgPicture picture = jvxtest::ParseSvg(svg);
  ASSERT_TRUE(picture.bParsed) << picture.strError;
  const std::string strSvg = (m_dir.path() / "run.svg").string();
  const std::string strPng = (m_dir.path() / "run.png").string();
  std::ofstream(strSvg, std::ios::binary) << svg;
  if (!RenderWithRsvg(strSvg, strPng)) {
    GTEST_SKIP() << "rsvg-convert (librsvg2-bin) did not run";
  }
  std::ifstream in(strPng, std::ios::binary);
  const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  uint32_t w = 0;
  uint32_t h = 0;
  const Pixels pixels = ReadPng(png, &w, &h);
  ASSERT_FALSE(pixels.empty());
  const auto clientTop = static_cast<uint32_t>(picture.fHeight - 120);
  for (size_t i = 0; i < std::size(kSizes); ++i) {
    // The right end of the dark ink in the run's line, away from the window's frame.
    const uint32_t top = clientTop + 10 + 30 * static_cast<uint32_t>(i);
    int nInkEnd = -1;
    for (uint32_t y = top; y < top + 28 && y < h; ++y) {
      for (uint32_t x = 5; x + 5 < w; ++x) {
        const uint8_t* px = &pixels[(static_cast<size_t>(y) * w + x) * 4];
        if (px[3] > 128 && px[0] < 128 && px[1] < 128 && px[2] < 128) {
          nInkEnd = std::max(nInkEnd, static_cast<int>(x) + 1);
        }
      }
    }
    const int nMeasuredEnd = 10 + jvxtextref::UiWidth(strText, kSizes[i]);
    EXPECT_NEAR(nMeasuredEnd, nInkEnd, 2) << kSizes[i];
  }
}

struct TitleBarCase {
  const char* name;
  int nDpi;
  const char* szCaption;
  bool bCut;               // longer than the bar: ended with "…"
  double fBar, fClose;     // the bar's height and the close box's width
  double fWidth, fHeight;  // the client area's
};
std::ostream& operator<<(std::ostream& os, const TitleBarCase& c) {
  return os << c.name;
}

class TitleBars : public DialogPicture, public ::testing::WithParamInterface<TitleBarCase> {};

TEST_P(TitleBars, ACaptionedDialogIsPicturedWithItsTitleBarTextAndCloseBox) {
  const TitleBarCase& c = GetParam();
  ASSERT_TRUE(jvxwin::SetSettingInt("dpi", c.nDpi));
  ASSERT_NO_FATAL_FAILURE(Open(std::string("<dialog width=\"150\" height=\"60\" caption=\"") +
                               c.szCaption + "\"></dialog>"));
  const std::string svg = jvxwin::DialogSvg(m_hDlg);
  const jvxtest::SvgPicture picture = jvxtest::ParseSvg(svg);
  ASSERT_TRUE(picture.bParsed) << picture.strError;
  const double fBar = c.fBar;
  const double fClose = c.fClose;
  const double fWidth = c.fWidth;
  EXPECT_EQ(c.fHeight + fBar, picture.fHeight) << svg;
  EXPECT_EQ(fWidth, picture.fWidth) << svg;
  EXPECT_EQ(c.szCaption, picture.strTitle) << svg;
  const auto texts = picture.All("text", "titlebar");
  ASSERT_EQ(1u, texts.size()) << svg;
  const std::string strShown = texts[0]->strText;
  if (c.bCut) {
    ASSERT_GE(strShown.size(), 3u);
    EXPECT_EQ("\u2026", strShown.substr(strShown.size() - 3)) << strShown;
    EXPECT_EQ(0u, std::string(c.szCaption).find(strShown.substr(0, strShown.size() - 3)));
  } else {
    EXPECT_EQ(c.szCaption, strShown);
  }
  // The shown text, shaped in the caption font (12 at 96 dpi), ends before the close box.
  EXPECT_LE(
      texts[0]->PictureX() + jvxtextref::UiWidth(jvxwin::Utf8ToUtf16(strShown), 12 * c.nDpi / 96),
      fWidth - fClose)
      << svg;
  EXPECT_LT(texts[0]->PictureY(), fBar);
  EXPECT_EQ("'Open Sans', sans-serif", texts[0]->Attr("font-family"));
  const auto cross = picture.All("line", "closebox");
  ASSERT_EQ(2u, cross.size()) << svg;
  for (const jvxtest::SvgElement* l : cross) {
    for (const char* x : {"x1", "x2"}) {
      EXPECT_GT(l->PictureX(x), fWidth - fClose) << svg;
      EXPECT_LT(l->PictureX(x), fWidth) << svg;
    }
    for (const char* y : {"y1", "y2"}) {
      EXPECT_GT(l->PictureY(y), 0) << svg;
      EXPECT_LT(l->PictureY(y), fBar) << svg;
    }
  }
  // The client area's own frame starts below the bar.
  const auto rects = picture.All("rect", "client");
  ASSERT_FALSE(rects.empty()) << svg;
  EXPECT_EQ(fBar, rects[0]->PictureY()) << svg;
}

INSTANTIATE_TEST_SUITE_P(
    Captions,
    TitleBars,
    // 31 pixels high at 96 dpi, the close box 46 wide; both times 1.5 at 144. The client area of
    // 150 x 60 units of the system font: 2 pixels a unit at 96 dpi, 3 at 144. The long caption is
    // far past the 300 - 46 - 2 * 8 = 238 left for it at 96 dpi.
    ::testing::Values(TitleBarCase{"at 96 dpi", 96, "Update refused", false, 31, 46, 300, 120},
                      TitleBarCase{"at 144 dpi", 144, "Update refused", false, 46, 69, 450, 180},
                      TitleBarCase{"too long", 96,
                                   "An update of the meeting add-in could not be installed now",
                                   true, 31, 46, 300, 120}),
    jvxtest::CaseName());

INT_PTR CALLBACK NoCaptionProc(HWND, UINT, WPARAM, LPARAM) {
  return FALSE;
}

TEST(WindowPicture, AWindowWithoutCaptionIsItsClientAreaTitledWithItsText) {
  jvxtest::TempPrefix prefix;
  jvxwin::DialogLayout layout;
  layout.strTitle = u"Passcode tip";
  layout.dwStyle = WS_POPUP;
  layout.rc = RECT{0, 0, 200, 80};
  HWND h = jvxwin::CreateDialogWindow(nullptr, &NoCaptionProc, 0, layout);
  ASSERT_NE(nullptr, h);
  const jvxtest::SvgPicture picture =
      jvxtest::ParseSvg(jvxwin::WindowPictureSvg(h, "<rect x=\"0\" y=\"0\" width=\"1\"/>"));
  ASSERT_TRUE(picture.bParsed) << picture.strError;
  EXPECT_EQ(80, picture.fHeight);
  EXPECT_EQ("Passcode tip", picture.strTitle);
  EXPECT_TRUE(picture.All("g", "titlebar").empty());
  ASSERT_EQ(1u, picture.All("rect").size());
  EXPECT_EQ(0, picture.All("rect")[0]->PictureY());
  DestroyWindow(h);
}

}  // namespace

namespace {

// A frame drawn on the window through GetDC from a thread of its own, as an animation draws.
void DrawFrameFromAThread(HWND h, UINT nFrame) {
  std::thread([h, nFrame] {
    HDC dc = GetDC(h);
    jvxwin::DrawRecord rec;
    rec.strOp = "DrawImage";
    rec.rc = RECT{130, 45, 170, 85};
    rec.strImage = u"WAIT.GIF";
    rec.nFrame = nFrame;
    jvxwin::RecordDrawing(dc, rec);
    ReleaseDC(h, dc);
  }).join();
}

void PaintWindowOnce(HWND h) {
  PAINTSTRUCT ps{};
  BeginPaint(h, &ps);
  EndPaint(h, &ps);
}

TEST_F(DialogPicture, ThePictureOfAWindowAThreadDrawsOnAwaitsThatDrawingAfterThePaint) {
  ASSERT_NO_FATAL_FAILURE(Open("<dialog width=\"200\" height=\"100\"></dialog>"));
  // Nothing drawn by a thread: nothing to wait for, painted or not.
  EXPECT_TRUE(jvxwin::WaitForThreadDrawing(m_hDlg, 0));
  PaintWindowOnce(m_hDlg);
  EXPECT_TRUE(jvxwin::WaitForThreadDrawing(m_hDlg, 0));
  // The window's own thread drawing through GetDC is not waited for either.
  HDC dc = GetDC(m_hDlg);
  ReleaseDC(m_hDlg, dc);
  PaintWindowOnce(m_hDlg);
  EXPECT_TRUE(jvxwin::WaitForThreadDrawing(m_hDlg, 0));
  // A thread's frame, then a paint over it: the next frame is due.
  DrawFrameFromAThread(m_hDlg, 0);
  EXPECT_TRUE(jvxwin::WaitForThreadDrawing(m_hDlg, 0));
  PaintWindowOnce(m_hDlg);
  EXPECT_FALSE(jvxwin::WaitForThreadDrawing(m_hDlg, 0));
  DrawFrameFromAThread(m_hDlg, 1);
  EXPECT_TRUE(jvxwin::WaitForThreadDrawing(m_hDlg, 0));
  const jvxtest::SvgPicture picture = jvxtest::ParseSvg(jvxwin::DialogSvg(m_hDlg));
  const auto labels = picture.All("text", "image");
  ASSERT_EQ(1u, labels.size());
  EXPECT_EQ("WAIT.GIF frame 1", labels[0]->strText);
}

}  // namespace
