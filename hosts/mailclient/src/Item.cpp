// Appointment items and what hangs off them: recipients, user properties, attachments and the
// recurrence pattern with its occurrences.

#include <algorithm>

#include "Engine.h"

namespace mailclient {

namespace {

// Seconds in a day. Day numbers here count days since 1970-01-01, and a day number times kDay is
// that day's midnight in seconds.
constexpr int64_t kDay = 86400;

// Division that rounds down instead of towards zero, so times before 1970 fall on the right day:
// -1 / 86400 is 0 in C++, but second -1 belongs to day -1, which is what this returns. b must not
// be 0.
int64_t FloorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Days since 1970-01-01 to year, month (1-12), day.
void CivilFromDays(int64_t z, int* y, int* m, int* d) {
  // Shifts the count to begin at 0000-03-01. With years starting in March the leap day is the last
  // day of a year, so no month length before it depends on leap years.
  z += 719468;
  // An era is 400 years, or 146097 days, after which the calendar repeats. Negative z is moved
  // down first because C++ division rounds towards zero.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // The year within the era, 0 to 399, with the leap days taken out before dividing by 365. For
  // 1970-01-01, z is 719468, era 4, doe 135080 and yoe 369.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months counted from March as 0; 153 is the number of days in a run of five months from March.
  // For 1970-01-01 doy is 306 and mp is 10, which gives January. January and February belong to
  // the next calendar year, hence the 1 added to the year below.
  const int64_t mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(yoe + era * 400 + (*m <= 2 ? 1 : 0));
}

// m must be 1 to 12, as it indexes the table without a check. CivilFromDays yields months in that
// range.
int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool bLeap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && bLeap ? 29 : kDays[m - 1];
}

// Day 0 was a Thursday (4). Adding 11, which is 4 plus 7, keeps the sum positive for the negative
// remainders of days before 1970: day -1 gives 10 % 7 = 3, Wednesday.
int Weekday(int64_t day) {  // 0 Sunday
  return static_cast<int>(((day % 7) + 11) % 7);
}

// Bit n of the mask stands for weekday n, so Sunday is 1 and Saturday 64. A mask of 0 means unset
// and falls back to the weekday of the first start.
int32_t EffectiveDayOfWeekMask(const RecurrenceData& r, int64_t startDay) {
  return r.nDayOfWeekMask ? r.nDayOfWeekMask : (1 << Weekday(startDay));
}

// Tells whether a day fits the rule, without regard to where the series begins or ends. Callers
// must keep day at or after startDay and apply the end themselves, as IsOccurrenceDay and LastDay
// do.
bool MatchesDay(const RecurrenceData& r, int64_t day, int64_t startDay) {
  // An interval of 0 or less counts as 1, which also keeps the % operations below from dividing by
  // zero.
  const int64_t interval = std::max<int32_t>(1, r.nInterval);
  const int wd = Weekday(day);
  int y, m, d, y0, m0, d0;
  CivilFromDays(day, &y, &m, &d);
  CivilFromDays(startDay, &y0, &m0, &d0);
  // Whole calendar months between the two dates, whatever their days: 31 January to 1 February is
  // 1.
  const int64_t months = (y - y0) * 12 + (m - m0);
  const int32_t mask = EffectiveDayOfWeekMask(r, startDay);
  // Unset, the day and month are the first start's, as the client fills them in.
  const int dayOfMonth = r.nDayOfMonth ? r.nDayOfMonth : d0;
  const int monthOfYear = r.nMonthOfYear ? r.nMonthOfYear : m0;
  // The Nth day of the month's set of days (BYSETPOS with BYDAY), counted over all its weekdays
  // together; an instance of 5 or more is the set's last day.
  auto nth = [&]() {
    // The day number of the 1st of the month, from which the loop walks the month and counts the
    // days in the mask.
    const int64_t first = day - (d - 1);
    int nIndex = 0;
    int nCount = 0;
    for (int k = 1; k <= DaysInMonth(y, m); ++k) {
      if (mask & (1 << Weekday(first + k - 1))) {
        ++nCount;
        if (k == d) {
          nIndex = nCount;
        }
      }
    }
    // nIndex stays 0 when the day is not in the set. With a mask of Monday to Friday (62) and
    // instance 5, the match is the month's last working day; with Monday alone (2) and instance 2,
    // it is the second Monday.
    return nIndex > 0 && (r.nInstance >= 5 ? nIndex == nCount : nIndex == r.nInstance);
  };
  switch (r.nType) {
    case 0:  // daily
      return (day - startDay) % interval == 0;
    case 1: {  // weekly
      if (!(mask & (1 << wd))) {
        return false;
      }
      // Compares the Sundays that begin the two weeks, so several weekdays of one week share a
      // week number. For a start on day 6 (Wednesday, Sunday is 3), day 20 has Sunday 17 and w =
      // (17 - 3) / 7 = 2, which an interval of 2 accepts; day 11 gives w = 1 and is refused.
      const int64_t w = (day - wd - (startDay - Weekday(startDay))) / 7;
      return w % interval == 0;
    }
    case 2:
      return d == dayOfMonth && months % interval == 0;
    case 3:
      return (mask & (1 << wd)) && nth() && months % interval == 0;
    case 5:
      return m == monthOfYear && d == dayOfMonth && (y - y0) % interval == 0;
    case 6:
      return m == monthOfYear && (mask & (1 << wd)) && nth() && (y - y0) % interval == 0;
    // A type not listed matches no day, so such a pattern has no occurrences.
    default:
      return false;
  }
}

// Decides whether the series has an occurrence on a day, a day number in the start zone's
// calendar. The end is tested in the order never, count, date, the same precedence as in LastDay;
// the two must stay in step or the reported end would disagree with the days accepted.
bool IsOccurrenceDay(const RecurrenceData& r, int64_t day) {
  const int64_t startDay = FloorDiv(r.nPatternStart, kDay);
  if (day < startDay || !MatchesDay(r, day, startDay)) {
    return false;
  }
  if (r.bNoEndDate) {
    return true;
  }
  // Counts the matching days from the start up to and including this one. With a count of 3, the
  // third matching day gives n = 3 and is accepted, and the fourth gives 4 and is refused. The
  // scan covers at most 40000 days, about 109 years.
  if (r.nOccurrences > 0) {
    int n = 0;
    for (int64_t k = startDay; k <= day && k - startDay < 40000; ++k) {
      if (MatchesDay(r, k, startDay)) {
        ++n;
      }
    }
    return n <= r.nOccurrences;
  }
  return day <= FloorDiv(r.nPatternEnd, kDay);
}

// The client's end date of a series without one: 4500-12-31.
constexpr int64_t kNoEndDay = 924428;

// The last day of a series: its end date, the day of its last occurrence when it ends after a
// count, the far-future date when it never ends.
int64_t LastDay(const RecurrenceData& r) {
  if (r.bNoEndDate) {
    return kNoEndDay;
  }
  const int64_t startDay = FloorDiv(r.nPatternStart, kDay);
  if (r.nOccurrences <= 0) {
    return FloorDiv(r.nPatternEnd, kDay);
  }
  int64_t last = startDay;
  int n = 0;
  // The day limit makes the loop end even for a pattern that matches nothing, where n would stay
  // 0. The result is then the start day.
  for (int64_t k = startDay; n < r.nOccurrences && k - startDay < 40000; ++k) {
    if (MatchesDay(r, k, startDay)) {
      last = k;
      ++n;
    }
  }
  return last;
}

// The key under which the store numbers a named property. The ":s:" and ":i:" parts keep a
// property named "5" apart from the one with id 5 in the same set.
std::string NamedKey(const NamedPropData& n) {
  return n.bString ? n.strSet + ":s:" + jvxwin::Utf16ToUtf8(n.strName)
                   : n.strSet + ":i:" + std::to_string(n.nId);
}

}  // namespace

// ---------------------------------------------------------------------------------------------

STDMETHODIMP CMailItem::get_Subject(BSTR* p) {
  // The mail view holds a plain pointer to its item, and FinalRelease of the item clears it, so a
  // view that outlives the item ends up here.
  if (!m_pItem) {
    return E_UNEXPECTED;
  }
  return RetBstr(p, m_pItem->m_data.strSubject);
}

