// The bridge's rules: the location it writes, the change test before an update, the treatment of
// occurrences and exceptions, and the adoption of meetings written by the web add-in or the Mac
// plug-in.

#include <tinyxml2.h>
#include <win/oleauto.h>
#include <win/window.h>

#include <strings.h>
#include <algorithm>
#include <map>
#include <utility>

#include "appointment/WebAddInNames.h"
#include "bridge/ToviSchedulerProxy.h"
#include "bridge/ToviUserProfileProxy.h"
#include "common/AutoFunTrace.h"
#include "common/JsonText.h"
#include "common/NextToken.h"
#include "common/WLog.h"
#include "global/GlobalInfo.h"
#include "global/JsonRead.h"
#include "global/MeetingInfo.h"
#include "jvxkit/JvxNumberText.h"

using W = Jvx::CStringT<char16_t>;
using jvxwin::CComBSTR;

namespace calbridge {
namespace {

// UpdateLocation compares m_strPreCommand with this text: while this command is pending, the link
// stored with the item is left as it is.
constexpr const char16_t* kPreCancel = u"OutlookCancellation";

// An empty strPart counts as not contained, whereas a plain find would match it at position 0.
// Callers can therefore pass a missing link or vanity URL without testing it first.
bool Contains(const W& strText, const W& strPart) {
  return !strPart.IsEmpty() && strText.find(strPart) != W::npos;
}

// Replacing with nullptr deletes every occurrence. An empty strPart leaves the text alone.
void RemoveAll(W& strText, const W& strPart) {
  if (!strPart.IsEmpty()) {
    strText.Replace(strPart.c_str(), nullptr);
  }
}

W Decimal(int64_t n) {
  W s;
  Jvx::Int64ToString(n, s);
  return s;
}

// A member read as text: strings as they are, integers in decimal.
bool ReadTextOrNumber(const Json::Value& root, const char* szKey, W& strOut) {
  // Text is tried first and an integer second, so "123" and 123 in the JSON give the same result.
  if (json::ReadText(root, szKey, strOut)) {
    return true;
  }
  int64_t n = 0;
  if (json::ReadInt64(root, szKey, n)) {
    strOut = Decimal(n);
    return true;
  }
  return false;
}

// The table is built on the first call and shared afterwards. Two names may lead to one code:
// fr-FR and fr-CA both give "fr".
const std::map<W, W>& WebAddInLanguages() {
  static const std::map<W, W> g_mapWebAddInLanguages = {
      {u"en-US", u"en"},    {u"es-ES", u"es"},    {u"de-DE", u"de"},    {u"zh-CN", u"zh-CN"},
      {u"zh-TW", u"zh-TW"}, {u"fr-FR", u"fr"},    {u"fr-CA", u"fr"},    {u"pt-PT", u"pt-pt"},
      {u"ja-JP", u"ja"},    {u"ru-RU", u"Ru"},    {u"ko-KR", u"ko-KO"}, {u"it-IT", u"It"},
      {u"vi-VN", u"Vi"},    {u"pl-PL", u"pl-PL"}, {u"tr-TR", u"tr-TR"}, {u"nl-NL", u"nl"},
      {u"sv-SE", u"sv"},
  };
  return g_mapWebAddInLanguages;
}

// The two members by which IsApptInfoChanged tells attendees apart; its attendee comparison takes
// no notice of other members in the JSON.
struct SAttendee {
  std::string strName;
  std::string strEmail;
};

// Returns a sorted copy, so that IsApptInfoChanged can compare two lists index by index and a mere
// change of order is no change.
std::vector<SAttendee> Attendees(const Json::Value& array) {
  std::vector<SAttendee> vec;
  for (const Json::Value& item : array) {
    SAttendee a;
    json::ReadString(item, "name", a.strName);
    json::ReadString(item, "email", a.strEmail);
    vec.push_back(a);
  }
  // By name, then address: recipients without display names keep one order however the client
  // lists them.
  std::sort(vec.begin(), vec.end(), [](const SAttendee& a, const SAttendee& b) {
    return a.strName != b.strName ? a.strName < b.strName : a.strEmail < b.strEmail;
  });
  return vec;
}

}  // namespace

W WebAddInLanguageCode(const W& strName) {
  const auto it = WebAddInLanguages().find(strName);
  return it == WebAddInLanguages().end() ? W() : it->second;
}

// The value is JSON within JSON: "kwopInfo" is a string that holds the text of a second object, as
// in {"kwopInfo":"{\"meetingKey\":123}"}. The caller's meeting is assigned after both levels have
// parsed, so a failure leaves it untouched.
bool ParseWebAddInMeeting(const W& strValue, Json::Value& meeting) {
  Json::Value root;
  std::string strInner;
  if (strValue.IsEmpty() || !ParseJsonTextW(strValue, root) ||
      !json::ReadString(root, "kwopInfo", strInner)) {
    return false;
  }
  Json::Value inner;
  if (!ParseJsonText(strInner, inner) || !inner.isObject()) {
    return false;
  }
  meeting = inner;
  return true;
}

// An empty current value gives a new document with a CiscoOI root. Otherwise the existing document
// is edited in place and its other elements are kept. strOut is written only on success, so the
// caller's text survives each false return.
bool ComposeUCCapabilities(const std::string& strCurrent,
                           const std::string& strSipUrl,
                           std::string& strOut) {
  tinyxml2::XMLDocument doc;
  if (strCurrent.empty()) {
    doc.InsertEndChild(doc.NewDeclaration());
    tinyxml2::XMLElement* pRoot = doc.NewElement("CiscoOI");
    doc.InsertEndChild(pRoot);
    pRoot->InsertNewChildElement("ExternalSIPUrl")->SetText(strSipUrl.c_str());
  } else {
    if (doc.Parse(strCurrent.c_str(), strCurrent.size()) != tinyxml2::XML_SUCCESS) {
      return false;
    }
    tinyxml2::XMLElement* pRoot = doc.RootElement();
    if (!pRoot) {
      return false;
    }
    // Another program's document stays exactly as it is.
    if (strcasecmp(pRoot->Name(), "CiscoOI") != 0) {
      return false;
    }
    tinyxml2::XMLElement* pUrl = pRoot->FirstChildElement("ExternalSIPUrl");
    // A document without the address element gets one added under the root, so old and new
    // documents end up in the same form.
    if (!pUrl) {
      pUrl = pRoot->InsertNewChildElement("ExternalSIPUrl");
    }
    pUrl->SetText(strSipUrl.c_str());
  }
  tinyxml2::XMLPrinter printer;
  doc.Print(&printer);
  // CStrSize counts the terminating null, which must not get into the string, so one is taken off.
  // The test for a positive size keeps the subtraction from going below zero.
  std::string strPrinted(printer.CStr(),
                         static_cast<size_t>(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0));
  // The parser takes some broken texts that its printer does not give back readable: such a
  // value stays rather than being replaced by one no reader takes.
  tinyxml2::XMLDocument check;
  if (check.Parse(strPrinted.c_str(), strPrinted.size()) != tinyxml2::XML_SUCCESS ||
      !check.RootElement()) {
    return false;
  }
  strOut = std::move(strPrinted);
  return true;
}

// ---------------------------------------------------------------------------------------------
// The location.

std::vector<W> CToviSchedulerProxy::GetRoomNames(const W& strRooms) {
  // Text that is no JSON array gives an empty list, which callers treat like an appointment
  // without rooms. Entries without a readable displayName are skipped.
  std::vector<W> names;
  Json::Value rooms;
  if (!ParseJsonTextW(strRooms, rooms) || !rooms.isArray()) {
    return names;
  }
  for (const Json::Value& room : rooms) {
    W strName;
    if (json::ReadText(room, "displayName", strName)) {
      names.push_back(strName);
    }
  }
  return names;
}

// Takes the old link and the known rooms out of the text, then appends the rooms and the new link.
// With "Lobby; Room A; old", old link "old", new link "new" and room "Room A", the text shrinks to
// "Lobby", the tail becomes "; Room A; new", and the result is "Lobby; Room A; new". Rooms come
// back in the order of names, and a room that was not in the text is not added.
W CToviSchedulerProxy::ComposeLocation(const W& strCurrent,
                                       const W& strOld,
                                       const W& strLink,
                                       const std::vector<W>& names) {
  W text = strCurrent;
  text.Trim();
  std::vector<W> found;
  bool bOldRemoved = false;
  if (!text.IsEmpty()) {
    if (Contains(text, strOld)) {
      bOldRemoved = true;
      const size_t nAt = text.find(strOld);
      // The separator after the link goes with it: "Lobby;old;Den" becomes "Lobby;Den" and not
      // "Lobby;;Den".
      if (text.GetAt(nAt + strOld.GetLength()) == u';') {
        RemoveAll(text, strOld + u';');
      } else {
        RemoveAll(text, strOld);
      }
    }
    text.Trim();
    size_t nStart = W::npos;
    size_t nEnd = 0;
    for (const W& name : names) {
      if (name.IsEmpty()) {
        continue;
      }
      const size_t nAt = text.find(name);
      if (nAt == W::npos) {
        continue;
      }
      size_t nAfter = nAt + name.GetLength();
      // The separator counts as part of the room, because the tail brings its own when the room is
      // appended again.
      if (text.GetAt(nAfter) == u';') {
        ++nAfter;
      }
      nStart = std::min(nStart, nAt);
      nEnd = std::max(nEnd, nAfter);
      found.push_back(name);
    }
    if (!found.empty() && nStart < nEnd) {
      RemoveAll(text, W(text.substr(nStart, nEnd - nStart)));
    }
  }
  W tail(u"; ");
  for (const W& name : found) {
    tail += name + u"; ";
  }
  // With no room found the tail is just "; ", and this trim makes it empty. The tests below rely
  // on that to tell whether there is anything to append.
  tail.TrimRight(u" \t\r\n;");
  if (!strLink.IsEmpty()) {
    W link = strLink;
    link.Trim();
    tail += W(u"; ") + link;
  }
  W result = text;
  if (!tail.IsEmpty()) {
    // The tail starts with "; ", so separators at the end of the remaining text must go first or
    // they would be doubled.
    result.TrimRight(u" \t;");
    result += tail;
    result.Trim();
  } else if (bOldRemoved) {
    // The link went and nothing follows: its separator goes with it.
    result.TrimRight(u" \t;");
  }
  // When no other text remains in front of the tail, the result starts with its separator: "; Room
  // A; new" becomes "Room A; new".
  result.TrimLeft(u";");
  result.TrimLeft();
  return result;
}

// The item's own stored link wins. An occurrence or exception without one falls back to the link
// of its series if recurrence is supported, so that UpdateLocation can find and replace a link
// that came from the series. An empty result means that no link is known.
W CToviSchedulerProxy::GetSavedMeetingLink() {
  CAutoFunTrace trace(u"CToviSchedulerProxy::GetSavedMeetingLink");
  W strLink = StoreValue(u"toviMeeingLink");
  if (strLink.IsEmpty()) {
    if (!m_bIsOccurrenceOrException) {
      CONSOLE_LOG(2) << u"[CToviSchedulerProxy::GetSavedMeetingLink] is not occurrence, break!";
    } else if (!g_Global) {
      CONSOLE_LOG(2) << u"[CToviSchedulerProxy::GetSavedMeetingLink] g_Global is NULL!";
    } else if (!g_Global->IsSupportToviRecurrence()) {
      CONSOLE_LOG(2)
          << u"[CToviSchedulerProxy::GetSavedMeetingLink] IsSupportToviRecurrence false!";
    } else if (ParentStoreValue(u"toviMeeingLink", strLink)) {
      CONSOLE_LOG(2) << u"[CToviSchedulerProxy::GetSavedMeetingLink] GetParentStoreData return "
                        u"strMeetingLink:"
                     << strLink;
    } else {
      // A failed read must not hand on whatever it may have left in strLink.
      strLink.clear();
      CONSOLE_LOG(0) << u"[CToviSchedulerProxy::GetSavedMeetingLink] "
                        u"m_spApptService->GetParentStoreData failed!";
    }
  }
  CONSOLE_LOG(2) << u"[CToviSchedulerProxy::GetSavedMeetingLink] strMeetingLink:" << strLink;
  return strLink;
}

// Brings the location in line with the meeting's link and rooms, and remembers what it wrote for
// FixLocationIfNeeded and AnythingChanged. A null pInfo gives an empty link, so the saved link is
// taken out and none is put in. The early returns come before the first write and leave the
// location, the members and the stored link as they were.
void CToviSchedulerProxy::UpdateLocation(const CMeetingInfo* pInfo, const W& strRooms) {
  CAutoFunTrace trace(u"CToviSchedulerProxy::UpdateLocation");
  if (!m_spApptService) {
    return;
  }
  W strCurrent = ServiceLocation();
  CONSOLE_LOG(2) << u"UpdateLocation current location " << strCurrent;
  CONSOLE_LOG(2) << u"UpdateLocation rooms " << strRooms;
  const std::vector<W> names = GetRoomNames(strRooms);
  const W strHostId = pInfo ? pInfo->m_strHostId : W();
  const bool bAddLink = g_Global && g_Global->IsAddJoinUrlToLocation(strHostId);
  const W strSaved = GetSavedMeetingLink();
  const W strLink = pInfo ? pInfo->m_strJoinUrl : W();
  // With adding switched off, the location is touched only to deal with a link saved earlier. If
  // there is a new link but the saved one is no longer in the location, the text is left alone; if
  // there is no new link, the run goes on so that the saved one can be removed.
  if (!bAddLink &&
      (strSaved.IsEmpty() || (!strLink.IsEmpty() && !Contains(strCurrent, strSaved)))) {
    return;
  }
  bool bAllRooms = true;
  for (const W& name : names) {
    if (name.IsEmpty()) {
      break;
    }
    if (!Contains(strCurrent, name)) {
      bAllRooms = false;
      break;
    }
  }
  // The profile supplies the vanity URL needed below. Without a profile nothing is written.
  CUserProfile* pProfile = g_Global ? g_Global->GetUserProfile(strHostId) : nullptr;
  if (!pProfile) {
    return;
  }
  const W strVanity = pProfile->GetVanityUrl();
  if (!strLink.IsEmpty()) {
    bool bPresent = Contains(strCurrent, strLink);
    // For a PMI meeting hosted by the user of the default profile, the vanity URL in the location
    // counts as the link being present.
    if (!bPresent && pInfo && pInfo->IsUsePMI()) {
      CUserProfile* pOwn = g_Global->GetUserProfile(W());
      if (!pOwn) {
        return;
      }
      bPresent = pOwn->GetUserId() == strHostId && Contains(strCurrent, strVanity);
    }
    // Nothing needs writing when the link and the rooms are there and the stored link is the same.
    // If the stored link differs, the run goes on even though the location looks right, so that
    // the stored value is renewed.
    if (bPresent && bAllRooms && strSaved.CompareNoCase(strLink) == 0) {
      return;
    }
  }
  // The vanity URL is neither the saved link nor a room, so ComposeLocation would keep it as
  // ordinary text beside the join link. It has to go before the call.
  if (!strVanity.IsEmpty() && !strCurrent.IsEmpty()) {
    RemoveAll(strCurrent, strVanity);
  }
  const W strNew = ComposeLocation(strCurrent, strSaved, strLink, names);
  CComBSTR bstrNew(strNew.c_str());
  m_spApptService->put_Location(bstrNew);
  CONSOLE_LOG(2) << u"UpdateLocation new location " << strNew;
  // FixLocationIfNeeded puts this text back if the link gets lost, and AnythingChanged compares
  // the service's rooms with m_strRooms.
  m_strLocation = strNew;
  m_strRooms = strRooms;
  // On a cancellation the stored link is kept even if the location has lost it. Otherwise strLink
  // is stored even when empty, so that a later run does not look for a link that is gone.
  if (m_strPreCommand != kPreCancel) {
    Store(u"toviMeeingLink", strLink);
  }
}

// Puts back the location last remembered in m_strLocation when the item's current one no longer
// carries the stored link. It needs a remembered text that contains the link. An empty location is
// left empty, and an item without a stored link of its own is left alone.
void CToviSchedulerProxy::FixLocationIfNeeded() {
  CAutoFunTrace trace(u"CToviSchedulerProxy::FixLocationIfNeeded");
  if (!m_spApptService) {
    return;
  }
  const W strLocation = ServiceLocation();
  const W strLink = StoreValue(u"toviMeeingLink");
  if (strLocation.IsEmpty() || strLink.IsEmpty()) {
    return;
  }
  bool bFound = false;
  Jvx::CRangeT<const char16_t*> range;
  // FindNextToken gives the position for the next call, and 0 ends the loop.
  for (size_t nPos = FindNextToken(strLocation, 0, u';', range); nPos != 0;
       nPos = FindNextToken(strLocation, nPos, u';', range)) {
    W strPiece(range);
    strPiece.Trim();
    // The link must fill a whole piece between separators, apart from spaces and case. A piece
    // with further text attached to the link does not count as found.
    if (!strPiece.IsEmpty() && strPiece.CompareNoCase(strLink) == 0) {
      bFound = true;
      break;
    }
  }
  if (!m_strLocation.IsEmpty() && Contains(m_strLocation, strLink) && !bFound) {
    CONSOLE_LOG(2) << u"FixLocationIfNeeded location " << strLocation << u" mapi link " << strLink;
    CComBSTR bstr(m_strLocation.c_str());
    m_spApptService->put_Location(bstr);
  }
}

// ---------------------------------------------------------------------------------------------
// Change detection.

bool CToviSchedulerProxy::AnythingChanged() {
  CAutoFunTrace trace(u"CToviSchedulerProxy::AnythingChanged");
  const W strNew = ServiceApptInfo();
  if (IsApptInfoChanged(m_strApptInfo, strNew)) {
    return true;
  }
  if (!g_Global) {
    return false;
  }
  g_Global->IsAddJoinUrlToLocation(MeetingHostId());
  const W strRooms = ServiceRooms();
  if (strRooms.CompareNoCase(m_strRooms) != 0) {
    CONSOLE_LOG(2) << u"rooms changed from [" << m_strRooms << u"] to [" << strRooms << u"]";
    return true;
  }
  return g_Global->IsClientSupportPreSchedule() && m_bLastCommitNewMeeting;
}

// Compares two appointment texts, and also the new one with the values stored for the meeting.
// Doubt counts as a change: an empty or unreadable text or a missing scheduler gives true. A
// missing user profile gives false, but only once the texts and the scheduler have been found
// present.
bool CToviSchedulerProxy::IsApptInfoChanged(const W& strOld, const W& strNew) {
  CAutoFunTrace trace(u"CToviSchedulerProxy::IsApptInfoChanged");
  auto changed = [&]() {
    CONSOLE_LOG(2) << u"appointment changed from [" << strOld << u"] to [" << strNew << u"]";
    return true;
  };
  if (strOld.IsEmpty() || strNew.IsEmpty() || !m_spScheduler) {
    return changed();
  }
  CUserProfile* pProfile = g_Global ? g_Global->GetUserProfile(MeetingHostId()) : nullptr;
  if (!pProfile) {
    return false;
  }
  const bool bFlag = pProfile->GetUserOption2Flag();
  // With the option set, any difference in the text is enough. Equal texts still go on, because
  // the stored meeting values may differ from them.
  if (bFlag && strOld != strNew) {
    return changed();
  }
  Json::Value oldInfo;
  Json::Value newInfo;
  if (!ParseJsonTextW(strOld, oldInfo) || !ParseJsonTextW(strNew, newInfo) || !oldInfo.isObject() ||
      !newInfo.isObject()) {
    return changed();
  }
  InitToviInfoFromMapi();
  const struct {
    const char* szMember;
    const char* szStored;
  } kStored[] = {{"startTime", "meetingStartTime"}, {"duration", "meetingDuration"}};
  for (const auto& k : kStored) {
    std::string a;
    std::string b;
    if (json::ReadString(oldInfo, k.szMember, a) && json::ReadString(newInfo, k.szMember, b)) {
      const W strStored = GetToviInfoValue(k.szStored);
      // A stored value takes the place of the old text. With old "100", new "200" and stored "200"
      // there is no change, as the meeting already has the new value; with stored "100" there is
      // one. Without a stored value, old and new are compared directly.
      if (!strStored.IsEmpty()) {
        if (strStored.CompareNoCase(json::Wide(b)) != 0) {
          return changed();
        }
      } else if (a != b) {
        return changed();
      }
    }
  }
  bool bOld = false;
  bool bNew = false;
  // A member that is missing or of another type on either side is passed over, not taken as a
  // change. The same holds for the two text members below.
  if (json::ReadBool(oldInfo, "recurrence", bOld) && json::ReadBool(newInfo, "recurrence", bNew) &&
      bOld != bNew) {
    return changed();
  }
  for (const char* szKey : {"recurrenceState", "timezone"}) {
    std::string a;
    std::string b;
    if (json::ReadString(oldInfo, szKey, a) && json::ReadString(newInfo, szKey, b) && a != b) {
      return changed();
    }
  }
  W strSubject;
  // With the option set, both texts are equal by now, so this compares the subject with the topic
  // stored for the meeting, not with an older subject. An empty stored topic skips the test.
  if (bFlag && json::ReadText(newInfo, "subject", strSubject)) {
    const W s(strSubject, 200);
    const W strTopic = GetToviInfoValue("meetingTopic");
    if (!strTopic.IsEmpty() && strTopic.CompareNoCase(s) != 0) {
      return changed();
    }
  }
  const Json::Value* pOldFlag = json::Member(oldInfo, "privateFlag");
  const Json::Value* pNewFlag = json::Member(newInfo, "privateFlag");
  // The flag may come as a boolean or as a number, so true and 1 are equal, as are false and 0.
  // Other types count as false.
  auto truth = [](const Json::Value& v) {
    return v.isBool() ? v.asBool() : (v.isNumeric() ? v.asDouble() != 0 : false);
  };
  if (pOldFlag && pNewFlag && truth(*pOldFlag) != truth(*pNewFlag)) {
    return changed();
  }
  const Json::Value* pOld = json::ReadArray(oldInfo, "attendees");
  const Json::Value* pNew = json::ReadArray(newInfo, "attendees");
  // A list on one side only is a change; no list on either side is none.
  if ((pOld == nullptr) != (pNew == nullptr)) {
    return changed();
  }
  if (pOld && pNew) {
    // Equal sizes also make it valid to index both sorted lists with one counter below.
    if (pOld->size() != pNew->size()) {
      return changed();
    }
    const std::vector<SAttendee> a = Attendees(*pOld);
    const std::vector<SAttendee> b = Attendees(*pNew);
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i].strName != b[i].strName || a[i].strEmail != b[i].strEmail) {
        return changed();
      }
    }
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// Occurrences and exceptions.

