/*
 * Names an invitation segment and tells whether a new invitation differs from the one already
 * written. GenerateID packs the input's html or txt, its MD5 digest and the bookmark name into a
 * JSON id; GetID hands that id out as text, and ParseID loads it back into m_id. IsSegmentChanged
 * then compares a new input with the id by digest. The bookmark must stand in the document before
 * GenerateID runs, because the digest of the shown text is read through it.
 */
#include "body/SegmentId.h"

#include <openssl/evp.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <win/com.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "body/WordEditor.h"
#include "common/AutoFunTrace.h"
#include "common/JsonText.h"
#include "common/WLog.h"
#include "global/JsonRead.h"

using W = Jvx::CStringT<char16_t>;

namespace Quelt {

struct MD5::Impl {
  EVP_MD_CTX* pCtx = nullptr;
  bool bFinal = false;
  unsigned char digest[16] = {};
};

MD5::MD5() : m_pImpl(std::make_unique<Impl>()) {
  m_pImpl->pCtx = EVP_MD_CTX_new();
  // A null pCtx marks a failed setup, and the other methods test it before they call OpenSSL.
  if (m_pImpl->pCtx && EVP_DigestInit_ex(m_pImpl->pCtx, EVP_md5(), nullptr) != 1) {
    EVP_MD_CTX_free(m_pImpl->pCtx);
    m_pImpl->pCtx = nullptr;
  }
}

MD5::~MD5() {
  if (m_pImpl->pCtx) {
    EVP_MD_CTX_free(m_pImpl->pCtx);
  }
}

void MD5::Update(const std::string& strBytes) {
  UpdateBytes(reinterpret_cast<const unsigned char*>(strBytes.data()), strBytes.size());
}

void MD5::UpdateBytes(const unsigned char* pBytes, size_t nLength) {
  // Bytes that arrive after Finalize are ignored, so the digest can't change once it has been
  // read.
  if (m_pImpl->pCtx && !m_pImpl->bFinal && pBytes && nLength) {
    EVP_DigestUpdate(m_pImpl->pCtx, pBytes, nLength);
  }
}

void MD5::Finalize() {
  if (m_pImpl->bFinal) {
    return;
  }
  m_pImpl->bFinal = true;
  unsigned int n = 0;
  if (m_pImpl->pCtx) {
    EVP_DigestFinal_ex(m_pImpl->pCtx, m_pImpl->digest, &n);
  }
}

std::string MD5::HexDigest() {
  Finalize();
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char b : m_pImpl->digest) {
    // High half first: the byte 0xA7 becomes "a7".
    out += kHex[b >> 4];
    out += kHex[b & 15];
  }
  return out;
}

}  // namespace Quelt

