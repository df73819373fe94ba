// Building control trees from layouts: the fixture skin, custom tags, errors, resource layouts.

#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>

#include <win/prefix.h>
#include <win/utf.h>

#include "TestWindow.h"
#include "jvxtest/TempDir.h"

// Turns layout XML into control trees with CDialogBuilder and inspects them by name, class and
// content. The layouts come from the fixture window, from literal strings and from a resource
// package that a separate process builds during the test. A tree built without a window or parent
// is deleted by its test; trees built into a CTestWindow are left to the window. A failed build
// shows as a null root, but the builder's message can be set even when a root is returned, so the
// error cases check both.
extern char** environ;

namespace duitest {
namespace {

using BuilderTest = DuiTest;

TEST_F(BuilderTest, FixtureSkinBuildsWithEveryNamedControlAndTheCustomTag) {
  CTestWindow w;
  ASSERT_NE(nullptr, w.CreatePopup());
  EXPECT_EQ("", w.m_strBuildError);
  // An exact comparison: a built-in tag that landed in this list, or a ChipBox listed twice, would
  // fail it.
  EXPECT_EQ(std::vector<std::string>{"ChipBox"}, w.m_vecCustom);
  const std::pair<const char*, const char*> kNamed[] = {
      {"root", "VerticalLayoutUI"},
      {"title", "LabelUI"},
      {"row_name", "HorizontalLayoutUI"},
      {"lb_name", "LabelUI"},
      {"edit_name", "EditUI"},
      {"chk_password", "CheckBoxUI"},
      {"row_video", "HorizontalLayoutUI"},
      {"opt_video_on", "OptionUI"},
      {"opt_video_off", "OptionUI"},
      {"combo_lang", "ComboUI"},
      {"txt_link", "TextUI"},
      {"chips", "ChipBoxUI"},
      {"spacer", "ControlUI"},
      {"row_buttons", "HorizontalLayoutUI"},
      {"btn_ok", "ButtonUI"},
      {"btn_cancel", "ButtonUI"},
      {"btn_float", "ButtonUI"},
  };
  // GetClass gives the class with its UI suffix, so a tag mapped to the wrong class is caught
  // although the name is found. The manager has to be set on nested controls as well as on the
  // root.
  for (const auto& [name, cls] : kNamed) {
    CControlUI* p = w.m_pm.FindControl(FromUtf8(name));
    ASSERT_NE(nullptr, p) << name;
    EXPECT_EQ(cls, ToUtf8(CDuiString(p->GetClass()).str())) << name;
    EXPECT_EQ(&w.m_pm, p->GetManager()) << name;
  }
  EXPECT_EQ(nullptr, w.m_pm.FindControl(u"no_such_control"));
  // Defaults of the class come before the element's own attributes.
  auto* ok = static_cast<CButtonUI*>(w.m_pm.FindControl(u"btn_ok"));
  EXPECT_EQ(24, ok->GetFixedHeight());
  EXPECT_EQ(0xFF333333u, ok->GetTextColor());
  // The window takes the layout's size; fonts and the image description are kept.
  RECT rc{};
  GetClientRect(w.GetHWND(), &rc);
  EXPECT_EQ(400, rc.right - rc.left);
  EXPECT_EQ(300, rc.bottom - rc.top);
  ASSERT_NE(nullptr, w.m_pm.GetFontInfo(1));
  EXPECT_TRUE(w.m_pm.GetFontInfo(1)->bBold);
  const TDrawInfo& bk = w.m_pm.FindControl(u"chips")->GetBkImageInfo();
  EXPECT_EQ(u"chip.png", bk.sImageName.str());
  EXPECT_EQ(u"KPIMGRES", bk.sResType.str());
  EXPECT_EQ(4, bk.rcCorner.right);
  // Entities of the XML are decoded.
  auto* combo = static_cast<CComboUI*>(w.m_pm.FindControl(u"combo_lang"));
  ASSERT_EQ(3, combo->GetCount());
  EXPECT_EQ(u"Fran\u00e7ais", combo->GetItemAt(2)->GetText().str());
  DestroyWindow(w.GetHWND());
}

struct BadLayout {
  const char* name;
  // Handed to Create as it stands, so it can be a file path instead of markup, as in
  // FileOutsideFolder.
  const char16_t* xml;
  const char* error;  // part of the builder's message
  bool bRoot;         // a root is still built
};
// GoogleTest prints a parameter through this operator; without it a failure would show the bytes
// of the struct.
std::ostream& operator<<(std::ostream& os, const BadLayout& c) {
  return os << c.name;
}

class BuilderErrorTest : public DuiTest, public ::testing::WithParamInterface<BadLayout> {};

TEST_P(BuilderErrorTest, ReportsAndBuildsWhatItCan) {
  CPaintManagerUI pm;
  CDialogBuilder b;
  CControlUI* root = b.Create(GetParam().xml, static_cast<LPCTSTR>(nullptr), nullptr, &pm);
  EXPECT_EQ(GetParam().bRoot, root != nullptr);
  // Checked with and without a root: a skipped child leaves its message behind although the build
  // goes on.
  EXPECT_NE(std::string::npos, ToUtf8(b.GetLastErrorMessage().str()).find(GetParam().error))
      << ToUtf8(b.GetLastErrorMessage().str());
  // Deleting null does nothing, so the cases without a root need no branch. The root goes before
  // pm, which it was built with.
  delete root;
}

// Four cases end without a root: malformed XML, a Window that holds only a Font, an unknown root
// tag and a refused path. In the other two the fault lies below a usable root, which survives.
const BadLayout kBadLayouts[] = {
    {"NotXml", u"<Window><VerticalLayout></Window>", "not well-formed", false},
    {"NoControl", u"<Window size=\"10,10\"><Font id=\"0\" name=\"A\"/></Window>", "no control",
     false},
    {"UnknownRoot", u"<Gadget name=\"x\"/>", "unknown control class Gadget", false},
    {"UnknownChildSkipped", u"<VerticalLayout><Gadget/><Label name=\"a\"/></VerticalLayout>",
     "unknown control class Gadget", true},
    {"ChildOfLeaf", u"<Label><Button/></Label>", "cannot hold Button", true},
    {"FileOutsideFolder", u"../etc/passwd", "refused", false},
};
INSTANTIATE_TEST_SUITE_P(Layouts,
                         BuilderErrorTest,
                         ::testing::ValuesIn(kBadLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BuilderTest, SkippedChildLeavesItsSiblings) {
  CPaintManagerUI pm;
  CDialogBuilder b;
  CControlUI* root = b.Create(
      u"<VerticalLayout><Gadget><Label name=\"inner\"/></Gadget>"
      u"<Label name=\"a\"/></VerticalLayout>",
      static_cast<LPCTSTR>(nullptr), nullptr, &pm);
  ASSERT_NE(nullptr, root);
  auto* c = static_cast<CContainerUI*>(root->GetInterface(u"Container"));
  // The unknown tag takes its whole subtree with it: "inner" is a valid Label but is not lifted
  // into the layout, so only "a" is counted.
  ASSERT_EQ(1, c->GetCount());
  EXPECT_EQ(u"a", c->GetItemAt(0)->GetName().str());
  delete root;
}

TEST_F(BuilderTest, RegisteredPluginControlIsMadeWithoutACallback) {
  CPaintManagerUI::RegisterControl(u"ChipBox", [] { return new CChipBoxUI; });
  CDialogBuilder b;
  CControlUI* root = b.Create(u"<ChipBox name=\"c\"/>");
  // Registering null withdraws the factory. It is done before the assertion that can leave the
  // test early, because the registration is static and would still be there for later tests.
  CPaintManagerUI::RegisterControl(u"ChipBox", nullptr);
  ASSERT_NE(nullptr, root);
  EXPECT_NE(nullptr, root->GetInterface(u"ChipBox"));
  delete root;
  EXPECT_EQ(nullptr, CPaintManagerUI::CreateControl(u"ChipBox"));
}

TEST_F(BuilderTest, SubLayoutIsAddedToItsParentAndInitialised) {
  CTestWindow w;
  ASSERT_NE(nullptr, w.CreatePopup());
  auto* chips =
      static_cast<CContainerUI*>(w.m_pm.FindControl(u"chips")->GetInterface(u"Container"));
  CDialogBuilder b;
  // With a parent as the last argument, Create adds the new root to it, so the button is not
  // deleted here. It must be found by name at once, without a further call to register it.
  CControlUI* chip = b.Create(u"<Button name=\"chip_a\" text=\"Ann\"/>",
                              static_cast<LPCTSTR>(nullptr), &w, &w.m_pm, chips);
  ASSERT_NE(nullptr, chip);
  EXPECT_EQ(1, chips->GetCount());
  EXPECT_EQ(chip, w.m_pm.FindControl(u"chip_a"));
  EXPECT_EQ(chips, chip->GetParent());
  DestroyWindow(w.GetHWND());
}

TEST_F(BuilderTest, TextAndTooltipByName) {
  CTestWindow w;
  ASSERT_NE(nullptr, w.CreatePopup());
  // The result is the control that was found, which tells a caller whether the name exists; an
  // unknown name and a null manager both give null.
  EXPECT_EQ(w.m_pm.FindControl(u"title"), ctrl_SetText(&w.m_pm, u"title", u"Options"));
  EXPECT_EQ(u"Options", w.m_pm.FindControl(u"title")->GetText().str());
  EXPECT_NE(nullptr, ctrl_SetToolTip(&w.m_pm, u"btn_ok", u"Schedule it"));
  EXPECT_EQ(u"Schedule it", w.m_pm.FindControl(u"btn_ok")->GetToolTip().str());
  EXPECT_EQ(nullptr, ctrl_SetText(&w.m_pm, u"missing", u"x"));
  EXPECT_EQ(nullptr, ctrl_SetText(nullptr, u"title", u"x"));
  EXPECT_FALSE(CUIlibApp::IsLogPackage());
  // The setting is stored between two calls of IsLogPackage, so the first answer, false, must not
  // be remembered for the second.
  ASSERT_TRUE(jvxwin::SetSettingBool("duiLogPackage", true));
  EXPECT_TRUE(CUIlibApp::IsLogPackage());
  DestroyWindow(w.GetHWND());
}

// Layouts from a resource package of the test's own, built by the resource builder.
TEST_F(BuilderTest, ResourceLayoutOfTypeXmlInEitherCase) {
  jvxtest::TempDir dir("duires");
  const auto src = dir.path() / "src";
  std::filesystem::create_directories(src / "XML");
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the builder process reads it. The text starts with the three bytes of a UTF-8 byte order mark,
  // which must not disturb the parser. The folder supplies the resource type and the file name the
  // id, 600.
  std::ofstream(src / "XML" / "600.xml", std::ios::binary)
      << "\xEF\xBB\xBF<Window size=\"120,40\"><HorizontalLayout name=\"res_root\">"
         "<Label name=\"res_label\" text=\"from the package\"/></HorizontalLayout></Window>";
  const std::string pkg = (dir.path() / "test.dll").string();
  // The argument array takes pointers to writable characters, so the strings live in locals that
  // stay unchanged until the process has been started.
  std::string builder = KOPRC_BUILDER;
  std::string srcArg = src.string();
  char* argv[] = {builder.data(), srcArg.data(), const_cast<char*>(pkg.c_str()), nullptr};
  pid_t pid = 0;
  // posix_spawn returns an error number instead of setting errno, so 0 means started. The child
  // gets the test's own environment.
  ASSERT_EQ(0, posix_spawn(&pid, builder.c_str(), nullptr, nullptr, argv, environ));
  int status = 0;
  ASSERT_EQ(pid, waitpid(pid, &status, 0));
  // The exit status has a meaning only if the child ended by itself; one killed by a signal has to
  // fail here too.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  const std::u16string path = jvxwin::Utf8ToUtf16(pkg);
  // Loaded as data: the resources can be read, but no code of the package is run.
  HMODULE h = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(nullptr, h);
  for (const char16_t* type : {u"xml", u"XML", u"Xml"}) {
    CPaintManagerUI pm;
    CDialogBuilder b;
    CControlUI* root = b.Create(600u, type, nullptr, &pm, nullptr, h);
    ASSERT_NE(nullptr, root) << ToUtf8(b.GetLastErrorMessage().str());
    EXPECT_EQ(u"res_root", root->GetName().str());
    // The size of the Window element reaches the manager even though no window is attached to it.
    EXPECT_EQ(120, pm.GetInitSize().cx);
    delete root;
  }
  CDialogBuilder missing;
  EXPECT_EQ(nullptr, missing.Create(601u, u"xml", nullptr, nullptr, nullptr, h));
  // The message has to name the id that was not found.
  EXPECT_NE(std::string::npos, ToUtf8(missing.GetLastErrorMessage().str()).find("601"));
  FreeLibrary(h);
}

}  // namespace
}  // namespace duitest