bool CToviSchedulerProxy::IsRecurringFixedTimeMeeting() {
  CAutoFunTrace trace(u"CToviSchedulerProxy::IsRecurringFixedTimeMeeting");
  if (!m_spApptService) {
    CONSOLE_LOG(0) << u"[CToviSchedulerProxy::IsRecurringFixedTimeMeeting] m_spApptService is "
                      u"nullptr!";
    return false;
  }
  W t = StoreValue(u"toviRecurringType");
  CONSOLE_LOG(2) << u"[CToviSchedulerProxy::IsRecurringFixedTimeMeeting] own:" << t;
  if (t.IsEmpty()) {
    ParentStoreValue(u"toviRecurringType", t);
    CONSOLE_LOG(2) << u"[CToviSchedulerProxy::IsRecurringFixedTimeMeeting] series:" << t;
  }
  if (t.IsEmpty()) {
    t = m_strAddInRecurringType;
    CONSOLE_LOG(2) << u"[CToviSchedulerProxy::IsRecurringFixedTimeMeeting] web add-in:" << t;
  }
  bool bRet = false;
  int32_t n = 0;
  if (!t.IsEmpty() && Jvx::StringToInt(t, n)) {
    bRet = n == 1;
  }
  CONSOLE_LOG(2) << u"[CToviSchedulerProxy::IsRecurringFixedTimeMeeting] bRet:" << bRet;
  return bRet;
}

