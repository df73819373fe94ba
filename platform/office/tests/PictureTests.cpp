// Ribbon images: OleLoadPicture over bitmap files of each shape the resource library holds, and
// what it refuses.

#include <win/atl.h>
#include <win/picture.h>

#include <gtest/gtest.h>

#include <jvxtest/Cases.h>

#include <string>
#include <vector>

namespace {

// A bitmap file: width, height, bits per pixel, used colours; the rows are all there.
std::string Bitmap(int32_t w, int32_t h, uint16_t bits, uint32_t used = 0) {
  // Rows are padded to whole 32-bit words: 3 pixels of 24 bits are 72 bits, which take 3 words or
  // 12 bytes.
  const uint32_t stride = ((static_cast<uint32_t>(w) * bits + 31) / 32) * 4;
  // Up to 8 bits per pixel, 0 used colours means a full palette, so 8 bits give 256 entries of 4
  // bytes and the pixels start at 54 + 1024 = 1078.
  const uint32_t colours = bits <= 8 ? (used ? used : (1u << bits)) : used;
  // 54 is the 14-byte file header plus the 40-byte info header.
  const uint32_t offset = 54 + colours * 4;
  // A negative height marks rows stored top down; the number of rows is its absolute value.
  const uint32_t rows = static_cast<uint32_t>(h < 0 ? -h : h);
  std::string b(offset + stride * rows, '\0');
  // Writes the low n bytes of v, lowest first, as bitmap headers are little-endian. Fields not
  // written stay 0, which for the compression field means uncompressed.
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) {
      b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
  };
  b[0] = 'B';
  b[1] = 'M';
  put(2, static_cast<uint32_t>(b.size()), 4);
  put(10, offset, 4);
  put(14, 40, 4);
  put(18, static_cast<uint32_t>(w), 4);
  put(22, static_cast<uint32_t>(h), 4);
  put(26, 1, 2);
  put(28, bits, 2);
  put(46, used, 4);
  return b;
}

// lSize is passed apart from the bytes, so a case can claim a size the stream does not have.
HRESULT Load(const std::string& bytes, LONG lSize, REFIID riid, IUnknown** pp) {
  jvxwin::CComPtr<IStream> spStream;
  spStream.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()),
                                    static_cast<UINT>(bytes.size())));
  return OleLoadPicture(spStream, lSize, FALSE, riid, reinterpret_cast<void**>(pp));
}

struct PictureCase {
  std::string name;
  std::string bytes;
  LONG lSize;  // -1: the whole file
  HRESULT hr;
  LONG nWidthHimetric;
};
// Makes a failing case print its name instead of its raw bytes.
std::ostream& operator<<(std::ostream& os, const PictureCase& c) {
  return os << c.name;
}

class OleLoadPictureCases : public ::testing::TestWithParam<PictureCase> {};

TEST_P(OleLoadPictureCases, LoadsBitmapsAndRefusesTheRest) {
  const PictureCase& c = GetParam();
  jvxwin::CComPtr<IUnknown> spUnk;
  const LONG size = c.lSize < 0 ? static_cast<LONG>(c.bytes.size()) : c.lSize;
  ASSERT_EQ(Load(c.bytes, size, IID_IPicture, &spUnk), c.hr);
  if (FAILED(c.hr)) {
    // A refused picture must leave the caller's pointer null.
    EXPECT_FALSE(spUnk);
    return;
  }
  jvxwin::CComQIPtr<IPicture> spPicture(spUnk);
  ASSERT_TRUE(spPicture);
  SHORT type = 0;
  LONG width = 0;
  ASSERT_EQ(spPicture->get_Type(&type), S_OK);
  ASSERT_EQ(spPicture->get_Width(&width), S_OK);
  EXPECT_EQ(type, PICTYPE_BITMAP);
  EXPECT_EQ(width, c.nWidthHimetric);
  // The ribbon takes it as a dispatch object.
  EXPECT_TRUE(jvxwin::CComQIPtr<IPictureDisp>(spUnk));
  EXPECT_TRUE(jvxwin::CComQIPtr<IDispatch>(spUnk));
}

