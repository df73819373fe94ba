/*
 * Turns an appointment's recurrence numbers and the web add-in's JSON into plain text values. The
 * recurrence functions are lookups that depend on their arguments alone: a day mask gives a list,
 * a type gives a rule name or a yes or no. The meeting-data function unpacks JSON that is itself
 * held as a string inside other JSON, and gives up at the first layer it cannot read.
 */
#include "appointment/ApptRules.h"

#include <json/value.h>

#include <limits>

#include "common/AutoFunTrace.h"
#include "common/JsonText.h"
#include "global/JsonRead.h"
#include "jvxkit/JvxNumberText.h"

namespace calbridge {
namespace {

struct DayOfWeek {
  int32_t nBit;
  const char16_t* szNumber;
};

const DayOfWeek g_mapDaysOfWeek[] = {{1, u"1"},  {2, u"2"},  {4, u"3"}, {8, u"4"},
                                     {16, u"5"}, {32, u"6"}, {64, u"7"}};

}  // namespace

// The table's order sets the output's order: mask 42 (2 + 8 + 32) gives "2,4,6". A mask with none
// of the seven bits gives an empty string.
Jvx::CStringT<char16_t> GetRecurrenceDaysOfWeek(int32_t nMask) {
  CAutoFunTrace trace(u"CAppointmentService::GetRecurrenceDaysOfWeek");
  Jvx::CStringT<char16_t> str;
  for (const DayOfWeek& day : g_mapDaysOfWeek) {
    if ((nMask & day.nBit) != 0) {
      if (!str.IsEmpty()) {
        str += u',';
      }
      str += day.szNumber;
    }
  }
  return str;
}

bool GetRecurrenceType(bool /*bNoEndDate*/, int32_t nType) {
  CAutoFunTrace trace(u"CAppointmentService::GetRecurrenceType");
  return nType >= 0 && nType <= 3;
}

// Types 5 and 6 have a name here although GetRecurrenceType refuses them.
const char* RecurrenceRuleType(int32_t nType) {
  switch (nType) {
    case 0:
      return "DAILY";
    case 1:
      return "WEEKLY";
    case 2:
    case 3:
      return "MONTHLY";
    case 5:
    case 6:
      return "YEARLY";
    default:
      return "";
  }
}

bool GetAddInToviMeetingKeyFromAddInInfo(const Jvx::CStringT<char16_t>& strInfo,
                                         Jvx::CStringT<char16_t>& strKey,
                                         Jvx::CStringT<char16_t>& strRecurringType) {
  CAutoFunTrace trace(u"CAppointmentService::GetAddInToviMeetingKeyFromAddInInfo");
  if (strInfo.IsEmpty()) {
    return false;
  }
  Json::Value outer;
  if (!ParseJsonText(json::Utf8(strInfo), outer)) {
    return false;
  }
  std::string strKwop;
  if (!json::ReadString(outer, "kwopInfo", strKwop) || strKwop.empty()) {
    return false;
  }
  Json::Value inner;
  if (!ParseJsonText(strKwop, inner)) {
    return false;
  }
  int64_t llKey = 0;
  // A key is a signed 64-bit number: a larger one is no key of ours, never a negative one.
  if (!json::ReadSignedInt64(inner, "meetingKey", llKey)) {
    return false;
  }
  Jvx::Int64ToString(llKey, strKey);
  int64_t llType = 0;
  // The type is optional: when it is absent or does not fit 32 bits, strRecurringType keeps what
  // the caller passed in and the result is still true.
  if (json::ReadSignedInt64(inner, "mapi_toviRecurringType", llType) &&
      llType >= std::numeric_limits<int32_t>::min() &&
      llType <= std::numeric_limits<int32_t>::max()) {
    Jvx::Int64ToString(llType, strRecurringType);
  }
  return true;
}

}  // namespace calbridge
