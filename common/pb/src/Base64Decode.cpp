/*
 * Turns base64 text into bytes and bytes into the fields of a protobuf lite message, and finds or
 * drops the unknown fields such a parse leaves behind. The string form sizes its own buffer and
 * calls the raw decoder; its result can then go to the message reader. Neither step reports
 * damaged input, so a caller has to judge by the fields that arrived. Only constant data is shared
 * between calls.
 */
#include "common/Base64Decode.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/message_lite.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>

#include "common/AutoFunTrace.h"

namespace {

constexpr uint32_t kBad = 0xFFFFFFFFu;

// Indexed by the unsigned byte; every byte outside the alphabet has all bits set.
constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t& v : table) {
    v = kBad;
  }
  const char* szAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (uint32_t i = 0; i < 64; ++i) {
    table[static_cast<unsigned char>(szAlphabet[i])] = i;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

inline uint32_t ValueOf(char ch) {
  return kTable[static_cast<unsigned char>(ch)];
}

// For "TWFu" the values are 19, 22, 5 and 46: 19<<2 | 22>>4 is 77, the low byte of 22<<4 | 5>>2 is
// 97, and that of 5<<6 | 46 is 110, which spells "Man". A bad fourth character makes the third
// byte 0xFF.
inline void DecodeGroup(const uint32_t v[4], unsigned char out[3]) {
  out[0] = static_cast<unsigned char>(((v[0] << 2) | (v[1] >> 4)) & 0xFFu);
  out[1] = static_cast<unsigned char>(((v[1] << 4) | (v[2] >> 2)) & 0xFFu);
  out[2] = static_cast<unsigned char>(((v[2] << 6) | v[3]) & 0xFFu);
}

}  // namespace

// Rounds up to whole groups: 5 characters count as 2 groups and need 7 bytes, and 0 characters
// still need 1.
size_t Base64DecodedBufferSize(size_t nLength) {
  return (nLength + 3) / 4 * 3 + 1;
}

size_t Base64Decode(unsigned char* pOut, const char* szText, size_t nLength) {
  CAutoFunTrace trace(u"Base64Decode");
  if (!szText) {
    if (pOut) {
      pOut[0] = 0;
    }
    return 0;
  }
  if (nLength == 0) {
    nLength = std::strlen(szText);
  }
  // This return must come before the group count, where nLength - 1 would wrap around for zero.
  if (nLength == 0) {
    if (pOut) {
      pOut[0] = 0;
    }
    return 0;
  }
  size_t nCount = 0;
  // Every full group but the last; the last one (1 to 4 characters) is handled below.
  const size_t nFullGroups = (nLength - 1) / 4;
  for (size_t g = 0; g < nFullGroups; ++g) {
    const char* p = szText + g * 4;
    const uint32_t v[4] = {ValueOf(p[0]), ValueOf(p[1]), ValueOf(p[2]), ValueOf(p[3])};
    unsigned char bytes[3];
    DecodeGroup(v, bytes);
    if (pOut) {
      std::memcpy(pOut + nCount, bytes, 3);
    }
    nCount += 3;
  }
  const char* pLast = szText + nFullGroups * 4;
  const size_t nRest = nLength - nFullGroups * 4;
  char group[4] = {0, 0, 0, 0};
  std::memcpy(group, pLast, nRest);
  uint32_t v[4];
  for (size_t i = 0; i < 4; ++i) {
    // The zero characters that pad the group count as zero bits, not as damage.
    v[i] = i < nRest ? ValueOf(group[i]) : 0;
  }
  unsigned char bytes[3];
  DecodeGroup(v, bytes);
  // "TWE=" keeps two bytes, "Ma", and "TQ==" only one, "M". The first byte is counted whatever the
  // group holds.
  const bool bSecond = group[1] != '=' && group[2] != '=';
  const bool bThird = group[2] != '=' && group[3] != '=';
  if (pOut) {
    pOut[nCount] = bytes[0];
  }
  ++nCount;
  if (bSecond) {
    if (pOut) {
      pOut[nCount] = bytes[1];
    }
    ++nCount;
  }
  if (bThird) {
    if (pOut) {
      pOut[nCount] = bytes[2];
    }
    ++nCount;
  }
  if (pOut) {
    pOut[nCount] = 0;
  }
  return nCount;
}

std::string Base64DecodeToBytes(const std::string& strText) {
  CAutoFunTrace trace(u"Base64DecodeToBytes");
  std::string strBytes(Base64DecodedBufferSize(strText.size()), '\0');
  const size_t n = Base64Decode(reinterpret_cast<unsigned char*>(strBytes.data()), strText.c_str(),
                                strText.size());
  // Cuts off the terminating zero and any room that padding left unused.
  strBytes.resize(n);
  return strBytes;
}

// Merging does not reset the message: repeated fields grow and earlier values stay unless
// overwritten, so pass a new message to get the content of these bytes alone. Missing required
// fields are no error either.
bool ParseMessageFromArray(google::protobuf::MessageLite* pMessage, const void* pData, int nSize) {
  CAutoFunTrace trace(u"ParseMessageFromArray");
  if (!pMessage || !pData || nSize < 0) {
    return false;
  }
  google::protobuf::io::ArrayInputStream input(pData, nSize);
  google::protobuf::io::CodedInputStream coded(&input);
  coded.SetTotalBytesLimit(INT_MAX);
  // The result is not the caller's concern: what was read before any damage stays merged.
  (void)pMessage->MergePartialFromCodedStream(&coded);
  return true;
}

namespace {

// The lite runtime keeps a message's unknown fields in its base's metadata and offers no
// accessor for them on the generated classes.
const std::string& NoUnknownFields() {
  // Never deleted, so the reference stays valid even while other statics are destroyed at exit.
  static const std::string* pEmpty = new std::string();
  return *pEmpty;
}

// Never instantiated. Naming the protected member through a derived class is allowed and yields a
// pointer to a member of MessageLite, which then applies to a message of any generated class
// without a downcast.
class CUnknownFieldsOf : public google::protobuf::MessageLite {
 public:
  static google::protobuf::internal::InternalMetadata& Of(google::protobuf::MessageLite& message) {
    return message.*(&CUnknownFieldsOf::_internal_metadata_);
  }
};

}  // namespace

bool HasUnknownFields(const google::protobuf::MessageLite& message) {
  CAutoFunTrace trace(u"HasUnknownFields");
  const google::protobuf::internal::InternalMetadata& metadata =
      CUnknownFieldsOf::Of(const_cast<google::protobuf::MessageLite&>(message));
  // The container can exist and still be empty, hence the second test. std::string is how the lite
  // runtime stores these fields; a full-runtime message stores another type and must not be passed
  // here.
  return metadata.have_unknown_fields() &&
         !metadata.unknown_fields<std::string>(&NoUnknownFields).empty();
}

void ClearUnknownFields(google::protobuf::MessageLite& message) {
  CAutoFunTrace trace(u"ClearUnknownFields");
  CUnknownFieldsOf::Of(message).Clear<std::string>();
}
