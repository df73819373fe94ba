// MAPI for the add-in: the item's message (named properties, streams on properties, the store
// entry id) and the session's address book over the store's directory.

#include <algorithm>
#include <cstring>

#include "Engine.h"

namespace mailclient {

namespace {

// Fills property values into one MAPI buffer (texts and bytes linked to it).
class CPropBuffer {
 public:
  // At least one slot is allocated even for a count of zero, so a block is there for
  // MAPIAllocateMore to link to. An allocation failure is thrown as std::bad_alloc, so the buffer
  // belongs between MC_TRY and MC_CATCH like its present uses.
  explicit CPropBuffer(ULONG nCount) {
    if (FAILED(MAPIAllocateBuffer(static_cast<ULONG>(sizeof(SPropValue) * (nCount ? nCount : 1)),
                                  reinterpret_cast<void**>(&m_p)))) {
      throw std::bad_alloc();
    }
    // Zeroing gives a slot that is never set the tag 0 and null pointers instead of stray values.
    std::memset(m_p, 0, sizeof(SPropValue) * (nCount ? nCount : 1));
  }
  // Frees the block together with every text and array linked to it by More. After Detach the
  // pointer is null and nothing is freed here.
  ~CPropBuffer() { MAPIFreeBuffer(m_p); }
  // Hands the block to the caller, who then owns it and frees it with one MAPIFreeBuffer. The
  // indexer and the setters must not be used afterwards, because they write through the pointer
  // that is now null.
  LPSPropValue Detach() {
    LPSPropValue p = m_p;
    m_p = nullptr;
    return p;
  }
  SPropValue& operator[](ULONG i) { return m_p[i]; }

  // Memory from here is linked to the main block and must not be freed on its own. A request for
  // zero bytes is raised to one, so an empty binary value still gets a pointer of its own.
  void* More(size_t cb) {
    void* p = nullptr;
    if (FAILED(MAPIAllocateMore(static_cast<ULONG>(cb ? cb : 1), m_p, &p))) {
      throw std::bad_alloc();
    }
    return p;
  }
  // Copies the text with its terminating zero: "Hi" takes 3 units, 6 bytes.
  LPWSTR Text(const std::u16string& s) {
    auto* p = static_cast<char16_t*>(More((s.size() + 1) * sizeof(char16_t)));
    std::memcpy(p, s.c_str(), (s.size() + 1) * sizeof(char16_t));
    return p;
  }
  // Keeps the property id and replaces the type, so the caller can still tell which tag failed:
  // 0x8005001F becomes 0x8005000A. The error flag is never reset, and GetProps turns it into
  // MAPI_W_ERRORS_RETURNED.
  void SetError(ULONG i, ULONG ulTag, SCODE sc) {
    m_p[i].ulPropTag = CHANGE_PROP_TYPE(ulTag, PT_ERROR);
    m_p[i].Value.err = sc;
    m_bErrors = true;
  }
  void SetText(ULONG i, ULONG ulTag, const std::u16string& s) {
    m_p[i].ulPropTag = CHANGE_PROP_TYPE(ulTag, PT_UNICODE);
    m_p[i].Value.lpszW = Text(s);
  }
  void SetBinary(ULONG i, ULONG ulTag, const std::string& b) {
    m_p[i].ulPropTag = CHANGE_PROP_TYPE(ulTag, PT_BINARY);
    m_p[i].Value.bin.cb = static_cast<ULONG>(b.size());
    m_p[i].Value.bin.lpb = static_cast<BYTE*>(More(b.size()));
    if (!b.empty()) {
      std::memcpy(m_p[i].Value.bin.lpb, b.data(), b.size());
    }
  }
  void SetLong(ULONG i, ULONG ulTag, LONG n) {
    m_p[i].ulPropTag = CHANGE_PROP_TYPE(ulTag, PT_LONG);
    m_p[i].Value.l = n;
  }
  // The pointer array and each text are separate linked pieces, so one free of the main block
  // releases them together.
  void SetTexts(ULONG i, ULONG ulTag, const std::vector<std::u16string>& v) {
    m_p[i].ulPropTag = CHANGE_PROP_TYPE(ulTag, PT_MV_UNICODE);
    m_p[i].Value.MVszW.cValues = static_cast<ULONG>(v.size());
    m_p[i].Value.MVszW.lppszW = static_cast<LPWSTR*>(More(sizeof(LPWSTR) * v.size()));
    for (size_t k = 0; k < v.size(); ++k) {
      m_p[i].Value.MVszW.lppszW[k] = Text(v[k]);
    }
  }
  // Writes the stored value under its own type, whatever type ulTag carries. A caller that asked
  // with PT_UNSPECIFIED therefore learns the real type from the tag in the result.
  void SetData(ULONG i, ULONG ulTag, const PropData& d) {
    switch (d.nType) {
      case PT_UNICODE:
        SetText(i, ulTag, d.strText);
        break;
      case PT_BINARY:
        SetBinary(i, ulTag, d.strBytes);
        break;
      case PT_LONG:
        SetLong(i, ulTag, static_cast<LONG>(d.nValue));
        break;
      case PT_BOOLEAN:
        m_p[i].ulPropTag = CHANGE_PROP_TYPE(ulTag, PT_BOOLEAN);
        m_p[i].Value.b = d.nValue ? 1 : 0;
        break;
      case PT_I8:
        m_p[i].ulPropTag = CHANGE_PROP_TYPE(ulTag, PT_I8);
        m_p[i].Value.li = d.nValue;
        break;
      // A time is held as one 64-bit number and split into the two halves of a FILETIME:
      // 0x0000000100000002 gives high 1 and low 2. DataFromValue joins them again, so both places
      // must change together.
      case PT_SYSTIME:
        m_p[i].ulPropTag = CHANGE_PROP_TYPE(ulTag, PT_SYSTIME);
        m_p[i].Value.ft.dwLowDateTime = static_cast<DWORD>(static_cast<uint64_t>(d.nValue));
        m_p[i].Value.ft.dwHighDateTime = static_cast<DWORD>(static_cast<uint64_t>(d.nValue) >> 32);
        break;
      case PT_MV_UNICODE:
        SetTexts(i, ulTag, d.vecTexts);
        break;
      // This covers type 0 as well, which the message code treats as a property without a value.
      default:
        SetError(i, ulTag, MAPI_E_NOT_FOUND);
    }
  }
  bool Errors() const { return m_bErrors; }