// Without recurrence support each occurrence or exception is to be ignored; with it, just those
// whose recurrence is not of fixed time. Any other item gives false.
bool CToviSchedulerProxy::IsNeedIgnoreOccurrenceOrException(bool bSupport) {
  bool bRet = false;
  if (m_bIsOccurrenceOrException) {
    bRet = bSupport ? !IsRecurringFixedTimeMeeting() : true;
  }
  CONSOLE_LOG(2) << u"[CToviSchedulerProxy::IsNeedIgnoreOccurrenceOrException] bSupport:"
                 << bSupport << u" bRet:" << bRet;
  return bRet;
}

bool CToviSchedulerProxy::IsParentOnlineMeeting() {
  if (!m_bIsOccurrenceOrException) {
    return false;
  }
  W strKey;
  // A successful read may still give an empty key, so both are tested.
  return ParentStoreValue(u"toviMeetingKey", strKey) && !strKey.IsEmpty();
}

// With recurrence support this relies on m_bHasParentMeetingKey, which
// CheckOccurrenceExceptionMeetingKey sets from the service's answer. Without support it reads the
// series directly: an occurrence without a key of its own is ignored when its series has one.
bool CToviSchedulerProxy::IsIgnoreCase() {
  CAutoFunTrace trace(u"CToviSchedulerProxy::IsIgnoreCase");
  const bool bSupport = g_Global && g_Global->IsSupportToviRecurrence();
  bool bRet = false;
  if (bSupport) {
    bRet = IsNeedIgnoreOccurrenceOrException(true) && m_bHasParentMeetingKey;
  } else {
    bRet = IsNeedIgnoreOccurrenceOrException(false) && m_strMeetingKey.IsEmpty() &&
           IsParentOnlineMeeting();
  }
  CONSOLE_LOG(2) << u"[CToviSchedulerProxy::IsIgnoreCase] bRet:" << bRet;
  return bRet;
}

