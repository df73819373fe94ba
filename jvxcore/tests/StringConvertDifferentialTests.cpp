// The UTF-8 conversions beside the system's own on generated texts: well-formed runs of every
// length of character, mixed with the ill-formed sequences the system replaces, at lengths on
// both sides of the block steps. Units, count and every unit of the destination past the text
// must be what the system gives.
#include <windows.h>

#include <jvxtest/TempDir.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "jvxkit/JvxStringConvert.h"

namespace {

class StringConvertDifferential : public jvxtest::PrefixTest {};

// The processor's own steps taken or not for a scope, and the choice before put back after it.
class ProcessorSteps {
 public:
  explicit ProcessorSteps(bool bUse) : m_bBefore(jvx_str_convert_processor_steps(bUse)) {}
  ~ProcessorSteps() { jvx_str_convert_processor_steps(m_bBefore); }
  ProcessorSteps(const ProcessorSteps&) = delete;
  ProcessorSteps& operator=(const ProcessorSteps&) = delete;

 private:
  bool m_bBefore;
};

const bool kBothSteps[] = {true, false};

// Pieces a text is made of; the ill-formed ones end a run of the fast steps.
const char* const kGood[] = {
    "a",
    "The quick brown fox ",
    "0123456789abcdef0123456789abcdef",
    "\xC3\xA9",
    "\xC2\x80",
    "\xDF\xBF",
    "\xE0\xA0\x80",
    "\xE4\xBC\x9A\xE8\xAE\xAE",
    "\xED\x9F\xBF",
    "\xEE\x80\x80",
    "\xEF\xBF\xBF",
    "\xF0\x90\x80\x80",
    "\xF0\x9F\x98\x80",
    "\xF4\x8F\xBF\xBF",
    " ",
};
const char* const kBad[] = {
    "\x80",
    "\xBF",
    "\xC0\xAF",
    "\xC1\xBF",
    "\xC3",
    "\xE0\x80\x80",
    "\xE0\x9F\xBF",
    "\xED\xA0\x80",
    "\xED\xBF\xBF",
    "\xE4\xBC",
    "\xF0\x8F\xBF\xBF",
    "\xF4\x90\x80\x80",
    "\xF5\x80\x80\x80",
    "\xFF",
    "\xF0\x9F\x98",
    "\xC3\x28",
};

std::string MakeUtf8(std::mt19937& rng, size_t pieces, int badPercent) {
  std::string s;
  for (size_t i = 0; i < pieces; ++i) {
    if (static_cast<int>(rng() % 100) < badPercent) {
      s += kBad[rng() % std::size(kBad)];
    } else {
      const char* piece = kGood[rng() % std::size(kGood)];
      const size_t repeat = 1 + rng() % 6;
      for (size_t k = 0; k < repeat; ++k) {
        s += piece;
      }
    }
  }
  return s;
}

std::u16string MakeUtf16(std::mt19937& rng, size_t pieces, int badPercent) {
  std::u16string s;
  for (size_t i = 0; i < pieces; ++i) {
    const unsigned kind = rng() % 100;
    const size_t repeat = 1 + rng() % 12;
    for (size_t k = 0; k < repeat; ++k) {
      if (static_cast<int>(kind) < badPercent) {
        s += static_cast<char16_t>(rng() % 2 ? 0xD800 + rng() % 0x400 : 0xDC00 + rng() % 0x400);
      } else if (kind < 40) {
        s += static_cast<char16_t>(0x20 + rng() % 0x5F);
      } else if (kind < 60) {
        s += static_cast<char16_t>(0x80 + rng() % 0x780);
      } else if (kind < 80) {
        const char16_t c = static_cast<char16_t>(0x800 + rng() % 0xF800);
        s += c >= 0xD800 && c < 0xE000 ? u'\uFFFF' : c;
      } else {
        const uint32_t cp = 0x10000 + rng() % 0x100000;
        s += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
        s += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
      }
    }
  }
  return s;
}

// The system's result as jvx_str_convert reports it: a written NUL at the end is not counted.
template <typename T>
size_t Counted(const std::vector<T>& out, int r) {
  return r <= 0 ? 0 : static_cast<size_t>(r) - (out[r - 1] == T(0) ? 1 : 0);
}

void ExpectSameAsSystem(const std::string& s, size_t room) {
  std::vector<char16_t> ours(room + 8, u'\x7f');
  std::vector<char16_t> sys(ours);
  const size_t n = jvx_str_convert(CP_UTF8, ours.data(), room, s.data(), s.size());
  const int r = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), sys.data(),
                                    static_cast<int>(room));
  ASSERT_GT(r, 0);
  EXPECT_EQ(n, Counted(sys, r)) << s.size() << " bytes into " << room;
  EXPECT_EQ(ours, sys) << s.size() << " bytes into " << room;
}

