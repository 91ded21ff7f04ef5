// Placeholders of statement texts: which ones the parser finds, and the text
// the server is sent.

#include "driver/IBCParams.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Names lists one entry per placeholder in order of appearance, repeats included. Sent equals Sql
// where nothing is to be replaced.
struct Case {
    const char* Sql;
    QStringList Names;  // "" for "?"
    const char* Sent;
};

QStringList NamesOf(const QString& ASql)
{
    QStringList names;
    for (const TSQLPlaceholder& h : ParseSQLPlaceholders(ASql))
        names << h.Name;
    return names;
}

// CTest shows each case as its statement, line breaks escaped.
void PrintTo(const Case& c, std::ostream* os)
{
    // GoogleTest finds this function through the namespace of Case; without it the struct would be
    // shown as raw bytes.
    for (const char* p = c.Sql; *p; ++p)
        *os << (*p == '\n' ? std::string("\\n") : std::string(1, *p));
}

// Has no state; it only ties the tests to their parameter type.
class PlaceholderCases : public ::testing::TestWithParam<Case> {};

}  // namespace

TEST_P(PlaceholderCases, FindsNamesOutsideLiteralsIdentifiersAndComments)
{
    const Case& c = GetParam();
    const QString sql = QString::fromUtf8(c.Sql);
    EXPECT_EQ(NamesOf(sql), c.Names) << c.Sql;
    // The placeholders passed in must come from this same text, as they tell where to replace.
    EXPECT_EQ(ReplacePlaceholders(sql, ParseSQLPlaceholders(sql)), QString::fromUtf8(c.Sent)) << c.Sql;
}

INSTANTIATE_TEST_SUITE_P(
    Parsing, PlaceholderCases,
    ::testing::Values(
        Case{"select * from T where A = :A and B = :b", {"A", "b"}, "select * from T where A = ? and B = ?"},
        Case{"insert into T values (:ID, :ID)", {"ID", "ID"}, "insert into T values (?, ?)"},
        Case{"select ':X', \"Col:Y\" from T", {}, "select ':X', \"Col:Y\" from T"},
        Case{"select 'it''s :not' from T where A = :YES", {"YES"}, "select 'it''s :not' from T where A = ?"},
        Case{"select \"a\"\":b\" from T", {}, "select \"a\"\":b\" from T"},
        Case{"select A -- :C\nfrom T where A = :D", {"D"}, "select A -- :C\nfrom T where A = ?"},
        Case{"select /* :E ' */ A from T where A = :F", {"F"}, "select /* :E ' */ A from T where A = ?"},
        Case{"where A = ? and B = :G", {"", "G"}, "where A = ? and B = ?"},
        Case{"where A = :\"Quoted Name\"", {"Quoted Name"}, "where A = ?"},
        Case{"where A = :N_1$||'x'", {"N_1$"}, "where A = ?||'x'"},
        Case{"where A = :Ñandú", {"Ñandú"}, "where A = ?"},
        Case{"select 'unterminated :X", {}, "select 'unterminated :X"},
        Case{"where A = : B", {}, "where A = : B"},
        Case{"", {}, ""},
        // An EXECUTE BLOCK's placeholders are those of its header; after the
        // header's AS the names are the block's own variables.
        Case{"execute block (A integer = :A, B varchar(5) = ?) returns (R integer) as\n"
             "declare variable V integer = 0;\nbegin V = :A; R = :V + :B; suspend; end",
             {"A", ""},
             "execute block (A integer = ?, B varchar(5) = ?) returns (R integer) as\n"
             "declare variable V integer = 0;\nbegin V = :A; R = :V + :B; suspend; end"},
        Case{" /* c */ EXECUTE -- x\n Block (\"AS\" int = :P) AS begin :P = 1; end", {"P"},
             " /* c */ EXECUTE -- x\n Block (\"AS\" int = ?) AS begin :P = 1; end"},
        Case{"execute block as declare x int; begin x = ?; end", {}, "execute block as declare x int; begin x = ?; end"},
        Case{"select :ALIAS as X from T where A = :B", {"ALIAS", "B"}, "select ? as X from T where A = ?"},
        Case{"execute procedure P :blocking, :as_of", {"blocking", "as_of"}, "execute procedure P ?, ?"}));