 private:
  LPSPropValue m_p = nullptr;
  bool m_bErrors = false;
};

// A value from what a caller passes in SetProps; false for a type this store does not keep.
bool DataFromValue(const SPropValue& v, PropData* pOut) {
  // The value is built in a local and moved out at the end, so pOut stays untouched when the type
  // is refused. Texts and bytes are copied, so nothing points into the caller's memory afterwards.
  PropData d;
  d.nType = PROP_TYPE(v.ulPropTag);
  switch (d.nType) {
    case PT_UNICODE:
      // A null text is taken as an empty one, here and for each element of a multi-valued text.
      d.strText = v.Value.lpszW ? std::u16string(v.Value.lpszW) : std::u16string();
      break;
    case PT_BINARY:
      d.strBytes.assign(reinterpret_cast<const char*>(v.Value.bin.lpb),
                        v.Value.bin.lpb ? v.Value.bin.cb : 0);
      break;
    case PT_LONG:
      d.nValue = v.Value.l;
      break;
    case PT_BOOLEAN:
      d.nValue = v.Value.b ? 1 : 0;
      break;
    case PT_I8:
      d.nValue = v.Value.li;
      break;
    case PT_SYSTIME:
      // The high half is widened before the shift, since shifting a 32-bit value by 32 is
      // undefined.
      d.nValue = static_cast<int64_t>((static_cast<uint64_t>(v.Value.ft.dwHighDateTime) << 32) |
                                      v.Value.ft.dwLowDateTime);
      break;
    case PT_MV_UNICODE:
      for (ULONG k = 0; k < v.Value.MVszW.cValues; ++k) {
        d.vecTexts.push_back(v.Value.MVszW.lppszW[k] ? v.Value.MVszW.lppszW[k] : u"");
      }
      break;
    default:
      return false;
  }
  *pOut = std::move(d);
  return true;
}

// "{SET}:s:name" or "{SET}:i:id" into its parts.
bool ParseNamedKey(const std::string& key,
                   std::string* pSet,
                   bool* pString,
                   std::u16string* pName,
                   int32_t* pId) {
  // Splits at the first colon, so a name may itself contain colons. For "{S}:i:34049" the colon is
  // at 3, the kind letter at 4, the second colon at 5 and the rest starts at 6. The length test
  // comes first and keeps key[colon + 2] inside the string; "{S}:s:" just passes and yields an
  // empty name.
  const size_t colon = key.find(':');
  if (colon == std::string::npos || colon + 3 > key.size() || key[colon + 2] != ':') {
    return false;
  }
  *pSet = key.substr(0, colon);
  *pString = key[colon + 1] == 's';
  const std::string rest = key.substr(colon + 3);
  if (*pString) {
    *pName = jvxwin::Utf8ToUtf16(rest);
    *pId = 0;
  } else {
    *pId = static_cast<int32_t>(std::strtol(rest.c_str(), nullptr, 10));
  }
  return true;
}

// The inverse of ParseNamedKey; the two must agree on the format, because these keys index the
// store's name table. The caller has to make sure that lpguid, and for MNID_STRING the name, are
// not null, as GetIDsFromNames does.
std::string KeyOf(const MAPINAMEID& n) {
  const std::string set = GuidText(*n.lpguid);
  if (n.ulKind == MNID_STRING) {
    return set + ":s:" + jvxwin::Utf16ToUtf8(jvxwin::View(n.Kind.lpwstrName));
  }
  return set + ":i:" + std::to_string(n.Kind.lID);
}

// The published layout of a store entry id of the mailbox: wrapper, "emsmdb.dll", the wrapped
// mailbox store, then the server and the mailbox's distinguished name as 8-bit texts.
std::string StoreEntryId(const StoreData& store) {
  static const unsigned char kWrapper[16] = {0x38, 0xA1, 0xBB, 0x10, 0x05, 0xE5, 0x10, 0x1A,
                                             0xA1, 0xBB, 0x08, 0x00, 0x2B, 0x2A, 0x56, 0xC2};
  static const unsigned char kMailbox[16] = {0x1B, 0x55, 0xFA, 0x20, 0xAA, 0x66, 0x11, 0xCD,
                                             0x9B, 0xC8, 0x00, 0xAA, 0x00, 0x2F, 0xC4, 0x5A};
  // The fixed part is 60 zero bytes with the known pieces copied to their offsets; gaps such as 20
  // to 21 and 32 to 39 stay zero. The two texts follow, each with its terminating zero, so a
  // server of 3 bytes and an address of 4 give 60 + 4 + 5 = 69 bytes.
  std::string b(60, '\0');
  std::memcpy(&b[4], kWrapper, 16);
  std::memcpy(&b[22], "emsmdb.dll", 10);
  std::memcpy(&b[40], kMailbox, 16);
  b[56] = 0x0C;
  b += jvxwin::Utf16ToUtf8(store.strServer);
  b += '\0';
  b += jvxwin::Utf16ToUtf8(store.owner.strExAddress);
  b += '\0';
  return b;
}

// MAPI_DISTLIST: a distribution list is a container, never a mail user.
constexpr ULONG kObjectTypeDistList = 0x00000008u;

// The value of a directory entry's property; false when it has none.
bool EntryProp(const DirectoryEntry& d, size_t nIndex, ULONG ulTag, CPropBuffer& buf, ULONG i) {
  switch (ulTag) {
    case PR_DISPLAY_NAME_W:
      buf.SetText(i, ulTag, d.strName);
      return true;
    case PR_SMTP_ADDRESS_W:
      if (d.strSmtp.empty()) {
        return false;
      }
      buf.SetText(i, ulTag, d.strSmtp);
      return true;
    case PR_EMAIL_ADDRESS_W:
      // Address and address type make the same choice: with a directory address the pair is that
      // address and "EX", without one it is the SMTP address and "SMTP". Changing one case without
      // the other would give a mismatched pair.
      buf.SetText(i, ulTag, d.strExAddress.empty() ? d.strSmtp : d.strExAddress);
      return true;
    case PR_ADDRTYPE_W:
      buf.SetText(i, ulTag, d.strExAddress.empty() ? u"SMTP" : u"EX");
      return true;
    case PR_EMS_AB_PROXY_ADDRESSES_W:
      if (d.vecProxies.empty()) {
        return false;
      }
      buf.SetTexts(i, ulTag, d.vecProxies);
      return true;
    case PR_OBJECT_TYPE:
      buf.SetLong(i, ulTag, d.bList ? kObjectTypeDistList : MAPI_MAILUSER);
      return true;
    // The id is 8 marker bytes and the entry's position in the directory, lowest byte first:
    // position 261 ends in 05 01 00 00. UserIndex reads it back. As it is a position, an id stays
    // right only while the directory keeps its order.
    case PR_ENTRYID: {
      std::string id("\0\0\0\0JVXU", 8);
      for (int k = 0; k < 4; ++k) {
        id += static_cast<char>((nIndex >> (8 * k)) & 0xFF);
      }
      buf.SetBinary(i, ulTag, id);
      return true;
    }
    default:
      return false;
  }
}

// The length is given because the literal begins with zero bytes, at which a plain C string would
// end. With 8 bytes this id cannot be mistaken for an entry's id of 12.
const std::string kDirectoryEntryId("\0\0\0\0JVXD", 8);

// A user's index from its entry id; -1 for anything else.
long UserIndex(ULONG cb, const BYTE* p) {
  // The length is tested before the bytes are read, so a shorter id is never read past its end.
  // The index is not checked against the directory here; OpenEntry does that.
  if (cb != 12 || !p || std::memcmp(p, "\0\0\0\0JVXU", 8) != 0) {
    return -1;
  }
  return static_cast<long>(p[8] | (p[9] << 8) | (p[10] << 16) |
                           (static_cast<uint32_t>(p[11]) << 24));
}

// Ambiguous name resolution: the whole name, the SMTP address, an address of the proxies (without
// type), or the beginning of the display name, ignoring case.
bool AnrMatches(const DirectoryEntry& d, const std::u16string& text) {
  // An empty text would be a prefix of every name, so it is turned away first and matches nothing.
  const std::u16string t = LowerAscii(text);
  if (t.empty()) {
    return false;
  }
  if (LowerAscii(d.strName).rfind(t, 0) == 0 || LowerAscii(d.strSmtp).rfind(t, 0) == 0) {
    return true;
  }
  if (!d.strExAddress.empty() && LowerAscii(d.strExAddress) == t) {
    return true;
  }
  for (const auto& p : d.vecProxies) {
    const size_t colon = p.find(u':');
    if (colon != std::u16string::npos && LowerAscii(p.substr(colon + 1)) == t) {
      return true;
    }
  }
  return false;
}

// The common read-only IMAPIProp of the address book's objects.
template <class Base>
class CReadOnlyProp : public Base {
 public:
  // Everything but GetProps is answered here, so a derived class supplies GetProps and the methods
  // of its own interface. Attempts to change something get MAPI_E_NO_ACCESS, operations that are
  // not offered get MAPI_E_NO_SUPPORT.
  STDMETHODIMP GetLastError(HRESULT, ULONG, void** pp) override {
    if (pp) {
      *pp = nullptr;
    }
    return MAPI_E_NO_SUPPORT;
  }
  STDMETHODIMP SaveChanges(ULONG) override { return MAPI_E_NO_ACCESS; }
  STDMETHODIMP GetPropList(ULONG, LPSPropTagArray* pp) override {
    if (pp) {
      *pp = nullptr;
    }
    return MAPI_E_NO_SUPPORT;
  }
  STDMETHODIMP OpenProperty(ULONG, LPCIID, ULONG, ULONG, IUnknown** pp) override {
    if (pp) {
      *pp = nullptr;
    }
    return MAPI_E_NO_SUPPORT;
  }
  STDMETHODIMP SetProps(ULONG, LPSPropValue, LPSPropProblemArray* pp) override {
    if (pp) {
      *pp = nullptr;
    }
    return MAPI_E_NO_ACCESS;
  }
  STDMETHODIMP DeleteProps(LPSPropTagArray, LPSPropProblemArray* pp) override {
    if (pp) {
      *pp = nullptr;
    }
    return MAPI_E_NO_ACCESS;
  }
  STDMETHODIMP GetNamesFromIDs(LPSPropTagArray*, LPGUID, ULONG, ULONG*, LPMAPINAMEID**) override {
    return MAPI_E_NO_SUPPORT;
  }
  STDMETHODIMP GetIDsFromNames(ULONG, LPMAPINAMEID*, ULONG, LPSPropTagArray*) override {
    return MAPI_E_NO_SUPPORT;
  }
};

// A directory entry opened by the address book; a distribution list answers no IMailUser.
template <class Itf>
class CDirectoryEntryObj : public CObjectBase, public CReadOnlyProp<Itf> {
 public:
  // Result slot i belongs to requested tag i, and a property the entry lacks becomes a PT_ERROR
  // slot in its place. The call still succeeds then, with the warning MAPI_W_ERRORS_RETURNED, so
  // callers have to look at each slot's type.
  STDMETHODIMP GetProps(LPSPropTagArray lpTags, ULONG, ULONG* pc, LPSPropValue* pp) override {
    if (!lpTags || !pc || !pp) {
      return MAPI_E_INVALID_PARAMETER;
    }
    *pp = nullptr;
    *pc = 0;
    MC_TRY
    CPropBuffer buf(lpTags->cValues);
    for (ULONG i = 0; i < lpTags->cValues; ++i) {
      if (!EntryProp(m_entry, m_nIndex, lpTags->aulPropTag[i], buf, i)) {
        buf.SetError(i, lpTags->aulPropTag[i], MAPI_E_NOT_FOUND);
      }
    }
    *pc = lpTags->cValues;
    // The buffer is detached last, when nothing can throw any more; until then its destructor
    // still frees it.
    const HRESULT hr = buf.Errors() ? MAPI_W_ERRORS_RETURNED : S_OK;
    *pp = buf.Detach();
    return hr;
    MC_CATCH
  }
  // A copy made by OpenEntry, so GetProps answers without going back to the store. Both fields
  // must be set before the object is handed out, since the index goes into the entry id.
  DirectoryEntry m_entry;
  size_t m_nIndex = 0;
};

// The form in which OpenEntry returns an entry that is not a list.
class CMailUserObj : public CDirectoryEntryObj<IMailUser> {
 public:
  JVX_BEGIN_COM_MAP(CMailUserObj)
  JVX_COM_INTERFACE_ENTRY(IMailUser)
  JVX_COM_INTERFACE_ENTRY(IMAPIProp)
  JVX_END_COM_MAP()
};

// Exposes just IMAPIProp, so a caller that queries a distribution list for IMailUser is refused
// and has to go by the object type.
class CDistListObj : public CDirectoryEntryObj<IMAPIProp> {
 public:
  JVX_BEGIN_COM_MAP(CDistListObj)
  JVX_COM_INTERFACE_ENTRY(IMAPIProp)
  JVX_END_COM_MAP()
};

// A view over the store's directory that keeps no rows of its own: columns, restriction and cursor
// are its state, and Rows works out the matching positions on each call. The cursor counts
// matching rows, not directory positions, which is why Restrict sets it back to 0.
class CMapiTableObj : public CObjectBase, public IMAPITable {
 public:
  JVX_BEGIN_COM_MAP(CMapiTableObj)
  JVX_COM_INTERFACE_ENTRY(IMAPITable)
  JVX_END_COM_MAP()
  STDMETHODIMP GetLastError(HRESULT, ULONG, void** pp) override {
    if (pp) {
      *pp = nullptr;
    }
    return MAPI_E_NO_SUPPORT;
  }
  STDMETHODIMP GetRowCount(ULONG, ULONG* p) override {
    if (!p) {
      return MAPI_E_INVALID_PARAMETER;
    }
    *p = static_cast<ULONG>(Rows().size());
    return S_OK;
  }
  // The tags are copied, so the caller may free its array at once. They set the order of the
  // values in each row that QueryRows returns.
  STDMETHODIMP SetColumns(LPSPropTagArray lpTags, ULONG) override {
    if (!lpTags) {
      return MAPI_E_INVALID_PARAMETER;
    }
    MC_TRY
    m_vecColumns.assign(lpTags->aulPropTag, lpTags->aulPropTag + lpTags->cValues);
    return S_OK;
    MC_CATCH
  }
  // A null restriction shows the whole directory again. An unsupported one is refused before any
  // field changes, so the previous restriction and cursor stay in force.
  STDMETHODIMP Restrict(LPSRestriction r, ULONG) override {
    MC_TRY
    if (!r) {
      m_bRestricted = false;
      m_nCursor = 0;
      return S_OK;
    }
    // Only what the directory can answer: ambiguous name resolution on a text.
    if (r->rt != RES_PROPERTY || r->res.resProperty.relop != RELOP_EQ ||
        r->res.resProperty.ulPropTag != PR_ANR_W || !r->res.resProperty.lpProp ||
        PROP_TYPE(r->res.resProperty.lpProp->ulPropTag) != PT_UNICODE ||
        !r->res.resProperty.lpProp->Value.lpszW) {
      return MAPI_E_NO_SUPPORT;
    }
    m_bRestricted = true;
    // Copied as text, because the restriction belongs to the caller and Rows needs it on later
    // calls.
    m_strAnr = r->res.resProperty.lpProp->Value.lpszW;
    m_nCursor = 0;
    return S_OK;
    MC_CATCH
  }
  STDMETHODIMP SeekRow(BOOKMARK bkOrigin, LONG lRowCount, LONG* plSought) override {
    if (bkOrigin != BOOKMARK_BEGINNING) {
      return MAPI_E_NO_SUPPORT;
    }
    const LONG n = static_cast<LONG>(Rows().size());
    // The target is kept within the rows: with 5 rows, 9 becomes 5 (past the last row) and -2
    // becomes 0. plSought receives the clamped position.
    m_nCursor = static_cast<size_t>(std::clamp<LONG>(lRowCount, 0, n));
    if (plSought) {
      *plSought = static_cast<LONG>(m_nCursor);
    }
    return S_OK;
  }
  // Returns up to lRowCount rows from the cursor on; reading backwards with a negative count is
  // refused. At the end the result is S_OK with an empty set, not an error, so a reading loop has
  // to stop at cRows 0.
  STDMETHODIMP QueryRows(LONG lRowCount, ULONG ulFlags, LPSRowSet* pp) override {
    if (!pp || lRowCount < 0) {
      return MAPI_E_INVALID_PARAMETER;
    }
    *pp = nullptr;
    CCore* pCore = Core();
    if (!pCore) {
      return E_UNEXPECTED;
    }
    MC_TRY
    const std::vector<size_t> rows = Rows();
    // The rows are computed afresh, so the cursor is limited again in case fewer match now. With
    // the cursor at 3 of 5 rows and 10 requested, nFrom is 3 and nCount 2; the cursor then moves
    // to 5.
    const size_t nFrom = std::min(m_nCursor, rows.size());
    const size_t nCount = std::min<size_t>(static_cast<size_t>(lRowCount), rows.size() - nFrom);
    LPSRowSet pSet = nullptr;
    if (FAILED(MAPIAllocateBuffer(
            static_cast<ULONG>(sizeof(SRowSet) + sizeof(SRow) * (nCount ? nCount : 1)),
            reinterpret_cast<void**>(&pSet)))) {
      return MAPI_E_NOT_ENOUGH_MEMORY;
    }
    // The count grows after each finished row, so it never covers a row whose properties are not
    // set yet.
    pSet->cRows = 0;
    const auto& dir = pCore->m_store.Data().vecDirectory;
    for (size_t k = 0; k < nCount; ++k) {
      // rows holds directory positions. The position, not the row number, goes to EntryProp, so an
      // entry has the same id in a restricted table as in the full one.
      const size_t idx = rows[nFrom + k];
      const ULONG nCols = static_cast<ULONG>(m_vecColumns.size());
      CPropBuffer buf(nCols);
      for (ULONG c = 0; c < nCols; ++c) {
        if (!EntryProp(dir[idx], idx, m_vecColumns[c], buf, c)) {
          buf.SetError(c, m_vecColumns[c], MAPI_E_NOT_FOUND);
        }
      }
      pSet->aRow[k].ulAdrEntryPad = 0;
      pSet->aRow[k].cValues = nCols;
      // Each row owns a property buffer of its own, separate from the set. The caller has to free
      // each lpProps and then the set, as FreeProws does.
      pSet->aRow[k].lpProps = buf.Detach();
      pSet->cRows = static_cast<ULONG>(k + 1);
    }
    if (!(ulFlags & TBL_NOADVANCE)) {
      m_nCursor = nFrom + nCount;
    }
    *pp = pSet;
    return S_OK;
    MC_CATCH
  }

