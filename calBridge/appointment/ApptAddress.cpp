/*
 * Pulls the server name and the mailbox's distinguished name out of a store entry ID's raw bytes,
 * and keeps address lists free of duplicates. Both readers look for the server name's NUL from
 * offset 60 on; the distinguished name behind it is read only after the fixed part has been
 * checked field by field. Text leaves through the ANSI code page, and a failed read leaves the
 * caller's string as it was.
 */
#include "appointment/ApptAddress.h"

#include <cstring>

#include "common/AutoFunTrace.h"

namespace calbridge {
namespace {

// The fixed part ahead of the server name holds 4 zero bytes, a 16-byte UID at 4, two zero bytes
// at 20, the 14-byte DLL name at 22, 4 zero bytes at 36 and the store UID at 40. Bytes 56 to 59
// are not checked.
constexpr size_t kServerOffset = 60;
constexpr size_t kMaxDnBytes = 1040;
constexpr size_t kMaxServerBytes = 1039;

const BYTE kStoreWrapperUid[16] = {0x38, 0xA1, 0xBB, 0x10, 0x05, 0xE5, 0x10, 0x1A,
                                   0xA1, 0xBB, 0x08, 0x00, 0x2B, 0x2A, 0x56, 0xC2};
const BYTE kMailboxStoreUid[16] = {0x1B, 0x55, 0xFA, 0x20, 0xAA, 0x66, 0x11, 0xCD,
                                   0x9B, 0xC8, 0x00, 0xAA, 0x00, 0x2F, 0xC4, 0x5A};
const BYTE kPublicStoreUid[16] = {0x1C, 0x83, 0x02, 0x10, 0xAA, 0x66, 0x11, 0xCD,
                                  0x9B, 0xC8, 0x00, 0xAA, 0x00, 0x2F, 0xC4, 0x5A};

bool AllZero(const BYTE* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != 0) {
      return false;
    }
  }
  return true;
}

// The offset of the first NUL in [from, cb), or cb when the entry has none.
size_t FindNul(const BYTE* p, size_t from, size_t cb) {
  for (size_t i = from; i < cb; ++i) {
    if (p[i] == 0) {
      return i;
    }
  }
  return cb;
}

// Ignores ASCII case and needs the whole name: EMSMDB.DLL passes, emsmdb stops at length 6 and
// fails, and an eleventh character fails too.
bool IsEmsmdbName(const BYTE* p) {
  // The 14-byte field, compared up to its NUL.
  static const char kName[] = "emsmdb.dll";
  size_t i = 0;
  for (; i < 14 && p[i] != 0; ++i) {
    if (i >= sizeof kName - 1) {
      return false;
    }
    char c = static_cast<char>(p[i]);
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    }
    if (c != kName[i]) {
      return false;
    }
  }
  return i == sizeof kName - 1;
}

// The 8-bit text [from, end) through the ANSI code page.
Jvx::CStringT<char16_t> AnsiText(const BYTE* p, size_t from, size_t end) {
  Jvx::CStringT<char16_t> str;
  if (end > from) {
    Jvx::_cstring_set(str, 0, reinterpret_cast<const char*>(p + from), end - from);
  }
  return str;
}

}  // namespace

void AppendSmtp(CAddressList& list, const Jvx::CStringT<char16_t>& strAddress) {
  CAutoFunTrace trace(u"CAppointmentService::AppendSmtp");
  if (strAddress.IsEmpty() || strAddress.GetCData().find(u'@') == std::u16string::npos) {
    return;
  }
  for (const auto& str : list) {
    if (str.CompareNoCase(strAddress) == 0) {
      return;
    }
  }
  list.push_back(strAddress);
}

Jvx::CStringT<char16_t> StripAddressType(const Jvx::CStringT<char16_t>& strProxy) {
  CAutoFunTrace trace(u"CAppointmentService::StripAddressType");
  const size_t pos = strProxy.GetCData().find(u':');
  if (pos == std::u16string::npos) {
    return {};
  }
  return Jvx::CStringT<char16_t>(strProxy.GetCData().substr(pos + 1));
}

bool GetExAddressFromEntryID(const BYTE* p, size_t cb, Jvx::CStringT<char16_t>& strOut) {
  CAutoFunTrace trace(u"CAppointmentService::GetExAddressFromEntryID");
  // This length test must come first, as the fixed fields up to offset 55 are then read without
  // further bounds checks.
  if (p == nullptr || cb < kServerOffset) {
    return false;
  }
  if (!AllZero(p, 4) || std::memcmp(p + 4, kStoreWrapperUid, 16) != 0 || p[20] != 0 || p[21] != 0 ||
      !IsEmsmdbName(p + 22) || !AllZero(p + 36, 4)) {
    return false;
  }
  if (std::memcmp(p + 40, kMailboxStoreUid, 16) != 0 &&
      std::memcmp(p + 40, kPublicStoreUid, 16) != 0) {
    return false;
  }
  // Every scan stays within the given length: an entry that ends inside its texts gives nothing.
  const size_t serverEnd = FindNul(p, kServerOffset, cb);
  // Covers both a missing NUL, where serverEnd equals cb, and a NUL in the last byte: with cb 70
  // and the NUL at 69, nothing is left for the name. It also keeps cb - dnStart below from
  // wrapping.
  if (serverEnd + 1 >= cb) {
    return false;
  }
  // Everything after the server name is the name's room; a longer rest is no entry of ours.
  const size_t dnStart = serverEnd + 1;
  if (cb - dnStart > kMaxDnBytes) {
    return false;
  }
  const size_t dnEnd = FindNul(p, dnStart, cb);
  if (dnEnd == cb) {
    return false;
  }
  strOut = AnsiText(p, dnStart, dnEnd);
  return true;
}

bool GetServerNameFromStoreEntryID(const BYTE* p, size_t cb, Jvx::CStringT<char16_t>& strOut) {
  CAutoFunTrace trace(u"CAppointmentService::GetServerNameFromStoreEntryID");
  if (p == nullptr || cb <= kServerOffset) {
    return false;
  }
  const size_t serverEnd = FindNul(p, kServerOffset, cb);
  if (serverEnd + 1 >= cb) {
    return false;
  }
  // An overlong server name is cut at 1039 bytes, so end is at most 1099, whereas an overlong rest
  // makes the other reader fail.
  const size_t end =
      serverEnd - kServerOffset > kMaxServerBytes ? kServerOffset + kMaxServerBytes : serverEnd;
  strOut = AnsiText(p, kServerOffset, end);
  return true;
}

}  // namespace calbridge