// Gives the interface that fits the item's kind. For a mail this is a separate view object, made
// on first use and kept, so later calls hand out the same one. Null means there is no core or the
// view could not be made.
IDispatch* CAppointment::Dispatch() {
  if (!m_data.bMail) {
    return static_cast<_AppointmentItem*>(this);
  }
  if (!m_spMail) {
    CCore* pCore = Core();
    m_spMail = pCore ? pCore->New<CMailItem>() : nullptr;
    if (!m_spMail) {
      return nullptr;
    }
    m_spMail->m_pItem = this;
  }
  return static_cast<_MailItem*>(m_spMail.p);
}

HRESULT CAppointment::FinalConstruct() {
  m_pEvents = AddConnectionPoint(DIID_ItemEvents_10);
  // The document model works directly on the body and bookmarks inside m_data. Assigning a whole
  // new value to m_data is fine, as Occurrence does, because the members keep their addresses;
  // moving them elsewhere would leave the model with dangling pointers.
  m_pDoc = std::make_unique<CDocModel>(&m_data.strBody, &m_data.vecBookmarks);
  return S_OK;
}

// The children refer back to the item by plain pointers, which avoids reference cycles but means
// each must be cleared here. The child methods test m_pItem and fail with E_UNEXPECTED instead of
// touching freed memory. A new kind of child needs its own block here.
void CAppointment::FinalRelease() {
  // Children that outlive the item lose it.
  if (m_spMail) {
    m_spMail->m_pItem = nullptr;
  }
  if (m_spRecipients) {
    // The element objects have their own pointers to the item and may be held by a caller without
    // the collection, so clearing the collection alone is not enough.
    for (auto& r : m_spRecipients->m_vecItems) {
      r->m_pItem = nullptr;
    }
    m_spRecipients->m_pItem = nullptr;
  }
  if (m_spUserProps) {
    for (auto& [name, p] : m_spUserProps->m_mapObjects) {
      p->m_pItem = nullptr;
    }
    m_spUserProps->m_pItem = nullptr;
  }
  if (m_spAttachments) {
    for (auto& a : m_spAttachments->m_vecItems) {
      a->m_pItem = nullptr;
    }
    m_spAttachments->m_pItem = nullptr;
  }
  if (m_spPattern) {
    m_spPattern->m_pItem = nullptr;
  }
  if (m_spMessage) {
    m_spMessage->m_pItem = nullptr;
  }
}

// Worked out on each call and not stored: an occurrence turns from olApptOccurrence into
// olApptException as soon as the series has an exception under its original start, which Persist
// records.
int CAppointment::State() const {
  if (m_spMaster) {
    return m_spMaster->m_data.mapExceptions.count(m_nOccurrenceStart) ? olApptException
                                                                      : olApptOccurrence;
  }
  return m_data.bRecurring ? olApptMaster : olApptNotRecurring;
}

// To be called after a change is in m_data. The dirty flag is set before the event fires, so a
// handler that asks for Saved already gets false. Handlers run inside this call and may come back
// into the item.
void CAppointment::Touched(const char16_t* szProperty) {
  m_bDirty = true;
  CComBSTR name(szProperty);
  FireEvent(m_pEvents, DISPID_ITEM_PROPERTYCHANGE, {ArgBstr(name)});
}

// The handlers get a reference to one shared flag and can set it. A cancel is returned as S_FALSE,
// which is a success code, so callers must compare with S_OK; SUCCEEDED and FAILED do not tell the
// two apart.
HRESULT CAppointment::FireCancelable(DISPID id) {
  VARIANT_BOOL bCancel = VARIANT_FALSE;
  FireEvent(m_pEvents, id, {ArgBoolRef(&bCancel)});
  return bCancel != VARIANT_FALSE ? S_FALSE : S_OK;
}

// Finds a named property by set and either name or id, and adds it on request. Names are compared
// exactly here, unlike in the user property lookups. The pointer leads into vecNamed and is lost
// with the next insertion or removal there.
NamedPropData* CAppointment::Named(const std::string& strSet,
                                   bool bString,
                                   std::u16string_view name,
                                   int32_t nId,
                                   bool bCreate) {
  for (auto& n : m_data.vecNamed) {
    // The kind is compared first, so the unused half of the key (the id of a string name, the name
    // of an id) plays no part in the match.
    if (n.strSet == strSet && n.bString == bString &&
        (bString ? n.strName == name : n.nId == nId)) {
      return &n;
    }
  }
  if (!bCreate) {
    return nullptr;
  }
  NamedPropData n;
  n.strSet = strSet;
  n.bString = bString;
  n.strName = std::u16string(name);
  n.nId = nId;
  m_data.vecNamed.push_back(n);
  // Registers the key with the store as well. Without a core the property is still added to the
  // item.
  if (CCore* pCore = Core()) {
    pCore->m_store.NamedId(NamedKey(n), true);
  }
  return &m_data.vecNamed.back();
}

// Writes the item's data to the store. An occurrence goes into its series' exceptions and has no
// entry of its own; other items replace the stored entry with their id or are appended. A deleted
// item is refused, which keeps a late save from bringing it back.
HRESULT CAppointment::Persist() {
  MC_CORE_OR_FAIL();
  if (m_bDeleted) {
    return E_FAIL;
  }
  MC_TRY
  if (m_spMaster) {
    // An occurrence that is saved becomes an exception of its series.
    ApptData e = m_data;
    // The copy is filed inside the series, so it carries no exceptions of its own and is not a
    // series itself.
    e.mapExceptions.clear();
    e.nOriginalStart = m_nOccurrenceStart;
    e.bRecurring = false;
    // Filed under the original start, not the present one, so an occurrence moved from 9:00 to
    // 14:00 is still found by its 9:00 slot. The live series is changed first, then the stored
    // copy if there is one, so that both hold the same exception.
    m_spMaster->m_data.mapExceptions[m_nOccurrenceStart] = e;
    if (ApptData* pStored = pCore->m_store.Find(m_spMaster->m_data.nId)) {
      pStored->mapExceptions[m_nOccurrenceStart] = e;
    }
    m_bDirty = false;
    return pCore->m_store.Save() ? S_OK : E_FAIL;
  }
  ApptData copy = m_data;
  if (ApptData* pStored = pCore->m_store.Find(m_data.nId)) {
    // The folder is taken from the stored entry, so saving changes the contents of an item but not
    // where it is filed.
    copy.strFolder = pStored->strFolder;
    *pStored = std::move(copy);
  } else {
    pCore->m_store.Data().vecItems.push_back(std::move(copy));
  }
  if (!pCore->m_store.Save()) {
    return E_FAIL;
  }
  // Set after the store has been written, so a failed save leaves the item dirty and it can be
  // saved again.
  m_bStored = true;
  m_bDirty = false;
  return S_OK;
  MC_CATCH
}

// Shared setter for text fields: pField must point into this item's m_data, and szName is the
// property name the event reports.
HRESULT CAppointment::SetText(std::u16string* pField, BSTR b, const char16_t* szName) {
  MC_TRY
  *pField = Str(b);
  Touched(szName);
  return S_OK;
  MC_CATCH
}

STDMETHODIMP CAppointment::get_Application(_Application** pp) {
  MC_CORE_OR_FAIL();
  return RetItf(pp, pCore->m_spApp.p);
}

STDMETHODIMP CAppointment::get_Parent(IDispatch** pp) {
  if (!pp) {
    return E_POINTER;
  }
  *pp = nullptr;
  // The parent of an occurrence is its series; the parent of other items is the folder they are
  // filed in.
  if (m_spMaster) {
    return RetItf(pp, static_cast<_AppointmentItem*>(m_spMaster.p));
  }
  MC_CORE_OR_FAIL();
  MC_TRY
  CComPtr<CComObject<CFolderObj>> spFolder(pCore->Folder(m_data.strFolder));
  return RetItf(pp, static_cast<MAPIFolder*>(spFolder.p));
  MC_CATCH
}

STDMETHODIMP CAppointment::get_EntryID(BSTR* p) {
  MC_TRY
  char buf[32];
  // Sixteen hexadecimal digits padded with zeros, so id 26 becomes 000000000000001A. With the
  // terminator that is 17 characters, within the buffer.
  snprintf(buf, sizeof buf, "%016llX", static_cast<unsigned long long>(m_data.nId));
  return RetBstr(p, jvxwin::Utf8ToUtf16(buf));
  MC_CATCH
}

STDMETHODIMP CAppointment::get_GlobalAppointmentID(BSTR* p) {
  MC_TRY
  return RetBstr(p, jvxwin::Utf8ToUtf16(m_data.strGlobalId));
  MC_CATCH
}

