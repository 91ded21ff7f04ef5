// Array columns through the layer's query, on Firebird's sample database
// employee (JOB.LANGUAGE_REQ, VARCHAR(15) [5]; PROJ_DEPT_BUDGET.QUART_HEAD_CNT,
// INTEGER [4]).

#include "Employee.h"

#include "driver/FbClient.h"
#include "driver/IBCError.h"
#include "rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <QVariantList>

using datatest::ConnectEmployee;

namespace {

// Reads and edits array columns through the query layer on a live sample database and compares
// them with values known beforehand. ReadAll turns a query into a map from row key to array text,
// which the first test sets against the helper's lists. The later tests work on single records:
// the forms in which an array field can be read, how many calls the cache saves, and whether an
// edit leaves an untouched array whole. Each test connects for itself, and its queries share the
// transaction of that connection, so a commit affects them all.
const QString kHeadCounts = QStringLiteral(
    "SELECT FISCAL_YEAR, PROJ_ID, DEPT_NO, PROJECTED_BUDGET, QUART_HEAD_CNT FROM PROJ_DEPT_BUDGET "
    "ORDER BY FISCAL_YEAR, PROJ_ID, DEPT_NO");
const QString kLanguages =
    QStringLiteral("SELECT JOB_CODE, JOB_GRADE, JOB_COUNTRY, JOB_TITLE, LANGUAGE_REQ FROM JOB "
                   "ORDER BY JOB_CODE, JOB_GRADE, JOB_COUNTRY");

// Joins the key columns with slashes, giving for example 1996/VBASE/100, the same form in which
// the tests build the keys they look up.
QString Key(TzunDAQuery& q, const QStringList& ANames)
{
    QStringList parts;
    for (const QString& n : ANames)
        parts << q.FieldByName(n)->GetAsString();
    return parts.join(QLatin1Char('/'));
}

// Writes the expected counts the way the layer does, with commas and no blanks, so that the two
// texts can be compared directly.
QString Joined(const QVector<qint32>& ACounts)
{
    QStringList parts;
    for (qint32 c : ACounts)
        parts << QString::number(c);
    return parts.join(QLatin1Char(','));
}

// Every row's array text by its key, as the layer reads it.
QMap<QString, QString> ReadAll(const datatest::Env& AEnv, const QString& ASql, const QStringList& AKey,
                               const QString& AArray)
{
    QMap<QString, QString> seen;
    auto q = AEnv.Query(ASql);
    q->ExecQuery();
    while (!q->GetEof()) {
        TField* f = q->FieldByName(AArray);
        // NULL gets a text of its own, because an empty string couldn't be told from a missing key
        // later. The map keeps one entry per key, so the key columns must identify a row.
        seen.insert(Key(*q, AKey), f->GetIsNull() ? QStringLiteral("<null>") : f->GetAsString());
        q->Next();
    }
    return seen;
}

}  // namespace