// Fetches the key for an occurrence or exception into m_strMeetingKey. False means that the item
// belongs to a series with a meeting but is not of fixed time and must be ignored. The other ways
// out give true, including a failed call or an empty key, and these two keep the old key and the
// old m_bHasParentMeetingKey.
bool CToviSchedulerProxy::CheckOccurrenceExceptionMeetingKey() {
  CAutoFunTrace trace(u"CToviSchedulerProxy::CheckOccurrenceExceptionMeetingKey");
  if (!m_bIsOccurrenceOrException || !g_Global || !g_Global->IsSupportToviRecurrence()) {
    CONSOLE_LOG(2) << u"[CToviSchedulerProxy::CheckOccurrenceExceptionMeetingKey] nothing to check";
    return true;
  }
  if (!m_strMeetingKey.IsEmpty()) {
    CONSOLE_LOG(0) << u"[CToviSchedulerProxy::CheckOccurrenceExceptionMeetingKey] m_strMeetingKey "
                      u"is not empty! m_strMeetingKey:"
                   << m_strMeetingKey;
  }
  if (!m_spApptService) {
    return true;
  }
  BSTR bstrKey = nullptr;
  BSTR bstrParent = nullptr;
  const HRESULT hr = m_spApptService->GetOccurrenceExceptionToviMeetingKey(&bstrKey, &bstrParent);
  const W strKey = TakeBstr(bstrKey);
  const W strParent = TakeBstr(bstrParent);
  if (FAILED(hr)) {
    CONSOLE_LOG(0) << u"[CToviSchedulerProxy::CheckOccurrenceExceptionMeetingKey] "
                      u"GetOccurrenceExceptionToviMeetingKey failed! hr:"
                   << static_cast<long>(hr) << u" GetLastError:" << GetLastError();
    return true;
  }
  if (strKey.IsEmpty()) {
    return true;
  }
  // This must be set before the test below, and IsIgnoreCase uses it later.
  m_bHasParentMeetingKey = !strParent.IsEmpty();
  if (IsNeedIgnoreOccurrenceOrException(true) && m_bHasParentMeetingKey) {
    CONSOLE_LOG(2) << u"[CToviSchedulerProxy::CheckOccurrenceExceptionMeetingKey] need ignore this "
                      u"occurrence or exception, do not support edit it! clear old "
                      u"m_strMeetingKey:"
                   << m_strMeetingKey;
    // With the key gone HasMeetingKey gives false, so the ignored occurrence does not pass for a
    // meeting of its own.
    m_strMeetingKey.clear();
    return false;
  }
  m_strMeetingKey = strKey;
  CONSOLE_LOG(2) << u"[CToviSchedulerProxy::CheckOccurrenceExceptionMeetingKey] GetParentStoreData "
                    u"success, new m_strMeetingKey:"
                 << m_strMeetingKey << u", m_bOccurrence:" << static_cast<int>(m_bOccurrence);
  return true;
}

