/*
 * Plays the appointment service and the ribbon control service in one object, so the code under
 * test can query either interface and reach the same state. A test fills the public fields, runs
 * the code, then reads those fields back. Calls that take text store or compare it as a plain
 * string, and answers go back through one helper that allocates them. Many calls also append their
 * name to one shared list in the order they arrive, so a test can check the sequence as well as
 * the result. Source types, the client-schedule flag and refreshes are kept in fields of their own
 * and do not appear in that list.
 */
#pragma once
// An appointment service over an in-memory item, for the bridge's and the ribbon object's tests:
// every text it answers is set by the test, and every call that changes the item is recorded.

#include <win/atl.h>
#include <win/oleauto.h>

#include <map>
#include <string>
#include <vector>

#include "appointment/CalBridgeInterfaces.h"

namespace calbridgetest {

class CFakeApptService : public jvxwin::CComObjectRoot,
                         public jvxwin::IDispatchImpl<CFakeApptService, IAppointmentService>,
                         public jvxwin::IDispatchImpl<CFakeApptService, IRibbonCtrlService> {
 public:
  // Both service interfaces derive from IDispatch, so a plain entry for it would be ambiguous. The
  // two-argument entry answers IDispatch through the IAppointmentService branch.
  JVX_BEGIN_COM_MAP(CFakeApptService)
  JVX_COM_INTERFACE_ENTRY(IAppointmentService)
  JVX_COM_INTERFACE_ENTRY(IRibbonCtrlService)
  JVX_COM_INTERFACE_ENTRY2(IDispatch, IAppointmentService)
  JVX_END_COM_MAP()

  JVX_BEGIN_DISPATCH_MAP(CFakeApptService)
  JVX_DISPATCH_METHOD(IAppointmentService, 1, GetApptInfo)
  JVX_DISPATCH_METHOD(IRibbonCtrlService, 1, Refresh)
  JVX_END_DISPATCH_MAP()

  // The item.
  std::u16string m_strApptInfo;
  std::u16string m_strLocation;
  std::u16string m_strSubject;
  std::u16string m_strOwner;
  std::u16string m_strInvitees;
  // Starts as an empty JSON array, not as empty text.
  std::u16string m_strRooms = u"[]";
  std::map<std::u16string, std::u16string> m_mapStore;
  // Kept apart from m_mapStore because a missing name is answered differently: GetParentStoreData
  // fails, while GetStoreData succeeds with empty text.
  std::map<std::u16string, std::u16string> m_mapParentStore;
  std::u16string m_strOccurrenceKey;
  std::u16string m_strParentKey;
  HRESULT m_hrOccurrenceKeys = S_OK;
  // The body: the segments written in order (empty text for a removal) and the answers of the
  // segment tests.
  std::vector<std::u16string> m_vecSegments;
  // Grows in step with m_vecSegments, so entry i is the old id handed over with segment i.
  std::vector<std::u16string> m_vecOldIds;
  bool m_bHasWordEditor = false;
  std::u16string m_strNextSegmentId;  // the id the next written segments get, when not empty
  bool m_bCanIdentify = true;
  bool m_bInviteChanged = false;
  bool m_bForeignBodyFound = true;
  // Holds a marker for what was copied, "all" or "segment " plus the id; the system clipboard is
  // not touched.
  std::u16string m_strClipboard;
  std::vector<std::string> m_vecCalls;
  std::vector<UINT> m_vecSourceTypes;
  bool m_bClientSchedule = false;
  int m_nRefresh = 0;
  // Advances on each non-empty commit, even when m_strNextSegmentId supplies the id; removals
  // leave it alone.
  int m_nNextSegment = 1;

  bool Has(const std::u16string& strName) const { return m_mapStore.count(strName) != 0; }
  // Gives empty text for a missing name; use Has to tell a missing name from an empty value.
  std::u16string Value(const std::u16string& strName) const {
    const auto it = m_mapStore.find(strName);
    return it == m_mapStore.end() ? std::u16string() : it->second;
  }
  // Joins the names with commas, for example "StoreData,put_Location", so one comparison checks
  // both the calls and their order.
  std::string Calls() const {
    std::string s;
    for (const std::string& c : m_vecCalls) {
      s += (s.empty() ? "" : ",") + c;
    }
    return s;
  }

  STDMETHODIMP GetApptInfo(BSTR* p) override { return Out(m_strApptInfo, p); }
  // The call is recorded before the empty check, so removals show up in the lists too. A removal
  // returns S_OK without writing pNewId, so the caller's variable keeps what it held.
  STDMETHODIMP CommitCustMailSeg(BSTR bstrSeg, BSTR bstrOldId, BSTR* pNewId) override {
    m_vecCalls.push_back("CommitCustMailSeg");
    m_vecSegments.push_back(Text(bstrSeg));
    m_vecOldIds.push_back(Text(bstrOldId));
    if (Text(bstrSeg).empty()) {
      return S_OK;
    }
    const std::string s = std::to_string(m_nNextSegment++);
    if (!m_strNextSegmentId.empty()) {
      return Out(m_strNextSegmentId, pNewId);
    }
    // The number is plain ASCII digits, so widening char by char is enough. The first commit gives
    // VerAvBookmark_k1 with md5-1, the second k2 with md5-2.
    const std::u16string n(s.begin(), s.end());
    return Out(u"{\"bookmark\":\"VerAvBookmark_k" + n + u"\",\"html\":\"<p>\",\"htmlMd5\":\"md5-" +
                   n + u"\",\"type\":\"tovi\"}\n",
               pNewId);
  }
  // An empty value deletes the entry, so Has turns false after a clear.
  STDMETHODIMP StoreData(BSTR bstrName, BSTR bstrValue) override {
    m_vecCalls.push_back("StoreData");
    if (Text(bstrValue).empty()) {
      m_mapStore.erase(Text(bstrName));
    } else {
      m_mapStore[Text(bstrName)] = Text(bstrValue);
    }
    return S_OK;
  }
  STDMETHODIMP GetStoreData(BSTR bstrName, BSTR* p) override {
    return Out(Value(Text(bstrName)), p);
  }
  STDMETHODIMP MakeUnsaved() override { return S_OK; }
  STDMETHODIMP get_Location(BSTR* p) override { return Out(m_strLocation, p); }
  STDMETHODIMP put_Location(BSTR bstr) override {
    m_vecCalls.push_back("put_Location");
    m_strLocation = Text(bstr);
    return S_OK;
  }
  STDMETHODIMP get_Subject(BSTR* p) override { return Out(m_strSubject, p); }
  STDMETHODIMP put_Subject(BSTR bstr) override {
    m_vecCalls.push_back("put_Subject");
    m_strSubject = Text(bstr);
    return S_OK;
  }
  STDMETHODIMP get_Owner(BSTR* p) override { return Out(m_strOwner, p); }
  STDMETHODIMP GetMeetingRooms(BSTR* p) override { return Out(m_strRooms, p); }
  // The out pointer is nulled before the lookup, so a caller that ignores E_FAIL finds no stale
  // string.
  STDMETHODIMP GetParentStoreData(BSTR bstrName, BSTR* p) override {
    const auto it = m_mapParentStore.find(Text(bstrName));
    if (p) {
      *p = nullptr;
    }
    if (it == m_mapParentStore.end()) {
      return E_FAIL;
    }
    return Out(it->second, p);
  }
  STDMETHODIMP CanIdentifySegment(BSTR, VARIANT_BOOL* p) override {
    *p = m_bCanIdentify ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP IsInviteChanged(BSTR, BSTR, VARIANT_BOOL* p) override {
    *p = m_bInviteChanged ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP CopyToviSegmentToClipboard(BSTR bstrSegId) override {
    m_vecCalls.push_back("CopyToviSegmentToClipboard");
    m_strClipboard = u"segment " + Text(bstrSegId);
    return S_OK;
  }
  STDMETHODIMP CopyAllContentToClipboard() override {
    m_vecCalls.push_back("CopyAllContentToClipboard");
    m_strClipboard = u"all";
    return S_OK;
  }
  STDMETHODIMP GetInvitees(BSTR* p) override { return Out(m_strInvitees, p); }
  // The argument is part of the recorded name only for exactly VARIANT_TRUE; other values give the
  // bare name.
  STDMETHODIMP Put_KeepOldSegment(VARIANT_BOOL b) override {
    m_vecCalls.push_back(b == VARIANT_TRUE ? "Put_KeepOldSegment(true)" : "Put_KeepOldSegment");
    return S_OK;
  }
  STDMETHODIMP Put_IsClientSchedule(VARIANT_BOOL b) override {
    m_bClientSchedule = b != VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP Put_MeetingSourceType(UINT n) override {
    m_vecSourceTypes.push_back(n);
    return S_OK;
  }
  STDMETHODIMP CanIdentifyWebAddinMacPluginBody(VARIANT_BOOL* p) override {
    *p = m_bForeignBodyFound ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP SaveAppintment() override { return S_OK; }
  STDMETHODIMP HasWordEditor(VARIANT_BOOL* p) override {
    *p = m_bHasWordEditor ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  STDMETHODIMP ResetMeetingKey() override {
    m_vecCalls.push_back("ResetMeetingKey");
    return S_OK;
  }
  // Both keys are written whatever the result is, so a test can pair a failure code with filled
  // keys.
  STDMETHODIMP GetOccurrenceExceptionToviMeetingKey(BSTR* pKey, BSTR* pParent) override {
    Out(m_strOccurrenceKey, pKey);
    Out(m_strParentKey, pParent);
    return m_hrOccurrenceKeys;
  }
  STDMETHODIMP Refresh() override {
    ++m_nRefresh;
    return S_OK;
  }

 private:
  static std::u16string Text(BSTR bstr) { return bstr ? std::u16string(bstr) : std::u16string(); }
  // Each answer is a fresh BSTR that the caller must free.
  static HRESULT Out(const std::u16string& s, BSTR* p) {
    if (!p) {
      return E_POINTER;
    }
    *p = SysAllocString(s.c_str());
    return S_OK;
  }
};

}  // namespace calbridgetest