// Each array reads as its elements, comma-separated; a NULL array is NULL.
TEST(EmployeeArrays, ReadAsTheirElements)
{
    auto env = ConnectEmployee();
    const QStringList countKey{QStringLiteral("FISCAL_YEAR"), QStringLiteral("PROJ_ID"), QStringLiteral("DEPT_NO")};
    const QMap<QString, QString> counts = ReadAll(env, kHeadCounts, countKey, QStringLiteral("QUART_HEAD_CNT"));
    ASSERT_FALSE(counts.isEmpty());
    int filled = 0;
    for (const datatest::THeadCounts& r : datatest::EmployeeHeadCounts()) {
        const QString key = QStringLiteral("%1/%2/%3").arg(r.FiscalYear).arg(QLatin1String(r.ProjId),
                                                                            QLatin1String(r.DeptNo));
        // A key that was not read yields an empty string here, so a missing row fails the
        // comparison instead of being passed over.
        EXPECT_EQ(counts.value(key), Joined(r.Counts)) << qPrintable(key);
        ++filled;
    }
    // Covers a negative element and both ends of the 32-bit range.
    EXPECT_EQ(counts.value(QStringLiteral("1996/VBASE/100")), QStringLiteral("-1,2147483647,-2147483648,0"));
    // The loop proves that the expected rows were read; the equal count proves that there were no
    // others.
    EXPECT_EQ(counts.size(), filled);

    const QStringList jobKey{QStringLiteral("JOB_CODE"), QStringLiteral("JOB_GRADE"), QStringLiteral("JOB_COUNTRY")};
    const QMap<QString, QString> languages = ReadAll(env, kLanguages, jobKey, QStringLiteral("LANGUAGE_REQ"));
    for (const datatest::TLanguages& r : datatest::EmployeeLanguages()) {
        const QString key = QStringLiteral("%1/%2/%3").arg(QLatin1String(r.JobCode)).arg(r.JobGrade).arg(
            QLatin1String(r.JobCountry));
        EXPECT_EQ(languages.value(key), r.Languages.join(QLatin1Char(','))) << qPrintable(key);
    }
    // The column has five elements and this row fills four, so the text ends in a comma followed
    // by the empty fifth.
    EXPECT_EQ(languages.value(QStringLiteral("SRep/4/Switzerland")), QStringLiteral("German,French,English,Italian,"));
    EXPECT_EQ(languages.value(QStringLiteral("CEO/1/USA")), QStringLiteral("<null>"));
}

// The other ways of reading an array field: its type, its value as a list of
// typed elements, its bytes; and those of a NULL array.
TEST(EmployeeArrays, FieldTypeVariantAndBytes)
{
    auto env = ConnectEmployee();
    auto q = env.Query(QStringLiteral("SELECT QUART_HEAD_CNT FROM PROJ_DEPT_BUDGET WHERE FISCAL_YEAR = 1996"));
    q->ExecQuery();
    TField* f = q->FieldByName(QStringLiteral("QUART_HEAD_CNT"));
    EXPECT_EQ(f->GetDataType(), TFieldType::ftArray);
    EXPECT_FALSE(f->GetIsNull());
    // The smallest value is written as a subtraction to keep it an int: 2147483648 doesn't fit in
    // one, and its negation would have a wider type.
    EXPECT_EQ(f->GetAsVariant(), QVariant(QVariantList{-1, 2147483647, -2147483647 - 1, 0}));
    EXPECT_EQ(f->GetAsBytes(), QByteArray("-1,2147483647,-2147483648,0"));
    // An array has no single number to give, so the conversion must throw and not pick an element.
    EXPECT_THROW(f->GetAsInteger(), EConvertError);

    auto jobs = env.Query(QStringLiteral("SELECT JOB_CODE, LANGUAGE_REQ FROM JOB WHERE JOB_CODE IN ('CEO', 'Eng') "
                                         "ORDER BY JOB_CODE, JOB_GRADE"));
    jobs->ExecQuery();
    TField* l = jobs->FieldByName(QStringLiteral("LANGUAGE_REQ"));
    EXPECT_EQ(l->GetDataType(), TFieldType::ftArray);
    // This and the invalid variant are what mark the field as NULL; the empty text and bytes would
    // also fit an empty value.
    EXPECT_TRUE(l->GetIsNull());
    EXPECT_EQ(l->GetAsString(), QString());
    EXPECT_FALSE(l->GetAsVariant().isValid());
    EXPECT_EQ(l->GetAsBytes(), QByteArray());
    jobs->Next();
    ASSERT_EQ(jobs->FieldByName(QStringLiteral("JOB_CODE"))->GetAsString(), QStringLiteral("Eng"));
    // Moves on to the first Eng row that has languages. The field object stays the same and shows
    // the values of the current record.
    while (!jobs->GetEof() && l->GetIsNull())
        jobs->Next();
    ASSERT_FALSE(jobs->GetEof());
    // The list holds all five elements, so the two unused ones come as empty strings and are not
    // left out.
    EXPECT_EQ(l->GetAsVariant(), QVariant(QVariantList{QStringLiteral("Japanese"), QStringLiteral("Mandarin"),
                                                       QStringLiteral("English"), QString(), QString()}));
}

