// Text written into a BLOB that is not text, through a parameter and through
// a dataset's edit: one byte per character, the inverse of its reading, so a
// value read and written back keeps its bytes.

#include "DataServer.h"

#include "driver/IBCError.h"
#include "support/QtPrint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using datatest::Connect;
using datatest::Env;

namespace {

const char* const kBlobs =
    "create table BLOBS (ID integer not null primary key, NAME varchar(10), DATA blob sub_type binary);\n"
    "insert into BLOBS (ID, NAME) values (1, 'uno');\n"
    "commit;\n";

struct TCase {
    const char* Name;
    QByteArray Bytes;
};

std::vector<TCase> Cases()
{
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(static_cast<char>(i));
    return {{"C0FFEE41", QByteArray::fromHex("C0FFEE41")}, {"every byte value", all}};
}

// Bytes in hex, for short messages on a failure.
std::string Hex(const QByteArray& ABytes)
{
    return ABytes.toHex(' ').toStdString();
}

// The bytes the server holds in row 1's DATA, in hex.
std::string ServerBytes(const Env& AEnv)
{
    auto q = AEnv.Query(QStringLiteral("SELECT DATA FROM BLOBS WHERE ID = 1"));
    q->ExecQuery();
    return Hex(q->FieldByName(QStringLiteral("DATA"))->GetAsBytes());
}

void ClearData(const Env& AEnv)
{
    auto q = AEnv.Query(QStringLiteral("UPDATE BLOBS SET DATA = NULL WHERE ID = 1"));
    q->ExecQuery();
}

// The message of the driver error that F raises, or "(none)".
template <typename F>
QString ErrorOf(F AAction)
{
    try {
        AAction();
    } catch (const EIBCError& e) {
        return e.Message();
    }
    return QStringLiteral("(none)");
}

}  // namespace

TEST(BinaryBlobText, ThroughParameters)
{
    auto env = Connect(QString::fromUtf8(kBlobs));
    for (const TCase& c : Cases()) {
        const QString text = QString::fromLatin1(c.Bytes);
        // A parameter of no type given text.
        auto upd = env.Query(QStringLiteral("UPDATE BLOBS SET DATA = :DATA WHERE ID = 1"));
        upd->ParamByName(QStringLiteral("DATA"))->SetAsString(text);
        upd->ExecQuery();
        EXPECT_EQ(ServerBytes(env), Hex(c.Bytes)) << c.Name;

        // The text read, written back through a parameter that holds a BLOB,
        // by its text and by its value.
        auto q = env.Query(QStringLiteral("SELECT DATA FROM BLOBS WHERE ID = 1"));
        q->ExecQuery();
        const QString read = q->FieldByName(QStringLiteral("DATA"))->GetAsString();
        EXPECT_EQ(read, text) << c.Name;
        q->Close();
        for (const bool byValue : {false, true}) {
            ClearData(env);
            TzunDAParam* p = upd->ParamByName(QStringLiteral("DATA"));
            p->SetAsBlob(QByteArray());
            if (byValue)
                p->SetAsVariant(read);
            else
                p->SetAsString(read);
            EXPECT_EQ(Hex(p->GetAsBytes()), Hex(c.Bytes)) << c.Name;
            EXPECT_EQ(p->GetAsString(), text) << c.Name;
            upd->ExecQuery();
            EXPECT_EQ(ServerBytes(env), Hex(c.Bytes)) << c.Name << (byValue ? " by value" : " by text");
        }
    }
}

