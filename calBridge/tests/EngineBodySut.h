#pragma once
// The body's model run on the mail client's engine: a new meeting item per case, the user's
// typing on its body or document, another thread holding the clipboard, and the commit as the
// scheduler bridge makes it (its own sequence of notices and copies), through the real
// appointment service. Shared by the property test and its fuzz target.

#include <office/outlook.h>
#include <office/word.h>
#include <win/atl.h>
#include <win/window.h>

#include <algorithm>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "BodyModel.h"
#include "ClipboardText.h"
#include "Engine.h"
#include "MailClient.h"
#include "appointment/AppointmentService.h"
#include "body/WordEditor.h"
#include "bridge/ToviSchedulerProxy.h"
#include "common/JsonText.h"
#include "common/RegSettings.h"
#include "global/GlobalInfo.h"

namespace bodymodel {

class CEngineBodySut : public IBodySut {
 public:
  // The client writes what its commands print to out.
  CEngineBodySut(mailclient::CMailClient& client, std::ostringstream& out)
      : m_client(client), m_out(out) {}
  ~CEngineBodySut() override { PutAtTheTop(false); }

  void NewMeeting(bool bPlainEditor, const std::u16string& strBody) override {
    m_client.Core().m_bPlainEditor = bPlainEditor;
    m_nItem = 0;
    if (Run("new meeting \"Property\"")) {
      const std::string out = m_out.str();
      const size_t at = out.find("item ");
      m_nItem = at == std::string::npos ? 0 : std::stoll(out.substr(at + 5));
    }
    if (!strBody.empty()) {
      Item()->put_Body(jvxwin::CComBSTR(strBody.c_str()));
    }
    Run("open " + std::to_string(m_nItem));
    m_bPlainEditor = bPlainEditor;
    m_strId.clear();
  }
  std::u16string Text() override {
    if (m_bPlainEditor) {
      jvxwin::CComBSTR b;
      Item()->get_Body(&b);
      return std::u16string(b ? static_cast<const char16_t*>(b) : u"", b.Length());
    }
    jvxwin::CComPtr<Word::_Document> spDoc = Document();
    jvxwin::CComPtr<Word::Range> sp;
    if (!spDoc || FAILED(spDoc->get_Content(&sp)) || !sp) {
      return u"<no document>";
    }
    jvxwin::CComBSTR b;
    sp->get_Text(&b);
    return std::u16string(b ? static_cast<const char16_t*>(b) : u"", b.Length());
  }
  void Type(size_t nAt, const std::u16string& strText) override {
    if (m_bPlainEditor) {
      std::u16string body = Text();
      body.insert(std::min(nAt, body.size()), strText);
      Item()->put_Body(jvxwin::CComBSTR(body.c_str()));
      return;
    }
    jvxwin::CComPtr<Word::_Document> spDoc = Document();
    jvxwin::CComPtr<Word::Range> sp;
    if (spDoc && SUCCEEDED(spDoc->get_Content(&sp)) && sp) {
      sp->SetRange(static_cast<LONG>(nAt), static_cast<LONG>(nAt));
      sp->InsertAfter(jvxwin::CComBSTR(strText.c_str()));
    }
  }
  void Caret(size_t nAt) override {
    if (!m_bPlainEditor) {
      Run("editor " + std::to_string(m_nItem) + " caret " + std::to_string(nAt) + " " +
          std::to_string(nAt));
    }
  }
  // Written only when it changes (it starts off): each write looks up the desktop's user.
  void PutAtTheTop(bool bTop) override {
    if (bTop != m_bTop) {
      RegWriteDWORD(HKEY_CURRENT_USER, PluginRegistryKey(), u"putInvitationAtTheTop", bTop ? 1 : 0);
      m_bTop = bTop;
    }
  }
  void Cut(size_t nAt, size_t nCount) override {
    if (m_bPlainEditor) {
      std::u16string body = Text();
      body.erase(std::min(nAt, body.size()), nCount);
      Item()->put_Body(jvxwin::CComBSTR(body.c_str()));
      return;
    }
    Run("editor " + std::to_string(m_nItem) + " erase " + std::to_string(nAt) + " " +
        std::to_string(nAt + nCount));
  }
  void Frame(size_t nStart, size_t nEnd, bool bWeb) override {
    jvxwin::CComPtr<Word::_Document> spDoc = Document();
    jvxwin::CComPtr<Word::Bookmarks> spList;
    if (!spDoc || FAILED(spDoc->get_Bookmarks(&spList)) || !spList) {
      return;
    }
    const std::pair<const char16_t*, size_t> marks[] = {
        {bWeb ? u"x_kBegin" : u"MacQvBookmarkBegin", nStart},
        {bWeb ? u"x_kEnd" : u"MacQvBookmarkEnd", nEnd}};
    for (const auto& [szName, nAt] : marks) {
      jvxwin::CComPtr<Word::Bookmark> sp;
      if (SUCCEEDED(spList->Add(jvxwin::CComBSTR(szName), nullptr, &sp)) && sp) {
        sp->put_Start(static_cast<LONG>(nAt));
        sp->put_End(static_cast<LONG>(nAt));
      }
    }
  }
  void Save() override { Run("save " + std::to_string(m_nItem)); }
  void CloseAndReopen() override {
    Run("close " + std::to_string(m_nItem) + " save");
    Run("open " + std::to_string(m_nItem));
  }
  void DeleteAndStartAgain() override {
    const std::u16string text = Text();
    Run("delete " + std::to_string(m_nItem));
    NewMeeting(m_bPlainEditor, text);
  }
  // The bridge's own writing of the invitation (its warnings recorded as the scheduler would show
  // them), through the real appointment service; every message box of the command is recorded by
  // its text's resource id.
  SCommitSeen Commit(const std::u16string& strSegment,
                     bool bCheckInvitation,
                     bool bClientSchedule,
                     unsigned nSourceType) override {
    SCommitSeen seen;
    jvxwin::CComObject<calbridge::CAppointmentService>* p = nullptr;
    if (FAILED(jvxwin::CComObject<calbridge::CAppointmentService>::CreateInstance(&p))) {
      return seen;
    }
    jvxwin::CComPtr<jvxwin::CComObject<calbridge::CAppointmentService>> sp(p);
    p->Init(Item());
    p->Put_MeetingSourceType(nSourceType);
    const DWORD nClipboard = GetClipboardSequenceNumber();
    jvxwin::ClearMessageBoxHistory();
    Jvx::CStringT<char16_t> strNewId(m_strId.c_str());
    const calbridge::CToviSchedulerProxy::SInvitationCommit commit{bCheckInvitation,
                                                                   bClientSchedule, nSourceType};
    calbridge::CToviSchedulerProxy::CommitInvitation(
        p, Jvx::CStringT<char16_t>(strSegment.c_str()), strNewId, commit,
        [&](UINT nWarning) {
          seen.vecWarnings.push_back(nWarning);
          return true;
        },
        strNewId);
    m_strId = strNewId.GetCData();
    if (strSegment.empty()) {
      m_strId.clear();  // the meeting is gone; a later Add makes a new one
    }
    calbridge::g_Global->GetResDll();
    const CResourceLoader& res = calbridge::g_Global->GetResourceLoader();
    for (const jvxwin::MessageBoxRecord& box : jvxwin::MessageBoxHistory()) {
      const Jvx::CStringT<char16_t> text(box.strText.c_str());
      unsigned nId = 0;
      for (unsigned n : notice::kAll) {
        nId = text == res.GetString(n) ? n : nId;
      }
      seen.vecMessages.push_back(nId);
    }
    seen.bClipboardWritten = GetClipboardSequenceNumber() != nClipboard;
    if (seen.bClipboardWritten) {
      seen.strClipboard = calbridgetest::ClipboardText();
    }
    p->Uninit();
    return seen;
  }
  // Another thread holds the clipboard open, as another program does.
  void HoldClipboard(bool bHold) override {
    if (!bHold) {
      m_held.reset();
    } else if (!m_held) {
      m_held.emplace();
    }
  }
  // The kept id as an earlier version wrote it: without the digest of the text it showed.
  void ForgetShownDigest() override {
    Json::Value id;
    if (ParseJsonTextW(Jvx::CStringT<char16_t>(m_strId.c_str()), id) && id.isObject()) {
      id.removeMember(calbridge::CWordEditor::kShownDigest);
      m_strId = WriteCompactJsonW(id).GetCData();
    }
  }

 private:
  bool Run(const std::string& strLine) {
    std::vector<std::string> words;
    std::string error;
    m_out.str("");
    return mailclient::SplitCommandLine(strLine, &words, &error) && m_client.Run(words);
  }
  _AppointmentItem* Item() { return m_client.Core().ItemFor(m_nItem); }
  jvxwin::CComPtr<Word::_Document> Document() {
    jvxwin::CComPtr<_Inspector> spInsp;
    Item()->GetInspector(&spInsp);
    jvxwin::CComPtr<Word::_Document> spDoc;
    calbridge::GetWordDocument(spInsp, &spDoc);
    return spDoc;
  }

  mailclient::CMailClient& m_client;
  std::ostringstream& m_out;
  int64_t m_nItem = 0;
  bool m_bPlainEditor = false;
  bool m_bTop = false;
  std::u16string m_strId;
  std::optional<calbridgetest::CClipboardHeld> m_held;
};

}  // namespace bodymodel