STDMETHODIMP CAppointment::get_Body(BSTR* p) {
  MC_TRY
  std::u16string s;
  // Paragraphs are stored with a single carriage return and given out as CR LF, so "a\rb" comes
  // out as four characters. Attachment positions count the stored form, so they do not match
  // offsets in the returned text.
  for (char16_t c : m_data.strBody) {
    if (c == u'\r') {
      s += u"\r\n";
    } else {
      s += c;
    }
  }
  return RetBstr(p, s);
  MC_CATCH
}

// Replaces the text through the document model, which covers the body and the bookmarks together,
// instead of writing strBody directly.
STDMETHODIMP CAppointment::put_Body(BSTR b) {
  MC_TRY
  m_pDoc->Reset(Str(b));
  const int32_t n = m_pDoc->Length();
  for (auto& a : m_data.vecAttachments) {
    // Attachments stay with the item when the text is replaced. A position past the new end is
    // pulled back to it: 40 becomes 10 in a body of 10 characters.
    a.nPosition = std::min(a.nPosition, n);
  }
  Touched(u"Body");
  return S_OK;
  MC_CATCH
}

// Makes up the whole body of a getter, returns included, so nothing placed after it would run. The
// expression is evaluated after the null check.
#define MC_DATE_GET(expr) \
  if (!p) {               \
    return E_POINTER;     \
  }                       \
  *p = (expr);            \
  return S_OK;

// The start and end are stored once, in UTC seconds. The getters differ only in the zone they
// convert to, so a change through one form shows in the others.
STDMETHODIMP CAppointment::get_Start(DATE* p) {
  MC_DATE_GET(UnixToDate(UtcToZone(m_data.nStartUtc, std::u16string())));
}
STDMETHODIMP CAppointment::get_End(DATE* p) {
  MC_DATE_GET(UnixToDate(UtcToZone(m_data.nEndUtc, std::u16string())));
}
STDMETHODIMP CAppointment::get_StartUTC(DATE* p) {
  MC_DATE_GET(UnixToDate(m_data.nStartUtc));
}
STDMETHODIMP CAppointment::get_EndUTC(DATE* p) {
  MC_DATE_GET(UnixToDate(m_data.nEndUtc));
}
STDMETHODIMP CAppointment::get_StartInStartTimeZone(DATE* p) {
  MC_DATE_GET(UnixToDate(UtcToZone(m_data.nStartUtc, m_data.strStartZone)));
}
STDMETHODIMP CAppointment::get_Duration(LONG* p) {
  // Whole minutes, with the rest dropped: 5430 seconds gives 90.
  MC_DATE_GET(static_cast<LONG>((m_data.nEndUtc - m_data.nStartUtc) / 60));
}
#undef MC_DATE_GET

// A new start keeps the duration, as the client does.
STDMETHODIMP CAppointment::put_Start(DATE d) {
  // Must be taken before the start is overwritten. With a start of 1000 and an end of 4600, a new
  // start of 5000 moves the end to 8600.
  const int64_t nDuration = m_data.nEndUtc - m_data.nStartUtc;
  m_data.nStartUtc = ZoneToUtc(DateToUnix(d), std::u16string());
  m_data.nEndUtc = m_data.nStartUtc + nDuration;
  Touched(u"Start");
  return S_OK;
}
STDMETHODIMP CAppointment::put_End(DATE d) {
  const int64_t n = ZoneToUtc(DateToUnix(d), std::u16string());
  // An end before the start is refused with nothing changed, which keeps the duration from going
  // negative. An end equal to the start is allowed.
  if (n < m_data.nStartUtc) {
    return E_INVALIDARG;
  }
  m_data.nEndUtc = n;
  Touched(u"End");
  return S_OK;
}
STDMETHODIMP CAppointment::put_StartUTC(DATE d) {
  const int64_t nDuration = m_data.nEndUtc - m_data.nStartUtc;
  m_data.nStartUtc = DateToUnix(d);
  m_data.nEndUtc = m_data.nStartUtc + nDuration;
  Touched(u"Start");
  return S_OK;
}
STDMETHODIMP CAppointment::put_EndUTC(DATE d) {
  const int64_t n = DateToUnix(d);
  if (n < m_data.nStartUtc) {
    return E_INVALIDARG;
  }
  m_data.nEndUtc = n;
  Touched(u"End");
  return S_OK;
}
// Reads the date as wall-clock time in the item's start zone. PutZone changes the zone without
// moving the stored instant, so a caller who wants 9:00 in a new zone has to set the zone first
// and the start after it.
STDMETHODIMP CAppointment::put_StartInStartTimeZone(DATE d) {
  const int64_t nDuration = m_data.nEndUtc - m_data.nStartUtc;
  m_data.nStartUtc = ZoneToUtc(DateToUnix(d), m_data.strStartZone);
  m_data.nEndUtc = m_data.nStartUtc + nDuration;
  Touched(u"Start");
  return S_OK;
}
STDMETHODIMP CAppointment::put_Duration(LONG n) {
  if (n < 0) {
    return E_INVALIDARG;
  }
  // Widened before the multiplication: 40000000 minutes are 2400000000 seconds, more than a 32-bit
  // value holds.
  m_data.nEndUtc = m_data.nStartUtc + static_cast<int64_t>(n) * 60;
  Touched(u"Duration");
  return S_OK;
}

HRESULT CAppointment::GetZone(const std::u16string& strKey, TimeZone** pp) {
  if (!pp) {
    return E_POINTER;
  }
  *pp = nullptr;
  MC_CORE_OR_FAIL();
  // No zone recorded is not an error: the caller gets S_OK and a null zone.
  if (strKey.empty()) {
    return S_OK;
  }
  MC_TRY
  CComVariant v(strKey.c_str());
  return pCore->m_spTimeZones->Item(v, pp);
  MC_CATCH
}

// Keeps the zone's id, not the object. The id must be one that FindZone knows, because later
// conversions of the start look the zone up by this text; tz is filled for that test and not used
// further.
HRESULT CAppointment::PutZone(std::u16string* pField, TimeZone* p) {
  if (!p) {
    return E_INVALIDARG;
  }
  MC_TRY
  CComBSTR id;
  const HRESULT hr = p->get_ID(&id);
  if (FAILED(hr)) {
    return hr;
  }
  TIME_ZONE_INFORMATION tz{};
  if (!FindZone(Str(id), &tz)) {
    return E_INVALIDARG;
  }
  *pField = Str(id);
  // The field's address decides which property name is reported, so pField must be one of the
  // item's own two zone fields.
  Touched(pField == &m_data.strStartZone ? u"StartTimeZone" : u"EndTimeZone");
  return S_OK;
  MC_CATCH
}

