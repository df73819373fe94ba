#pragma once
// The text a commit sends to the meeting client, in the form the installed client reads:
// version 1 a ";"-separated record, version 2 a header of fields and one JSON object. Both
// start with 1 for a new meeting and 2 for an update (a meeting key given).

#include "jvxkit/JvxString.h"

// By the client's protocol version; empty with no client (or no global state).
Jvx::CStringT<char16_t> BuildCommitPayload(const Jvx::CStringT<char16_t>& strMeetingKey,
                                           const Jvx::CStringT<char16_t>& strApptInfo,
                                           const Jvx::CStringT<char16_t>& strSetting);
// Version 1. Its seventh field is the passcode: the record is never logged.
Jvx::CStringT<char16_t> FormatCommitRecord(const Jvx::CStringT<char16_t>& strMeetingKey,
                                           const Jvx::CStringT<char16_t>& strApptInfo,
                                           const Jvx::CStringT<char16_t>& strSetting);
// Version 2; logged with the passcode masked.
Jvx::CStringT<char16_t> FormatAsVersionJson(const Jvx::CStringT<char16_t>& strMeetingKey,
                                            const Jvx::CStringT<char16_t>& strApptInfo,
                                            const Jvx::CStringT<char16_t>& strSetting);
// Replaces the "setting" object's "meetingPassword" by "******" and writes the text back
// compactly; a text that does not parse, or has no such member, stays as it is.
void MaskMeetingPasswordForLog(Jvx::CStringT<char16_t>& strJson);
