// Derivation of the server version and the text splitting routine.

#include "dataaccess/DAIBCDatabase.h"
#include "driver/IBCConnection.h"
#include "rtl/Exceptions.h"

#include <gtest/gtest.h>
#include "support/QtPrint.h"

namespace {

// Checks how a server's version text is taken apart, without needing a server. DeriveServerVersion
// cuts the dotted version and its first two numbers out of the full text, VersionPiece picks one
// number from the dotted version by its index, and SplitText does the general cutting by a
// separator. The tests are tables of inputs with expected results, covering refused texts and
// conversion errors as well.
struct DeriveCase {
    const char* Full;
    bool Derived;
    const char* Version;
    int Major;
    int Minor;
};

void PrintTo(const DeriveCase& c, std::ostream* os) { *os << "'" << c.Full << "'"; }

class DeriveVersion : public ::testing::TestWithParam<DeriveCase> {};

TEST_P(DeriveVersion, FollowsTheDerivationSteps)
{
    const DeriveCase& c = GetParam();
    // The three outputs start with marker values. A refused text must leave them as they are, and
    // a minor number of 0 can be told from one that was not written, because the marker is -1.
    QString version = QStringLiteral("untouched");
    int major = 0;
    int minor = -1;
    const bool derived = TGDSConnection::DeriveServerVersion(QString::fromUtf8(c.Full), version, major, minor);
    EXPECT_EQ(derived, c.Derived);
    if (c.Derived) {
        EXPECT_EQ(version, QString::fromUtf8(c.Version));
        EXPECT_EQ(major, c.Major);
        EXPECT_EQ(minor, c.Minor);
    } else {
        EXPECT_EQ(version, QStringLiteral("untouched"));
        EXPECT_EQ(major, 0);
        EXPECT_EQ(minor, -1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, DeriveVersion,
    ::testing::Values(
        DeriveCase{"LI-V3.0.4.123 Firebird 3.0", true, "3.0.4.123", 3, 0},
        DeriveCase{"WI-V2.5.8.27 Firebird 2.5", true, "2.5.8.27", 2, 5},
        DeriveCase{"LI-V3.0.11.33637 Firebird 3.0/tcp (host)/P15:C", true, "3.0.11.33637", 3, 0},
        // a two-digit major number
        DeriveCase{"LI-V10.0.1.5 Firebird 10.0", true, "10.0.1.5", 10, 0},
        // no blank: the number runs to the end of the text
        DeriveCase{"LI-V3.0.4", true, "3.0.4", 3, 0},
        // the minor number is always one character
        DeriveCase{"WI-V2.12.1.1 x", true, "2.12.1.1", 2, 1},
        DeriveCase{"LI-V3 Firebird", false, "", 0, 0},      // no point
        DeriveCase{"V3.0.1", false, "", 0, 0},              // fewer than 7 characters
        DeriveCase{"3.0.4.123", false, "", 0, 0},           // the point comes too early
        DeriveCase{"Firebird LI-V3.0.4", false, "", 0, 0},  // the point lies after the first blank
        DeriveCase{"", false, "", 0, 0}),
    [](const auto& i) { return "case" + std::to_string(i.index); });

TEST(DeriveVersion, MajorOrMinorThatIsNotANumberRaisesTheConversionError)
{
    struct Case {
        const char* Full;
        const char* Piece;
    };
    // The first text fails on the major number and the second on the minor. The third ends with
    // its point, so no character is left for the minor number.
    for (const Case& c : {Case{"LI-VX.0.4 Firebird", "X"}, Case{"LI-V3.x.4 Firebird", "x"}, Case{"ABCDEF3.", ""}}) {
        SCOPED_TRACE(c.Full);
        QString version = QStringLiteral("untouched");
        int major = 7;
        int minor = 7;
        try {
            TGDSConnection::DeriveServerVersion(QString::fromUtf8(c.Full), version, major, minor);
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("'%1' is not a valid integer value").arg(QString::fromUtf8(c.Piece)));
        }
        // The outputs are written only after both numbers convert. The second case shows it: its
        // major 3 is valid, yet major keeps the 7.
        EXPECT_EQ(version, QStringLiteral("untouched"));
        EXPECT_EQ(major, 7);
        EXPECT_EQ(minor, 7);
    }
}

// The index counts from 0, so 2 is the release and 3 the build. A version of three numbers still
// has a release.
TEST(VersionPiece, ReleaseAndBuildAreTheThirdAndFourthNumbers)
{
    EXPECT_EQ(TzunDADatabase::VersionPiece(QStringLiteral("3.0.4.123"), 2), 4);
    EXPECT_EQ(TzunDADatabase::VersionPiece(QStringLiteral("3.0.4.123"), 3), 123);
    EXPECT_EQ(TzunDADatabase::VersionPiece(QStringLiteral("2.5.8.27"), 2), 8);
    EXPECT_EQ(TzunDADatabase::VersionPiece(QStringLiteral("2.5.8.27"), 3), 27);
    EXPECT_EQ(TzunDADatabase::VersionPiece(QStringLiteral("3.0.4"), 2), 4);
}

TEST(VersionPiece, MissingOrNonNumericPiecesRaiseTheRuntimeErrors)
{
    struct Case {
        const char* Version;
        int Index;
        bool IndexError;
        const char* Text;
    };
    // An index past the last piece gives the list error: "3.0.4" has pieces 0 to 2, so 3 is out of
    // bounds. A piece that exists but is empty or not numeric gives the conversion error, as piece
    // 2 of "3.0..1" does.
    const Case cases[] = {
        {"3.0.4", 3, true, "List index out of bounds (3)"},
        {"", 2, true, "List index out of bounds (2)"},
        {"", 3, true, "List index out of bounds (3)"},
        {"3.0.4a.1", 2, false, "'4a' is not a valid integer value"},
        {"3.0..1", 2, false, "'' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Version);
        try {
            TzunDADatabase::VersionPiece(QString::fromUtf8(c.Version), c.Index);
            ADD_FAILURE() << "no error";
        } catch (const EStringListError& e) {
            EXPECT_TRUE(c.IndexError);
            // Only the start is compared, so the list error may say more after it. The conversion
            // message must match in full.
            EXPECT_TRUE(e.Message().startsWith(QString::fromUtf8(c.Text))) << e.what();
        } catch (const EConvertError& e) {
            EXPECT_FALSE(c.IndexError);
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.Text));
        }
    }
}

TEST(SplitText, GivesOnePieceMoreThanSeparators)
{
    struct Case {
        const char* Text;
        const char* Separator;
        QStringList Pieces;
    };
    // An empty text is the exception to the rule in the test's name: it gives no pieces at all.
    // The search goes from left to right and continues behind each separator found, so "aaa" cut
    // by "aa" gives an empty piece and "a". An empty separator leaves the text whole.
    const Case cases[] = {
        {"", ".", {}},
        {"a.", ".", {"a", ""}},
        {".a", ".", {"", "a"}},
        {"a..b", ".", {"a", "", "b"}},
        {".", ".", {"", ""}},
        {"3.0.4.123", ".", {"3", "0", "4", "123"}},
        {"abc", ".", {"abc"}},
        {"a::b::", "::", {"a", "b", ""}},
        {"a:b", "::", {"a:b"}},
        // a separator that overlaps itself: the last "aa" is not a separator
        {"aaa", "aa", {"", "a"}},
        {"aaaa", "aa", {"", "", ""}},
        {"abc", "", {"abc"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Text) + " / " + c.Separator);
        TStringList pieces;
        // The list is filled beforehand to show that SplitText replaces the old content instead of
        // adding to it.
        pieces.Add(QStringLiteral("left over"));
        QObject marker;
        pieces.AddObject(QStringLiteral("another"), &marker);
        SplitText(QString::fromUtf8(c.Text), QString::fromUtf8(c.Separator), &pieces);
        EXPECT_EQ(pieces.ToQStringList(), c.Pieces);
        // The object stood at index 1. If only the strings were replaced, a result of two or more
        // pieces would still carry it there.
        for (int i = 0; i < pieces.GetCount(); ++i)
            EXPECT_EQ(pieces.GetObject(i), nullptr);
    }
}

}  // namespace