// With CacheArrays an array is read from the server once per record and
// kept; without it (the layer's default) every read asks the server, and
// none can once the transaction has ended.
TEST(EmployeeArrays, CacheArraysKeepsWhatWasRead)
{
    auto env = ConnectEmployee();
    for (const bool cache : {false, true}) {
        SCOPED_TRACE(cache ? "CacheArrays" : "no CacheArrays");
        auto q = env.Query(QStringLiteral("SELECT QUART_HEAD_CNT FROM PROJ_DEPT_BUDGET "
                                          "WHERE FISCAL_YEAR = 1996 OR (FISCAL_YEAR = 1993 AND PROJ_ID = 'MAPDB')"
                                          "ORDER BY FISCAL_YEAR"));
        // Asserts the default before setting the option, on a new query in both rounds.
        EXPECT_FALSE(q->GetOptions()->GetCacheArrays());
        q->GetOptions()->SetCacheArrays(cache);
        q->ExecQuery();
        TField* f = q->FieldByName(QStringLiteral("QUART_HEAD_CNT"));
        const auto lib = env.Db->GetClientLib();
        // The first read fetches the array in both modes, which is why the calls are counted only
        // from here on.
        EXPECT_EQ(f->GetAsString(), QStringLiteral("0,0,0,1"));
        const auto before = lib->GetCallCounts();
        EXPECT_EQ(f->GetAsString(), QStringLiteral("0,0,0,1"));
        EXPECT_EQ(f->GetAsVariant().toList().size(), 4);
        const auto after = lib->GetCallCounts();
        // Two reads lie between the two counts, one as text and one as a variant: two array calls
        // without the cache, none with it.
        EXPECT_EQ(after.Array - before.Array, cache ? 0u : 2u);
        // Reads the second record too and returns to the first, so that with the cache both arrays
        // are held when the transaction ends.
        q->Next();
        EXPECT_EQ(f->GetAsString(), QStringLiteral("-1,2147483647,-2147483648,0"));
        q->Prior();
        // Ends the transaction with the query still open. The records can still be moved through,
        // but an array that was not kept can't be fetched any more.
        env.Tr->Commit();
        if (cache) {
            EXPECT_EQ(f->GetAsString(), QStringLiteral("0,0,0,1"));
            q->Next();
            EXPECT_EQ(f->GetAsString(), QStringLiteral("-1,2147483647,-2147483648,0"));
        } else {
            EXPECT_THROW(f->GetAsString(), EDatabaseError);
        }
        q->Close();
    }
}

