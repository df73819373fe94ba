#pragma once
// Small functions the scheduler object, the global state and the settings window share.

#include "jvxkit/JvxString.h"

class IInfoWindow;

// Runs a small window modally under the active window with the product caption; its end code,
// 0 when it could not be created.
int ShowInfoWindow(IInfoWindow& window);

// Groups a meeting number for display, padded to nine digits: 3-3-3, 3-3-4, then 3-4-rest.
Jvx::CStringT<char16_t> FormatMeetingNumber(const Jvx::CStringT<char16_t>& strNumber,
                                            const Jvx::CStringT<char16_t>& strSeparator);

// "defaultSetting.json".
Jvx::CStringT<char16_t> GetDefaultSettingFileName();

// 1 when the text reads as an e-mail address, else 0.
int IsValidEmailAddress(const Jvx::CStringT<char16_t>& strText);

// The user's "show the settings window" preference ("showSetting"; a missing value means on).
bool GetShowSettingFlag();
void SetShowSettingFlag(bool bOn);