  // Gives the directory positions that pass the restriction, in directory order. Without a core
  // the list is empty, so GetRowCount then reports 0 rather than an error.
  std::vector<size_t> Rows() const {
    std::vector<size_t> v;
    CCore* pCore = Core();
    if (!pCore) {
      return v;
    }
    const auto& dir = pCore->m_store.Data().vecDirectory;
    for (size_t i = 0; i < dir.size(); ++i) {
      if (!m_bRestricted || AnrMatches(dir[i], m_strAnr)) {
        v.push_back(i);
      }
    }
    return v;
  }

  // These columns are used until the first SetColumns.
  std::vector<ULONG> m_vecColumns = {PR_ENTRYID, PR_DISPLAY_NAME_W, PR_EMAIL_ADDRESS_W};
  bool m_bRestricted = false;
  std::u16string m_strAnr;
  size_t m_nCursor = 0;
};

// The directory as one container: its three properties are fixed here, and the entries are reached
// through the contents table.
class CABContainerObj : public CObjectBase, public CReadOnlyProp<IABContainer> {
 public:
  JVX_BEGIN_COM_MAP(CABContainerObj)
  JVX_COM_INTERFACE_ENTRY(IABContainer)
  JVX_COM_INTERFACE_ENTRY(IMAPIContainer)
  JVX_COM_INTERFACE_ENTRY(IMAPIProp)
  JVX_END_COM_MAP()
  STDMETHODIMP GetProps(LPSPropTagArray lpTags, ULONG, ULONG* pc, LPSPropValue* pp) override {
    if (!lpTags || !pc || !pp) {
      return MAPI_E_INVALID_PARAMETER;
    }
    MC_TRY
    CPropBuffer buf(lpTags->cValues);
    for (ULONG i = 0; i < lpTags->cValues; ++i) {
      const ULONG tag = lpTags->aulPropTag[i];
      if (tag == PR_OBJECT_TYPE) {
        buf.SetLong(i, tag, MAPI_ABCONT);
      } else if (tag == PR_DISPLAY_NAME_W) {
        buf.SetText(i, tag, u"Global Address List");
      } else if (tag == PR_ENTRYID) {
        buf.SetBinary(i, tag, kDirectoryEntryId);
      } else {
        buf.SetError(i, tag, MAPI_E_NOT_FOUND);
      }
    }
    *pc = lpTags->cValues;
    const HRESULT hr = buf.Errors() ? MAPI_W_ERRORS_RETURNED : S_OK;
    *pp = buf.Detach();
    return hr;
    MC_CATCH
  }
  STDMETHODIMP GetContentsTable(ULONG ulFlags, IMAPITable** pp) override {
    if (!pp) {
      return MAPI_E_INVALID_PARAMETER;
    }
    *pp = nullptr;
    if (!(ulFlags & MAPI_UNICODE)) {
      return MAPI_E_BAD_CHARWIDTH;  // the directory's texts are Unicode only
    }
    MC_TRY
    auto sp = Make<CMapiTableObj>();
    if (!sp) {
      return MAPI_E_NOT_ENOUGH_MEMORY;
    }
    // The table takes over the container's generation, as the objects made in OpenEntry take over
    // the address book's. It is set before the table is handed out.
    sp->m_nGeneration = m_nGeneration;
    return RetItf(pp, static_cast<IMAPITable*>(sp.p));
    MC_CATCH
  }
};

}  // namespace

// Entry point to the directory. GetDefaultDir gives the container's id, OpenEntry turns that id or
// an entry's id into an object, and ResolveName replaces typed names by directory entries without
// opening anything.
class CAddrBookObj : public CObjectBase, public CReadOnlyProp<IAddrBook> {
 public:
  JVX_BEGIN_COM_MAP(CAddrBookObj)
  JVX_COM_INTERFACE_ENTRY(IAddrBook)
  JVX_COM_INTERFACE_ENTRY(IMAPIProp)
  JVX_END_COM_MAP()
  STDMETHODIMP GetProps(LPSPropTagArray, ULONG, ULONG* pc, LPSPropValue* pp) override {
    if (pc) {
      *pc = 0;
    }
    if (pp) {
      *pp = nullptr;
    }
    return MAPI_E_NO_SUPPORT;
  }
  STDMETHODIMP OpenEntry(ULONG cbEntryID,
                         LPENTRYID lpEntryID,
                         LPCIID,
                         ULONG,
                         ULONG* pType,
                         IUnknown** pp) override {
    if (!pp) {
      return MAPI_E_INVALID_PARAMETER;
    }
    *pp = nullptr;
    MC_CORE_OR_FAIL();
    MC_TRY
    const BYTE* p = reinterpret_cast<const BYTE*>(lpEntryID);
    // No id means the root, which here is the directory container itself. The size is compared
    // before the bytes, so memcmp reads no more than the caller passed.
    const bool bDirectory =
        !lpEntryID || (cbEntryID == kDirectoryEntryId.size() &&
                       std::memcmp(p, kDirectoryEntryId.data(), cbEntryID) == 0);
    if (bDirectory) {
      auto sp = Make<CABContainerObj>();
      if (!sp) {
        return MAPI_E_NOT_ENOUGH_MEMORY;
      }
      sp->m_nGeneration = m_nGeneration;
      if (pType) {
        *pType = MAPI_ABCONT;
      }
      return RetItf(pp, static_cast<IABContainer*>(sp.p));
    }
    const long idx = UserIndex(cbEntryID, p);
    const auto& dir = pCore->m_store.Data().vecDirectory;
    // Both tests are needed: UserIndex gives -1 for a foreign id, and a well-formed id may still
    // name a position beyond the directory.
    if (idx < 0 || static_cast<size_t>(idx) >= dir.size()) {
      return MAPI_E_UNKNOWN_ENTRYID;
    }
    const DirectoryEntry& entry = dir[static_cast<size_t>(idx)];
    if (entry.bList) {
      auto sp = Make<CDistListObj>();
      if (!sp) {
        return MAPI_E_NOT_ENOUGH_MEMORY;
      }
      sp->m_nGeneration = m_nGeneration;
      sp->m_entry = entry;
      sp->m_nIndex = static_cast<size_t>(idx);
      if (pType) {
        *pType = kObjectTypeDistList;
      }
      return RetItf(pp, static_cast<IMAPIProp*>(sp.p));
    }
    auto sp = Make<CMailUserObj>();
    if (!sp) {
      return MAPI_E_NOT_ENOUGH_MEMORY;
    }
    sp->m_nGeneration = m_nGeneration;
    sp->m_entry = entry;
    sp->m_nIndex = static_cast<size_t>(idx);
    if (pType) {
      *pType = MAPI_MAILUSER;
    }
    return RetItf(pp, static_cast<IMailUser*>(sp.p));
    MC_CATCH
  }
  // Works through the list in place and goes on after a name that fails, so the other names are
  // still resolved. An entry that fails keeps its old properties. The returned code is that of the
  // last failing entry, or S_OK when none failed.
  STDMETHODIMP ResolveName(ULONG_PTR, ULONG ulFlags, LPWSTR, LPADRLIST lpAdrList) override {
    if (!lpAdrList) {
      return MAPI_E_INVALID_PARAMETER;
    }
    if (!(ulFlags & MAPI_UNICODE)) {
      return MAPI_E_BAD_CHARWIDTH;
    }
    MC_CORE_OR_FAIL();
    MC_TRY
    const auto& dir = pCore->m_store.Data().vecDirectory;
    HRESULT hrResult = S_OK;
    for (ULONG e = 0; e < lpAdrList->cEntries; ++e) {
      ADRENTRY& entry = lpAdrList->aEntries[e];
      std::u16string name;
      bool bNamed = false;
      for (ULONG k = 0; k < entry.cValues; ++k) {
        if (entry.rgPropVals && entry.rgPropVals[k].ulPropTag == PR_DISPLAY_NAME_W &&
            entry.rgPropVals[k].Value.lpszW) {
          // Copied, because the array it comes from is freed once the entry is resolved.
          name = entry.rgPropVals[k].Value.lpszW;
          bNamed = true;
        }
      }
      if (!bNamed) {
        continue;  // resolved already, or nothing to resolve
      }
      // An exact name or address first, then the unambiguous beginning of a name.
      std::vector<size_t> exact, partial;
      for (size_t i = 0; i < dir.size(); ++i) {
        // With "Ann" and "Anna" in the directory, "ann" is exact for the first and partial for the
        // second, so the exact match wins and the name resolves. "An" matches both partially and
        // is ambiguous. An exact match also hides the partial ones when there are several exact
        // ones.
        if (EqualNoCase(dir[i].strName, name) || EqualNoCase(dir[i].strSmtp, name) ||
            (!dir[i].strExAddress.empty() && EqualNoCase(dir[i].strExAddress, name))) {
          exact.push_back(i);
        } else if (AnrMatches(dir[i], name)) {
          partial.push_back(i);
        }
      }
      const std::vector<size_t>& found = exact.empty() ? partial : exact;
      if (found.size() != 1) {
        hrResult = found.empty() ? MAPI_E_NOT_FOUND : MAPI_E_AMBIGUOUS_RECIP;
        continue;
      }
      static const ULONG kTags[] = {PR_ENTRYID, PR_DISPLAY_NAME_W, PR_ADDRTYPE_W,
                                    PR_EMAIL_ADDRESS_W, PR_OBJECT_TYPE};
      CPropBuffer buf(5);
      // The result can be ignored here: EntryProp has a value for each of these five tags on any
      // entry, so no slot stays empty. The 5 in the buffer, the loop and cValues must follow the
      // length of kTags.
      for (ULONG k = 0; k < 5; ++k) {
        EntryProp(dir[found[0]], found[0], kTags[k], buf, k);
      }
      // The old array is freed after the new one is complete; an allocation failure before this
      // point leaves the entry as it was. The array must be a MAPI buffer of its own, as the rules
      // for ADRLIST demand, and the caller now owns the new one.
      MAPIFreeBuffer(entry.rgPropVals);
      entry.rgPropVals = buf.Detach();
      entry.cValues = 5;
    }
    return hrResult;
    MC_CATCH
  }
  // Returns a MAPI buffer that the caller frees. OpenEntry recognises these bytes as the directory
  // container.
  STDMETHODIMP GetDefaultDir(ULONG* pcb, LPENTRYID* pp) override {
    if (!pcb || !pp) {
      return MAPI_E_INVALID_PARAMETER;
    }
    void* p = nullptr;
    if (FAILED(MAPIAllocateBuffer(static_cast<ULONG>(kDirectoryEntryId.size()), &p))) {
      return MAPI_E_NOT_ENOUGH_MEMORY;
    }
    std::memcpy(p, kDirectoryEntryId.data(), kDirectoryEntryId.size());
    *pcb = static_cast<ULONG>(kDirectoryEntryId.size());
    *pp = static_cast<LPENTRYID>(p);
    return S_OK;
  }
};

STDMETHODIMP CMapiSessionObj::GetLastError(HRESULT, ULONG, void** pp) {
  if (pp) {
    *pp = nullptr;
  }
  return MAPI_E_NO_SUPPORT;
}

STDMETHODIMP CMapiSessionObj::OpenAddressBook(ULONG_PTR, LPCIID, ULONG, IAddrBook** pp) {
  if (!pp) {
    return MAPI_E_INVALID_PARAMETER;
  }
  *pp = nullptr;
  MC_CORE_OR_FAIL();
  MC_TRY
  auto sp = pCore->New<CAddrBookObj>();
  if (!sp) {
    return MAPI_E_NOT_ENOUGH_MEMORY;
  }
  // Counted once the object exists, so failed attempts are not included.
  ++pCore->m_nAddressBookOpens;
  return RetItf(pp, static_cast<IAddrBook*>(sp.p));
  MC_CATCH
}

// ---------------------------------------------------------------------------------------------
// A stream on a property: the bytes are the property's value once Commit is called.

class CPropStream : public CObjectBase, public IStream {
 public:
  JVX_BEGIN_COM_MAP(CPropStream)
  JVX_COM_INTERFACE_ENTRY(IStream)
  JVX_COM_INTERFACE_ENTRY(ISequentialStream)
  JVX_END_COM_MAP()

