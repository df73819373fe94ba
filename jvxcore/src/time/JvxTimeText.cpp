/*
 * Turns a Time into ISO 8601 style text, parses such text back, and renders a count of seconds as
 * a short duration. All text is built and scanned as narrow ASCII and converted to or from
 * char16_t only at the edges. The parser works in Unix seconds, applies the zone offset by hand
 * and moves to the 1601-based microsecond count of Time as its last step. The functions share no
 * state, so they can be called in any order.
 */
#include <time.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "jvxkit/JvxLogging.h"
#include "jvxkit/JvxTime.h"
#include "time/CivilTime.h"

namespace Jvx {

namespace {

// The texts here are ASCII: widening is unit by unit, and any other unit narrows to '?', which
// the parser refuses as the ANSI conversion's replacement would be.
CStringT<char16_t> Widen(const std::string& text) {
  std::u16string wide(text.begin(), text.end());
  return CStringT<char16_t>(std::move(wide));
}

std::string Narrow(const CStringT<char16_t>& text) {
  std::string narrow;
  narrow.reserve(text.GetLength());
  for (size_t i = 0; i < text.GetLength(); ++i) {
    const char16_t ch = text.c_str()[i];
    narrow.push_back(ch < 0x80 ? static_cast<char>(ch) : '?');
  }
  return narrow;
}

}  // namespace

CStringT<char16_t> Time::TimeToStr(Time t, int bMilliseconds) {
  SYSTEMTIME st{};
  // A value that cannot be converted prints with every field zero, "0000-00-00T00:00:00Z", so
  // callers still get well-formed text and no error.
  if (!civil::MicrosecondsToSystemTime(t.m_llUs, &st)) {
    st = SYSTEMTIME{};
  }
  char szText[40];
  int n = std::snprintf(szText, sizeof(szText), "%04u-%02u-%02uT%02u:%02u:%02u", st.wYear,
                        st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
  // n is the length written so far, which lets the optional ".mmm" and then the "Z" land exactly
  // at the end of the text.
  if (bMilliseconds) {
    n += std::snprintf(szText + n, sizeof(szText) - static_cast<size_t>(n), ".%03u",
                       st.wMilliseconds);
  }
  std::snprintf(szText + n, sizeof(szText) - static_cast<size_t>(n), "Z");
  return Widen(szText);
}

Time Time::FromStringT(const CStringT<char16_t>& strTime) {
  // 19 is the length of "2024-05-06T07:08:09", a date and time without a zone; anything shorter
  // gives a default Time.
  if (strTime.GetLength() < 19) {
    return Time();
  }
  const std::string text = Narrow(strTime);
  int nYear = 0, nMonth = 0, nDay = 0, nHour = 0, nMinute = 0, nSecond = 0;
  int nZoneHours = 0, nZoneMinutes = 0;
  char chSign = 0, chSeparator = 0;
  // Scanning stops at the first mismatch and later fields keep their zeros. For a text ending in
  // "Z", chSign becomes 'Z' and no zone offset is applied below.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%2d%c%2d", &nYear, &nMonth, &nDay, &nHour,
                  &nMinute, &nSecond, &chSign, &nZoneHours, &chSeparator, &nZoneMinutes) < 0) {
    JVX_LOG(logging::LOG_WARNING) << "StringToTimeT sscanf return Warning, strTime: " << text
                                  << " ";
  }
  // For "+0530" the first scan reads 05 as hours and swallows the '3' as the separator. A digit
  // there triggers the second scan, which gives 5 hours and 30 minutes.
  if (std::isdigit(static_cast<unsigned char>(chSeparator))) {
    // A zone without a colon, as in +0800.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c%2d%2d", &nYear, &nMonth, &nDay, &nHour,
                    &nMinute, &nSecond, &chSign, &nZoneHours, &nZoneMinutes) < 0) {
      JVX_LOG(logging::LOG_WARNING)
          << "StringToTimeT sscanf return Warning, strTime: " << text << " ";
    }
  }

  int64_t llSeconds = -1;
  if (nDay >= 1 && nDay <= 31 && nMonth >= 1 && nMonth <= 12 && nYear >= 1970) {
    struct tm fields {};
    fields.tm_year = nYear - 1900;
    fields.tm_mon = nMonth - 1;
    fields.tm_mday = nDay;
    fields.tm_hour = nHour;
    fields.tm_min = nMinute;
    fields.tm_sec = nSecond;
    fields.tm_isdst = -1;
    // timegm reads the fields as UTC whatever the local zone is; mktime would mix the machine's
    // own offset into the result.
    llSeconds = static_cast<int64_t>(timegm(&fields));
  }
  const int64_t llZoneSeconds = (static_cast<int64_t>(nZoneHours) * 60 + nZoneMinutes) * 60;
  // A zone ahead of UTC is subtracted: 08:00:00+08:00 takes off 28800 seconds and gives 00:00:00
  // UTC.
  if (chSign == '+') {
    llSeconds -= llZoneSeconds;
  } else if (chSign == '-') {
    llSeconds += llZoneSeconds;
  }
  if (llSeconds == 0) {
    return Time();
  }
  // 11644473600 is the number of seconds from 1601-01-01 to 1970-01-01.
  return Time((llSeconds + 11644473600LL) * kMicrosecondsPerSecond);
}

bool Time::FromString(const char16_t*, Time*) {
  return true;
}

// Gives up to four units, largest first: 90061 becomes "1d 1h 1m 1s" and 0 becomes "0s".
CStringT<char16_t> Time::GetformatDuration(uint64_t uSeconds) {
  const int64_t s = static_cast<int64_t>(uSeconds);
  const int64_t llDays = s / 86400;
  const int64_t llHours = s / 3600 - llDays * 24;
  const int64_t llMinutes = s / 60 - (s / 3600) * 60;
  const int64_t llSecs = s % 60;
  std::string text;
  auto append = [&text](int64_t value, char unit) {
    if (!text.empty()) {
      text += ' ';
    }
    text += std::to_string(value);
    text += unit;
  };
  if (llDays > 0) {
    append(llDays, 'd');
  }
  // Once a larger unit is shown, hours and minutes follow even at zero, while zero seconds are
  // dropped: 86400 gives "1d 0h 0m".
  if (llHours > 0 || llDays > 0) {
    append(llHours, 'h');
  }
  if (llMinutes > 0 || !text.empty()) {
    append(llMinutes, 'm');
  }
  if (llSecs > 0) {
    append(llSecs, 's');
  } else if (text.empty()) {
    text = "0s";
  }
  return Widen(text);
}

}  // namespace Jvx
