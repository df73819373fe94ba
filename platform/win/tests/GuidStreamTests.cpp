/*
 * Checks the COM helpers that turn GUIDs into text and back, the memory streams built on global
 * memory blocks, and the lock and free rules of those blocks. The GUID tests compare against one
 * constant parsed at compile time. The stream tests write, seek and copy, then read the whole
 * content back through a shared helper that rewinds first. A block handed in by the caller stays
 * the caller's to free when the stream was created with FALSE.
 */
#include <win/com.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

JVX_DEFINE_GUID(kSample, "{00112233-4455-6677-8899-AABBCCDDEEFF}");

// The braced form has 38 characters, so 39 units hold it with its terminator, and the returned
// count includes that terminator.
std::u16string GuidText(const GUID& g) {
  OLECHAR buf[39];
  EXPECT_EQ(StringFromGUID2(g, buf, 39), 39);
  return buf;
}

TEST(Guid, TextFormAndCompileTimeParse) {
  EXPECT_EQ(kSample.Data1, 0x00112233u);
  EXPECT_EQ(kSample.Data2, 0x4455);
  EXPECT_EQ(kSample.Data3, 0x6677);
  EXPECT_EQ(kSample.Data4[0], 0x88);
  EXPECT_EQ(kSample.Data4[7], 0xFF);
  EXPECT_EQ(GuidText(kSample), u"{00112233-4455-6677-8899-AABBCCDDEEFF}");

  LPOLESTR p = nullptr;
  ASSERT_EQ(StringFromCLSID(kSample, &p), S_OK);
  EXPECT_EQ(std::u16string(p), u"{00112233-4455-6677-8899-AABBCCDDEEFF}");
  CoTaskMemFree(p);

  // One unit short: 38 would hold the characters but not the terminator, so the call reports 0
  // instead of cutting the text.
  OLECHAR small[38];
  EXPECT_EQ(StringFromGUID2(kSample, small, 38), 0);
  EXPECT_TRUE(IsEqualIID(JVX_UUIDOF(IUnknown), IID_IUnknown));
  EXPECT_EQ(GuidText(IID_IDispatch), u"{00020400-0000-0000-C000-000000000046}");
}

TEST(Guid, ParseAcceptsBothCasesAndRejectsTheRest) {
  CLSID c{};
  ASSERT_EQ(CLSIDFromString(u"{00112233-4455-6677-8899-aabbccddeeff}", &c), S_OK);
  EXPECT_TRUE(IsEqualGUID(c, kSample));
  for (const char16_t* bad :
       {u"00112233-4455-6677-8899-AABBCCDDEEFF", u"abc", u"",
        u"{00112233-4455-6677-8899-AABBCCDDEEF}", u"{00112233-4455-6677-8899-AABBCCDDEEFF}x",
        u"{00112233+4455-6677-8899-AABBCCDDEEFF}", u"{0011223G-4455-6677-8899-AABBCCDDEEFF}"}) {
    // Starts from a known value so that a failed parse can be seen to leave the output alone. The
    // two parsers report the same bad text with different codes.
    CLSID keep = kSample;
    EXPECT_EQ(CLSIDFromString(bad, &keep), CO_E_CLASSSTRING);
    EXPECT_TRUE(IsEqualGUID(keep, kSample));
    IID iid{};
    EXPECT_EQ(IIDFromString(bad, &iid), E_INVALIDARG);
  }
}

TEST(Guid, CreatedGuidsAreRandomVersionFour) {
  GUID a{}, b{};
  ASSERT_EQ(CoCreateGuid(&a), S_OK);
  ASSERT_EQ(CoCreateGuid(&b), S_OK);
  EXPECT_FALSE(IsEqualGUID(a, b));
  // The top four bits of Data3 carry the version, and the top two bits of Data4[0] must be binary
  // 10 for the variant.
  EXPECT_EQ(a.Data3 >> 12, 4);
  EXPECT_EQ(a.Data4[0] & 0xC0, 0x80);
  // Text round trip.
  CLSID back{};
  ASSERT_EQ(CLSIDFromString(GuidText(a).c_str(), &back), S_OK);
  EXPECT_TRUE(IsEqualGUID(a, back));
}

// Rewinds, then reads in pieces of four until a read brings nothing: "hello world" arrives as 4, 4
// and 3 bytes. The stream is left positioned at its end.
std::string ReadAll(IStream* p) {
  LARGE_INTEGER zero;
  zero.QuadPart = 0;
  EXPECT_EQ(p->Seek(zero, STREAM_SEEK_SET, nullptr), S_OK);
  std::string out;
  char buf[4];
  ULONG got = 0;
  while (SUCCEEDED(p->Read(buf, sizeof buf, &got)) && got > 0) {
    out.append(buf, got);
  }
  return out;
}