  STDMETHODIMP Read(void* pv, ULONG cb, ULONG* pcbRead) override {
    if (!pv && cb) {
      return STG_E_INVALIDPOINTER;
    }
    const size_t n =
        m_nPos < m_strBytes.size() ? std::min<size_t>(cb, m_strBytes.size() - m_nPos) : 0;
    if (n) {
      std::memcpy(pv, m_strBytes.data() + m_nPos, n);
    }
    m_nPos += n;
    if (pcbRead) {
      *pcbRead = static_cast<ULONG>(n);
    }
    return S_OK;
  }
  STDMETHODIMP Write(const void* pv, ULONG cb, ULONG* pcbWritten) override {
    if (pcbWritten) {
      *pcbWritten = 0;
    }
    if (!m_bWritable) {
      return E_ACCESSDENIED;
    }
    if (!pv && cb) {
      return STG_E_INVALIDPOINTER;
    }
    MC_TRY
    if (m_nPos + cb > m_strBytes.size()) {
      m_strBytes.resize(m_nPos + cb);
    }
    if (cb) {
      std::memcpy(&m_strBytes[m_nPos], pv, cb);
    }
    m_nPos += cb;
    if (pcbWritten) {
      *pcbWritten = cb;
    }
    return S_OK;
    MC_CATCH
  }
  STDMETHODIMP Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* pNew) override {
    // -1 marks an unknown origin, since the three known ones give a base of 0 or more.
    int64_t base = origin == STREAM_SEEK_SET   ? 0
                   : origin == STREAM_SEEK_CUR ? static_cast<int64_t>(m_nPos)
                   : origin == STREAM_SEEK_END ? static_cast<int64_t>(m_strBytes.size())
                                               : -1;
    if (base < 0) {
      return STG_E_INVALIDFUNCTION;
    }
    const int64_t pos = base + move.QuadPart;
    if (pos < 0) {
      return STG_E_INVALIDFUNCTION;
    }
    // The position is not limited to the length; Read and Write each deal with a position past the
    // end.
    m_nPos = static_cast<size_t>(pos);
    if (pNew) {
      pNew->QuadPart = static_cast<ULONGLONG>(pos);
    }
    return S_OK;
  }
  STDMETHODIMP SetSize(ULARGE_INTEGER size) override {
    if (!m_bWritable) {
      return E_ACCESSDENIED;
    }
    MC_TRY
    m_strBytes.resize(static_cast<size_t>(size.QuadPart));
    return S_OK;
    MC_CATCH
  }
  STDMETHODIMP CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
    return E_NOTIMPL;
  }
  // The step that carries the bytes into the item. A stream released without Commit leaves the
  // property as it was. The value is then in the item's data and marks it dirty; storing it is up
  // to SaveChanges on the message.
  STDMETHODIMP Commit(DWORD) override {
    if (!m_bWritable) {
      // A read-only stream has nothing to write back, so this counts as success.
      return S_OK;
    }
    if (!m_spMessage || !m_spMessage->m_pItem) {
      return E_UNEXPECTED;
    }
    MC_TRY
    PropData d;
    d.nType = PROP_TYPE(m_ulTag);
    if (d.nType == PT_UNICODE) {
      // An odd last byte cannot be part of the text.
      d.strText.assign(reinterpret_cast<const char16_t*>(m_strBytes.data()), m_strBytes.size() / 2);
    } else {
      d.strBytes = m_strBytes;
    }
    return m_spMessage->WriteValue(m_ulTag, d);
    MC_CATCH
  }
  STDMETHODIMP Revert() override { return S_OK; }
  STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
    return STG_E_INVALIDFUNCTION;
  }
  STDMETHODIMP Stat(STATSTG* p, DWORD) override {
    if (!p) {
      return STG_E_INVALIDPOINTER;
    }
    // With everything cleared the name is null, so a caller that asked for it has nothing to free.
    std::memset(p, 0, sizeof(*p));
    p->type = STGTY_STREAM;
    p->cbSize.QuadPart = m_strBytes.size();
    p->grfMode = m_bWritable ? STGM_READWRITE : STGM_READ;
    return S_OK;
  }
  STDMETHODIMP Clone(IStream** pp) override {
    if (pp) {
      *pp = nullptr;
    }
    return E_NOTIMPL;
  }

  // Holds a reference, so the message lives as long as a stream on it. Its item may still be gone,
  // which is why Commit tests m_pItem too.
  CComPtr<CComObject<CMessageObj>> m_spMessage;
  ULONG m_ulTag = 0;
  // A private copy filled by OpenProperty. Reads, writes and seeks work on it alone, so changes
  // made to the property elsewhere do not show up in an open stream.
  std::string m_strBytes;
  size_t m_nPos = 0;
  bool m_bWritable = false;
};