// Decides whether an occurrence or exception may go on with its new data, asking the user if the
// topic or time zone differs from m_strApptInfo. False means that the user cancelled, that the
// scheduler or g_Global is missing, or that the bridge was detached while a warning was up.
bool CToviSchedulerProxy::CheckOccurrenceAndException(const W& strApptInfo) {
  CAutoFunTrace trace(u"CToviSchedulerProxy::CheckOccurrenceAndException");
  if (!m_bIsOccurrenceOrException) {
    CONSOLE_LOG(2) << u"[CToviSchedulerProxy::CheckOccurrenceAndException] is not occurrence or "
                      u"exception, check pass!";
    return true;
  }
  if (!m_spScheduler) {
    CONSOLE_LOG(2) << u"[CToviSchedulerProxy::CheckOccurrenceAndException] m_spScheduler is null";
    return false;
  }
  if (!g_Global) {
    CONSOLE_LOG(2) << u"[CToviSchedulerProxy::CheckOccurrenceAndException] g_Global is null";
    return false;
  }
  if (!g_Global->IsSupportToviRecurrence()) {
    return true;
  }
  // An occurrence that is not of fixed time but has a key passes without any warning.
  if (!IsRecurringFixedTimeMeeting() && !m_strMeetingKey.IsEmpty()) {
    CONSOLE_LOG(2) << u"[CToviSchedulerProxy::CheckOccurrenceAndException] no fixed time tovi "
                      u"occurrence or exception meeting, do not need check! m_strMeetingKey:"
                   << m_strMeetingKey;
    return true;
  }
  W strNewTopic;
  W strNewZone;
  W strOldTopic;
  W strOldZone;
  // A text that is empty or cannot be parsed leaves its topic and zone empty. If m_strApptInfo is
  // empty, any non-empty new topic or zone therefore counts as changed.
  GetOccurrenceInfo(strApptInfo, strNewTopic, strNewZone);
  GetOccurrenceInfo(m_strApptInfo, strOldTopic, strOldZone);
  if (g_Global->IsEnableMeetingNoEndTime()) {
    return true;
  }
  // A warning may run a modal window, during which the member can be released. This extra
  // reference keeps the scheduler object alive until the call returns.
  jvxwin::CComPtr<IToviScheduler> spScheduler(m_spScheduler);
  // S_FALSE is the answer for cancel. Any other result, a failure code included, lets the check go
  // on.
  if (strNewTopic != strOldTopic && spScheduler->WarningAsNeeded(5474) == S_FALSE) {
    CONSOLE_LOG(2) << u"[CToviSchedulerProxy::CheckOccurrenceAndException] occurrence or "
                      u"exception's topic changed, user click cancel!";
    return false;
  }
  // The item may have been detached during the first warning, so this is tested before the second
  // one is shown.
  if (!StillAttached()) {
    return false;
  }
  if (strNewZone != strOldZone && spScheduler->WarningAsNeeded(5475) == S_FALSE) {
    CONSOLE_LOG(2) << u"[CToviSchedulerProxy::CheckOccurrenceAndException] occurrence or "
                      u"exception's timezone changed, user click cancel!";
    return false;
  }
  return true;
}