TEST(MemoryStream, WritesGrowTheBlockAndReadsStopAtTheEnd) {
  IStream* p = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &p), S_OK);
  ULONG n = 0;
  ASSERT_EQ(p->Write("hello world", 11, &n), S_OK);
  EXPECT_EQ(n, 11u);
  EXPECT_EQ(ReadAll(p), "hello world");

  LARGE_INTEGER at;
  at.QuadPart = 6;
  ULARGE_INTEGER pos;
  ASSERT_EQ(p->Seek(at, STREAM_SEEK_SET, &pos), S_OK);
  // Overwrites "world" in place: 6 + 5 = 11, so the size stays 11 and the position is at the end
  // for the read below.
  ASSERT_EQ(p->Write("there", 5, nullptr), S_OK);
  char buf[8];
  EXPECT_EQ(p->Read(buf, sizeof buf, &n), S_FALSE);  // at the end
  EXPECT_EQ(n, 0u);
  // From position 11 this would land before the start of the stream, which is refused.
  at.QuadPart = -100;
  EXPECT_EQ(p->Seek(at, STREAM_SEEK_CUR, nullptr), STG_E_INVALIDFUNCTION);

  STATSTG st;
  ASSERT_EQ(p->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.cbSize.QuadPart, 11u);

  HGLOBAL h = nullptr;
  ASSERT_EQ(GetHGlobalFromStream(p, &h), S_OK);
  const char* bytes = static_cast<const char*>(GlobalLock(h));
  EXPECT_EQ(std::string(bytes, 11), "hello there");
  GlobalUnlock(h);

  // A clone shares the bytes and has a position of its own.
  IStream* c = nullptr;
  ASSERT_EQ(p->Clone(&c), S_OK);
  // Releasing the original first shows that the clone keeps the shared bytes alive by itself.
  p->Release();
  EXPECT_EQ(ReadAll(c), "hello there");
  c->Release();
}

TEST(MemoryStream, OverCallerBlockAndCopy) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 3);
  std::memcpy(GlobalLock(h), "abc", 3);
  GlobalUnlock(h);
  IStream* p = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(h, FALSE, &p), S_OK);
  IStream* q = SHCreateMemStream(reinterpret_cast<const BYTE*>("xy"), 2);
  ASSERT_NE(q, nullptr);
  LARGE_INTEGER end;
  end.QuadPart = 0;
  // A write goes to the current position, so "abc" is appended only because the target is moved to
  // its end first.
  q->Seek(end, STREAM_SEEK_END, nullptr);
  ULARGE_INTEGER all, nRead, nWritten;
  // More than the source holds: the copy stops after 3 bytes and still succeeds.
  all.QuadPart = 100;
  ASSERT_EQ(p->CopyTo(q, all, &nRead, &nWritten), S_OK);
  EXPECT_EQ(nRead.QuadPart, 3u);
  EXPECT_EQ(nWritten.QuadPart, 3u);
  EXPECT_EQ(ReadAll(q), "xyabc");
  p->Release();
  q->Release();
  // The caller's block outlives its stream.
  EXPECT_EQ(GlobalSize(h), 3u);
  EXPECT_EQ(GlobalFree(h), nullptr);

  IStream* none = nullptr;
  EXPECT_EQ(CreateStreamOnHGlobal(h, FALSE, &none), E_INVALIDARG);  // freed above
  EXPECT_EQ(none, nullptr);
}

TEST(GlobalMemory, LocksAndStaleHandles) {
  HGLOBAL h = GlobalAlloc(GHND, 16);
  ASSERT_NE(h, nullptr);
  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p[15], 0);  // zeroed
  EXPECT_EQ(GlobalLock(h), p);
  EXPECT_TRUE(GlobalUnlock(h));                             // still locked once
  EXPECT_EQ(GlobalReAlloc(h, 32, GMEM_MOVEABLE), nullptr);  // locked blocks stay put
  // FALSE with NO_ERROR means the last lock is gone; FALSE alone would not tell that from a
  // failure.
  EXPECT_FALSE(GlobalUnlock(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
  EXPECT_EQ(GlobalReAlloc(h, 32, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
  EXPECT_EQ(GlobalSize(h), 32u);
  EXPECT_EQ(GlobalFree(h), nullptr);
  SetLastError(0);
  EXPECT_EQ(GlobalFree(h), h);  // a second free is refused, not a double free
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  HLOCAL l = LocalAlloc(LPTR, 4);
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(static_cast<unsigned char*>(l)[3], 0);
  EXPECT_EQ(LocalFree(l), nullptr);
}

}  // namespace
