// The user's text in the body as a property: a model of the body (the user's lines and the
// add-in's invitation, which the model placed itself) beside the real appointment service on the
// mail client's engine, driven as the scheduler bridge drives it, through generated sequences of
// the user's edits and pastes, Add, updates (a save's and the ribbon command's), Cancel, delete,
// save, close and reopen, an invitation cut out of the body and another tool's replaced, in both
// editors and both forms of the invitation, with invitations an earlier version wrote and with
// the clipboard held by another program.

// First: the model declares how RapidCheck shows its texts.
#include "EngineBodySut.h"
// Then the rest.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ApptHost.h"
#include "common/RegSettings.h"
#include "jvxtest/Property.h"

namespace calbridgetest {
namespace {

using bodymodel::SBodyModel;

class BodyPropertyTest : public ApptHostTest {
 protected:
  void TearDown() override {
    RegWriteDWORD(HKEY_CURRENT_USER, PluginRegistryKey(), u"putInvitationAtTheTop", 0);
    ApptHostTest::TearDown();
  }
};

}  // namespace

// 150 cases of at most 40 commands; RC_PARAMS (e.g. "seed=7 max_success=2000 max_size=40")
// asks for others.
TEST_F(BodyPropertyTest, EveryRoadKeepsTheUsersTextWholeAndOneInvitationOnLinesOfItsOwn) {
  jvxtest::CheckProperty(
      [this] {
        const SBodyModel initial = *bodymodel::GenInitialModel();
        bodymodel::CEngineBodySut engine(*m_pClient, m_out);
        engine.NewMeeting(initial.bPlainEditor, bodymodel::Expected(initial));
        engine.HoldClipboard(initial.bClipboardHeld);
        RC_ASSERT(engine.Text() == bodymodel::Expected(initial));
        bodymodel::SBodySut sut{&engine};
        rc::state::check(initial, sut, bodymodel::GenCommands());
      },
      150, 0, 40);
}

// Shrunk roads of the property, as it printed them, replayed alone: each keeps the body the
// model expects. A document's empty last line below the caret's line stays the user's when the
// invitation is written at the end of the caret's line; text typed right after a plain
// invitation's first letter in a document is inside it, and another invitation copies it whole
// with the notice, while the same invitation replaces nothing and says nothing; Cancel and Delete
// copy it and tell the user. A plain body's whole copy of the invitation is replaced and removed
// with it; when the invitation was cut out, the last of two copies is the add-in's, and another
// invitation, longer or shorter, takes the place of each with the user's line below or between
// them.
TEST_F(BodyPropertyTest, ShrunkRoadsKeepTheBodyTheModelExpects) {
  using namespace bodymodel;
  using Road = std::vector<std::shared_ptr<const Command>>;
  auto foreign = [] {
    auto p = std::make_shared<ReplaceForeign>();
    p->nAt = 0;
    p->nText = 0;
    return p;
  };
  auto typed = [] {
    auto p = std::make_shared<TypeLines>();
    p->vecText = {u"Bring the slides"};
    return p;
  };
  auto add = [](size_t nLine, size_t nOffset, bool bTop) {
    auto p = std::make_shared<Add>();
    p->nLine = nLine;
    p->nOffset = nOffset;
    p->bTop = bTop;
    return p;
  };
  auto typedInside = [](size_t nOffset) {
    auto p = std::make_shared<TypeInInvitation>();
    p->nOffset = nOffset;
    p->strText = u"\u0928\u094B\u091F: \u092C\u0948\u0920\u0915";
    return p;
  };
  auto update = [](int nNext) {
    auto p = std::make_shared<Update>();
    p->nNext = nNext;
    return p;
  };
  auto pastedCopyOf = [](int n) {
    SBodyModel plain;
    plain.bPlainEditor = true;
    auto p = std::make_shared<TypeLines>();
    p->vecText = ShownLines(plain, n);
    return p;
  };
  auto earlierAdd = [] {
    auto p = std::make_shared<Add>();
    p->bTop = true;
    p->bEarlier = true;
    return p;
  };
  auto hold = [] { return std::make_shared<HoldClipboard>(); };
  auto pastedCopy = [&] { return pastedCopyOf(0); };
  auto cut = [] { return std::make_shared<CutInvitation>(); };
  // The invitation cut out and pasted back twice, a line of the user's between the copies.
  auto movedTwice = [] {
    SBodyModel plain;
    plain.bPlainEditor = true;
    auto p = std::make_shared<PasteCopies>();
    p->bCut = true;
    const std::vector<std::u16string> copy = ShownLines(plain, 0);
    p->vecText = copy;
    p->vecText.push_back(u"edl?muid=42");
    p->vecText.insert(p->vecText.end(), copy.begin(), copy.end());
    return p;
  };
  const struct {
    const char* szName;
    bool bHtml;
    Road road;
    bool bPlain = false;
  } rows[] = {
      // An invitation an earlier version wrote, never touched, is no hand edit.
      {"an earlier version's invitation at the top, delete (html)",
       true,
       {earlierAdd(), std::make_shared<Delete>()}},
      // With the clipboard held, an invitation typed into stays, beside the new one or with the
      // meeting removed, and is told.
      {"add at the top, hold the clipboard, type after the first letter, another invitation",
       true,
       {add(0, 0, true), hold(), typedInside(1), update(1)}},
      {"add at the top, type after the first letter, hold the clipboard, delete (text)",
       false,
       {add(0, 0, true), typedInside(1), hold(), std::make_shared<Delete>()}},
      // A removal that finds nothing says that nothing was removed.
      {"add at the top, cut it, delete (text)",
       false,
       {add(0, 0, true), std::make_shared<CutInvitation>(), std::make_shared<Delete>()}},
      // A plain invitation typed into beside a whole copy pasted after: told as without the copy,
      // the copy left as it stands.
      {"a plain body: add, type after the first letter, paste a whole copy above, update",
       false,
       {add(0, 0, true), typedInside(1), pastedCopy(), update(0)},
       true},
      {"a plain body: add, type after the first letter, paste a whole copy above, cancel",
       false,
       {add(0, 0, true), typedInside(1), pastedCopy(), std::make_shared<Cancel>()},
       true},
      // Another tool's text in a plain body with the clipboard held: no copy is claimed.
      {"a plain body: hold the clipboard, a foreign segment", false, {hold(), foreign()}, true},
      {"a foreign segment, lines, delete, add mid-line (text)",
       false,
       {foreign(), typed(), std::make_shared<Delete>(), add(0, 2, false)}},
      {"a foreign segment, lines, delete, add mid-line (html)",
       true,
       {foreign(), typed(), std::make_shared<Delete>(), add(0, 2, false)}},
      {"add at the top, type after the first letter, update",
       false,
       {add(0, 0, true), typedInside(1), update(0)}},
      {"add at the top, type after the first letter, another invitation",
       true,
       {add(0, 0, true), typedInside(1), update(1)}},
      {"add at the top, type after the first letter, cancel (text)",
       false,
       {add(0, 0, true), typedInside(1), std::make_shared<Cancel>()}},
      {"add at the top, type after the first letter, delete (html)",
       true,
       {add(0, 0, true), typedInside(1), std::make_shared<Delete>()}},
      {"a plain body: add, paste a whole copy above, cancel",
       false,
       {add(0, 0, true), pastedCopy(), std::make_shared<Cancel>()},
       true},
      {"a plain body: add, paste a whole copy above, another invitation",
       false,
       {add(0, 0, true), pastedCopy(), update(1)},
       true},
      {"a plain body: a line, add, cut it, paste two copies above, a longer invitation",
       true,
       {typed(), add(0, 0, false), cut(), pastedCopy(), pastedCopy(), update(2)},
       true},
      {"a plain body: a line, add, a longer one, cut it, paste two copies, a shorter one",
       false,
       {typed(), add(0, 0, false), update(2), cut(), pastedCopyOf(2), pastedCopyOf(2), update(0)},
       true},
      {"a plain body: another tool's segment, cut it, paste two copies, a line between, a longer "
       "invitation",
       false,
       {foreign(), movedTwice(), update(2)},
       true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.szName);
    SBodyModel initial;
    initial.bHtml = row.bHtml;
    initial.bPlainEditor = row.bPlain;
    ASSERT_TRUE(rc::state::isValidSequence(row.road, initial));
    CEngineBodySut engine(*m_pClient, m_out);
    engine.NewMeeting(initial.bPlainEditor, Expected(initial));
    SBodySut sut{&engine};
    try {
      rc::state::runAll(row.road, initial, sut);
    } catch (const rc::detail::CaseResult& result) {
      ADD_FAILURE() << result.description;
    }
  }
}

}  // namespace calbridgetest
