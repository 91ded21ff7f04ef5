// Saved descriptions of the layer's datasets: what is written and what is
// read back.

#include "dataaccess/DAIBCDatabase.h"
#include "dataaccess/DAIBCQuery.h"
#include "rtl/ComponentStream.h"

#include <gtest/gtest.h>

#include <QObject>

// Builds a database, a transaction and a query, turns the query into text, checks which lines
// appear, then loads that text into a second query and compares the two. The text is the only
// thing carried from one query to the other, so each getter checked on the second shows a value
// that survived the round trip. A plain dataset follows, because its defaults are not those of the
// query.
TEST(DatasetStream, WritesTheLayersNamesOnlyAndReadsBack)
{
    // Parent of each component here, so it deletes them at the end; it is also handed to the
    // reader, which has to turn the names Db1 and Tr1 back into objects.
    QObject root;
    auto* db = new TzunDADatabase(&root);
    db->setObjectName(QStringLiteral("Db1"));
    auto* tr = new TzunDATransaction(&root);
    tr->setObjectName(QStringLiteral("Tr1"));
    auto* q = new TzunDAQuery(&root);
    q->setObjectName(QStringLiteral("Q1"));
    {
        // At its defaults a query writes its (empty) statement lists, and the
        // one option its constructor sets against the options' default.
        const QString text = rtl::ComponentToText(q);
        EXPECT_TRUE(text.contains(QStringLiteral("  SelectSQL.Strings = ()"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("  Options.DefaultValues = False"))) << text.toStdString();
        // These are case-sensitive substring searches over the whole text, so a name found inside
        // a longer one counts as written too.
        for (const char* name : {"DefaultValuesZun", "AutoCommit", "LegacyFilterRecord", "Options.AutoPrepare",
                                 "Options.CacheArrays", "UniDirectional", "Database", "Transaction"})
            EXPECT_FALSE(text.contains(QString::fromLatin1(name))) << name << "\n" << text.toStdString();
    }

    q->SetDatabase(db);
    q->SetTransaction(tr);
    // The quotes around a are deliberate: the text doubles them, giving ''a'', and reading must
    // undo that.
    q->GetSQL()->Add(QStringLiteral("SELECT 'a' FROM RDB$DATABASE"));
    q->GetRefreshSQL()->Add(QStringLiteral("SELECT 1"));
    q->SetDefaultValuesZun(true);
    q->SetAutoCommit(true);
    q->SetLegacyFilterRecord(false);
    q->SetUniDirectional(true);
    q->GetOptions()->SetStrictUpdate(true);
    const QString text = rtl::ComponentToText(q);
    for (const char* line : {"  Database = Db1", "  SelectSQL.Strings = (", "    'SELECT ''a'' FROM RDB$DATABASE')",
                             "  RefreshSQL.Strings = (", "  Transaction = Tr1", "  AutoCommit = True",
                             "  LegacyFilterRecord = False", "  DefaultValuesZun = True", "  UniDirectional = True",
                             "  Options.StrictUpdate = True"})
        EXPECT_TRUE(text.contains(QString::fromLatin1(line))) << line << "\n" << text.toStdString();
    // The driver's names for the same values are never written.
    for (const char* name : {"Connection", " SQL.", "SQLRefresh", "SQLInsert", "MasterSource", "Params",
                             "LocalConstraints", "RefreshAfterPost", "Active"})
        EXPECT_FALSE(text.contains(QString::fromLatin1(name))) << name << "\n" << text.toStdString();

    auto* back = new TzunDAQuery(&root);
    rtl::TextToComponent(text, back, &root);
    EXPECT_EQ(back->GetDatabase(), db);
    EXPECT_EQ(back->GetTransaction(), tr);
    EXPECT_EQ(back->GetSQL()->GetText(), q->GetSQL()->GetText());
    // GetText ends every line with CR LF, the last included, so one added line comes back with a
    // trailing break.
    EXPECT_EQ(back->GetRefreshSQL()->GetText(), QStringLiteral("SELECT 1\r\n"));
    EXPECT_TRUE(back->GetDefaultValuesZun());
    EXPECT_TRUE(back->GetAutoCommit());
    EXPECT_FALSE(back->GetLegacyFilterRecord());
    EXPECT_TRUE(back->GetUniDirectional());
    EXPECT_TRUE(back->GetOptions()->GetStrictUpdate());
    EXPECT_FALSE(back->GetOptions()->GetDefaultValues());

    // The dataset's own defaults differ from the query's in DefaultValuesZun
    // and Options.DefaultValues.
    auto* ds = new TzunDADataset(&root);
    ds->setObjectName(QStringLiteral("D1"));
    // One search covers both DefaultValuesZun and Options.DefaultValues, since each contains this
    // word.
    EXPECT_FALSE(rtl::ComponentToText(ds).contains(QStringLiteral("DefaultValues")));
    ds->SetDefaultValuesZun(false);
    ds->GetOptions()->SetDefaultValues(false);
    const QString dsText = rtl::ComponentToText(ds);
    EXPECT_TRUE(dsText.contains(QStringLiteral("DefaultValuesZun = False"))) << dsText.toStdString();
    EXPECT_TRUE(dsText.contains(QStringLiteral("Options.DefaultValues = False"))) << dsText.toStdString();
}