// ---------------------------------------------------------------------------------------------
// The item's message.

NamedPropData* CMessageObj::NamedById(uint32_t nId) {
  CCore* pCore = Core();
  if (!pCore || !m_pItem || nId < MAPI_FIRST_NAMED_ID) {
    return nullptr;
  }
  // The table maps keys to ids, so finding the key of an id means walking through it. The key's
  // parts then select the property on this item. Null means an id the table does not know or a
  // property the item does not have, and callers have to check for it.
  for (const auto& [key, id] : pCore->m_store.Data().mapNamedIds) {
    if (static_cast<uint32_t>(id) == nId) {
      std::string set;
      bool bString = false;
      std::u16string name;
      int32_t nLid = 0;
      if (!ParseNamedKey(key, &set, &bString, &name, &nLid)) {
        return nullptr;
      }
      return m_pItem->Named(set, bString, name, nLid, false);
    }
  }
  return nullptr;
}

// The common way for SetProps and a stream's Commit to change the item. It changes the data in
// memory and sets the dirty flag; nothing is stored until SaveChanges.
HRESULT CMessageObj::WriteValue(ULONG ulTag, const PropData& value) {
  CCore* pCore = Core();
  if (!pCore || !m_pItem) {
    return E_UNEXPECTED;
  }
  const uint32_t nId = PROP_ID(ulTag);
  // The subject is the one standard property accepted here, and only as Unicode text. With another
  // type it falls through to the refusal below.
  if (nId == PROP_ID(PR_SUBJECT_W) && value.nType == PT_UNICODE) {
    m_pItem->m_data.strSubject = value.strText;
    m_pItem->m_bDirty = true;
    return S_OK;
  }
  if (nId < MAPI_FIRST_NAMED_ID) {
    return MAPI_E_NO_ACCESS;  // the item's other properties go through the object model
  }
  for (const auto& [key, id] : pCore->m_store.Data().mapNamedIds) {
    if (static_cast<uint32_t>(id) == nId) {
      std::string set;
      bool bString = false;
      std::u16string name;
      int32_t nLid = 0;
      if (!ParseNamedKey(key, &set, &bString, &name, &nLid)) {
        return MAPI_E_NOT_FOUND;
      }
      // The last argument is true here and false in NamedById: a write has to obtain the property
      // even if the item does not have it yet, and the result is used without a null check.
      NamedPropData* n = m_pItem->Named(set, bString, name, nLid, true);
      n->value = value;
      m_pItem->m_bDirty = true;
      return S_OK;
    }
  }
  return MAPI_E_NOT_FOUND;  // an id that GetIDsFromNames never gave
}

