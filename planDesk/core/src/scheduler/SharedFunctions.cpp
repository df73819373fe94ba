/*
 * Holds small helpers shared by the scheduler: a modal information window, text formatting and
 * checking, and the stored choice whether the settings window is shown. The two flag functions
 * meet in ShowSettingKey, which picks the registry key by host kind. The other functions keep no
 * state.
 */
#include "scheduler/SharedFunctions.h"

#include <win/registry.h>
#include <win/window.h>

#include "common/AutoFunTrace.h"
#include "common/HostInfo.h"
#include "common/RegSettings.h"
#include "common/ResourceLoader.h"
#include "common/WLog.h"
#include "scheduler/CoreSeams.h"

using W = Jvx::CStringT<char16_t>;

namespace {

// The settings key of the host kinds that keep the preference; null for any other.
const char16_t* ShowSettingKey() {
  switch (GetPluginProductType()) {
    case 0:
      return u"SOFTWARE\\Tovi\\OutlookPlugin";
    case 1:
      return u"SOFTWARE\\Tovi\\NotesPlugin";
    default:
      return nullptr;
  }
}

bool IsAsciiAlnum(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

}  // namespace

// Returns the modal result, and 0 also when the window cannot be created, so a caller has to test
// for the exact value it wants.
int ShowInfoWindow(IInfoWindow& window) {
  CAutoFunTrace trace(u"ShowInfoWindow");
  const HWND hwndOwner = GetActiveWindow();
  const HWND hwnd =
      window.Create(hwndOwner, LoadResStringEx(608), WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN,
                    WS_EX_APPWINDOW | WS_EX_TOOLWINDOW, 0, 0, 0, 0);
  if (!hwnd) {
    CONSOLE_LOG(0) << u"ShowInfoWindow: the window could not be created";
    return 0;
  }
  window.CenterWindow();
  return static_cast<int>(window.ShowModal());
}

W FormatMeetingNumber(const W& strNumber, const W& strSeparator) {
  CAutoFunTrace trace(u"FormatMeetingNumber");
  if (strNumber.IsEmpty()) {
    return W();
  }
  W strPadded = strNumber;
  while (strPadded.GetLength() < 9) {
    strPadded = W(u"0") + strPadded;
  }
  const size_t nSize = strPadded.GetLength();
  // Up to 10 digits group as 3-3-rest, longer numbers as 3-4-rest. With "-" as separator, 12345 is
  // padded to 000012345 and gives 000-012-345, while 12345678901 gives 123-4567-8901.
  const size_t nSecond = nSize <= 10 ? 6 : 7;
  W strResult;
  for (size_t i = 0; i < nSize; ++i) {
    if (i == 3 || i == nSecond) {
      strResult += strSeparator;
    }
    strResult += strPadded.GetAt(i);
  }
  return strResult;
}

W GetDefaultSettingFileName() {
  CAutoFunTrace trace(u"GetDefaultSettingFileName");
  return W(u"defaultSetting.json");
}

int IsValidEmailAddress(const W& strText) {
  CAutoFunTrace trace(u"IsValidEmailAddress");
  const size_t nSize = strText.GetLength();
  if (nSize < 5) {
    return 0;
  }
  const char16_t chFirst = strText.GetAt(0);
  if (!IsAsciiAlnum(chFirst) && chFirst != u'_') {
    return 0;
  }
  size_t nAt = W::npos;
  // The scan starts at 1 because the first character has its own stricter rule, so nAt is at least
  // 1 and nAt - 1 is a valid index below.
  for (size_t i = 1; i < nSize; ++i) {
    const char16_t c = strText.GetAt(i);
    if (c == u'@') {
      if (nAt != W::npos) {
        return 0;
      }
      nAt = i;
      continue;
    }
    if (!IsAsciiAlnum(c) && c != u'\'' && c != u'+' && c != u'-' && c != u'.' && c != u'/' &&
        c != u'_') {
      return 0;
    }
  }
  // A dot found after the @ also proves that nAt + 1 lies inside the text.
  if (nAt == W::npos || strText.find(u'.', nAt + 1) == W::npos) {
    return 0;
  }
  if (strText.GetAt(nSize - 1) == u'.' || strText.GetAt(nAt - 1) == u'.' ||
      strText.GetAt(nAt + 1) == u'.') {
    return 0;
  }
  return 1;
}

bool GetShowSettingFlag() {
  CAutoFunTrace trace(u"GetShowSettingFlag");
  const char16_t* szKey = ShowSettingKey();
  if (!szKey) {
    return true;
  }
  // Preset to on, for a read that leaves the variable alone. A stored value other than 1 means
  // off.
  DWORD dwValue = 1;
  RegReadDWORD(HKEY_CURRENT_USER, szKey, u"showSetting", &dwValue);
  return dwValue == 1;
}

void SetShowSettingFlag(bool bOn) {
  CAutoFunTrace trace(u"SetShowSettingFlag");
  // Other host kinds store nothing, and GetShowSettingFlag keeps answering true for them.
  if (const char16_t* szKey = ShowSettingKey()) {
    RegWriteDWORD(HKEY_CURRENT_USER, szKey, u"showSetting", bOn ? 1 : 0);
  }
}
