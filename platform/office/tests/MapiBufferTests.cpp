/*
 * Checks the MAPI buffer functions and the one-property helper HrGetOneProp. The buffer tests link
 * blocks to a root and to each other and free them through the root alone, and pass null
 * arguments. The helper runs against a small property object that builds its answers with the same
 * allocation functions, so the test also covers how a value and its string are freed together.
 */
#include <office/mapi.h>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// A property object with one string property, enough for the one-property helpers.
class COneProp final : public IMAPIProp {
 public:
  STDMETHODIMP QueryInterface(REFIID, void** ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return 1; }
  STDMETHODIMP_(ULONG) Release() override { return 1; }
  STDMETHODIMP GetLastError(HRESULT, ULONG, void**) override { return MAPI_E_NO_SUPPORT; }
  STDMETHODIMP SaveChanges(ULONG) override { return S_OK; }
  // Answers PR_SUBJECT_W with a string and any other tag with a PT_ERROR value, in one array the
  // caller frees.
  STDMETHODIMP GetProps(LPSPropTagArray tags, ULONG, ULONG* pc, LPSPropValue* pp) override {
    LPSPropValue v = nullptr;
    MAPIAllocateBuffer(sizeof(SPropValue) * tags->cValues, reinterpret_cast<void**>(&v));
    bool bMissing = false;
    for (ULONG i = 0; i < tags->cValues; ++i) {
      if (tags->aulPropTag[i] == PR_SUBJECT_W) {
        v[i].ulPropTag = PR_SUBJECT_W;
        // Six bytes hold two UTF-16 units and the terminating null. Linking the string to v lets
        // one MAPIFreeBuffer of the array free both.
        MAPIAllocateMore(6, v, reinterpret_cast<void**>(&v[i].Value.lpszW));
        std::memcpy(v[i].Value.lpszW, u"hi", 6);
      } else {
        v[i].ulPropTag = CHANGE_PROP_TYPE(tags->aulPropTag[i], PT_ERROR);
        v[i].Value.err = MAPI_E_NOT_FOUND;
        bMissing = true;
      }
    }
    *pc = tags->cValues;
    *pp = v;
    // The warning is a success code, so HrGetOneProp has to look into the value to find the error.
    return bMissing ? MAPI_W_ERRORS_RETURNED : S_OK;
  }
  STDMETHODIMP GetPropList(ULONG, LPSPropTagArray*) override { return MAPI_E_NO_SUPPORT; }
  STDMETHODIMP OpenProperty(ULONG, LPCIID, ULONG, ULONG, IUnknown**) override {
    return MAPI_E_NO_SUPPORT;
  }
  STDMETHODIMP SetProps(ULONG, LPSPropValue, LPSPropProblemArray* pp) override {
    if (pp) {
      *pp = nullptr;
    }
    return S_OK;
  }
  STDMETHODIMP DeleteProps(LPSPropTagArray, LPSPropProblemArray*) override { return S_OK; }
  STDMETHODIMP GetNamesFromIDs(LPSPropTagArray*, LPGUID, ULONG, ULONG*, LPMAPINAMEID**) override {
    return MAPI_E_NO_SUPPORT;
  }
  STDMETHODIMP GetIDsFromNames(ULONG, LPMAPINAMEID*, ULONG, LPSPropTagArray*) override {
    return MAPI_E_NO_SUPPORT;
  }
};

TEST(MapiBuffer, LinkedBlocksGoWithTheirRoot) {
  void* root = nullptr;
  ASSERT_EQ(MAPIAllocateBuffer(16, &root), S_OK);
  void* more = nullptr;
  ASSERT_EQ(MAPIAllocateMore(32, root, &more), S_OK);
  void* more2 = nullptr;
  // Linked to a linked block: still freed with the root.
  ASSERT_EQ(MAPIAllocateMore(8, more, &more2), S_OK);
  // Fills both blocks to their full size, so that a block allocated too small shows up as an
  // overrun.
  std::memset(more, 0xab, 32);
  std::memset(more2, 0xcd, 8);
  EXPECT_EQ(MAPIFreeBuffer(root), static_cast<ULONG>(S_OK));  // ASan reports any leak or overrun
}

TEST(MapiBuffer, BadArgumentsAreRefused) {
  // Starts as a non-null value, so the check below proves that the refused call cleared it.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(MAPIAllocateBuffer(4, nullptr), MAPI_E_INVALID_PARAMETER);
  EXPECT_EQ(MAPIAllocateMore(4, nullptr, &p), MAPI_E_INVALID_PARAMETER);
  EXPECT_EQ(p, nullptr);
  EXPECT_EQ(MAPIFreeBuffer(nullptr), static_cast<ULONG>(S_OK));
}

TEST(MapiBuffer, OnePropertyHelpers) {
  COneProp obj;
  LPSPropValue pv = nullptr;
  ASSERT_EQ(HrGetOneProp(&obj, PR_SUBJECT_W, &pv), S_OK);
  ASSERT_NE(pv, nullptr);
  EXPECT_EQ(std::u16string(pv->Value.lpszW), u"hi");
  MAPIFreeBuffer(pv);
  pv = reinterpret_cast<LPSPropValue>(1);
  // The object returns a buffer with a PT_ERROR value here; the helper must free it, hand back its
  // error code and leave the pointer null.
  EXPECT_EQ(HrGetOneProp(&obj, PR_STORE_ENTRYID, &pv), MAPI_E_NOT_FOUND);
  EXPECT_EQ(pv, nullptr);
}

}  // namespace