STDMETHODIMP CMessageObj::GetLastError(HRESULT, ULONG, void** pp) {
  if (pp) {
    *pp = nullptr;
  }
  return MAPI_E_NO_SUPPORT;
}

// Writes the item with the changes gathered by SetProps, DeleteProps and committed streams.
STDMETHODIMP CMessageObj::SaveChanges(ULONG) {
  if (!m_pItem) {
    return E_UNEXPECTED;
  }
  MC_TRY
  return m_pItem->Persist();
  MC_CATCH
}

// Each tag is answered in its own slot, a missing one as PT_ERROR with a warning as the return
// code. Asking for all properties by a null tag list is not supported; GetPropList gives the tags
// to ask for.
STDMETHODIMP CMessageObj::GetProps(LPSPropTagArray lpTags, ULONG, ULONG* pc, LPSPropValue* pp) {
  if (!pc || !pp) {
    return MAPI_E_INVALID_PARAMETER;
  }
  *pc = 0;
  *pp = nullptr;
  MC_CORE_OR_FAIL();
  if (!m_pItem) {
    return E_UNEXPECTED;
  }
  if (!lpTags) {
    return MAPI_E_NO_SUPPORT;
  }
  MC_TRY
  CPropBuffer buf(lpTags->cValues);
  for (ULONG i = 0; i < lpTags->cValues; ++i) {
    const ULONG tag = lpTags->aulPropTag[i];
    const uint32_t id = PROP_ID(tag);
    const uint32_t type = PROP_TYPE(tag);
    if (id >= MAPI_FIRST_NAMED_ID) {
      NamedPropData* n = NamedById(id);
      // PT_UNSPECIFIED accepts whatever type is stored, which makes the tags from GetIDsFromNames
      // usable here as they are. A definite type has to equal the stored one, since no conversion
      // is made. Type 0 means that no value was ever set.
      if (!n || n->value.nType == 0 || (type != PT_UNSPECIFIED && type != n->value.nType)) {
        buf.SetError(i, tag, MAPI_E_NOT_FOUND);
      } else {
        buf.SetData(i, tag, n->value);
      }
    } else if (tag == PR_STORE_ENTRYID) {
      buf.SetBinary(i, tag, StoreEntryId(pCore->m_store.Data()));
    } else if (tag == PR_ENTRYID) {
      // The item's number as 8 bytes, lowest first: 258 gives 02 01 and six zeros. It has no
      // marker bytes and is not an id that the address book could open.
      std::string b(8, '\0');
      for (int k = 0; k < 8; ++k) {
        b[static_cast<size_t>(k)] = static_cast<char>((m_pItem->m_data.nId >> (8 * k)) & 0xFF);
      }
      buf.SetBinary(i, tag, b);
    } else if (tag == PR_SUBJECT_W) {
      buf.SetText(i, tag, m_pItem->m_data.strSubject);
    } else if (tag == PR_OBJECT_TYPE) {
      buf.SetLong(i, tag, MAPI_MESSAGE);
    } else {
      buf.SetError(i, tag, MAPI_E_NOT_FOUND);
    }
  }
  *pc = lpTags->cValues;
  const HRESULT hr = buf.Errors() ? MAPI_W_ERRORS_RETURNED : S_OK;
  *pp = buf.Detach();
  return hr;
  MC_CATCH
}

