// Damaged copies of a Firebird 2.x-layout security database (RDB$USERS, and
// USERS a view of it), made by the shared server's engine as the private
// legacy server's stand-in makes them: the conversion's read of the file
// never gives an altered or lost account as a sound one.

#include "FileWalk.h"
#include "ServerSide.h"

#include "conversion/LecturaArchivo.h"
#include "ods/DatabaseFile.h"
#include "support/QtPrint.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using odstest::TFileImage;

namespace {

const QStringList kAccounts{QStringLiteral("ana"), QStringLiteral("José Núñez"), QStringLiteral("luis")};

QByteArray Padded(const QByteArray& AName) { return AName + QByteArray(31 - AName.size(), ' '); }

// Renames a relation in the rows of a system relation that name it as such
// (the stored name not part of a longer one).
int Rename(TFileImage& AImage, int ASystemRelation, const QByteArray& AFrom, const QByteArray& ATo)
{
    int renamed = 0;
    for (const TFileImage::TRecord& r : AImage.Records(ASystemRelation)) {
        if (r.Flags & (odstest::kRecBlob | odstest::kRecChain | odstest::kRecFragment | odstest::kRecIncomplete))
            continue;
        QByteArray data = AImage.Unpacked(r);
        bool changed = false;
        for (qsizetype at = data.indexOf(Padded(AFrom)); at > 0; at = data.indexOf(Padded(AFrom), at + 1)) {
            const char before = data[at - 1];
            if (QChar::fromLatin1(before).isLetterOrNumber() || before == '$' || before == '_')
                continue;
            data.replace(at, 31, Padded(ATo));
            changed = true;
            ++renamed;
        }
        if (changed)
            AImage.Rewrite(r, data);
    }
    return renamed;
}

QString ConversionFailure(const QString& APath)
{
    try {
        const TCuentasDelArchivo cuentas = LeerCuentasDelArchivo(APath, false);
        return QStringLiteral("read %1 accounts").arg(cuentas.Cuentas.size());
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

class DamagedSecurity : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A file of its own for each test, which CTest may run side by side.
        const QString test = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        Original = odstest::OldSecurityDatabase(QStringLiteral("ods_damaged_%1.fdb").arg(test), QStringLiteral("2x"),
                                                kAccounts);
    }
    QString Original;
    QTemporaryDir Dir;
};

}  // namespace

TEST_F(DamagedSecurity, TheUndamagedFileReadsExactly)
{
    const TCuentasDelArchivo cuentas = LeerCuentasDelArchivo(odstest::CopyInto(Original, Dir), false);
    EXPECT_EQ(odstest::Names(cuentas), kAccounts);
}

// RDB$USERS gone from RDB$RELATIONS: its fields still name it, an error;
// gone from both, USERS is a view of a table that is not there, an error
// too. Never the view's zero rows read as zero accounts.
TEST_F(DamagedSecurity, TheAccountTableLost)
{
    TFileImage relationsOnly(Original);
    ASSERT_EQ(Rename(relationsOnly, odstest::kRelRelations, "RDB$USERS", "RDB$USERX"), 1);
    const QString first = relationsOnly.Save(Dir, QStringLiteral("relations.fdb"));
    EXPECT_EQ(ConversionFailure(first),
              first + QStringLiteral(": RDB$RELATION_FIELDS da campos de la relación RDB$USERS, que RDB$RELATIONS no tiene"));

    TFileImage both(Original);
    ASSERT_EQ(Rename(both, odstest::kRelRelations, "RDB$USERS", "RDB$USERX"), 1);
    ASSERT_EQ(Rename(both, odstest::kRelRelationFields, "RDB$USERS", "RDB$USERX"), 11);
    const QString second = both.Save(Dir, QStringLiteral("both.fdb"));
    EXPECT_EQ(ConversionFailure(second),
              second + QStringLiteral(": USERS no es una tabla y falta RDB$USERS, la tabla de cuentas de la que USERS es "
                                      "vista en Firebird 2.x"));
}

// A name whose stored bytes are no UTF-8 (its character set, UNICODE_FSS):
// the reader gives it with its bytes, the conversion never hands it on as a
// name to create: an account not created, under its escaped form.
TEST_F(DamagedSecurity, ANameNotValidInItsCharacterSet)
{
    TFileImage image(Original);
    const QByteArray name = QStringLiteral("José Núñez").toUtf8();
    qsizetype at = 0;
    const int relation = image.UserRelationHolding(name);
    const auto record = image.RecordHolding(relation, name, &at);
    QByteArray data = image.Unpacked(record);
    data[at + 4] = char(0xFF);   // the second byte of "é"
    image.Rewrite(record, data);
    const QString path = image.Save(Dir, QStringLiteral("invalid.fdb"));

    const ods::TDatabaseFile file(path);
    QList<ods::TValue> names;
    file.VisitRows(QStringLiteral("RDB$USERS"), {QStringLiteral("RDB$USER_NAME")},
                   [&](ods::TDatabaseFile::TRow& row) { names << row[0]; });
    ASSERT_EQ(names.size(), 4);
    QByteArray stored = name;
    stored[4] = char(0xFF);
    EXPECT_FALSE(names[2].Valid);
    EXPECT_EQ(names[2].Stored, stored);
    EXPECT_TRUE(names[1].Valid && names[3].Valid);
    const TCuentasDelArchivo cuentas = LeerCuentasDelArchivo(path, false);
    ASSERT_EQ(cuentas.Cuentas.size(), size_t(kAccounts.size()));
    for (size_t i = 0; i < cuentas.Cuentas.size(); ++i) {
        const TCuentaAnterior& c = cuentas.Cuentas[i];
        if (kAccounts[static_cast<qsizetype>(i)] == QStringLiteral("José Núñez")) {
            EXPECT_EQ(c.Nombre, QStringLiteral("Jos\\xc3\\xff N\\xc3\\xba\\xc3\\xb1""ez"));
            EXPECT_FALSE(c.Invalida.isEmpty());
        } else {
            EXPECT_EQ(c.Nombre, kAccounts[static_cast<qsizetype>(i)]);
            EXPECT_TRUE(c.Invalida.isEmpty());
        }
    }
}