STDMETHODIMP CAppointment::get_Sensitivity(OlSensitivity* p) {
  if (!p) {
    return E_POINTER;
  }
  *p = static_cast<OlSensitivity>(m_data.nSensitivity);
  return S_OK;
}
STDMETHODIMP CAppointment::put_Sensitivity(OlSensitivity v) {
  if (v < olNormal || v > olConfidential) {
    return E_INVALIDARG;
  }
  m_data.nSensitivity = v;
  Touched(u"Sensitivity");
  return S_OK;
}
STDMETHODIMP CAppointment::get_MeetingStatus(OlMeetingStatus* p) {
  if (!p) {
    return E_POINTER;
  }
  *p = static_cast<OlMeetingStatus>(m_data.nMeetingStatus);
  return S_OK;
}
STDMETHODIMP CAppointment::put_MeetingStatus(OlMeetingStatus v) {
  m_data.nMeetingStatus = v;
  Touched(u"MeetingStatus");
  return S_OK;
}
STDMETHODIMP CAppointment::get_IsRecurring(VARIANT_BOOL* p) {
  if (!p) {
    return E_POINTER;
  }
  *p = State() != olApptNotRecurring ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
STDMETHODIMP CAppointment::get_RecurrenceState(OlRecurrenceState* p) {
  if (!p) {
    return E_POINTER;
  }
  *p = static_cast<OlRecurrenceState>(State());
  return S_OK;
}

// Asking for the pattern changes the item: one that is not recurring becomes a series by this
// call, and is dirty afterwards. Callers who just want to know should read IsRecurring first.
STDMETHODIMP CAppointment::GetRecurrencePattern(RecurrencePattern** pp) {
  if (!pp) {
    return E_POINTER;
  }
  *pp = nullptr;
  if (m_spMaster) {
    return m_spMaster->GetRecurrencePattern(pp);  // an occurrence answers with its series'
  }
  MC_CORE_OR_FAIL();
  MC_TRY
  if (!m_data.bRecurring) {
    // Becomes a weekly series on the start's weekday from the start's day on.
    RecurrenceData& r = m_data.recurrence;
    // Starts from a fresh pattern, since ClearRecurrencePattern leaves the old values in place.
    // The assignment is made in place, so a pattern object from before reads the new values.
    r = RecurrenceData();
    // Day and time are taken in the start zone, because a series repeats at a wall-clock time. For
    // a local value of 550800, the day is 6 (a Wednesday), the mask 8, the pattern start 518400
    // and the start time 32400, which is 9:00.
    const int64_t nLocal = UtcToZone(m_data.nStartUtc, m_data.strStartZone);
    const int64_t nDay = FloorDiv(nLocal, kDay);
    r.nDayOfWeekMask = 1 << Weekday(nDay);
    r.nPatternStart = nDay * kDay;
    r.nPatternEnd = r.nPatternStart;
    r.nStartTime = static_cast<int32_t>(nLocal - nDay * kDay);
    // Counted from the start day's midnight and not wrapped, so a two-hour item at 23:00 ends at
    // 90000, past 86400, and the difference of the two times is still its length.
    r.nEndTime = r.nStartTime + static_cast<int32_t>(m_data.nEndUtc - m_data.nStartUtc);
    m_data.bRecurring = true;
    Touched(u"IsRecurring");
  }
  if (!m_spPattern) {
    m_spPattern = pCore->New<CRecurrencePatternObj>();
    if (!m_spPattern) {
      return E_OUTOFMEMORY;
    }
    m_spPattern->m_pItem = this;
  }
  return RetItf(pp, static_cast<RecurrencePattern*>(m_spPattern.p));
  MC_CATCH
}

// Lowers the flag and drops the exceptions. An occurrence cannot end the series it belongs to.
STDMETHODIMP CAppointment::ClearRecurrencePattern() {
  if (m_spMaster) {
    return E_FAIL;
  }
  m_data.bRecurring = false;
  m_data.mapExceptions.clear();
  Touched(u"IsRecurring");
  return S_OK;
}

STDMETHODIMP CAppointment::get_Recipients(Recipients** pp) {
  if (!pp) {
    return E_POINTER;
  }
  *pp = nullptr;
  MC_CORE_OR_FAIL();
  MC_TRY
  if (!m_spRecipients) {
    m_spRecipients = pCore->New<CRecipientsObj>();
    if (!m_spRecipients) {
      return E_OUTOFMEMORY;
    }
    m_spRecipients->m_pItem = this;
  }
  // Recipients can be added to the data without this collection, so its element objects are
  // brought in line each time it is handed out.
  m_spRecipients->Sync();
  return RetItf(pp, static_cast<Recipients*>(m_spRecipients.p));
  MC_CATCH
}

STDMETHODIMP CAppointment::get_Organizer(BSTR* p) {
  MC_CORE_OR_FAIL();
  MC_TRY
  for (const auto& r : m_data.vecRecipients) {
    if (r.nType == olOrganizer) {
      return RetBstr(p, r.strName);
    }
  }
  // Without a recipient marked as organizer, the owner of the store is the organizer.
  return RetBstr(p, pCore->m_store.Data().owner.strName);
  MC_CATCH
}

// Builds a new entry on each call, a copy that does not follow later changes. It begins with the
// store's owner, whose Exchange address is preferred over the SMTP one, and is overwritten when a
// recipient is marked as organizer.
STDMETHODIMP CAppointment::GetOrganizer(AddressEntry** pp) {
  if (!pp) {
    return E_POINTER;
  }
  *pp = nullptr;
  MC_CORE_OR_FAIL();
  MC_TRY
  auto sp = pCore->New<CAddressEntryObj>();
  if (!sp) {
    return E_OUTOFMEMORY;
  }
  const DirectoryEntry& owner = pCore->m_store.Data().owner;
  sp->m_strName = owner.strName;
  sp->m_strAddress = owner.strExAddress.empty() ? owner.strSmtp : owner.strExAddress;
  sp->m_strType = owner.strExAddress.empty() ? u"SMTP" : u"EX";
  for (const auto& r : m_data.vecRecipients) {
    if (r.nType == olOrganizer) {
      if (r.strAddressType.empty()) {
        return S_OK;  // an organizer that was never resolved has no entry
      }
      sp->m_strName = r.strName;
      sp->m_strAddress = r.strAddress;
      sp->m_strType = r.strAddressType;
    }
  }
  return RetItf(pp, static_cast<AddressEntry*>(sp.p));
  MC_CATCH
}

STDMETHODIMP CAppointment::get_Attachments(Attachments** pp) {
  if (!pp) {
    return E_POINTER;
  }
  *pp = nullptr;
  MC_CORE_OR_FAIL();
  MC_TRY
  if (!m_spAttachments) {
    m_spAttachments = pCore->New<CAttachmentsObj>();
    if (!m_spAttachments) {
      return E_OUTOFMEMORY;
    }
    m_spAttachments->m_pItem = this;
  }
  m_spAttachments->Sync();
  return RetItf(pp, static_cast<Attachments*>(m_spAttachments.p));
  MC_CATCH
}

// Needs no Sync, unlike recipients and attachments: its element objects are found by name and made
// when asked for.
STDMETHODIMP CAppointment::get_UserProperties(UserProperties** pp) {
  if (!pp) {
    return E_POINTER;
  }
  *pp = nullptr;
  MC_CORE_OR_FAIL();
  MC_TRY
  if (!m_spUserProps) {
    m_spUserProps = pCore->New<CUserPropertiesObj>();
    if (!m_spUserProps) {
      return E_OUTOFMEMORY;
    }
    m_spUserProps->m_pItem = this;
  }
  return RetItf(pp, static_cast<UserProperties*>(m_spUserProps.p));
  MC_CATCH
}

// The MAPI view of the same item, made once. It works on this object through a plain pointer that
// FinalRelease clears.
STDMETHODIMP CAppointment::get_MAPIOBJECT(IUnknown** pp) {
  if (!pp) {
    return E_POINTER;
  }
  *pp = nullptr;
  MC_CORE_OR_FAIL();
  MC_TRY
  if (!m_spMessage) {
    m_spMessage = pCore->New<CMessageObj>();
    if (!m_spMessage) {
      return E_OUTOFMEMORY;
    }
    m_spMessage->m_pItem = this;
  }
  return RetItf(pp, static_cast<IMessage*>(m_spMessage.p));
  MC_CATCH
}

STDMETHODIMP CAppointment::get_Saved(VARIANT_BOOL* p) {
  if (!p) {
    return E_POINTER;
  }
  *p = m_bDirty ? VARIANT_FALSE : VARIANT_TRUE;
  return S_OK;
}

STDMETHODIMP CAppointment::GetInspector(_Inspector** pp) {
  if (!pp) {
    return E_POINTER;
  }
  *pp = nullptr;
  MC_CORE_OR_FAIL();
  MC_TRY
  return RetItf(pp, static_cast<_Inspector*>(pCore->InspectorFor(this, true)));
  MC_CATCH
}

STDMETHODIMP CAppointment::Save() {
  MC_CORE_OR_FAIL();
  MC_TRY
  return pCore->SaveItem(this);
  MC_CATCH
}

STDMETHODIMP CAppointment::Send() {
  MC_CORE_OR_FAIL();
  MC_TRY
  return pCore->SendItem(this);
  MC_CATCH
}

STDMETHODIMP CAppointment::Display(VARIANT) {
  MC_CORE_OR_FAIL();
  MC_TRY
  return pCore->OpenInspector(this);
  MC_CATCH
}

STDMETHODIMP CAppointment::Close(OlInspectorClose SaveMode) {
  MC_CORE_OR_FAIL();
  MC_TRY
  if (m_pInspector) {
    return pCore->CloseInspector(m_pInspector, SaveMode);
  }
  // Without an open window, only olSave on a dirty item writes anything; the other modes leave the
  // item and its dirty flag as they are.
  return SaveMode == olSave && m_bDirty ? pCore->SaveItem(this) : S_OK;
  MC_CATCH
}

STDMETHODIMP CAppointment::Delete() {
  MC_CORE_OR_FAIL();
  MC_TRY
  if (m_spMaster) {
    return E_NOTIMPL;  // deleting one occurrence is not kept by this client
  }
  return pCore->DeleteItem(this);
  MC_CATCH
}

// Keeps one object per series id and original start, so two requests for the same date share their
// unsaved edits. The result is a plain pointer that carries no reference for the caller.
CComObject<CAppointment>* CCore::Occurrence(CComObject<CAppointment>* pMaster,
                                            int64_t nOriginalUtc) {
  const auto key = std::make_pair(pMaster->m_data.nId, nOriginalUtc);
  auto it = m_mapOccurrences.find(key);
  if (it != m_mapOccurrences.end()) {
    return it->second;
  }
  auto sp = New<CAppointment>();
  if (!sp) {
    return nullptr;
  }
  auto exc = pMaster->m_data.mapExceptions.find(nOriginalUtc);
  if (exc != pMaster->m_data.mapExceptions.end()) {
    // An exception brings its complete saved data, including its own times and the original-start
    // property copied in when it was first made.
    sp->m_data = exc->second;
  } else {
    ApptData& d = sp->m_data;
    d = pMaster->m_data;
    // The copy of the series is turned into a single appointment. From here on, m_spMaster, not
    // the data, marks it as part of a series.
    d.mapExceptions.clear();
    d.bRecurring = false;
    d.nStartUtc = nOriginalUtc;
    // The length is the series' own, applied to this occurrence's start.
    d.nEndUtc = nOriginalUtc + (pMaster->m_data.nEndUtc - pMaster->m_data.nStartUtc);
    // The recorded original time: how an exception is told from its series.
    NamedPropData t;
    t.strSet = GuidText(PSETID_Appointment);
    t.bString = false;
    t.nId = 0x8228;
    t.value.nType = PT_SYSTIME;
    // Unix seconds to a FILETIME: 100-nanosecond steps since 1601-01-01. Second 0 becomes
    // 116444736000000000, and each second adds 10000000.
    t.value.nValue = nOriginalUtc * 10000000LL + 116444736000000000LL;
    m_store.NamedId(t.strSet + ":i:" + std::to_string(t.nId), true);
    d.vecNamed.push_back(t);
  }
  sp->m_nOccurrenceStart = nOriginalUtc;
  // A counted reference, so the series stays alive as long as one of its occurrence objects does.
  // Persist and get_Parent rely on it.
  sp->m_spMaster = pMaster;
  sp->m_bStored = true;
  m_mapOccurrences[key] = sp;
  return sp;
}

// ---------------------------------------------------------------------------------------------
// Recurrence pattern.

RecurrenceData* CRecurrencePatternObj::Data() {
  return m_pItem ? &m_pItem->m_data.recurrence : nullptr;
}

void CRecurrencePatternObj::Changed() {
  if (m_pItem) {
    m_pItem->Touched(u"RecurrencePattern");
  }
}

STDMETHODIMP CRecurrencePatternObj::get_NoEndDate(VARIANT_BOOL* p) {
  if (!p) {
    return E_POINTER;
  }
  RecurrenceData* r = Data();
  if (!r) {
    return E_UNEXPECTED;
  }
  *p = r->bNoEndDate ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// The values the occurrences of the pattern's type use; a field the type does not use answers
// what was set.
namespace {

// Common part of the three getters below: checks the pointers, then hands the lambda the pattern
// with the first start's day number, month and day of the month, the values that stand in for
// unset fields.
template <class T, class F>
HRESULT AnswerPatternField(RecurrenceData* r, T* p, F value) {
  if (!p) {
    return E_POINTER;
  }
  if (!r) {
    return E_UNEXPECTED;
  }
  int y = 0, m = 0, d = 0;
  const int64_t startDay = FloorDiv(r->nPatternStart, kDay);
  CivilFromDays(startDay, &y, &m, &d);
  *p = static_cast<T>(value(*r, startDay, m, d));
  return S_OK;
}

}  // namespace

STDMETHODIMP CRecurrencePatternObj::get_DayOfWeekMask(OlDaysOfWeek* p) {
  return AnswerPatternField(Data(), p, [](const RecurrenceData& r, int64_t startDay, int, int) {
    // Weekly, monthly-nth and yearly-nth patterns use the mask. The list and the fallback must
    // agree with MatchesDay, or the property would describe other days than those the series has.
    const bool bUsed = r.nType == 1 || r.nType == 3 || r.nType == 6;
    return bUsed ? EffectiveDayOfWeekMask(r, startDay) : r.nDayOfWeekMask;
  });
}

STDMETHODIMP CRecurrencePatternObj::get_DayOfMonth(LONG* p) {
  return AnswerPatternField(Data(), p, [](const RecurrenceData& r, int64_t, int, int d) {
    // For a monthly pattern starting on 1970-01-07 with no day set, this answers 7; for a weekly
    // one it answers the stored 0.
    const bool bUsed = r.nType == 2 || r.nType == 5;
    return bUsed && !r.nDayOfMonth ? d : r.nDayOfMonth;
  });
}

STDMETHODIMP CRecurrencePatternObj::get_MonthOfYear(LONG* p) {
  return AnswerPatternField(Data(), p, [](const RecurrenceData& r, int64_t, int m, int) {
    const bool bUsed = r.nType == 5 || r.nType == 6;
    return bUsed && !r.nMonthOfYear ? m : r.nMonthOfYear;
  });
}

STDMETHODIMP CRecurrencePatternObj::put_NoEndDate(VARIANT_BOOL b) {
  RecurrenceData* r = Data();
  if (!r) {
    return E_UNEXPECTED;
  }
  // The count and the end date are kept. While the flag is set it takes precedence over both, and
  // clearing it brings them back into force.
  r->bNoEndDate = b != VARIANT_FALSE;
  Changed();
  return S_OK;
}

// Days from 1601-01-01 to the zero date 1899-12-30: a time on that day is a negative DATE with
// the time of day as its fraction.
static constexpr double kDays1601To1899 = 109205.0;

// Defines a getter and a setter for one field. A day field holds the seconds of a midnight and a
// time field holds seconds since midnight, so 32400 reads as 0.375. With bTimesOn1601 that becomes
// -109205.375: a negative DATE has its day in the whole part and still counts the time forwards in
// the fraction. The double modulo in the setter keeps times before 1970 in range: -1 gives 86399.
#define MC_PATTERN_DATE(name, field, dayOnly)                                      \
  STDMETHODIMP CRecurrencePatternObj::get_##name(DATE* p) {                        \
    if (!p)                                                                        \
      return E_POINTER;                                                            \
    RecurrenceData* r = Data();                                                    \
    if (!r)                                                                        \
      return E_UNEXPECTED;                                                         \
    *p = dayOnly ? UnixToDate(r->field) : static_cast<double>(r->field) / 86400.0; \
    if (!dayOnly && r->bTimesOn1601)                                               \
      *p = -(kDays1601To1899 + *p);                                                \
    return S_OK;                                                                   \
  }                                                                                \
  STDMETHODIMP CRecurrencePatternObj::put_##name(DATE d) {                         \
    RecurrenceData* r = Data();                                                    \
    if (!r)                                                                        \
      return E_UNEXPECTED;                                                         \
    const int64_t n = DateToUnix(d);                                               \
    if (dayOnly) {                                                                 \
      r->field = FloorDiv(n, kDay) * kDay;                                         \
    } else {                                                                       \
      const int64_t t = ((n % kDay) + kDay) % kDay;                                \
      r->field = static_cast<decltype(r->field)>(t);                               \
    }                                                                              \
    Changed();                                                                     \
    return S_OK;                                                                   \
  }