// Lists the four standard tags GetProps can answer and each named property that has a value on
// this item, with its stored type. Names known to the store but unset on the item are left out. A
// standard property added to GetProps has to be added here as well.
STDMETHODIMP CMessageObj::GetPropList(ULONG, LPSPropTagArray* pp) {
  if (!pp) {
    return MAPI_E_INVALID_PARAMETER;
  }
  *pp = nullptr;
  MC_CORE_OR_FAIL();
  if (!m_pItem) {
    return E_UNEXPECTED;
  }
  MC_TRY
  std::vector<ULONG> tags = {PR_ENTRYID, PR_STORE_ENTRYID, PR_SUBJECT_W, PR_OBJECT_TYPE};
  for (const auto& [key, id] : pCore->m_store.Data().mapNamedIds) {
    if (NamedPropData* n = NamedById(static_cast<uint32_t>(id)); n && n->value.nType) {
      tags.push_back(PROP_TAG(n->value.nType, id));
    }
  }
  LPSPropTagArray p = nullptr;
  if (FAILED(MAPIAllocateBuffer(static_cast<ULONG>(CbNewSPropTagArray(tags.size())),
                                reinterpret_cast<void**>(&p)))) {
    return MAPI_E_NOT_ENOUGH_MEMORY;
  }
  p->cValues = static_cast<ULONG>(tags.size());
  std::copy(tags.begin(), tags.end(), p->aulPropTag);
  *pp = p;
  return S_OK;
  MC_CATCH
}

