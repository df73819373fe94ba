#pragma once
// The text rules of an appointment's recurrence and of the web add-in's meeting data.

#include <cstdint>

#include "jvxkit/JvxString.h"

namespace calbridge {

// The day numbers ("1" Sunday .. "7" Saturday) of the set bits of a day mask, joined by ",".
Jvx::CStringT<char16_t> GetRecurrenceDaysOfWeek(int32_t nMask);
// A fixed-time recurrence type: daily, weekly, monthly and month-nth.
bool GetRecurrenceType(bool bNoEndDate, int32_t nType);
// The rule type name of a recurrence type; "" for an unknown one.
const char* RecurrenceRuleType(int32_t nType);

// The meeting key of the web add-in's data: {"kwopInfo": "<JSON with meetingKey>"}. The
// recurring type is given when the data has one that fits 32 bits.
bool GetAddInToviMeetingKeyFromAddInInfo(const Jvx::CStringT<char16_t>& strInfo,
                                         Jvx::CStringT<char16_t>& strKey,
                                         Jvx::CStringT<char16_t>& strRecurringType);

}  // namespace calbridge
