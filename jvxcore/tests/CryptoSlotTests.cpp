// Other deliverables call the facade through its virtual table: its slot order is a contract.
// Slots are read from pointers to virtual members (Itanium C++ ABI: table offset + 1).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "jvxkit/JvxCryptoUtil.h"

namespace {

// Turns pointers to virtual members into table indexes and compares them with fixed numbers, so
// that a member added, removed or moved in the facade's interfaces fails the test. Slot does the
// conversion, Probe applies it to the cipher cores, and the test gathers the results in a table
// and checks them row by row. No facade is created or called, because taking a member's address is
// enough. The numbers run on from the older interface into the newer one, so a change in the first
// shifts the second too.
template <class F>
size_t Slot(F f) {
  struct {
    uintptr_t ptr;
    ptrdiff_t adj;
  } raw;
  // A member pointer is two words here and memcpy reads sizeof(raw) bytes from it; on an ABI with
  // another size the build stops.
  static_assert(sizeof(f) == sizeof(raw));
  std::memcpy(&raw, &f, sizeof(raw));
  // The offset plus one is odd, which marks a virtual member. A failed expectation doesn't end the
  // function, so the number returned after it means nothing.
  EXPECT_EQ(raw.ptr & 1u, 1u) << "not a virtual member";
  // With 8-byte pointers, a raw value of 49 gives (49 - 1) / 8 = slot 6.
  return (raw.ptr - 1) / sizeof(void*);
}

using Old = Jvx::IToviCryptoUtil_Old;
using New = Jvx::IToviCryptoUtil;

// A derived class may form pointers to protected members if it names them through itself, hence
// &Probe::. It overrides nothing, so the slots are those of JvxCryptoUtil.
struct Probe : JvxCryptoUtil {
  static size_t FirstCore() { return Slot(&Probe::Imp_AES256_Encode); }
  static size_t LastCore() { return Slot(&Probe::Imp_AES256_GCM_Decode_3rd); }
};

TEST(CryptoSlots, OrderOfTheInterfaces) {
  // Overloads take consecutive slots in declaration order; their neighbours pin them.
  struct Expect {
    // Apart from the destructor, jumps in the expected numbers are overloads, which Slot can't
    // take without a cast to pick one. Zip_Create at 13 and Zip_AddFolder at 16 leave 14 and 15 to
    // them; one more there would push Zip_AddFolder to 17 and shift the later rows.
    size_t slot;
    size_t expected;
    const char* name;
  } table[] = {
      {Slot(&Old::Base64DecodingWithoutFiller), 6, "Base64DecodingWithoutFiller"},
      {Slot(&Old::FreeEncodingBuff), 7, "FreeEncodingBuff"},
      {Slot(&Old::URLEncode), 8, "URLEncode"},
      {Slot(&Old::URLDecode), 9, "URLDecode"},
      {Slot(&Old::ToviEncode), 10, "ToviEncode"},
      {Slot(&Old::ToviDecode), 11, "ToviDecode"},
      {Slot(&Old::ToviDecodeSensitive), 12, "ToviDecodeSensitive"},
      {Slot(&Old::Zip_Create), 13, "Zip_Create"},
      {Slot(&Old::Zip_AddFolder), 16, "Zip_AddFolder"},
      {Slot(&Old::Zip_Close), 17, "Zip_Close"},
      {Slot(&New::b64_encode_url), 18, "b64_encode_url"},
      {Slot(&New::RandB64), 19, "RandB64"},
      {Slot(&New::DoSha256File), 22, "DoSha256File"},
      {Slot(&New::DoSha256FileInteractive), 23, "DoSha256FileInteractive"},
      {Slot(&New::DoHex), 24, "DoHex"},
      {Slot(&New::HexToBin), 25, "HexToBin"},
      {Slot(&New::AESGCM_GetStreamKey), 28, "AESGCM_GetStreamKey"},
      {Slot(&New::ZipDecompress), 29, "ZipDecompress"},
      {Slot(&New::DCSSafeB64Encode), 30, "DCSSafeB64Encode"},
      {Slot(&New::DCSSafeB64Decode), 31, "DCSSafeB64Decode"},
      {Slot(&New::GenerateKeyPairs), 32, "GenerateKeyPairs"},
      {Slot(&New::GenerateAES256Key), 33, "GenerateAES256Key"},
      {Slot(&New::GenerateAES256KeyAndIv), 34, "GenerateAES256KeyAndIv"},
      {Slot(&New::AES256_Encode), 35, "AES256_Encode"},
      {Slot(&New::AES256_Encode_1_Sensitive), 36, "AES256_Encode_1_Sensitive"},
      {Slot(&New::AES256_Encode_1), 37, "AES256_Encode_1"},
      {Slot(&New::AES256_Decode), 38, "AES256_Decode"},
      {Slot(&New::AES128_EncodeSensitive), 39, "AES128_EncodeSensitive"},
      {Slot(&New::AES128_Encode), 40, "AES128_Encode"},
      {Slot(&New::AES128_Decode), 41, "AES128_Decode"},
      {Slot(&New::ToviWebGeneralEncode), 42, "ToviWebGeneralEncode"},
      {Slot(&New::ToviWebGeneralDecode), 43, "ToviWebGeneralDecode"},
      {Slot(&New::EncryptData), 44, "EncryptData"},
      {Slot(&New::DecryptData), 45, "DecryptData"},
      {Slot(&New::SignData), 46, "SignData"},
      {Slot(&New::VerifyData), 47, "VerifyData"},
      {Slot(&New::VerifySignature), 48, "VerifySignature"},
      {Slot(&New::ExchangeKey_HandleRequest), 49, "ExchangeKey_HandleRequest"},
      {Slot(&New::ExchangeKey_HandleResponse), 50, "ExchangeKey_HandleResponse"},
      {Slot(&New::GenerateCertSignRequest), 51, "GenerateCertSignRequest"},
      {Slot(&New::SignCertificate), 52, "SignCertificate"},
      {Slot(&New::SignCertificateWithIssuer), 53, "SignCertificateWithIssuer"},
      {Slot(&New::UserCertStore_Init), 54, "UserCertStore_Init"},
      {Slot(&New::UserCertStore_Clean), 55, "UserCertStore_Clean"},
      {Slot(&New::UserCertStore_InitCerts), 56, "UserCertStore_InitCerts"},
      {Slot(&New::UserCertStore_CalculateSharedSecret), 61, "UserCertStore_CalculateSharedSecret"},
      {Slot(&New::Base64BinGUIDToUUID), 62, "Base64BinGUIDToUUID"},
      {Slot(&New::UUIDToBase64BinGUID), 63, "UUIDToBase64BinGUID"},
      {Slot(&New::MaskSensitiveInfo), 64, "MaskSensitiveInfo"},
      {Slot(&New::MakeReadFileAndDecStream), 65, "MakeReadFileAndDecStream"},
      {Slot(&New::FreeReadFileAndDecStream), 66, "FreeReadFileAndDecStream"},
      {Slot(&New::MakeEncAndWrite2FileStream), 67, "MakeEncAndWrite2FileStream"},
      {Slot(&New::FreeEncAndWrite2FileStream), 68, "FreeEncAndWrite2FileStream"},
      {Slot(&New::GZIP_Compress), 69, "GZIP_Compress"},
      {Slot(&New::GZIP_Decompress), 70, "GZIP_Decompress"},
      {Slot(&New::GZIP_FreeBuff), 71, "GZIP_FreeBuff"},
      {Slot(&New::ZipFiles), 72, "ZipFiles"},
      {Slot(&New::ZipBuffers), 73, "ZipBuffers"},
      // The destructor (two entries in this ABI) follows, then the eight cipher cores.
      {Probe::FirstCore(), 76, "Imp_AES256_Encode"},
      {Probe::LastCore(), 83, "Imp_AES256_GCM_Decode_3rd"},
  };
  // The loop continues after a mismatch, so one run names every row that moved; look for the
  // change at or before the first name.
  for (const Expect& e : table) {
    EXPECT_EQ(e.slot, e.expected) << e.name;
  }
}

}  // namespace