void ExpectSameAsSystem(const std::u16string& w, size_t room) {
  std::vector<char> ours(room + 8, '\x7f');
  std::vector<char> sys(ours);
  const size_t n = jvx_str_convert(CP_UTF8, ours.data(), room, w.data(), w.size());
  const int r = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), sys.data(),
                                    static_cast<int>(room), nullptr, nullptr);
  ASSERT_GT(r, 0);
  EXPECT_EQ(n, Counted(sys, r)) << w.size() << " units into " << room;
  EXPECT_EQ(ours, sys) << w.size() << " units into " << room;
}

struct Mix {
  const char* name;
  size_t maxPieces;
  int badPercent;
};

const Mix kMixes[] = {{"short well-formed", 6, 0},
                      {"long well-formed", 80, 0},
                      {"long, now and then ill-formed", 80, 2},
                      {"short, often ill-formed", 8, 30}};

}  // namespace

TEST_F(StringConvertDifferential, Utf8ToUtf16LikeTheSystem) {
  for (const bool bProcessor : kBothSteps) {
    const ProcessorSteps steps(bProcessor);
    std::mt19937 rng(20261217);
    for (const Mix& mix : kMixes) {
      SCOPED_TRACE(testing::Message() << mix.name << (bProcessor ? "" : ", portable steps"));
      for (int round = 0; round < 300; ++round) {
        const std::string s = MakeUtf8(rng, 1 + rng() % mix.maxPieces, mix.badPercent);
        // The converters' room (a unit per byte) and one more; a unit less takes the bounded
        // way.
        ExpectSameAsSystem(s, s.size());
        ExpectSameAsSystem(s, s.size() + 1);
        if (HasFatalFailure()) {
          return;
        }
      }
    }
  }
}

TEST_F(StringConvertDifferential, Utf16ToUtf8LikeTheSystem) {
  std::mt19937 rng(17122026);
  for (const Mix& mix : kMixes) {
    SCOPED_TRACE(mix.name);
    for (int round = 0; round < 300; ++round) {
      const std::u16string w = MakeUtf16(rng, 1 + rng() % mix.maxPieces, mix.badPercent);
      // Three bytes a unit is the least room of the unbounded way; the converters give four.
      ExpectSameAsSystem(w, 3 * w.size());
      ExpectSameAsSystem(w, 4 * w.size());
      if (HasFatalFailure()) {
        return;
      }
    }
  }
}

// Every split of an ASCII or a two-byte block by one other character, at every place: the block
// steps must neither lose the text before it nor leave their wider stores behind.
TEST_F(StringConvertDifferential, OtherCharacterAtEveryPlaceOfALongText) {
  const char* const others[] = {"\xC3\xA9", "\xE4\xBC\x9A", "\xF0\x9F\x98\x80", "\xFF",
                                "\xED\xA0\x80"};
  std::string latin;
  while (latin.size() < 100) {
    latin += "caf\xC3\xA9 \xC3\xA0 ";
  }
  for (const char* other : others) {
    for (size_t at = 0; at < 100; ++at) {
      for (const bool bProcessor : kBothSteps) {
        const ProcessorSteps steps(bProcessor);
        SCOPED_TRACE(bProcessor ? "" : "portable steps");
        std::string s(100, 'x');
        s.insert(at, other);
        ExpectSameAsSystem(s, s.size());
        // In two-byte text, also inside a character: the lead or the byte after it goes astray.
        std::string t = latin;
        t.insert(at, other);
        ExpectSameAsSystem(t, t.size());
      }
      const std::u16string w =
          Jvx::A2BT<CP_UTF8, char, char16_t>(std::string(100, 'y').insert(at, other)).GetCData();
      ExpectSameAsSystem(w, 3 * w.size());
    }
  }
  const char16_t lone[] = {0xD800, 0xDC00, 0xDBFF};
  for (const char16_t unit : lone) {
    for (size_t at = 0; at < 60; ++at) {
      std::u16string w(60, u'z');
      w.insert(at, 1, unit);
      ExpectSameAsSystem(w, 3 * w.size());
    }
  }
}