// These three are wall-clock values in the item's start zone and are stored unconverted;
// GetOccurrence turns them into UTC for a given day.
MC_PATTERN_DATE(PatternStartDate, nPatternStart, true)
MC_PATTERN_DATE(StartTime, nStartTime, false)
MC_PATTERN_DATE(EndTime, nEndTime, false)
#undef MC_PATTERN_DATE

// A series that ends after a count or never tells the end the client computes for it.
STDMETHODIMP CRecurrencePatternObj::get_PatternEndDate(DATE* p) {
  if (!p) {
    return E_POINTER;
  }
  RecurrenceData* r = Data();
  if (!r) {
    return E_UNEXPECTED;
  }
  *p = UnixToDate(LastDay(*r) * kDay);
  return S_OK;
}
STDMETHODIMP CRecurrencePatternObj::put_PatternEndDate(DATE d) {
  RecurrenceData* r = Data();
  if (!r) {
    return E_UNEXPECTED;
  }
  // The time of day is cut off, as the end is compared by whole days and includes the day itself.
  r->nPatternEnd = FloorDiv(DateToUnix(d), kDay) * kDay;
  Changed();
  return S_OK;
}

STDMETHODIMP CRecurrencePatternObj::get_Duration(LONG* p) {
  if (!p) {
    return E_POINTER;
  }
  RecurrenceData* r = Data();
  if (!r) {
    return E_UNEXPECTED;
  }
  *p = (r->nEndTime - r->nStartTime) / 60;
  return S_OK;
}

