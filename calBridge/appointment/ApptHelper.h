#pragma once
// The add-in's values on one appointment item: MAPI named properties of the public-strings set
// ("mapi_" + the name), with the older user properties read as a fall-back and moved on the
// next write, and the recorded original start of an exception.

#include <office/outlook.h>
#include <win/atl.h>

#include <cstdint>

#include "jvxkit/JvxString.h"

struct IMessage;

namespace calbridge {

class CApptHelper {
 public:
  explicit CApptHelper(_AppointmentItem* pAppt);
  virtual ~CApptHelper();

  virtual HRESULT SetData(const Jvx::CStringT<char16_t>& strName,
                          const Jvx::CStringT<char16_t>& strValue);
  virtual HRESULT GetData(const Jvx::CStringT<char16_t>& strName, BSTR* pbstrValue);
  virtual HRESULT ResetToviMeetingKey();

  HRESULT SetNamedProperty(const Jvx::CStringT<char16_t>& strName,
                           const Jvx::CStringT<char16_t>& strValue);
  HRESULT GetNamedProperty(const Jvx::CStringT<char16_t>& strName, BSTR* pbstrValue);
  HRESULT DeleteNamedProperty(const Jvx::CStringT<char16_t>& strName);

  HRESULT SetNameValue_OOM(const Jvx::CStringT<char16_t>& strName,
                           const Jvx::CStringT<char16_t>& strValue);
  HRESULT GetNameValue_OOM(const Jvx::CStringT<char16_t>& strName, BSTR* pbstrValue);
  HRESULT FindUserProperty(const Jvx::CStringT<char16_t>& strName, UserProperty** ppProp);
  bool HasUserProperty(const Jvx::CStringT<char16_t>& strName);
  HRESULT RemoveUserProperty(const Jvx::CStringT<char16_t>& strName);

  int64_t GetOriginalDateTimeStamp();

  // The stored property name of a value: for writing, or for reading and deleting.
  static Jvx::CStringT<char16_t> StoredName(const Jvx::CStringT<char16_t>& strName, bool bWrite);

 private:
  HRESULT PropTag(const Jvx::CStringT<char16_t>& strName,
                  bool bWrite,
                  bool bCreate,
                  IMessage** ppMsg,
                  ULONG& ulTag);

  jvxwin::CComPtr<_AppointmentItem> m_spAppt;
};

}  // namespace calbridge
