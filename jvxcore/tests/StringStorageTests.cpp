/*
 * Checks how Jvx::CStringT stores its text, for both char and char16_t: construction, moves,
 * assignment, direct buffer writes, checked access, appending and swapping. The fixture supplies
 * the string type, the matching standard string and a helper that builds expected text from ASCII,
 * so one test body serves both widths. Results are often compared through GetCData(), which takes
 * in the length and inner NULs as well as the characters. A separate test covers destruction
 * through a base pointer.
 */
#include <stdexcept>
#include <utility>

#include "StringTestUtil.h"

using jvxtest::Txt;

// Tests reach S and Std through TestFixture because the base class depends on the type parameter.
// t() stops at the first NUL, so text with inner NULs has to be built with Txt and an explicit
// length.
template <typename T>
class StringStorage : public ::testing::Test {
 protected:
  using S = Jvx::CStringT<T>;
  using Std = std::basic_string<T>;
  static Std t(const char* a) { return Txt<T>(a); }
};
TYPED_TEST_SUITE(StringStorage, jvxtest::UnitTypes);

TYPED_TEST(StringStorage, EmptyFromNullRangeAndDefault) {
  using S = typename TestFixture::S;
  const TypeParam* none = nullptr;
  S a;
  S b(none);
  S c(typename S::Range{});
  // The three ways of making an empty string must agree: c_str() points at a terminator and is not
  // null, even when the source was a null pointer or a default range.
  for (const S* s : {&a, &b, &c}) {
    EXPECT_EQ(s->GetLength(), 0u);
    EXPECT_TRUE(s->IsEmpty());
    ASSERT_NE(s->c_str(), nullptr);
    EXPECT_EQ(*s->c_str(), TypeParam(0));
  }
  EXPECT_TRUE(a == b);
  EXPECT_TRUE(b == c);
  EXPECT_TRUE(Jvx::EMPTY_CASTR.IsEmpty());
  EXPECT_TRUE(Jvx::EMPTY_CSTR.IsEmpty());
  EXPECT_EQ(*Jvx::EMPTY_CSTR.c_str(), u'\0');
}

TYPED_TEST(StringStorage, ConstructionKeepsInnerNulsAndCounts) {
  using S = typename TestFixture::S;
  const auto src = Txt<TypeParam>("a\0bc", 4);
  S withNul(src.data(), 4);
  EXPECT_EQ(withNul.GetLength(), 4u);
  EXPECT_EQ(withNul.GetCData(), src);
  S first2(S(this->t("hello")), 2);
  EXPECT_EQ(first2.GetCData(), this->t("he"));
  S clamped(S(this->t("hi")), 10);  // a count past the length is clamped
  EXPECT_EQ(clamped.GetCData(), this->t("hi"));
  const S text(this->t("range"));
  S fromRange(text.Mid(1, 3));
  EXPECT_EQ(fromRange.GetCData(), this->t("ang"));
}

TYPED_TEST(StringStorage, MoveLeavesSourceEmptyAndSelfAssignmentKeepsText) {
  using S = typename TestFixture::S;
  S a(this->t("a text long enough to live on the heap, not inline"));
  const auto text = a.GetCData();
  S b(std::move(a));
  EXPECT_EQ(a.GetLength(), 0u);
  EXPECT_EQ(b.GetCData(), text);
  S c;
  c = std::move(b);
  EXPECT_EQ(b.GetLength(), 0u);
  EXPECT_EQ(c.GetCData(), text);
  // The alias refers to c itself, which turns the move and the copy below into self-assignments;
  // the text must survive both.
  S& alias = c;
  c = std::move(alias);
  EXPECT_EQ(c.GetCData(), text);
  c = alias;
  EXPECT_EQ(c.GetCData(), text);
  c = c.GetCData();  // its own standard string
  EXPECT_EQ(c.GetCData(), text);
  typename TestFixture::Std moved = this->t("from a standard string, long enough for the heap");
  S d(std::move(moved));
  EXPECT_TRUE(moved.empty());
  EXPECT_EQ(d.GetCData(), this->t("from a standard string, long enough for the heap"));
}

TYPED_TEST(StringStorage, AssignNullKeepsCapacityAndNulUnitHasLengthOne) {
  using S = typename TestFixture::S;
  S s(this->t("a string with some length to it, over the inline buffer"));
  // Assigning null empties the text but keeps the allocation, so the capacity before and after
  // must match. A single NUL unit is different: it is stored as a character and gives length 1.
  const auto cap = s.capacity();
  const TypeParam* none = nullptr;
  s = none;
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(s.capacity(), cap);
  s = TypeParam(0);
  EXPECT_EQ(s.GetLength(), 1u);
  EXPECT_EQ(*s.c_str(), TypeParam(0));
  s = this->t("xyz").c_str();
  s = typename S::Range{};
  EXPECT_TRUE(s.IsEmpty());
  s.Assign(this->t("pq").c_str(), 2);
  EXPECT_EQ(s.GetCData(), this->t("pq"));
  s = s.c_str() + 1;  // a pointer into its own buffer
  EXPECT_EQ(s.GetCData(), this->t("q"));
}