STDMETHODIMP CRecurrencePatternObj::get_Parent(IDispatch** pp) {
  if (!pp) {
    return E_POINTER;
  }
  *pp = nullptr;
  if (!m_pItem) {
    return E_UNEXPECTED;
  }
  return RetItf(pp, static_cast<_AppointmentItem*>(m_pItem));
}

// Finds an occurrence by its original day; the time in StartDate is ignored. A day on which the
// series has none is refused with E_INVALIDARG. An exception moved to another day is still found
// under the day it came from.
STDMETHODIMP CRecurrencePatternObj::GetOccurrence(DATE StartDate, _AppointmentItem** pp) {
  if (!pp) {
    return E_POINTER;
  }
  *pp = nullptr;
  MC_CORE_OR_FAIL();
  if (!m_pItem || !m_pItem->m_data.bRecurring) {
    return E_UNEXPECTED;
  }
  MC_TRY
  const RecurrenceData& r = m_pItem->m_data.recurrence;
  const int64_t nDay = FloorDiv(DateToUnix(StartDate), kDay);
  if (!IsOccurrenceDay(r, nDay)) {
    return E_INVALIDARG;
  }
  // Converted for each day on its own, so a 9:00 series stays at 9:00 when the zone's offset
  // changes. The result is also the key for the occurrence and its exception, so it must be
  // computed the same way each time.
  const int64_t nUtc = ZoneToUtc(nDay * kDay + r.nStartTime, m_pItem->m_data.strStartZone);
  CComObject<CAppointment>* pOcc =
      pCore->Occurrence(static_cast<CComObject<CAppointment>*>(m_pItem), nUtc);
  return pOcc ? RetItf(pp, static_cast<_AppointmentItem*>(pOcc)) : E_OUTOFMEMORY;
  MC_CATCH
}

// ---------------------------------------------------------------------------------------------
// Recipients.

namespace {

// A recipient from what a user types: "Name <a@b>", an address, an Exchange name ("/o=..."), or
// a name of the directory. Anything else stays unresolved (no address entry).
RecipientData ParseRecipient(CCore* pCore, const std::u16string& text) {
  // The order of the tests matters: bracketed address, directory address, then plain address
  // forms, and directory names last. r starts out unresolved, with the typed text as its name, and
  // the first form that fits fills in the address.
  RecipientData r;
  r.strName = text;
  const auto& dir = pCore->m_store.Data().vecDirectory;
  auto byAddress = [&](const std::u16string& a) -> const DirectoryEntry* {
    for (const auto& d : dir) {
      if (EqualNoCase(d.strSmtp, a) ||
          (!d.strExAddress.empty() && EqualNoCase(d.strExAddress, a))) {
        return &d;
      }
    }
    return nullptr;
  };
  // Takes over a directory entry, preferring its Exchange address. A room is entered as a
  // resource; other entries keep the default recipient type.
  auto fromEntry = [&](const DirectoryEntry& d) {
    r.strName = d.strName;
    if (!d.strExAddress.empty()) {
      r.strAddress = d.strExAddress;
      r.strAddressType = u"EX";
    } else {
      r.strAddress = d.strSmtp;
      r.strAddressType = u"SMTP";
    }
    if (d.bRoom) {
      r.nType = olResource;
    }
  };
  const size_t lt = text.find(u'<');
  const size_t gt = text.rfind(u'>');
  // For "Desk <a@b>", lt is 5 and gt is 9, so the address is the 3 characters from position 6 and
  // the name is "Desk" once its trailing space is gone. Text whose brackets are missing or
  // reversed goes on to the tests below.
  if (lt != std::u16string::npos && gt != std::u16string::npos && gt > lt) {
    std::u16string name = text.substr(0, lt);
    while (!name.empty() && name.back() == u' ') {
      name.pop_back();
    }
    const std::u16string addr = text.substr(lt + 1, gt - lt - 1);
    if (const DirectoryEntry* d = byAddress(addr)) {
      fromEntry(*d);
    } else {
      r.strAddress = addr;
      // rfind with position 0 can match only at the beginning, so this tests for a prefix.
      r.strAddressType = addr.rfind(u"/o=", 0) == 0 ? u"EX" : u"SMTP";
    }
    // Must come after fromEntry, which sets the directory's name: a name the user typed takes
    // precedence over it.
    if (!name.empty()) {
      r.strName = name;
    }
    return r;
  }
  if (const DirectoryEntry* d = byAddress(text)) {
    fromEntry(*d);
    return r;
  }
  if (text.find(u'@') != std::u16string::npos) {
    r.strAddress = text;
    r.strAddressType = u"SMTP";
    return r;
  }
  if (text.rfind(u"/o=", 0) == 0) {
    r.strAddress = text;
    r.strAddressType = u"EX";
    return r;
  }
  // The first entry with the name is taken when several share it.
  for (const auto& d : dir) {
    if (EqualNoCase(d.strName, text)) {
      fromEntry(d);
      return r;
    }
  }
  // The empty address type marks the recipient as unresolved; get_AddressEntry and GetOrganizer
  // answer null for it.
  return r;
}

// Keeps a collection's element objects one per element of the item: elements past the end let
// go of the item (a caller may still hold them), new ones are made for the new positions.
template <class TElement>
void SyncElements(std::vector<CComPtr<CComObject<TElement>>>& vecItems,
                  CAppointment* pItem,
                  uint64_t nGeneration,
                  size_t nCount) {
  while (vecItems.size() > nCount) {
    vecItems.back()->m_pItem = nullptr;
    vecItems.pop_back();
  }
  while (vecItems.size() < nCount) {
    auto sp = Make<TElement>();
    if (!sp) {
      // Callers must be prepared for the exception; the objects added so far stay valid.
      throw std::bad_alloc();
    }
    sp->m_nGeneration = nGeneration;
    sp->m_pItem = pItem;
    sp->m_nIndex = vecItems.size();
    vecItems.push_back(sp);
  }
}

// Removes element i and its object; the object a caller may still hold lets go of the item, and
// the later objects move up one place.
template <class TData, class TElement>
void EraseElement(std::vector<TData>& vecData,
                  std::vector<CComPtr<CComObject<TElement>>>& vecItems,
                  size_t i) {
  vecData.erase(vecData.begin() + static_cast<ptrdiff_t>(i));
  vecItems[i]->m_pItem = nullptr;
  vecItems.erase(vecItems.begin() + static_cast<ptrdiff_t>(i));
  for (size_t k = i; k < vecItems.size(); ++k) {
    vecItems[k]->m_nIndex = k;
  }
}

}  // namespace

void CRecipientsObj::Sync() {
  if (m_pItem) {
    SyncElements(m_vecItems, m_pItem, m_nGeneration, m_pItem->m_data.vecRecipients.size());
  }
}

STDMETHODIMP CRecipientsObj::get_Count(LONG* p) {
  if (!p) {
    return E_POINTER;
  }
  if (!m_pItem) {
    return E_UNEXPECTED;
  }
  *p = static_cast<LONG>(m_pItem->m_data.vecRecipients.size());
  return S_OK;
}

STDMETHODIMP CRecipientsObj::Item(VARIANT Index, Recipient** pp) {
  if (!pp) {
    return E_POINTER;
  }
  *pp = nullptr;
  if (!m_pItem) {
    return E_UNEXPECTED;
  }
  MC_TRY
  Sync();
  const LONG n = IndexOf(Index);
  if (n < 1 || n > static_cast<LONG>(m_vecItems.size())) {
    // An index out of range, counted from 1, gives S_OK and a null object; Remove answers
    // DISP_E_BADINDEX instead.
    return S_OK;
  }
  return RetItf(pp, static_cast<Recipient*>(m_vecItems[static_cast<size_t>(n - 1)].p));
  MC_CATCH
}

