// One text as the meeting client's template-list answer (action 16) to a settings window.
#include <stdlib.h>

#include <memory>

#include "CoreFuzz.h"
#include "settings/DuiSettingWnd.h"
#include "settings/SummaryTemplates.h"

namespace {

CDuiSettingWnd& Window() {
  static std::unique_ptr<CDuiSettingWnd> p = [] {
    corefuzz::Global();
    auto wnd = std::make_unique<CDuiSettingWnd>(u"a@x.com", u"", HostInfo(), 0);
    wnd->m_bMeetingSummaryTemplateSupported = true;
    wnd->m_bAutoMeetingSummarySupported = true;
    // The icon cache is there, so an answer with icons builds a download; a stopped downloader
    // refuses to start it, so no input leaves a thread behind.
    wnd->IconDownloader()->Stop();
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
  wnd.IconDownloader()->Stop();
  if (UnjoinedTemplateIconThreads() != 0) {
    abort();
  }
  return 0;
}