namespace calbridge {
namespace {

std::string StringOf(const Json::Value* p) {
  return p && p->isString() ? p->asString() : std::string();
}

bool SameIgnoringCase(const W& a, const W& b) {
  UErrorCode status = U_ZERO_ERROR;
  const int r = u_strCaseCompare(a.c_str(), static_cast<int32_t>(a.GetLength()), b.c_str(),
                                 static_cast<int32_t>(b.GetLength()), U_FOLD_CASE_DEFAULT, &status);
  // A failed ICU comparison counts as different.
  return U_SUCCESS(status) && r == 0;
}

// Nonzero when the digest differs from that of the text.
int DigestDiffers(const Json::Value& id, const char* szDigest, const std::string& strText) {
  // An id without this digest yields an empty string, which never equals 32 digits, so it counts
  // as changed.
  return SameIgnoringCase(json::Wide(StringOf(json::Member(id, szDigest))),
                          CWordEditor::GetMD5(json::Wide(strText)))
             ? 0
             : 1;
}

}  // namespace

W CWordEditor::GetMD5(const W& strText) {
  Quelt::MD5 md5;
  md5.Update(json::Utf8(strText));
  return json::Wide(md5.HexDigest());
}

W CWordEditor::GetRandomString() {
  CAutoFunTrace trace(u"CWordEditor::GetRandomString");
  W strName;
  GUID guid{};
  if (SUCCEEDED(CoCreateGuid(&guid))) {
    char sz[64] = {};
    std::snprintf(sz, sizeof(sz), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
                  static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                  guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                  guid.Data4[6], guid.Data4[7]);
    const std::string text(sz);
    if (text.size() > 5) {
      // A GUID ending in 0123456789AB gives "k789AB"; WriteTempHtml asks for another name when the
      // file already exists.
      strName = json::Wide("k" + text.substr(text.size() - 5));
    }
  }
  if (strName.IsEmpty()) {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    strName = json::Wide("k" + std::to_string(std::rand()));
  }
  CONSOLE_LOG(2) << u"GetRandomString " << strName;
  return strName;
}

int CWordEditor::IsSegmentChanged(const Json::Value& input, const Json::Value& id) {
  if (const Json::Value* pHtml = json::Member(input, "html")) {
    // An id written from plain text has no htmlMd5, so formatted input replaces a text fallback at
    // the next update.
    if (!json::Member(id, "htmlMd5")) {
      return 1;
    }
    return DigestDiffers(id, "htmlMd5", StringOf(pHtml));
  }
  const Json::Value* pTxt = json::Member(input, "txt");
  if (!pTxt) {
    return 1;
  }
  if (json::Member(id, "txtMd5")) {
    return DigestDiffers(id, "txtMd5", StringOf(pTxt));
  }
  // An id without txtMd5 is compared by its stored text; an html id has neither, so any non-empty
  // text counts as changed.
  return SameIgnoringCase(json::Wide(StringOf(json::Member(id, "txt"))), json::Wide(StringOf(pTxt)))
             ? 0
             : 1;
}

int CWordEditor::GenerateID(const W& strBookmarkName, bool bFromFirstLetter) {
  CAutoFunTrace trace(u"CWordEditor::GenerateID");
  Json::Value id(Json::objectValue);
  id["type"] = "bookmark";
  id["pattern"] = Json::Value(Json::arrayValue);
  if (const Json::Value* pHtml = json::Member(m_input, "html")) {
    id["category"] = "html";
    id["html"] = *pHtml;
    id["htmlMd5"] = json::Utf8(GetMD5(json::Wide(StringOf(pHtml))));
  } else {
    const Json::Value* pTxt = json::Member(m_input, "txt");
    id["category"] = "plainText";
    id["txt"] = pTxt ? *pTxt : Json::Value();
    id["txtMd5"] = json::Utf8(GetMD5(json::Wide(StringOf(pTxt))));
    if (bFromFirstLetter) {
      // Without this flag SegmentRange widens a plain segment by one character to the left.
      id[kFromFirstLetter] = true;
    }
  }
  id["bookmark"] = json::Utf8(strBookmarkName);
  // Must precede KeepShownDigest, which finds the segment through m_id; if it isn't found, no
  // shown digest is stored.
  m_id = id;
  KeepShownDigest();
  return 1;
}

int CWordEditor::GetID(W& strSegId) {
  // Until an id is generated or parsed, strSegId is left as it was.
  if (!m_id.isObject()) {
    return 0;
  }
  strSegId = WriteCompactJsonW(m_id);
  return 1;
}

int CWordEditor::ParseID(const W& strSegId) {
  Json::Value id;
  if (!ParseJsonTextW(strSegId, id)) {
    CONSOLE_LOG(0) << u"cannot parse segment id";
    // The previous m_id stays in force.
    return 0;
  }
  m_id = id;
  return 1;
}

W CWordEditor::GetBookmarkName() const {
  // Empty when the id names no bookmark, which GetSegmentBookmark reports as not found.
  return json::Wide(StringOf(json::Member(m_id, "bookmark")));
}

}  // namespace calbridge
