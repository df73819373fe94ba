// One text as the meeting client's template-list answer (action 16) to a settings window.
#include <stdlib.h>

#include <memory>

#include "CoreFuzz.h"
#include "settings/DuiSettingWnd.h"

namespace {

CDuiSettingWnd& Window() {
  static std::unique_ptr<CDuiSettingWnd> p = [] {
    corefuzz::Global();
    // No temporary folder: no icon cache, so no input starts a download thread.
    unsetenv("TMP");
    auto wnd = std::make_unique<CDuiSettingWnd>(u"a@x.com", u"", HostInfo(), 0);
    wnd->m_bMeetingSummaryTemplateSupported = true;
    wnd->m_bAutoMeetingSummarySupported = true;
    return wnd;
  }();
  return *p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CDuiSettingWnd& wnd = Window();
  wnd.m_bSummaryTemplatesLoaded = false;
  wnd.m_strProfileDefaultTemplateId.clear();
  wnd.m_strMeetingSummaryTemplateId = u"t1";
  const Jvx::CStringT<char16_t> text = corefuzz::Text(data, size);
  wnd.ToviFeedback(16, text.c_str());
  wnd.ApplyCachedTemplateIcons();
  wnd.OnMeetingSummaryTemplateChosen();
  return 0;
}
