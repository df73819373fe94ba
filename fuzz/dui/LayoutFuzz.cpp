// A layout read from XML text builds a control tree (or reports why not) and never crashes,
// whatever the elements and attribute values; the tree is laid out once and freed with its
// paint manager, so nothing outlives one input.
#include <UIlib.h>
#include <win/utf.h>

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace DuiLib;

namespace {

// A custom tag as a product layout has one: the builder asks the callback for it.
class CChipCallback : public IDialogBuilderCallback {
 public:
  CControlUI* CreateControl(LPCTSTR pstrClass) override {
    if (CDuiString(pstrClass) == _T("ChipBox")) {
      return new CHorizontalLayoutUI;
    }
    return nullptr;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string xml = jvxwin::Utf8ToUtf16(std::string(reinterpret_cast<const char*>(data), size));
  // Text not starting with '<' is taken for a file name; keep to the text parser.
  const size_t first = xml.find_first_not_of(u" \t\r\n");
  if (first == std::u16string::npos || xml[first] != u'<') {
    xml.insert(0, 1, u'<');
  }

  CChipCallback callback;
  CPaintManagerUI pm;
  CDialogBuilder builder;
  CControlUI* root = builder.Create(xml.c_str(), static_cast<LPCTSTR>(nullptr), &callback, &pm);
  if (root == nullptr) {
    if (builder.GetLastErrorMessage().IsEmpty()) {
      std::abort();  // a layout that gives no tree always says why
    }
    return 0;
  }
  root->SetPos(RECT{0, 0, 400, 300}, false);
  delete root;

  // Building again from the text read last gives the same outcome (own manager: the first
  // one still names the controls just freed).
  CPaintManagerUI pmAgain;
  CControlUI* again = builder.Create(&callback, &pmAgain);
  if (again == nullptr) {
    std::abort();
  }
  delete again;
  return 0;
}