// An edit whose update statement names an array column it did not change
// writes the array back as it was, also after the record was re-read.
TEST(EmployeeArrays, EditKeepsAnArrayItDidNotChange)
{
    auto env = ConnectEmployee();
    struct TCase {
        QString Select;
        QString Update;
        QString Refresh;
        QString Changed;
        QString Array;
        QString Expected;
        QString CountKept;  // the server's own count of the record's arrays
    };
    // Both updates name the array column in their SET list although the edit touches only the
    // Changed column, so the post has to supply a value for the array as well.
    const TCase cases[] = {
        {QStringLiteral("SELECT * FROM PROJ_DEPT_BUDGET WHERE FISCAL_YEAR = 1996"),
         QStringLiteral("UPDATE PROJ_DEPT_BUDGET SET PROJECTED_BUDGET = :PROJECTED_BUDGET, "
                        "QUART_HEAD_CNT = :QUART_HEAD_CNT WHERE FISCAL_YEAR = :OLD_FISCAL_YEAR AND "
                        "PROJ_ID = :OLD_PROJ_ID AND DEPT_NO = :OLD_DEPT_NO"),
         QStringLiteral("SELECT PROJECTED_BUDGET, QUART_HEAD_CNT FROM PROJ_DEPT_BUDGET WHERE "
                        "FISCAL_YEAR = :FISCAL_YEAR AND PROJ_ID = :PROJ_ID AND DEPT_NO = :DEPT_NO"),
         QStringLiteral("PROJECTED_BUDGET"), QStringLiteral("QUART_HEAD_CNT"),
         QStringLiteral("-1,2147483647,-2147483648,0"),
         QStringLiteral("SELECT COUNT(QUART_HEAD_CNT) FROM PROJ_DEPT_BUDGET WHERE FISCAL_YEAR = 1996")},
        {QStringLiteral("SELECT * FROM JOB WHERE JOB_CODE = 'SRep' AND JOB_COUNTRY = 'Switzerland'"),
         QStringLiteral("UPDATE JOB SET JOB_TITLE = :JOB_TITLE, LANGUAGE_REQ = :LANGUAGE_REQ WHERE "
                        "JOB_CODE = :OLD_JOB_CODE AND JOB_GRADE = :OLD_JOB_GRADE AND "
                        "JOB_COUNTRY = :OLD_JOB_COUNTRY"),
         QStringLiteral("SELECT JOB_TITLE, LANGUAGE_REQ FROM JOB WHERE JOB_CODE = :JOB_CODE AND "
                        "JOB_GRADE = :JOB_GRADE AND JOB_COUNTRY = :JOB_COUNTRY"),
         QStringLiteral("JOB_TITLE"), QStringLiteral("LANGUAGE_REQ"), QStringLiteral("German,French,English,Italian,"),
         QStringLiteral("SELECT COUNT(LANGUAGE_REQ) FROM JOB WHERE JOB_CODE = 'SRep' AND JOB_COUNTRY = 'Switzerland'")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Array.toStdString());
        // Runs the same edit with and without a refresh statement, since re-reading the record
        // after the post also replaces what the query holds for the array.
        for (const bool refresh : {false, true}) {
            SCOPED_TRACE(refresh ? "re-read after post" : "no re-read");
            auto q = env.Query(c.Select);
            q->GetUpdateSQL()->Add(c.Update);
            if (refresh)
                q->GetRefreshSQL()->Add(c.Refresh);
            q->ExecQuery();
            ASSERT_FALSE(q->GetEof());
            // Twice: the second edit posts over what the first one left.
            for (int round = 0; round < 2; ++round) {
                q->Edit();
                // The digits suit a numeric budget as well as a text title. The rounds write 20000
                // and then 20001, and the last one is looked for after the commit.
                q->FieldByName(c.Changed)->SetAsString(QString::number(20000 + round));
                q->Post();
                EXPECT_EQ(q->FieldByName(c.Array)->GetAsString(), c.Expected);
            }
            q->Close();
            env.Tr->Commit();
            // COUNT of a column skips NULL, so 1 means that the server itself still holds an array
            // in the row, whatever the layer shows.
            auto kept = env.Query(c.CountKept);
            kept->ExecQuery();
            EXPECT_EQ(kept->GetFields()->GetField(0)->GetAsInteger(), 1);
            kept->Close();
            // A new query after the commit shows what was stored and not what the edited query
            // remembers.
            auto check = env.Query(c.Select);
            check->ExecQuery();
            EXPECT_EQ(check->FieldByName(c.Changed)->GetAsString(), QStringLiteral("20001"));
            EXPECT_EQ(check->FieldByName(c.Array)->GetAsString(), c.Expected);
            check->Close();
            env.Tr->Commit();
        }
    }
    // Elements of the caller's own are not written: the post says so.
    auto q = env.Query(cases[0].Select);
    q->GetUpdateSQL()->Add(cases[0].Update);
    q->ExecQuery();
    q->Edit();
    // Setting the text is accepted; the refusal comes only with the post.
    q->FieldByName(QStringLiteral("QUART_HEAD_CNT"))->SetAsString(QStringLiteral("1,2,3,4"));
    EXPECT_THROW(q->Post(), EDatabaseError);
    // Gives up the pending edit, after which the field must show the stored array again and not
    // 1,2,3,4.
    q->Cancel();
    EXPECT_EQ(q->FieldByName(QStringLiteral("QUART_HEAD_CNT"))->GetAsString(), cases[0].Expected);
}