// One byte short of the last row, with a header that still announces the full size.
std::string Truncated() {
  std::string b = Bitmap(16, 16, 24);
  b.resize(b.size() - 1);
  return b;
}
// Changes one byte of a valid 32-bit bitmap, so a refusal can only come from that byte.
std::string Corrupt(size_t at, char v) {
  std::string b = Bitmap(16, 16, 32);
  b[at] = v;
  return b;
}

// Widths are in hundredths of a millimetre at 96 pixels per inch, rounded to nearest: 16 * 2540 /
// 96 = 423.3 gives 423, and 32 pixels give 846.7, so 847. The corrupted offsets hit the signature
// (0), the low byte of the width (18, 16 becomes 0), the bit count (28) and the top byte of the
// pixel offset (13, 54 becomes 0x7F000036).
INSTANTIATE_TEST_SUITE_P(
    Cases,
    OleLoadPictureCases,
    ::testing::Values(
        PictureCase{"bits32", Bitmap(16, 16, 32), -1, S_OK, 423},
        PictureCase{"bits24", Bitmap(32, 32, 24), -1, S_OK, 847},
        PictureCase{"bits8_palette", Bitmap(16, 16, 8), -1, S_OK, 423},
        PictureCase{"bits8_used_colours", Bitmap(16, 16, 8, 16), -1, S_OK, 423},
        PictureCase{"top_down", Bitmap(16, -16, 32), -1, S_OK, 423},
        PictureCase{"whole_stream_when_size_0", Bitmap(16, 16, 32), 0, S_OK, 423},
        PictureCase{"rows_missing", Truncated(), -1, CTL_E_INVALIDPICTURE, 0},
        PictureCase{"size_beyond_stream", Bitmap(16, 16, 32), 99999, CTL_E_INVALIDPICTURE, 0},
        PictureCase{"not_bm", Corrupt(0, 'X'), -1, CTL_E_INVALIDPICTURE, 0},
        PictureCase{"bad_bit_count", Corrupt(28, 7), -1, CTL_E_INVALIDPICTURE, 0},
        PictureCase{"zero_width", Corrupt(18, 0), -1, CTL_E_INVALIDPICTURE, 0},
        PictureCase{"offset_past_end", Corrupt(13, 0x7F), -1, CTL_E_INVALIDPICTURE, 0},
        PictureCase{"empty", "", 0, CTL_E_INVALIDPICTURE, 0}),
    jvxtest::CaseName());

TEST(OleLoadPicture, ArgumentsAndInterfaces) {
  const std::string b = Bitmap(2, 2, 32);
  jvxwin::CComPtr<IUnknown> spUnk;
  EXPECT_EQ(OleLoadPicture(nullptr, 0, FALSE, IID_IPicture, reinterpret_cast<void**>(&spUnk)),
            E_INVALIDARG);
  // The bytes are valid here, so the refusal comes from the interface asked for, and the pointer
  // stays null.
  EXPECT_EQ(Load(b, static_cast<LONG>(b.size()), IID_IStream, &spUnk), E_NOINTERFACE);
  EXPECT_FALSE(spUnk);
  // SaveAsFile gives the bitmap back as it came.
  ASSERT_EQ(Load(b, static_cast<LONG>(b.size()), IID_IPicture, &spUnk), S_OK);
  jvxwin::CComQIPtr<IPicture> spPicture(spUnk);
  jvxwin::CComPtr<IStream> spOut;
  // Starts empty, so cb counts just what SaveAsFile writes.
  spOut.Attach(SHCreateMemStream(nullptr, 0));
  LONG cb = 0;
  ASSERT_EQ(spPicture->SaveAsFile(spOut, TRUE, &cb), S_OK);
  EXPECT_EQ(cb, static_cast<LONG>(b.size()));
}

}  // namespace
