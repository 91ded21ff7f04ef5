/*
 * Checks TStringList as text, as name=value pairs and as lines with objects attached. Splitting is
 * driven by a table: each SplitCase goes through the one TEST_P body, and PrintTo gives it a
 * readable form. The remaining tests build their own lists, share no state and can run in any
 * order.
 */
#include "rtl/Exceptions.h"
#include "rtl/StringList.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const char* Text;
    QStringList Lines;
};

// Keeps CTest's names readable: the case shows as its text with escaped breaks.
void PrintTo(const SplitCase& c, std::ostream* os)
{
    // Stops at the terminating zero, so an empty text prints as nothing.
    for (const char* p = c.Text; *p; ++p)
        *os << (*p == '\r' ? "\\r" : *p == '\n' ? "\\n" : std::string(1, *p));
}

class TextFormSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(TextFormSplit, SplitsAtEveryKindOfLineBreak)
{
    TStringList list;
    list.SetText(QString::fromUtf8(GetParam().Text));
    EXPECT_EQ(list.ToQStringList(), GetParam().Lines);
}

// CR LF is one break but LF CR is two, so "a\n\rb" has an empty line in the middle. In "x\r\r\ny"
// the first CR ends x and the CR LF ends an empty line. A break at the end adds no further line:
// "\n" is one empty line, while "" is none.
INSTANTIATE_TEST_SUITE_P(
    Breaks, TextFormSplit,
    ::testing::Values(SplitCase{"", {}}, SplitCase{"a", {"a"}}, SplitCase{"a\r\nb\r\n", {"a", "b"}},
                      SplitCase{"a\nb\n", {"a", "b"}}, SplitCase{"a\rb\r", {"a", "b"}},
                      SplitCase{"a\r\n\r\nb", {"a", "", "b"}}, SplitCase{"\n", {""}},
                      SplitCase{"a\n\rb", {"a", "", "b"}}, SplitCase{"x\r\r\ny", {"x", "", "y"}}));

TEST(StringList, TextPutsCrLfAfterEveryLineAndRoundTrips)
{
    TStringList list;
    EXPECT_EQ(list.GetText(), QString());
    list.Add("A=1");
    list.Add("B=");
    EXPECT_EQ(list.GetText(), QString("A=1\r\nB=\r\n"));
    TStringList copy;
    copy.SetText(list.GetText());
    EXPECT_TRUE(copy.Equals(list));
}

TEST(StringList, IndexErrorsNameTheIndex)
{
    TStringList list;
    list.Add("x");
    // With one line only index 0 is valid; 1 is the first index past the end.
    for (int bad : {-1, 1, 7}) {
        try {
            list.GetString(bad);
            FAIL() << "no error for index " << bad;
        } catch (const EStringListError& e) {
            EXPECT_EQ(e.Message(), QString("List index out of bounds (%1)").arg(bad));
        }
    }
    EXPECT_THROW(list.Delete(1), EStringListError);
    EXPECT_THROW(list.SetObject(-1, nullptr), EStringListError);
    EXPECT_EQ(list.GetCount(), 1);
}

TEST(StringList, CaseSwitchDecidesLookups)
{
    TStringList list;
    list.Add("Alpha=1");
    // The accented letter makes the lookup fold case beyond ASCII.
    list.Add("ÁRBOL=2");
    EXPECT_EQ(list.IndexOf("alpha=1"), 0);
    EXPECT_EQ(list.IndexOfName("árbol"), 1);
    EXPECT_EQ(list.GetValue("ALPHA"), QString("1"));
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf("alpha=1"), -1);
    EXPECT_EQ(list.IndexOfName("árbol"), -1);
    EXPECT_EQ(list.IndexOfName("ÁRBOL"), 1);
}

TEST(StringList, ObjectsTravelWithTheirLinesAndAreNotOwned)
{
    QObject a, b;
    TStringList list;
    list.AddObject("a", &a);
    list.Add("plain");
    // Inserting at 0 shifts the others, giving b, a, plain, each with its own object.
    list.InsertObject(0, "b", &b);
    EXPECT_EQ(list.GetObject(0), &b);
    EXPECT_EQ(list.GetObject(1), &a);
    EXPECT_EQ(list.GetObject(2), nullptr);
    EXPECT_EQ(list.IndexOfObject(&a), 1);
    list.Delete(0);
    list.Clear();
    EXPECT_EQ(a.objectName(), QString());  // still alive: the list frees nothing
}

TEST(StringList, AssignCopiesAndChangeEventsFireOncePerUpdate)
{
    TStringList source;
    source.Add("one");
    TStringList target;
    int changes = 0;
    target.OnChange = [&] { ++changes; };
    target.Assign(source);
    source.Add("two");
    EXPECT_EQ(target.ToQStringList(), QStringList{"one"});
    EXPECT_EQ(changes, 1);
    // Both additions fall inside the update, so the count stays at 1 until EndUpdate raises it to
    // 2.
    target.BeginUpdate();
    target.Add("x");
    target.Add("y");
    EXPECT_EQ(changes, 1);
    target.EndUpdate();
    EXPECT_EQ(changes, 2);
}

TEST(StringList, AddStringsOfItselfDoublesTheLines)
{
    TStringList list;
    list.Add("a");
    // The source grows as it is appended to; a loop that reread its count would never end.
    list.AddStrings(list);
    EXPECT_EQ(list.ToQStringList(), (QStringList{"a", "a"}));
}

}  // namespace