bool CToviSchedulerProxy::GetOccurrenceInfo(const W& strApptInfo, W& strTopic, W& strTimeZone) {
  if (strApptInfo.IsEmpty()) {
    CONSOLE_LOG(2) << u"[CToviSchedulerProxy::GetOccurrenceInfo] strApptInfo is empty!";
    return false;
  }
  Json::Value info;
  if (!ParseJsonTextW(strApptInfo, info)) {
    CONSOLE_LOG(2) << u"[CToviSchedulerProxy::GetOccurrenceInfo] reader.parse failed! strApptInfo:"
                   << strApptInfo;
    return false;
  }
  // Missing members do not make the result false; it only says whether the text could be parsed.
  json::ReadText(info, "subject", strTopic);
  json::ReadText(info, "timezone", strTimeZone);
  return true;
}

// True says that the series' value could be read, not that it holds anything. A failed read clears
// strInfo, but the return for missing support leaves it as the caller passed it.
bool CToviSchedulerProxy::GetRecurrenceToviInfo(W& strInfo) {
  if (!g_Global || !g_Global->IsSupportToviRecurrence() || !m_spApptService) {
    CONSOLE_LOG(2) << u"[CToviSchedulerProxy::GetRecurrenceToviInfo] no recurrence support";
    return false;
  }
  if (!ParentStoreValue(u"toviInfo", strInfo)) {
    CONSOLE_LOG(0) << u"[CToviSchedulerProxy::GetRecurrenceToviInfo] GetParentStoreData failed! "
                      u"GetLastError:"
                   << GetLastError();
    strInfo.clear();
    return false;
  }
  CONSOLE_LOG(2) << u"[CToviSchedulerProxy::GetRecurrenceToviInfo] " << strInfo;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Foreign meetings.

W CToviSchedulerProxy::GetO365AddInRecurringInfo() {
  W strInfo;
  if (g_Global && g_Global->IsSupportToviRecurrence() && m_spApptService) {
    for (const char16_t* szName :
         {O365_ADDIN_MAPI_MAME, O365_ADDIN_MAPI_MAME_2, O365_ADDIN_MAPI_NAME_GOV}) {
      if (ParentStoreValue(szName, strInfo) && !strInfo.IsEmpty()) {
        break;
      }
      // Keeps the remains of a failed read from being returned after the last name.
      strInfo.clear();
    }
  }
  CONSOLE_LOG(2) << u"[CToviSchedulerProxy::GetO365AddInRecurringInfo] strRecurringAddInInfo:"
                 << strInfo;
  return strInfo;
}

// The item is a meeting of the add-in's own: by its key, or for an occurrence or exception by
// its series' key, which the occurrence itself does not carry yet.
bool CToviSchedulerProxy::HasOwnMeetingKey() {
  if (!StoreValue(u"toviMeetingKey").IsEmpty()) {
    return true;
  }
  if (!m_bIsOccurrenceOrException || !m_spApptService) {
    return false;
  }
  BSTR bstrKey = nullptr;
  BSTR bstrParent = nullptr;
  const HRESULT hr = m_spApptService->GetOccurrenceExceptionToviMeetingKey(&bstrKey, &bstrParent);
  const W strKey = TakeBstr(bstrKey);
  TakeBstr(bstrParent);
  return SUCCEEDED(hr) && !strKey.IsEmpty();
}

// Adopts a meeting written by the web add-in. The item's own properties are searched first, then
// those of its series. The link, times, topic and language go into the stored values, and with a
// meeting key the bridge also takes over the meeting itself. An item without readable data is left
// unchanged.
void CToviSchedulerProxy::InitO365AddOnMeeting() {
  CAutoFunTrace trace(u"CToviSchedulerProxy::InitO365AddOnMeeting");
  W strInfo;
  for (const char16_t* szName :
       {O365_ADDIN_MAPI_MAME, O365_ADDIN_MAPI_MAME_2, O365_ADDIN_MAPI_NAME_GOV}) {
    strInfo = StoreValue(szName);
    if (!strInfo.IsEmpty()) {
      break;
    }
  }
  if (strInfo.IsEmpty()) {
    strInfo = GetO365AddInRecurringInfo();
  }
  Json::Value meeting;
  if (!ParseWebAddInMeeting(strInfo, meeting)) {
    return;
  }
  W strKey;
  int64_t n = 0;
  if (json::ReadSignedInt64(meeting, "meetingKey", n)) {
    strKey = Decimal(n);
  }
  if (strKey.IsEmpty() && HasOwnMeetingKey()) {
    // Data that adopts no meeting must not take the place of the item's own meeting record.
    CONSOLE_LOG(2) << u"[CToviSchedulerProxy::InitO365AddOnMeeting] no meeting key, the item's "
                      u"own meeting is kept";
    return;
  }
  // Kept in a member as the last fallback for IsRecurringFixedTimeMeeting.
  if (json::ReadInt64(meeting, "mapi_toviRecurringType", n)) {
    m_strAddInRecurringType = Decimal(n);
    CONSOLE_LOG(2) << u"[CToviSchedulerProxy::InitO365AddOnMeeting] strAddInRecurringType:"
                   << m_strAddInRecurringType;
  }
  W strLink;
  if (json::ReadText(meeting, "joinUrl", strLink) && !strLink.IsEmpty()) {
    // Stored under the name GetSavedMeetingLink reads, so a later UpdateLocation can recognise
    // this link in the location and replace it.
    Store(u"toviMeeingLink", strLink);
  }
  // For an occurrence or exception the data may come from the series, whose start, duration and
  // topic need not be its own, so these three are not taken over.
  if (!m_bIsOccurrenceOrException) {
    if (json::ReadInt64(meeting, "startTime", n)) {
      // The stored start is a thousandth of the add-in's value, rounded down: 1700000000123 is
      // stored as 1700000000. IsApptInfoChanged later compares this text with the appointment's
      // startTime.
      SetToviInfoValue("meetingStartTime", Decimal(n / 1000));
    }
    if (json::ReadInt64(meeting, "duration", n)) {
      SetToviInfoValue("meetingDuration", Decimal(n));
    }
    W strTopic;
    if (json::ReadText(meeting, "topic", strTopic)) {
      SetToviInfoValue("meetingTopic", strTopic);
    }
  }
  W strLanguage;
  if (json::ReadText(meeting, "selectedLanguage", strLanguage)) {
    SetToviInfoValue("toviInvitationLanguage", WebAddInLanguageCode(strLanguage));
  }
  SaveToviInfo();
  // Without a key the values above are still saved, but the source type and the current key stay
  // as they were.
  if (!strKey.IsEmpty()) {
    m_nMeetingSourceType = MEETING_SOURCE_WEB_ADDIN;
    m_strMeetingKey = strKey;
  }
}

// Adopts a meeting written by the Mac plug-in, much as InitO365AddOnMeeting does for the web
// add-in. Here the property holds the meeting object directly, with no second JSON text inside,
// and just the item's own property is read, not that of the series.
void CToviSchedulerProxy::InitMacPluginMeeting() {
  CAutoFunTrace trace(u"CToviSchedulerProxy::InitMacPluginMeeting");
  const W strInfo = StoreValue(u"UCInband");
  Json::Value info;
  if (strInfo.IsEmpty() || !ParseJsonTextW(strInfo, info) || !info.isObject()) {
    return;
  }
  W strKey;
  // The result is not needed: a missing key leaves strKey empty, and the test at the end decides
  // by that.
  ReadTextOrNumber(info, "meetingKey", strKey);
  W strLink;
  if (ReadTextOrNumber(info, "joinUrl", strLink) && !strLink.IsEmpty()) {
    Store(u"toviMeeingLink", strLink);
  }
  const struct {
    const char* szMember;
    const char* szStored;
  } kValues[] = {{"startTime", "meetingStartTime"},
                 {"duration", "meetingDuration"},
                 {"subject", "meetingTopic"}};
  for (const auto& k : kValues) {
    W strValue;
    // Numbers and strings are both stored as text. Unlike the web add-in's start time, this one is
    // not divided, so 1700000000 stays "1700000000".
    if (ReadTextOrNumber(info, k.szMember, strValue)) {
      SetToviInfoValue(k.szStored, strValue);
    }
  }
  SaveToviInfo();
  // As with the web add-in, only data with a key changes the meeting's source and key.
  if (!strKey.IsEmpty()) {
    m_nMeetingSourceType = MEETING_SOURCE_MAC_PLUGIN;
    m_strMeetingKey = strKey;
  }
}

}  // namespace calbridge