// Gives a stream over a copy of the property's bytes. With MAPI_CREATE it starts empty, even if a
// value exists; without it, a missing value is an error and an existing one is loaded. The item
// itself does not change before Commit.
STDMETHODIMP CMessageObj::OpenProperty(ULONG ulPropTag,
                                       LPCIID lpiid,
                                       ULONG,
                                       ULONG ulFlags,
                                       IUnknown** pp) {
  if (!pp) {
    return MAPI_E_INVALID_PARAMETER;
  }
  *pp = nullptr;
  MC_CORE_OR_FAIL();
  if (!m_pItem) {
    return E_UNEXPECTED;
  }
  if (!lpiid || !IsEqualIID(*lpiid, IID_IStream)) {
    return MAPI_E_INTERFACE_NOT_SUPPORTED;
  }
  const uint32_t type = PROP_TYPE(ulPropTag);
  // These are the two types Commit can turn back from bytes into a value.
  if (type != PT_UNICODE && type != PT_BINARY) {
    return MAPI_E_NO_SUPPORT;
  }
  MC_TRY
  auto sp = pCore->New<CPropStream>();
  if (!sp) {
    return MAPI_E_NOT_ENOUGH_MEMORY;
  }
  // The cast relies on messages being created as CComObject<CMessageObj>; a message made in
  // another way must not come here.
  sp->m_spMessage = static_cast<CComObject<CMessageObj>*>(this);
  sp->m_ulTag = ulPropTag;
  sp->m_bWritable = (ulFlags & (MAPI_MODIFY | MAPI_CREATE)) != 0;
  const bool bCreate = (ulFlags & MAPI_CREATE) != 0;
  const uint32_t id = PROP_ID(ulPropTag);
  if (id >= MAPI_FIRST_NAMED_ID) {
    NamedPropData* n = NamedById(id);
    // A value of another type counts as missing, since its bytes would be read wrongly under the
    // requested type.
    const bool bHas = n && n->value.nType == type;
    if (!bHas && !bCreate) {
      return MAPI_E_NOT_FOUND;
    }
    if (bHas && !bCreate) {
      if (type == PT_UNICODE) {
        // The text goes in as its UTF-16 bytes without a terminating zero: "Hi" gives 4 bytes.
        // Commit halves the length again.
        sp->m_strBytes.assign(reinterpret_cast<const char*>(n->value.strText.data()),
                              n->value.strText.size() * sizeof(char16_t));
      } else {
        sp->m_strBytes = n->value.strBytes;
      }
    }
  } else if (ulPropTag == PR_SUBJECT_W) {
    if (!bCreate) {
      const auto& s = m_pItem->m_data.strSubject;
      sp->m_strBytes.assign(reinterpret_cast<const char*>(s.data()), s.size() * sizeof(char16_t));
    }
  } else {
    return MAPI_E_NOT_FOUND;
  }
  return RetItf(pp, static_cast<IStream*>(sp.p));
  MC_CATCH
}

// Each value is tried on its own, so one that is refused does not stop those after it. The return
// code is S_OK even then; a caller learns of refusals through the problem array, where each
// problem carries the index of its value.
STDMETHODIMP CMessageObj::SetProps(ULONG c, LPSPropValue lpProps, LPSPropProblemArray* pp) {
  if (pp) {
    *pp = nullptr;
  }
  if (!lpProps && c) {
    return MAPI_E_INVALID_PARAMETER;
  }
  if (!m_pItem) {
    return E_UNEXPECTED;
  }
  MC_TRY
  std::vector<SPropProblem> problems;
  for (ULONG i = 0; i < c; ++i) {
    PropData d;
    HRESULT hr =
        DataFromValue(lpProps[i], &d) ? WriteValue(lpProps[i].ulPropTag, d) : MAPI_E_NO_SUPPORT;
    if (FAILED(hr)) {
      problems.push_back({i, lpProps[i].ulPropTag, hr});
    }
  }
  if (pp && !problems.empty()) {
    LPSPropProblemArray p = nullptr;
    if (SUCCEEDED(MAPIAllocateBuffer(
            static_cast<ULONG>(sizeof(SPropProblemArray) + sizeof(SPropProblem) * problems.size()),
            reinterpret_cast<void**>(&p)))) {
      p->cProblem = static_cast<ULONG>(problems.size());
      std::copy(problems.begin(), problems.end(), p->aProblem);
      *pp = p;
    }
  }
  return S_OK;
  MC_CATCH
}

STDMETHODIMP CMessageObj::DeleteProps(LPSPropTagArray lpTags, LPSPropProblemArray* pp) {
  if (pp) {
    *pp = nullptr;
  }
  if (!lpTags) {
    return MAPI_E_INVALID_PARAMETER;
  }
  if (!m_pItem) {
    return E_UNEXPECTED;
  }
  MC_TRY
  for (ULONG i = 0; i < lpTags->cValues; ++i) {
    // The type in the tag plays no part here. Standard ids, the subject among them, give null from
    // NamedById and are passed over like a property that is not set.
    NamedPropData* n = NamedById(PROP_ID(lpTags->aulPropTag[i]));
    if (!n) {
      continue;  // nothing to delete is no error
    }
    auto& v = m_pItem->m_data.vecNamed;
    // n points into this vector, so the element is recognised by its address. The erase makes n
    // invalid, which is why each round looks its property up again.
    v.erase(std::remove_if(v.begin(), v.end(), [&](const NamedPropData& x) { return &x == n; }),
            v.end());
    m_pItem->m_bDirty = true;
  }
  return S_OK;
  MC_CATCH
}

STDMETHODIMP CMessageObj::GetNamesFromIDs(LPSPropTagArray*,
                                          LPGUID,
                                          ULONG,
                                          ULONG* pc,
                                          LPMAPINAMEID** pp) {
  if (pc) {
    *pc = 0;
  }
  if (pp) {
    *pp = nullptr;
  }
  return MAPI_E_NO_SUPPORT;
}

// Gives one tag per name, in the order of the names. With MAPI_CREATE unknown names may be given
// an id, without it they are just looked up. If the second of two names has no id, its slot is
// PT_ERROR with id 0, the first stays valid and the call returns MAPI_W_ERRORS_RETURNED.
STDMETHODIMP CMessageObj::GetIDsFromNames(ULONG c,
                                          LPMAPINAMEID* names,
                                          ULONG ulFlags,
                                          LPSPropTagArray* pp) {
  if (!pp) {
    return MAPI_E_INVALID_PARAMETER;
  }
  *pp = nullptr;
  MC_CORE_OR_FAIL();
  if (!names || c == 0) {
    return MAPI_E_NO_SUPPORT;  // listing every name is not offered
  }
  MC_TRY
  LPSPropTagArray p = nullptr;
  if (FAILED(MAPIAllocateBuffer(static_cast<ULONG>(CbNewSPropTagArray(c)),
                                reinterpret_cast<void**>(&p)))) {
    return MAPI_E_NOT_ENOUGH_MEMORY;
  }
  p->cValues = c;
  bool bErrors = false;
  for (ULONG i = 0; i < c; ++i) {
    const MAPINAMEID* n = names[i];
    int32_t id = 0;
    // KeyOf reads the set and the name without checking them, so incomplete names are kept away
    // from it and keep the id 0, which counts as not found below.
    if (n && n->lpguid &&
        (n->ulKind == MNID_ID ||
         (n->ulKind == MNID_STRING && n->Kind.lpwstrName && n->Kind.lpwstrName[0]))) {
      id = pCore->m_store.NamedId(KeyOf(*n), (ulFlags & MAPI_CREATE) != 0);
    }
    if (id) {
      // The name table knows no types, so the tag is left without one. The caller puts in the type
      // it wants before SetProps or OpenProperty, which need a definite one.
      p->aulPropTag[i] = PROP_TAG(PT_UNSPECIFIED, id);
    } else {
      p->aulPropTag[i] = PROP_TAG(PT_ERROR, 0);
      bErrors = true;
    }
  }
  if (ulFlags & MAPI_CREATE) {
    pCore->m_store.Save();  // the store's name table persists with the store
  }
  *pp = p;
  return bErrors ? MAPI_W_ERRORS_RETURNED : S_OK;
  MC_CATCH
}

}  // namespace mailclient