TYPED_TEST(StringStorage, BufferProtocol) {
  using S = typename TestFixture::S;
  S s;
  EXPECT_EQ(s.GetBuffer(), nullptr);
  // GetBuffer(10) on an empty string sets the length to 10 with NULs in place, and ReleaseBuffer()
  // drops the unused ones, so three letters written into ten units leave abc.
  TypeParam* p = s.GetBuffer(10);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(s.GetLength(), 10u);
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_EQ(p[i], TypeParam(0));
  }
  p[0] = TypeParam('a');
  p[1] = TypeParam('b');
  p[2] = TypeParam('c');
  s.ReleaseBuffer();
  EXPECT_EQ(s.GetCData(), this->t("abc"));
  EXPECT_EQ(s.GetBuffer(0), nullptr);
  EXPECT_TRUE(s.IsEmpty());
  s.GetBuffer(4);
  s.ReleaseBuffer();  // nothing written: the NULs go
  EXPECT_TRUE(s.IsEmpty());

  S two(this->t("xy"));
  two.SetLength(5);
  EXPECT_EQ(two.GetCData(), Txt<TypeParam>("xy\0\0\0", 5));
  // resize(1) leaves x, then resize(3) pads two units with the given dash, where SetLength padded
  // with NULs.
  two.resize(1);
  two.resize(3, TypeParam('-'));
  EXPECT_EQ(two.GetCData(), this->t("x--"));
  two.reserve(100);
  EXPECT_GE(two.capacity(), 100u);
  const auto cap = two.capacity();
  two.reserve(1);  // never shrinks
  EXPECT_EQ(two.capacity(), cap);
  EXPECT_EQ(two.GetCData(), this->t("x--"));
}

TYPED_TEST(StringStorage, CheckedAccessRaisesInvalidPosition) {
  using S = typename TestFixture::S;
  S s(this->t("abc"));
  // Index 3 equals the length: GetAt reads the terminator there, while at() and SetAt() below
  // refuse the same index.
  EXPECT_EQ(s.GetAt(3), TypeParam(0));
  EXPECT_EQ(s[1], TypeParam('b'));
  s.SetAt(0, TypeParam('A'));
  s.at(2) = TypeParam('C');
  EXPECT_EQ(s.GetCData(), this->t("AbC"));
  // The unary plus turns the lambdas into plain function pointers, which gives the list one
  // element type. Append and assign fail because position 4 lies past the length 3; append accepts
  // a position equal to the length.
  for (auto fn :
       {+[](S& x) { x.at(3); }, +[](S& x) { x.SetAt(3, TypeParam('x')); },
        +[](S& x) { x.append(x.GetCData(), 4, 1); }, +[](S& x) { x.assign(x.GetCData(), 4, 1); }}) {
    try {
      fn(s);
      ADD_FAILURE() << "no error raised";
    } catch (const std::out_of_range& e) {
      EXPECT_STREQ(e.what(), "invalid string position");
    }
  }
  EXPECT_THROW(s.resize(s.GetData().max_size() + 1), std::length_error);
}

TYPED_TEST(StringStorage, AppendAndConcatenation) {
  using S = typename TestFixture::S;
  S s(this->t("ab"));
  const TypeParam* none = nullptr;
  s += none;
  s += this->t("").c_str();
  EXPECT_EQ(s.GetCData(), this->t("ab"));
  EXPECT_EQ((s + none).GetCData(), this->t("ab"));
  s += TypeParam('c');
  s += S(this->t("d"));
  s += this->t("e");
  S other(this->t("xfgx"));
  s += other.Mid(1, 2);
  s.push_back(TypeParam('h'));
  EXPECT_EQ(s.GetCData(), this->t("abcdefgh"));
  const S sum = s + TypeParam('!');
  EXPECT_EQ(sum.GetCData(), this->t("abcdefgh!"));
  EXPECT_EQ(s.GetCData(), this->t("abcdefgh"));  // operator+ leaves it
  // The temporary standard string lives until the end of the full expression, so its pointer stays
  // valid while the sum is built.
  EXPECT_EQ((this->t("<").c_str() + s).GetCData(), this->t("<abcdefgh"));
  const auto tail = this->t("xyz");
  s.append(tail, 3, 5);  // pos at the length appends nothing
  EXPECT_EQ(s.GetCData(), this->t("abcdefgh"));
  // The count of 100 is cut to the two units left after position 1, so yz is added. The next call
  // takes a count first, then the unit to repeat.
  s.append(tail, 1, 100);
  s.append(2, TypeParam('.'));
  EXPECT_EQ(s.GetCData(), this->t("abcdefghyz.."));
}

TYPED_TEST(StringStorage, SwapExchangesWithStandardString) {
  using S = typename TestFixture::S;
  S s(this->t("mine"));
  typename TestFixture::Std other = this->t("theirs");
  s.Swap(other);
  EXPECT_EQ(s.GetCData(), this->t("theirs"));
  EXPECT_EQ(other, this->t("mine"));
}

// The converters derive from the class and may be destroyed through a base pointer.
TEST(StringStorageLayout, DestroyedWholeThroughBase) {
  // The override on the destructor compiles only while the base destructor is virtual. The flag is
  // held by pointer and must outlive the object.
  struct Derived : Jvx::CStringT<char16_t> {
    explicit Derived(bool* flag) : m_pbDestroyed(flag) {}
    ~Derived() override { *m_pbDestroyed = true; }
    bool* m_pbDestroyed;
  };
  bool destroyed = false;
  Jvx::CStringT<char16_t>* base = new Derived(&destroyed);
  delete base;
  EXPECT_TRUE(destroyed);
}
