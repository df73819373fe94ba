/*
 * Wraps a count of seconds since 1970 in a class that builds it from C library, FILETIME and
 * SYSTEMTIME values and turns it back into them or into text. Constructors funnel into MakeTime,
 * FromFields or FromFileTimeTicks; readers split m_llTime with civil::LocalTm or civil::GmtTm and
 * copy or format the fields. Local values follow the desktop's zone through the civil functions.
 * The object holds just the seconds, so fractions are dropped on the way in.
 */
#include <time.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "jvxkit/JvxTime.h"
#include "time/CivilTime.h"
#include "win/utf.h"

namespace Jvx {

namespace {

constexpr int64_t kFileTimeUnixEpoch = 116444736000000000LL;

// mktime/timegm that tell a failure from the valid second before the epoch. Local fields are
// read in the desktop's zone.
int64_t MakeTime(struct tm* ptm, bool bIsLocal) {
  if (bIsLocal) {
    int64_t llSeconds = 0;
    return civil::MakeLocalTime(ptm, &llSeconds) ? llSeconds : -1;
  }
  errno = 0;
  const time_t t = timegm(ptm);
  if (t == static_cast<time_t>(-1) && errno != 0) {
    return -1;
  }
  return static_cast<int64_t>(t);
}

// Whole seconds from 100 ns ticks since 1601, truncated toward zero: 116444736015000000 gives 1.
int64_t FromFileTimeTicks(uint64_t ticks) {
  return (static_cast<int64_t>(ticks) - kFileTimeUnixEpoch) / 10000000;
}

int64_t FromFields(int nYear,
                   int nMonth,
                   int nDay,
                   int nHour,
                   int nMin,
                   int nSec,
                   int nDST,
                   bool bIsLocal) {
  // The day is checked against 31 whatever the month; later normalising turns 31 February 2023
  // into 3 March. Hour, minute and second are not checked and carry over into the next unit in the
  // same way.
  if (nDay < 1 || nDay > 31 || nMonth < 1 || nMonth > 12 || nYear < 1970) {
    return -1;
  }
  struct tm fields {};
  fields.tm_year = nYear - 1900;
  fields.tm_mon = nMonth - 1;
  fields.tm_mday = nDay;
  fields.tm_hour = nHour;
  fields.tm_min = nMin;
  fields.tm_sec = nSec;
  fields.tm_isdst = nDST;
  return MakeTime(&fields, bIsLocal);
}

void TmToSystemTime(const struct tm& fields, SYSTEMTIME& st) {
  st.wYear = static_cast<WORD>(fields.tm_year + 1900);
  st.wMonth = static_cast<WORD>(fields.tm_mon + 1);
  st.wDayOfWeek = static_cast<WORD>(fields.tm_wday);
  st.wDay = static_cast<WORD>(fields.tm_mday);
  st.wHour = static_cast<WORD>(fields.tm_hour);
  st.wMinute = static_cast<WORD>(fields.tm_min);
  st.wSecond = static_cast<WORD>(fields.tm_sec);
  st.wMilliseconds = 0;
}

size_t FormatTm(bool bOk,
                const struct tm& fields,
                char* pszBuffer,
                size_t nSize,
                const char* pszFormat) {
  if (!bOk || !pszBuffer || nSize == 0 || !pszFormat) {
    return 0;
  }
  // strftime also returns 0 when the text and its null do not fit, so 0 covers failure as well as
  // an empty result.
  return strftime(pszBuffer, nSize, pszFormat, &fields);
}

// The wide forms format through UTF-8; the result must fit the caller's buffer with its null.
size_t FormatTmWide(bool bOk,
                    const struct tm& fields,
                    char16_t* pszBuffer,
                    size_t nSize,
                    const char16_t* pszFormat) {
  if (!bOk || !pszBuffer || nSize == 0 || !pszFormat) {
    return 0;
  }
  const std::string format = jvxwin::Utf16ToUtf8(jvxwin::View(pszFormat));
  // A UTF-16 unit needs at most three UTF-8 bytes, so a text that fits the caller's nSize also
  // fits here.
  std::string text(nSize * 4 + 64, '\0');
  const size_t n = strftime(text.data(), text.size(), format.c_str(), &fields);
  if (n == 0) {
    return 0;
  }
  text.resize(n);
  const std::u16string wide = jvxwin::Utf8ToUtf16(text);
  if (wide.size() >= nSize) {
    return 0;
  }
  std::memcpy(pszBuffer, wide.data(), wide.size() * sizeof(char16_t));
  pszBuffer[wide.size()] = u'\0';
  return wide.size();
}

}  // namespace

CTime::CTime(const struct tm& tmValue, int bIsLocal) {
  struct tm fields = tmValue;
  m_llTime = MakeTime(&fields, bIsLocal != 0);
}

CTime::CTime(const FILETIME& ft) {
  const uint64_t ticks = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  m_llTime = FromFileTimeTicks(ticks);
}

CTime::CTime(const SYSTEMTIME& st, int bIsLocal, int nDST) {
  // The two branches treat bad fields differently. Local ones go through FromFields, which gives
  // -1 for a year before 1970 and normalises 30 February; UTC ones must pass the strict range
  // check, may reach back to 1601 and give 0 when refused.
  if (bIsLocal) {
    m_llTime =
        FromFields(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, nDST, true);
    return;
  }
  int64_t llUs;
  m_llTime = civil::SystemTimeToMicroseconds(st, &llUs)
                 ? FromFileTimeTicks(static_cast<uint64_t>(llUs) * 10u)
                 : 0;
}

CTime::CTime(int nYear, int nMonth, int nDay, int nHour, int nMin, int nSec, int nDST, int bIsLocal)
    : m_llTime(FromFields(nYear, nMonth, nDay, nHour, nMin, nSec, nDST, bIsLocal != 0)) {}

CTime::CTime(uint16_t, uint16_t, int) : m_llTime(-1) {}

int64_t CTime::GetCurrentGmtTime() {
  return static_cast<int64_t>(time(nullptr));
}

// Seconds of the wall clock, like GetCurrentGmtTime, so a difference is in seconds and moves when
// the clock is set.
int64_t CTime::GetTickCount() {
  return static_cast<int64_t>(time(nullptr));
}

// Ends in a return, so it has to be the last statement of a getter, and expr reads the local
// variable fields. On a failed conversion the getter returns 0, which for hours, minutes and
// seconds is also a valid reading.
#define JVX_LOCAL_FIELD(expr)               \
  struct tm fields {};                      \
  if (!civil::LocalTm(m_llTime, &fields)) { \
    return 0;                               \
  }                                         \
  return (expr)

int CTime::GetYear() const {
  JVX_LOCAL_FIELD(fields.tm_year + 1900);
}
int CTime::GetMonth() const {
  JVX_LOCAL_FIELD(fields.tm_mon + 1);
}
int CTime::GetDay() const {
  JVX_LOCAL_FIELD(fields.tm_mday);
}
int CTime::GetHour() const {
  JVX_LOCAL_FIELD(fields.tm_hour);
}
int CTime::GetMinute() const {
  JVX_LOCAL_FIELD(fields.tm_min);
}
int CTime::GetSecond() const {
  JVX_LOCAL_FIELD(fields.tm_sec);
}
int CTime::GetDayOfWeek() const {
  // 1 is Sunday and 7 Saturday, which leaves 0 free for failure.
  JVX_LOCAL_FIELD(fields.tm_wday + 1);
}
#undef JVX_LOCAL_FIELD

// On failure tmOut keeps what the caller had in it.
void CTime::GetLocalTm(struct tm& tmOut) const {
  struct tm fields {};
  if (civil::LocalTm(m_llTime, &fields)) {
    tmOut = fields;
  }
}

void CTime::GetGmtTm(struct tm& tmOut) const {
  struct tm fields {};
  if (civil::GmtTm(m_llTime, &fields)) {
    tmOut = fields;
  }
}

// Reaches local fields through UTC fields, microseconds and a zone shift instead of LocalTm. The
// last split is a GMT one, so daylight flag and offset stay 0, whereas GetLocalTm fills them from
// the zone.
bool CTime::GetlocalTm2(struct tm& tmOut) const {
  struct tm gmt {};
  if (!civil::GmtTm(m_llTime, &gmt)) {
    return false;
  }
  SYSTEMTIME st{};
  TmToSystemTime(gmt, st);
  int64_t llUs;
  int64_t llLocal;
  if (!civil::SystemTimeToMicroseconds(st, &llUs) ||
      !civil::UtcToLocalMicroseconds(llUs, &llLocal)) {
    return false;
  }
  struct tm fields {};
  if (!civil::GmtTm(FromFileTimeTicks(static_cast<uint64_t>(llLocal) * 10u), &fields)) {
    return false;
  }
  tmOut = fields;
  return true;
}

void CTime::GetAsLocalTime(SYSTEMTIME& st) const {
  struct tm fields {};
  if (civil::LocalTm(m_llTime, &fields)) {
    TmToSystemTime(fields, st);
  }
}

void CTime::GetAsSystemTime(SYSTEMTIME& st) const {
  struct tm fields {};
  if (civil::GmtTm(m_llTime, &fields)) {
    TmToSystemTime(fields, st);
  }
}

void CTime::GetAsFileTime(FILETIME& ft) const {
  // All 64 bits of the seconds: a 32-bit cut would wrap in 2038.
  const uint64_t ticks = static_cast<uint64_t>((m_llTime + 11644473600LL) * 10000000LL);
  // Second 0 of 1970 is 116444736000000000 ticks, split here into low and high 32 bits.
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

size_t CTime::Format(char* pszBuffer, size_t nSize, const char* pszFormat) const {
  struct tm fields {};
  // A failed conversion travels on as bOk, and the formatter then returns 0 without touching the
  // buffer.
  const bool bOk = civil::LocalTm(m_llTime, &fields);
  return FormatTm(bOk, fields, pszBuffer, nSize, pszFormat);
}

size_t CTime::Format(char16_t* pszBuffer, size_t nSize, const char16_t* pszFormat) const {
  struct tm fields {};
  const bool bOk = civil::LocalTm(m_llTime, &fields);
  return FormatTmWide(bOk, fields, pszBuffer, nSize, pszFormat);
}

size_t CTime::FormatGmt(char* pszBuffer, size_t nSize, const char* pszFormat) const {
  struct tm fields {};
  const bool bOk = civil::GmtTm(m_llTime, &fields);
  return FormatTm(bOk, fields, pszBuffer, nSize, pszFormat);
}

size_t CTime::FormatGmt(char16_t* pszBuffer, size_t nSize, const char16_t* pszFormat) const {
  struct tm fields {};
  const bool bOk = civil::GmtTm(m_llTime, &fields);
  return FormatTmWide(bOk, fields, pszBuffer, nSize, pszFormat);
}

void CTime::ResetTimeZone() {
  // Refreshes the C library's zone from TZ; the local conversions above use the desktop's zone
  // instead.
  tzset();
}

}  // namespace Jvx