STDMETHODIMP CRecipientsObj::Add(BSTR Name, Recipient** pp) {
  if (pp) {
    *pp = nullptr;
  }
  MC_CORE_OR_FAIL();
  if (!m_pItem) {
    return E_UNEXPECTED;
  }
  const std::u16string text = Str(Name);
  if (text.empty()) {
    return E_INVALIDARG;
  }
  MC_TRY
  m_pItem->m_data.vecRecipients.push_back(ParseRecipient(pCore, text));
  m_pItem->Touched(u"Recipients");
  Sync();
  return pp ? RetItf(pp, static_cast<Recipient*>(m_vecItems.back().p)) : S_OK;
  MC_CATCH
}

STDMETHODIMP CRecipientsObj::Remove(LONG Index) {
  if (!m_pItem) {
    return E_UNEXPECTED;
  }
  auto& v = m_pItem->m_data.vecRecipients;
  if (Index < 1 || Index > static_cast<LONG>(v.size())) {
    return DISP_E_BADINDEX;
  }
  MC_TRY
  Sync();
  EraseElement(v, m_vecItems, static_cast<size_t>(Index - 1));
  m_pItem->Touched(u"Recipients");
  return S_OK;
  MC_CATCH
}

// Looked up on each call because the vector may move its elements when it grows, so the pointer
// must not be kept. A result that is not null also means m_pItem is set, which the setters rely
// on.
RecipientData* CRecipientObj::Data() {
  if (!m_pItem || m_nIndex >= m_pItem->m_data.vecRecipients.size()) {
    return nullptr;
  }
  return &m_pItem->m_data.vecRecipients[m_nIndex];
}

STDMETHODIMP CRecipientObj::get_Name(BSTR* p) {
  RecipientData* r = Data();
  return r ? RetBstr(p, r->strName) : E_UNEXPECTED;
}

STDMETHODIMP CRecipientObj::get_Address(BSTR* p) {
  RecipientData* r = Data();
  return r ? RetBstr(p, r->strAddress) : E_UNEXPECTED;
}

STDMETHODIMP CRecipientObj::get_Type(LONG* p) {
  if (!p) {
    return E_POINTER;
  }
  RecipientData* r = Data();
  if (!r) {
    return E_UNEXPECTED;
  }
  *p = r->nType;
  return S_OK;
}

STDMETHODIMP CRecipientObj::put_Type(LONG n) {
  RecipientData* r = Data();
  if (!r) {
    return E_UNEXPECTED;
  }
  if (n < olOrganizer || n > olResource) {
    return E_INVALIDARG;
  }
  r->nType = n;
  m_pItem->Touched(u"Recipients");
  return S_OK;
}

