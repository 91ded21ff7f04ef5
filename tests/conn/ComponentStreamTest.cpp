// Saved component descriptions of the connection and transaction components.

#include "dataaccess/DAIBCDatabase.h"
#include "driver/IBCError.h"
#include "rtl/ComponentStream.h"
#include "rtl/Exceptions.h"

#include "support/QtPrint.h"
#include <QBuffer>
#include <gtest/gtest.h>

namespace {

// Timeout and WaitForRestoreConnect are written even at 0 and the empty list as (), while the
// untouched options, user name and login prompt are left out. The comparison covers the whole
// text, so a change in the order of the properties fails it as well.
TEST(ComponentStream, NewConnectionWritesOnlyTheLayersNamesAndNonDefaults)
{
    TzunDADatabase db;
    db.setObjectName(QStringLiteral("db1"));
    EXPECT_EQ(rtl::ComponentToText(&db), QStringLiteral("object db1: TzunDADatabase\n"
                                                         "  LibraryName = 'fbclient.dll'\n"
                                                         "  DBParams.Strings = ()\n"
                                                         "  Timeout = 0\n"
                                                         "  WaitForRestoreConnect = 0\n"
                                                         "end\n"));
}

// The two components refer to each other, so the test covers more than plain values: each
// reference is written as a component name and has to be found again by that name under a
// different root.
TEST(ComponentStream, ConfiguredConnectionAndTransaction)
{
    QObject root;
    root.setObjectName(QStringLiteral("Form1"));
    auto* db = new TzunDADatabase(&root);
    db->setObjectName(QStringLiteral("db1"));
    auto* tr = new TzunDATransaction(&root);
    tr->setObjectName(QStringLiteral("tr1"));
    // The quote in the path is there on purpose: it has to come out doubled in the text and single
    // again after reading.
    db->SetDBName(QStringLiteral("localhost/3050:/data/it's.fdb"));
    db->SetLibraryName(QStringLiteral("fbclient30.dll"));
    db->SetUsername(QStringLiteral("SYSDBA"));
    db->SetPassword(QStringLiteral("secret"));
    db->SetUseLoginPrompt(true);
    // Both options are set against the layer's defaults. An option left at its default would not
    // appear in the text, and the dotted Options names would go untested.
    db->GetOptions()->SetEnableBCD(false);
    db->GetOptions()->SetKeepDesignConnected(true);
    db->GetDBParams()->Add(QStringLiteral("lc_ctype=UTF8"));
    db->GetDBParams()->Add(QStringLiteral("sql_role_name=R"));
    db->SetDefaultTransaction(tr);
    db->SetTimeout(30);
    tr->SetDefaultDatabase(db);
    tr->SetTPBMode(tpbRepeatableRead);
    tr->SetTimeoutAction(taCommit);
    tr->GetTRParams()->Add(QStringLiteral("nowait"));

    const QString dbText = rtl::ComponentToText(db);
    EXPECT_EQ(dbText, QStringLiteral("object db1: TzunDADatabase\n"
                                     "  Username = 'SYSDBA'\n"
                                     "  Options.EnableBCD = False\n"
                                     "  Options.KeepDesignConnected = True\n"
                                     "  DefaultTransaction = tr1\n"
                                     "  DBName = 'localhost/3050:/data/it''s.fdb'\n"
                                     "  LibraryName = 'fbclient30.dll'\n"
                                     "  UseLoginPrompt = True\n"
                                     "  DBParams.Strings = (\n"
                                     "    'lc_ctype=UTF8'\n"
                                     "    'sql_role_name=R')\n"
                                     "  Timeout = 30\n"
                                     "  WaitForRestoreConnect = 0\n"
                                     "end\n"));
    // The password was set above, so its absence shows that it is never written, not that it was
    // empty.
    EXPECT_FALSE(dbText.contains(QStringLiteral("secret")));
    const QString trText = rtl::ComponentToText(tr);
    EXPECT_EQ(trText, QStringLiteral("object tr1: TzunDATransaction\n"
                                     "  TPBMode = tpbRepeatableRead\n"
                                     "  TRParams.Strings = (\n"
                                     "    'nowait')\n"
                                     "  DefaultDatabase = db1\n"
                                     "  TimeoutAction = taCommit\n"
                                     "end\n"));

    // Read back into fresh components under another root.
    QObject root2;
    auto* db2 = new TzunDADatabase(&root2);
    auto* tr2 = new TzunDATransaction(&root2);
    // This name must be set before the connection is read, because its stream says
    // DefaultTransaction = tr1 and the name is looked up under root2. The connection needs no name
    // beforehand: it takes db1 from its own stream, in time for the transaction's DefaultDatabase
    // = db1.
    tr2->setObjectName(QStringLiteral("tr1"));
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    rtl::WriteComponent(&buffer, db);
    // Writing leaves the position at the end of the buffer, where a read would find nothing.
    buffer.seek(0);
    rtl::ReadComponent(&buffer, db2, &root2);
    rtl::TextToComponent(trText, tr2, &root2);

    EXPECT_EQ(db2->objectName(), QStringLiteral("db1"));
    EXPECT_EQ(db2->GetDBName(), db->GetDBName());
    EXPECT_EQ(db2->GetLibraryName(), QStringLiteral("fbclient30.dll"));
    EXPECT_EQ(db2->GetUsername(), QStringLiteral("SYSDBA"));
    // A connection restored from a stream has to be given its password again.
    EXPECT_EQ(db2->GetPassword(), QString());
    EXPECT_TRUE(db2->GetUseLoginPrompt());
    EXPECT_FALSE(db2->GetOptions()->GetEnableBCD());
    EXPECT_TRUE(db2->GetOptions()->GetKeepDesignConnected());
    EXPECT_EQ(db2->GetDBParams()->ToQStringList(), db->GetDBParams()->ToQStringList());
    EXPECT_EQ(db2->GetDefaultTransaction(), tr2);
    EXPECT_EQ(db2->GetTimeout(), 30);
    EXPECT_EQ(tr2->GetTPBMode(), tpbRepeatableRead);
    EXPECT_EQ(tr2->GetTimeoutAction(), taCommit);
    EXPECT_EQ(tr2->GetTRParams()->ToQStringList(), QStringList{QStringLiteral("nowait")});
    EXPECT_EQ(tr2->GetDefaultDatabase(), db2);
    // Writing the restored pair gives the same texts, which also covers properties that have no
    // check of their own above.
    EXPECT_EQ(rtl::ComponentToText(db2), dbText);
    EXPECT_EQ(rtl::ComponentToText(tr2), trText);
}

// A new transaction has tpbReadCommitted and taRollback, and neither is written. Only the
// parameter list appears, even when empty.
TEST(ComponentStream, NewTransactionWritesOnlyItsParameterList)
{
    TzunDATransaction tr;
    tr.setObjectName(QStringLiteral("tr"));
    EXPECT_EQ(rtl::ComponentToText(&tr), QStringLiteral("object tr: TzunDATransaction\n"
                                                         "  TRParams.Strings = ()\n"
                                                         "end\n"));
    // tpbDefault and taRollbackRetaining differ from the stream defaults.
    tr.SetTPBMode(tpbDefault);
    tr.SetTimeoutAction(taRollbackRetaining);
    const QString text = rtl::ComponentToText(&tr);
    // The line breaks on both sides pin the whole line, so a longer value or another nesting would
    // not match.
    EXPECT_TRUE(text.contains(QStringLiteral("\n  TPBMode = tpbDefault\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("\n  TimeoutAction = taRollbackRetaining\n")));
    // Setting the mode also changed the base's isolation level, but the text carries it under the
    // layer's name only.
    EXPECT_FALSE(text.contains(QStringLiteral("IsolationLevel")));
}

// Each text is checked twice: against its expected quoted form, then by a round trip as a plain
// property and as a list entry.
TEST(ComponentStream, TextsKeepQuotesControlsAndLetters)
{
    struct Case {
        QString Text;
        QString Quoted;
    };
    // Quotes are doubled, and a control character is put outside the quotes as # and its decimal
    // code. So a, CR, LF, b, tab, c becomes 'a'#13#10'b'#9'c', and a lone CR is just #13 without
    // empty quotes. The last text would end the object early if its line break were written as it
    // is.
    const Case cases[] = {
        {QString(), QStringLiteral("''")},
        {QStringLiteral("it's"), QStringLiteral("'it''s'")},
        {QStringLiteral("a\r\nb\tc"), QStringLiteral("'a'#13#10'b'#9'c'")},
        {QStringLiteral("\r"), QStringLiteral("#13")},
        {QStringLiteral("Contraseña ''x''"), QStringLiteral("'Contraseña ''''x'''''")},
        {QStringLiteral("end\nobject x: Y"), QStringLiteral("'end'#10'object x: Y'")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text.toStdString());
        EXPECT_EQ(rtl::QuoteStreamText(c.Text), c.Quoted);
        TzunDADatabase db;
        db.setObjectName(QStringLiteral("db"));
        db.GetDBParams()->Add(c.Text);
        db.SetUsername(c.Text);
        TzunDADatabase back;
        rtl::TextToComponent(rtl::ComponentToText(&db), &back);
        EXPECT_EQ(back.GetUsername(), c.Text);
        // For the empty text this tells a list with one empty entry from a list with no entries.
        EXPECT_EQ(back.GetDBParams()->ToQStringList(), QStringList{c.Text});
    }
}

TEST(ComponentStream, StoredConnectedIsHonouredOnlyWhenTheOptionsKeepIt)
{
    // The library does not exist: an attempt to connect would fail loudly.
    const QString text = QStringLiteral("object db: TzunDADatabase\n"
                                        "  Connected = True\n"
                                        "  LibraryName = 'fbclient99.dll'\n"
                                        "  DBName = 'localhost/1:/nowhere.fdb'\n"
                                        "end\n");
    TzunDADatabase db;
    EXPECT_NO_THROW(rtl::TextToComponent(text, &db));
    // A new connection has KeepDesignConnected off, so the stored True is read and dropped without
    // an attempt to connect.
    EXPECT_FALSE(db.GetConnected());
    // The library name stands after Connected in the text, so reading went on past that line.
    EXPECT_EQ(db.GetLibraryName(), QStringLiteral("fbclient99.dll"));

    // With KeepDesignConnected on, Connected is applied last, after every
    // other property (the library name included).
    QString keep = text;
    // The option is inserted as the last line, after Connected. The reader cannot decide about
    // Connected when it meets it and has to hold it back until the end.
    keep.replace(QStringLiteral("end\n"), QStringLiteral("  Options.KeepDesignConnected = True\nend\n"));
    TzunDADatabase kept;
    try {
        rtl::TextToComponent(keep, &kept);
        FAIL() << "no attempt to connect";
    } catch (const EIBCError& e) {
        // The message can name this library only if LibraryName was set before the attempt.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("fbclient99.dll"))) << e.what();
    }
    EXPECT_FALSE(kept.GetConnected());
}

// Every refusal has to be an EReadError with a message that names the cause. Any other exception
// type leaves the loop and fails the test.
TEST(ComponentStream, MalformedOrMismatchedStreamsAreRefused)
{
    QObject root;
    auto* db = new TzunDADatabase(&root);
    db->setObjectName(QStringLiteral("db"));
    auto* tr = new TzunDATransaction(&root);
    tr->setObjectName(QStringLiteral("tr"));
    struct Case {
        const char* Name;
        QString Text;
        QObject* Into;
        const char* Message;
    };
    // The cases go from the header through values and syntax to references. A component called tr
    // does exist under the root, so the wrong-class case passes the name lookup and is refused for
    // its type, while nobody fails the lookup itself. The number 99999999999 is beyond what 32
    // bits can hold.
    const Case cases[] = {
        {"other class", QStringLiteral("object x: TzunDATransaction\nend\n"), db, "not a TzunDADatabase"},
        {"unknown property", QStringLiteral("object db: TzunDADatabase\n  Colour = 1\nend\n"), db, "Property Colour does not exist"},
        {"text for a truth value", QStringLiteral("object db: TzunDADatabase\n  UseLoginPrompt = 'yes'\nend\n"), db, "Invalid property value"},
        {"unknown enum key", QStringLiteral("object tr: TzunDATransaction\n  TPBMode = tpbSometimes\nend\n"), tr, "Invalid property value"},
        {"number too big", QStringLiteral("object db: TzunDADatabase\n  Timeout = 99999999999\nend\n"), db, "Invalid property value"},
        {"unterminated text", QStringLiteral("object db: TzunDADatabase\n  DBName = 'abc\nend\n"), db, "line 2"},
        {"missing end", QStringLiteral("object db: TzunDADatabase\n  Timeout = 1\n"), db, "'end' expected"},
        {"trailing text", QStringLiteral("object db: TzunDADatabase\nend\nend\n"), db, "nothing may follow"},
        {"unresolved reference", QStringLiteral("object db: TzunDADatabase\n  DefaultTransaction = nobody\nend\n"), db, "Invalid reference to nobody"},
        {"reference of the wrong class", QStringLiteral("object tr: TzunDATransaction\n  DefaultDatabase = tr\nend\n"), tr, "Invalid reference to tr"},
        {"list for a text", QStringLiteral("object db: TzunDADatabase\n  DBName.Strings = ('a')\nend\n"), db, "Invalid property value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            rtl::TextToComponent(c.Text, c.Into, &root);
            ADD_FAILURE() << "accepted";
        } catch (const EReadError& e) {
            EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.Message))) << e.what();
        }
    }
}

TEST(ComponentStream, ReferenceToAnUnnamedComponentCannotBeWritten)
{
    TzunDADatabase db;
    TzunDATransaction tr;
    // The transaction has no object name, so there is nothing a reader could look up. Writing
    // fails at once instead of producing a stream that loses the link.
    db.SetDefaultTransaction(&tr);
    EXPECT_THROW(rtl::ComponentToText(&db), EWriteError);
}

}  // namespace