TEST(BinaryBlobText, ThroughADatasetEdit)
{
    auto env = Connect(QString::fromUtf8(kBlobs));
    auto q = env.Query(QStringLiteral("SELECT ID, NAME, DATA FROM BLOBS"));
    q->GetUpdateSQL()->Add(QStringLiteral("UPDATE BLOBS SET NAME = :NAME, DATA = :DATA WHERE ID = :OLD_ID"));
    for (const TCase& c : Cases()) {
        const QString text = QString::fromLatin1(c.Bytes);
        ClearData(env);
        q->ExecQuery();
        q->Edit();
        q->FieldByName(QStringLiteral("DATA"))->SetAsString(text);
        q->Post();
        // The posted record holds what the server now holds.
        EXPECT_EQ(Hex(q->FieldByName(QStringLiteral("DATA"))->GetAsBytes()), Hex(c.Bytes)) << c.Name;
        EXPECT_EQ(q->FieldByName(QStringLiteral("DATA"))->GetAsString(), text) << c.Name;
        EXPECT_EQ(ServerBytes(env), Hex(c.Bytes)) << c.Name;

        // Read from the server: an edit of another column, then the BLOB's
        // text written back as it was read.
        q->ExecQuery();
        q->Edit();
        q->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("otro"));
        q->Post();
        EXPECT_EQ(ServerBytes(env), Hex(c.Bytes)) << c.Name << " after an edit of NAME";
        q->Edit();
        q->FieldByName(QStringLiteral("DATA"))->SetAsString(q->FieldByName(QStringLiteral("DATA"))->GetAsString());
        q->Post();
        EXPECT_EQ(ServerBytes(env), Hex(c.Bytes)) << c.Name << " written back";
    }
}

// A character that is not one byte is refused where the text reaches the
// BLOB, naming the parameter or field; nothing is written.
TEST(BinaryBlobText, CharacterAboveOneByteRefused)
{
    auto env = Connect(QString::fromUtf8(kBlobs));
    const QByteArray kept = QByteArray::fromHex("C0FFEE41");
    auto upd = env.Query(QStringLiteral("UPDATE BLOBS SET DATA = :DATA WHERE ID = 1"));
    upd->ParamByName(QStringLiteral("DATA"))->SetAsBlob(kept);
    upd->ExecQuery();
    env.Tr->Commit();

    TzunDAParam* p = upd->ParamByName(QStringLiteral("DATA"));
    EXPECT_EQ(ErrorOf([&] { p->SetAsString(QStringLiteral("a\u0100")); }),
              QStringLiteral("Error en TIBCParam.SetAsString, el parámetro DATA es un BLOB binario y el carácter "
                             "U+0100 no cabe en un byte."));
    EXPECT_EQ(ErrorOf([&] { p->SetAsVariant(QStringLiteral("\U0001F600")); }),
              QStringLiteral("Error en TIBCParam.SetValue, el parámetro DATA es un BLOB binario y el carácter "
                             "U+1F600 no cabe en un byte."));
    EXPECT_EQ(Hex(p->GetAsBytes()), Hex(kept));
    // A parameter of text reaches the BLOB when the statement runs.
    p->SetDataType(TFieldType::ftString);
    p->SetAsString(QStringLiteral("\u20AC"));
    EXPECT_EQ(ErrorOf([&] { upd->ExecQuery(); }),
              QStringLiteral("Error en TIBCSQL.Execute, el parámetro DATA es un BLOB binario y el carácter "
                             "U+20AC no cabe en un byte."));
    env.Tr->Rollback();
    EXPECT_EQ(ServerBytes(env), Hex(kept));

    auto q = env.Query(QStringLiteral("SELECT ID, DATA FROM BLOBS"));
    q->GetUpdateSQL()->Add(QStringLiteral("UPDATE BLOBS SET DATA = :DATA WHERE ID = :OLD_ID"));
    q->ExecQuery();
    q->Edit();
    EXPECT_EQ(ErrorOf([&] { q->FieldByName(QStringLiteral("DATA"))->SetAsString(QStringLiteral("\u00FF\u0100")); }),
              QStringLiteral("Error en TField.SetAsString, el campo DATA es un BLOB binario y el carácter U+0100 "
                             "no cabe en un byte."));
    EXPECT_EQ(ErrorOf([&] { q->FieldByName(QStringLiteral("DATA"))->SetAsVariant(QStringLiteral("\u0141")); }),
              QStringLiteral("Error en TField.SetAsVariant, el campo DATA es un BLOB binario y el carácter U+0141 "
                             "no cabe en un byte."));
    EXPECT_EQ(Hex(q->FieldByName(QStringLiteral("DATA"))->GetAsBytes()), Hex(kept));
    EXPECT_FALSE(q->GetModified());
}