STDMETHODIMP CRecipientObj::get_Sendable(VARIANT_BOOL* p) {
  if (!p) {
    return E_POINTER;
  }
  RecipientData* r = Data();
  if (!r) {
    return E_UNEXPECTED;
  }
  *p = r->bSendable ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CRecipientObj::put_Sendable(VARIANT_BOOL b) {
  RecipientData* r = Data();
  if (!r) {
    return E_UNEXPECTED;
  }
  r->bSendable = b != VARIANT_FALSE;
  return S_OK;
}

STDMETHODIMP CRecipientObj::get_AddressEntry(AddressEntry** pp) {
  if (!pp) {
    return E_POINTER;
  }
  *pp = nullptr;
  RecipientData* r = Data();
  if (!r) {
    return E_UNEXPECTED;
  }
  if (r->strAddressType.empty()) {
    return S_OK;
  }
  MC_TRY
  if (!m_spEntry) {
    m_spEntry = Make<CAddressEntryObj>();
    if (!m_spEntry) {
      return E_OUTOFMEMORY;
    }
    m_spEntry->m_nGeneration = m_nGeneration;
  }
  m_spEntry->m_strName = r->strName;
  m_spEntry->m_strAddress = r->strAddress;
  m_spEntry->m_strType = r->strAddressType;
  return RetItf(pp, static_cast<AddressEntry*>(m_spEntry.p));
  MC_CATCH
}

// ---------------------------------------------------------------------------------------------
// User properties: named properties of the public strings set that the item lists.

std::vector<NamedPropData*> CUserPropertiesObj::List() {
  std::vector<NamedPropData*> v;
  if (m_pItem) {
    for (auto& n : m_pItem->m_data.vecNamed) {
      if (n.bUserProperty) {
        v.push_back(&n);
      }
    }
  }
  return v;
}

// The map key is in lower case, so spellings that differ in ASCII case share one object. The map
// owns the object and the returned pointer is borrowed.
CUserPropertyObj* CUserPropertiesObj::ObjectFor(const std::u16string& strName) {
  const std::u16string key = LowerAscii(strName);
  auto it = m_mapObjects.find(key);
  if (it != m_mapObjects.end()) {
    return it->second;
  }
  auto sp = Make<CUserPropertyObj>();
  if (!sp) {
    throw std::bad_alloc();
  }
  sp->m_nGeneration = m_nGeneration;
  sp->m_pItem = m_pItem;
  sp->m_strName = strName;
  m_mapObjects[key] = sp;
  return sp;
}

STDMETHODIMP CUserPropertiesObj::get_Count(LONG* p) {
  if (!p) {
    return E_POINTER;
  }
  if (!m_pItem) {
    return E_UNEXPECTED;
  }
  MC_TRY
  *p = static_cast<LONG>(List().size());
  return S_OK;
  MC_CATCH
}

STDMETHODIMP CUserPropertiesObj::Item(VARIANT Index, UserProperty** pp) {
  if (!pp) {
    return E_POINTER;
  }
  *pp = nullptr;
  if (!m_pItem) {
    return E_UNEXPECTED;
  }
  MC_TRY
  if (Index.vt == VT_BSTR) {
    CComVariant none;
    return Find(Index.bstrVal, none, pp);
  }
  auto v = List();
  const LONG n = IndexOf(Index);
  if (n < 1 || n > static_cast<LONG>(v.size())) {
    return S_OK;
  }
  return RetItf(pp, static_cast<UserProperty*>(ObjectFor(v[static_cast<size_t>(n - 1)]->strName)));
  MC_CATCH
}

STDMETHODIMP CUserPropertiesObj::Add(BSTR Name,
                                     OlUserPropertyType Type,
                                     VARIANT,
                                     VARIANT,
                                     UserProperty** pp) {
  if (pp) {
    *pp = nullptr;
  }
  if (!m_pItem) {
    return E_UNEXPECTED;
  }
  const std::u16string name = Str(Name);
  if (name.empty()) {
    return E_INVALIDARG;
  }
  MC_TRY
  for (NamedPropData* n : List()) {
    // Adding a name that is already listed returns the existing property, its type and value
    // unchanged, and raises no event.
    if (EqualNoCase(n->strName, name)) {
      return pp ? RetItf(pp, static_cast<UserProperty*>(ObjectFor(n->strName))) : S_OK;
    }
  }
  // A named property of that name may exist already (written through MAPI): it becomes listed.
  NamedPropData* n = m_pItem->Named(GuidText(PS_PUBLIC_STRINGS), true, name, 0, true);
  n->bUserProperty = true;
  n->nUserType = Type;
  // Type 0 is a property just created, which becomes an empty text. One written through MAPI keeps
  // its type and value.
  if (n->value.nType == 0) {
    n->value.nType = PT_UNICODE;
  }
  m_pItem->Touched(u"UserProperties");
  return pp ? RetItf(pp, static_cast<UserProperty*>(ObjectFor(name))) : S_OK;
  MC_CATCH
}

STDMETHODIMP CUserPropertiesObj::Find(BSTR Name, VARIANT, UserProperty** pp) {
  if (!pp) {
    return E_POINTER;
  }
  *pp = nullptr;
  if (!m_pItem) {
    return E_UNEXPECTED;
  }
  MC_TRY
  const std::u16string name = Str(Name);
  for (NamedPropData* n : List()) {
    if (EqualNoCase(n->strName, name)) {
      return RetItf(pp, static_cast<UserProperty*>(ObjectFor(n->strName)));
    }
  }
  return S_OK;
  MC_CATCH
}

// Deletes the named property itself, not just its place in the list. The object a caller may hold
// is detached, and adding the name again makes a new one.
STDMETHODIMP CUserPropertiesObj::Remove(LONG Index) {
  if (!m_pItem) {
    return E_UNEXPECTED;
  }
  MC_TRY
  auto v = List();
  if (Index < 1 || Index > static_cast<LONG>(v.size())) {
    return DISP_E_BADINDEX;
  }
  NamedPropData* target = v[static_cast<size_t>(Index - 1)];
  // Done before the erase, while target still points at the entry whose name is needed.
  auto it = m_mapObjects.find(LowerAscii(target->strName));
  if (it != m_mapObjects.end()) {
    it->second->m_pItem = nullptr;
    m_mapObjects.erase(it);
  }
  auto& named = m_pItem->m_data.vecNamed;
  named.erase(std::remove_if(named.begin(), named.end(),
                             [&](const NamedPropData& n) { return &n == target; }),
              named.end());
  m_pItem->Touched(u"UserProperties");
  return S_OK;
  MC_CATCH
}

// Found by name, without regard to case, on each call: the entry's place in vecNamed shifts as
// other properties come and go.
NamedPropData* CUserPropertyObj::Data() {
  if (!m_pItem) {
    return nullptr;
  }
  for (auto& n : m_pItem->m_data.vecNamed) {
    if (n.bUserProperty && EqualNoCase(n.strName, m_strName)) {
      return &n;
    }
  }
  return nullptr;
}

STDMETHODIMP CUserPropertyObj::get_Type(OlUserPropertyType* p) {
  if (!p) {
    return E_POINTER;
  }
  NamedPropData* n = Data();
  if (!n) {
    return E_UNEXPECTED;
  }
  *p = static_cast<OlUserPropertyType>(n->nUserType);
  return S_OK;
}

// Values are kept as text and converted to the declared type on reading: yes/no to a boolean, date
// to a DATE, and every type other than text to a double.
STDMETHODIMP CUserPropertyObj::get_Value(VARIANT* p) {
  if (!p) {
    return E_POINTER;
  }
  // Gives the caller an empty VARIANT in case of a later failure; what it held before is not
  // freed.
  VariantInit(p);
  NamedPropData* n = Data();
  if (!n) {
    return E_UNEXPECTED;
  }
  MC_TRY
  CComVariant text(n->value.strText.c_str());
  if (n->nUserType == olText) {
    return text.Detach(p);
  }
  const VARTYPE vt =
      n->nUserType == olYesNo ? VT_BOOL : (n->nUserType == olDateTime ? VT_DATE : VT_R8);
  CComVariant converted;
  if (FAILED(VariantChangeType(&converted, &text, 0, vt))) {
    // Text that does not convert is returned as it is: "12" in a number property gives 12.0, "abc"
    // gives the string.
    return text.Detach(p);
  }
  return converted.Detach(p);
  MC_CATCH
}

STDMETHODIMP CUserPropertyObj::put_Value(VARIANT v) {
  NamedPropData* n = Data();
  if (!n) {
    return E_UNEXPECTED;
  }
  MC_TRY
  CComVariant text;
  // The conversion comes before any write, so a value with no text form leaves the property
  // unchanged. nUserType is not touched, and get_Value converts back by it.
  if (FAILED(VariantChangeType(&text, &v, 0, VT_BSTR))) {
    return DISP_E_TYPEMISMATCH;
  }
  n->value.nType = PT_UNICODE;
  n->value.strText = Str(text.bstrVal);
  m_pItem->Touched(u"UserProperties");
  return S_OK;
  MC_CATCH
}

// ---------------------------------------------------------------------------------------------
// Attachments.

void CAttachmentsObj::Sync() {
  if (m_pItem) {
    SyncElements(m_vecItems, m_pItem, m_nGeneration, m_pItem->m_data.vecAttachments.size());
  }
}

STDMETHODIMP CAttachmentsObj::get_Count(LONG* p) {
  if (!p) {
    return E_POINTER;
  }
  if (!m_pItem) {
    return E_UNEXPECTED;
  }
  *p = static_cast<LONG>(m_pItem->m_data.vecAttachments.size());
  return S_OK;
}

STDMETHODIMP CAttachmentsObj::Item(VARIANT Index, Attachment** pp) {
  if (!pp) {
    return E_POINTER;
  }
  *pp = nullptr;
  if (!m_pItem) {
    return E_UNEXPECTED;
  }
  MC_TRY
  Sync();
  const LONG n = IndexOf(Index);
  if (n < 1 || n > static_cast<LONG>(m_vecItems.size())) {
    return S_OK;
  }
  return RetItf(pp, static_cast<Attachment*>(m_vecItems[static_cast<size_t>(n - 1)].p));
  MC_CATCH
}

// Records a name and a position for the attachment; the file at the source path is not opened
// here.
STDMETHODIMP CAttachmentsObj::Add(VARIANT Source,
                                  VARIANT,
                                  VARIANT Position,
                                  VARIANT DisplayName,
                                  Attachment** pp) {
  if (pp) {
    *pp = nullptr;
  }
  if (!m_pItem) {
    return E_UNEXPECTED;
  }
  MC_TRY
  CComVariant src;
  if (FAILED(VariantChangeType(&src, &Source, 0, VT_BSTR)) || SysStringLen(src.bstrVal) == 0) {
    return E_INVALIDARG;
  }
  AttachmentData a;
  CComVariant name;
  // An optional argument left out by the caller arrives as VT_ERROR, so it counts as absent, like
  // VT_EMPTY. The name is then the last part of the path: "C:\docs\plan.pdf" gives "plan.pdf".
  if (DisplayName.vt != VT_EMPTY && DisplayName.vt != VT_ERROR &&
      SUCCEEDED(VariantChangeType(&name, &DisplayName, 0, VT_BSTR))) {
    a.strDisplayName = Str(name.bstrVal);
  } else {
    const std::u16string path = Str(src.bstrVal);
    const size_t slash = path.find_last_of(u"/\\");
    a.strDisplayName = slash == std::u16string::npos ? path : path.substr(slash + 1);
  }
  // Without a position the attachment goes to the end of the body.
  const LONG pos = (Position.vt == VT_EMPTY || Position.vt == VT_ERROR) ? m_pItem->Doc().Length()
                                                                        : IndexOf(Position);
  a.nPosition = m_pItem->Doc().Clamp(pos < 0 ? 0 : pos);
  m_pItem->m_data.vecAttachments.push_back(a);
  m_pItem->Touched(u"Attachments");
  Sync();
  return pp ? RetItf(pp, static_cast<Attachment*>(m_vecItems.back().p)) : S_OK;
  MC_CATCH
}

STDMETHODIMP CAttachmentsObj::Remove(LONG Index) {
  if (!m_pItem) {
    return E_UNEXPECTED;
  }
  auto& v = m_pItem->m_data.vecAttachments;
  if (Index < 1 || Index > static_cast<LONG>(v.size())) {
    return DISP_E_BADINDEX;
  }
  MC_TRY
  Sync();
  EraseElement(v, m_vecItems, static_cast<size_t>(Index - 1));
  m_pItem->Touched(u"Attachments");
  return S_OK;
  MC_CATCH
}

// Fetched anew by index on each call, as with recipients, because the vector may move its
// elements. Null once the attachment is removed or the item is gone.
AttachmentData* CAttachmentObj::Data() {
  if (!m_pItem || m_nIndex >= m_pItem->m_data.vecAttachments.size()) {
    return nullptr;
  }
  return &m_pItem->m_data.vecAttachments[m_nIndex];
}

STDMETHODIMP CAttachmentObj::get_DisplayName(BSTR* p) {
  AttachmentData* a = Data();
  return a ? RetBstr(p, a->strDisplayName) : E_UNEXPECTED;
}

STDMETHODIMP CAttachmentObj::get_Index(LONG* p) {
  if (!p) {
    return E_POINTER;
  }
  if (!Data()) {
    return E_UNEXPECTED;
  }
  *p = static_cast<LONG>(m_nIndex + 1);
  return S_OK;
}

STDMETHODIMP CAttachmentObj::get_Position(LONG* p) {
  if (!p) {
    return E_POINTER;
  }
  AttachmentData* a = Data();
  if (!a) {
    return E_UNEXPECTED;
  }
  *p = a->nPosition;
  return S_OK;
}

STDMETHODIMP CAttachmentObj::put_Position(LONG n) {
  AttachmentData* a = Data();
  if (!a) {
    return E_UNEXPECTED;
  }
  // A negative position is an error here, while Add takes it as 0. Positions too large are left to
  // Clamp in both.
  if (n < 0) {
    return E_INVALIDARG;
  }
  a->nPosition = m_pItem->Doc().Clamp(n);
  m_pItem->Touched(u"Attachments");
  return S_OK;
}

}  // namespace mailclient
