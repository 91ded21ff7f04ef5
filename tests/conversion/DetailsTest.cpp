// The details of the old accounts carried whole, end to end: old databases of
// both layouts whose accounts have names in several scripts, comments, Unix
// ids, groups and (2.x) the administrator role, read from the file and
// through the private server, converted into Srp, into Legacy_UserManager
// and with kept passwords; the target's own tables must then hold exactly
// the old values, and exactly the old administrators may manage accounts.
// The target takes Legacy_Auth logins too (support/ConversionSite.h).

#include "conversion/ConversionUsuarios.h"
#include "conversion/GestorCuentas.h"
#include "conversion/SesionPaso.h"
#include "dataaccess/DAIBCDatabase.h"
#include "dataaccess/DAIBCQuery.h"
#include "driver/IBCError.h"
#include "support/ConversionSite.h"
#include "support/TestPlatform.h"

#include <QMap>
#include <QTest>

#include <optional>

namespace {

// One old account and what it holds.
struct TVieja {
    QString Sufijo;  // after the case's prefix
    TDetallesCuenta Detalles;
};

// The accounts of every case: names in several scripts, a quote, the longest
// first name both old layouts and the target hold, a comment of two lines,
// ids and groups, two administrators (in the 2.x layout, which has the role)
// and accounts with nothing at all. Some are refused by one manager and
// created by the other: "eve" has a group longer than Legacy_UserManager's
// column, "fay" a group that Srp cannot keep as written; and (2.x only)
// "gus" has a first name that the 2.x column holds but the target's 32 bytes
// do not, whichever manager.
std::vector<TVieja> Viejas(bool AConRol)
{
    // "gus" exists in the 2.x layout alone, so the seventh place is made just for that case and
    // v[6] may be touched only under the same condition, as below.
    std::vector<TVieja> v(AConRol ? 7 : 6);
    v[0].Sufijo = QStringLiteral("ana");
    v[0].Detalles.PrimerNombre = QStringLiteral("Ána");
    v[0].Detalles.SegundoNombre = QStringLiteral("María José");
    v[0].Detalles.Apellido = QStringLiteral("O'Brien");
    v[0].Detalles.Comentario = QStringLiteral("Una cuenta\ncon dos líneas, 'comillas' y ñ");
    v[0].Detalles.Uid = 501;
    v[0].Detalles.Gid = 20;
    v[0].Detalles.Grupo = QStringLiteral("staff");
    // The old administrator role is a grant that the 1.5 layout lacks, so there the same accounts
    // are expected to arrive without it.
    v[0].Detalles.Administrador = AConRol;
    v[1].Sufijo = QStringLiteral("bob");
    // 32 ASCII letters are 32 bytes, which fills the target's column exactly and must still pass.
    v[1].Detalles.PrimerNombre = QString(32, QLatin1Char('x'));
    v[1].Detalles.Administrador = AConRol;
    v[2].Sufijo = QStringLiteral("carl");
    v[3].Sufijo = QStringLiteral("dana");
    v[3].Detalles.PrimerNombre = QStringLiteral("Ελένη");
    v[3].Detalles.Apellido = QStringLiteral("Иванова");
    // Id 0 is a real value and not a missing one. It catches code that tests the number where it
    // should test whether there is one.
    v[3].Detalles.Uid = 0;
    v[3].Detalles.Gid = 1002;
    v[4].Sufijo = QStringLiteral("eve");
    v[4].Detalles.Grupo = QString(40, QLatin1Char('g'));
    v[5].Sufijo = QStringLiteral("fay");
    // The second line has the form of another attribute. Under Srp the account must be refused,
    // while Legacy_UserManager has a column for the group and must keep the text unchanged, line
    // break included.
    v[5].Detalles.Grupo = QStringLiteral("a\nUID=0");
    if (AConRol) {
        v[6].Sufijo = QStringLiteral("gus");
        // 17 letters, but ñ takes two bytes in UTF-8: 17 x 2 = 34, over the 32 that the target
        // holds. The limit is therefore one of bytes, not of characters.
        v[6].Detalles.PrimerNombre = QString(17, QChar(u'ñ'));
    }
    return v;
}

// What the target holds of an account.
struct TNueva {
    QString Primer, Segundo, Apellido, Comentario, Plugin;
    bool Admin = false;
    QMap<QString, QString> Atributos;  // SEC$USER_ATTRIBUTES, keys in upper case
    // Legacy_UserManager's own columns.
    std::optional<qint64> Uid, Gid;
    QString Grupo;
};

}  // namespace

// Each case gets its own prefix for its accounts, so those of one case cannot be taken for
// another's in the target. The steps are the same throughout: write an old database, convert it,
// read the target's tables with Nuevas and then log in as the accounts themselves.
class DetailsTest : public zuntest::TConversionSiteTest {
    Q_OBJECT
public:
    // The target also takes Legacy_Auth logins.
    DetailsTest() : TConversionSiteTest(true) {}

private slots:
    // Qt Test pairs this slot with the one of the same name without _data and runs that one once
    // for each row. Renaming one of them means renaming both.
    void everyDetailArrivesWhole_data();
    void everyDetailArrivesWhole();
    void withNoneOnlyTheNameGoesAndTheRestIsNamed();

private:
    // An old database of ALayout with the accounts of Viejas, each name
    // behind APrefijo; with AClaves each gets a stored password "k-" + name.
    QString OldDatabase(const QString& APrefijo, const QString& ALayout, bool AClaves);
    // The accounts of the target, by name.
    QMap<QString, TNueva> Nuevas();
    // Whether AName, logged in with role RDB$ADMIN, may create an account.
    bool GestionaCuentas(const QString& AName, const QString& APassword, TGestorUsuarios AGestor);
};

// Works in two steps: the site first makes a database that holds the names, then one isql script
// fills in the details by updating those rows. An account absent from the first step would be
// skipped by its update without an error.
QString DetailsTest::OldDatabase(const QString& APrefijo, const QString& ALayout, bool AClaves)
{
    // The layouts differ in the table's name and in a prefix on its columns: RDB$USERS with
    // RDB$FIRST_NAME in 2.x, USERS with FIRST_NAME in 1.5. One script text serves both, with an
    // empty prefix for the older.
    const bool v2 = ALayout == QLatin1String("2x");
    const QString p = v2 ? QStringLiteral("RDB$") : QString();
    const QString tabla = v2 ? QStringLiteral("RDB$USERS") : QStringLiteral("USERS");
    QStringList nombres;
    for (const TVieja& v : Viejas(v2))
        nombres << APrefijo + v.Sufijo;
    const QString path = FSitio.OldDatabase(APrefijo + ALayout + QStringLiteral(".fdb"), ALayout, nombres);
    QString sql;
    // An empty name part is written as an empty string, while an empty comment, id or group below
    // is written as null. The conversion thus meets both ways of holding nothing.
    const auto texto = [](const QString& AValor) { return AValor.isEmpty() ? QStringLiteral("''") : zuntest::SqlText(AValor); };
    for (const TVieja& v : Viejas(v2)) {
        const QString n = APrefijo + v.Sufijo;
        const TDetallesCuenta& d = v.Detalles;
        // All nine values go into one call of arg, which replaces the marks in a single pass.
        // Chained calls would search the inserted values again, and a percent sign in a comment
        // could then be taken for a mark. %2 may repeat: each place gets the prefix.
        sql += QStringLiteral("update %1 set %2FIRST_NAME = %3, %2MIDDLE_NAME = %4, %2LAST_NAME = %5, %2COMMENT = %6, "
                              "%2UID = %7, %2GID = %8, %2GROUP_NAME = %9")
                   .arg(tabla, p, texto(d.PrimerNombre), texto(d.SegundoNombre), texto(d.Apellido),
                        d.Comentario.isEmpty() ? QStringLiteral("null") : zuntest::SqlText(d.Comentario),
                        d.Uid ? QString::number(*d.Uid) : QStringLiteral("null"),
                        d.Gid ? QString::number(*d.Gid) : QStringLiteral("null"),
                        d.Grupo.isEmpty() ? QStringLiteral("null") : zuntest::SqlText(d.Grupo));
        // Has to come before the where clause, as it adds one more column to the same update. The
        // stored form is computed from the name and the password together, so "d9_ana" gets the
        // form for "k-d9_ana".
        if (AClaves) {
            sql += QStringLiteral(", %1PASSWD = %2")
                       .arg(p, zuntest::SqlText(QString::fromLatin1(
                                   TGestorLegacy::FormaGuardada(n, QStringLiteral("k-") + n))));
        }
        sql += QStringLiteral(" where %1USER_NAME = %2;\n").arg(p, zuntest::SqlText(n));
        if (d.Administrador)
            sql += QStringLiteral("grant RDB$ADMIN to %1;\n").arg(zuntest::Delimited(n));
    }
    // A grant of another kind to a user is no administrator role.
    sql += QStringLiteral("grant select on %1 to %2;\n").arg(tabla, zuntest::Delimited(APrefijo + QStringLiteral("carl")));
    QString out;
    // Ends the whole program and not just this test, since comparisons against a half-written old
    // database would say nothing about the conversion.
    if (!FSite.RunIsqlOnOld(path, sql, &out))
        qFatal("cannot write the details of %s: %s", qPrintable(path), qPrintable(out));
    return path;
}

// Three reads are merged by account name: the general columns from SEC$USERS, the attributes, and
// then the own table of Legacy_UserManager.
QMap<QString, TNueva> DetailsTest::Nuevas()
{
    QMap<QString, TNueva> nuevas;
    // Reads as SYSDBA because an ordinary user sees just its own row in SEC$USERS.
    TSesionPaso s(QStringLiteral("fbclient30.dll"), FSite.TargetInfo().Dsn(FSitio.Target()), QStringLiteral("SYSDBA"),
                  FSite.TargetInfo().Password);
    s.GetDatabase().Open();
    s.GetTransaction().StartTransaction();
    TzunDAQuery& q = s.GetQuery();
    const auto texto = [&q](const char* AColumna) { return q.FieldByName(QLatin1String(AColumna))->GetAsString(); };
    // The name and plugin columns have a fixed width and come padded with blanks; without TRIM the
    // keys of the map would not match the names that the tests look up.
    s.Ejecutar(QStringLiteral("SELECT TRIM(SEC$USER_NAME) AS N, SEC$FIRST_NAME, SEC$MIDDLE_NAME, SEC$LAST_NAME, "
                              "SEC$ADMIN, SEC$DESCRIPTION, TRIM(SEC$PLUGIN) AS PLUGIN FROM SEC$USERS"));
    for (; !q.GetEof(); q.Next()) {
        // The name alone is the key, so the same name under both managers would fall into one
        // entry. The prefixes of the cases keep that from happening.
        TNueva& n = nuevas[texto("N")];
        n.Primer = texto("SEC$FIRST_NAME");
        n.Segundo = texto("SEC$MIDDLE_NAME");
        n.Apellido = texto("SEC$LAST_NAME");
        n.Comentario = texto("SEC$DESCRIPTION");
        n.Plugin = texto("PLUGIN");
        n.Admin = q.FieldByName(QStringLiteral("SEC$ADMIN"))->GetAsBoolean();
    }
    // The session has one query for all three reads, so it is closed and its text cleared before
    // the next statement goes in.
    q.Close();
    q.GetSQL()->Clear();
    s.Ejecutar(QStringLiteral("SELECT TRIM(SEC$USER_NAME) AS N, UPPER(TRIM(SEC$KEY)) AS K, SEC$VALUE FROM "
                              "SEC$USER_ATTRIBUTES"));
    for (; !q.GetEof(); q.Next())
        nuevas[texto("N")].Atributos.insert(texto("K"), texto("SEC$VALUE"));
    q.Close();
    q.GetSQL()->Clear();
    s.Ejecutar(QStringLiteral("SELECT TRIM(PLG$USER_NAME) AS N, PLG$COMMENT, PLG$UID, PLG$GID, PLG$GROUP_NAME FROM "
                              "PLG$USERS"));
    for (; !q.GetEof(); q.Next()) {
        TNueva& n = nuevas[texto("N")];
        // Replaces the comment read from SEC$USERS for accounts of this manager, so the test
        // compares what the manager's own column holds.
        n.Comentario = texto("PLG$COMMENT");
        n.Grupo = texto("PLG$GROUP_NAME");
        // A null column leaves the optional empty. Reading it as an integer without this check
        // would turn "no id" into 0, which is the real id of "dana".
        for (auto [columna, valor] : {std::pair("PLG$UID", &n.Uid), std::pair("PLG$GID", &n.Gid)}) {
            if (!q.FieldByName(QLatin1String(columna))->GetIsNull())
                *valor = q.FieldByName(QLatin1String(columna))->GetAsInteger();
        }
    }
    q.Close();
    s.Terminar();
    return nuevas;
}

bool DetailsTest::GestionaCuentas(const QString& AName, const QString& APassword, TGestorUsuarios AGestor)
{
    // The name is passed in double quotes because Firebird otherwise turns it into upper case, and
    // these accounts have lower-case names.
    TSesionPaso s(QStringLiteral("fbclient30.dll"), FSite.TargetInfo().Dsn(FSitio.Target()), zuntest::Delimited(AName),
                  APassword);
    // Must be set before the database is opened. Holding the role is not enough: its rights apply
    // only in a session that asks for it.
    s.GetDatabase().GetParams()->Add(QStringLiteral("sql_role_name=RDB$ADMIN"));
    try {
        s.GetDatabase().Open();
        s.GetTransaction().StartTransaction();
        // The attempt is real: on success an account with the suffix _hijo stays in the target.
        // None of the names compared has that suffix, so it does not disturb the checks. Legacy
        // accounts name their plugin, and the others use the server's default.
        s.Ejecutar(QStringLiteral("CREATE USER %1 PASSWORD 'x'%2")
                       .arg(zuntest::Delimited(AName + QStringLiteral("_hijo")),
                            AGestor == TGestorUsuarios::Legacy ? QStringLiteral(" USING PLUGIN Legacy_UserManager")
                                                               : QString()));
        // The commit belongs inside the try, so that a refusal which the server raises only at
        // this point also counts as "may not manage accounts".
        s.GetTransaction().Commit();
        s.Terminar();
        return true;
    } catch (const EIBCError& e) {
        // Most accounts are expected to give false, so a failed login would pass for a correct
        // refusal. It is therefore recorded as a failure of the test in its own right.
        if (e.GetErrorNumber() == isc_login)
            QTest::qFail(qPrintable(AName + QStringLiteral(" cannot log in: ") + e.Message()), __FILE__, __LINE__);
        return false;
    }
}

// Two layouts, two ways of reading and two managers give eight rows with the name as password. Two
// more keep the old passwords, and these go with Legacy_UserManager, since kept passwords exist
// only in its form.
void DetailsTest::everyDetailArrivesWhole_data()
{
    QTest::addColumn<QString>("prefijo");
    QTest::addColumn<QString>("layout");
    QTest::addColumn<int>("lectura");
    QTest::addColumn<int>("gestor");
    QTest::addColumn<int>("passwords");
    // The enums travel as plain ints, which Qt Test can store in a column without registering
    // their types; the test turns them back.
    const int archivo = int(TModoLectura::Archivo), servidor = int(TModoLectura::Servidor);
    const int srp = int(TGestorUsuarios::Srp), legacy = int(TGestorUsuarios::Legacy);
    const int nombre = int(TModoPasswords::Nombre), conservada = int(TModoPasswords::Conservada);
    QTest::newRow("2.x from the file into Srp") << "d1_" << "2x" << archivo << srp << nombre;
    QTest::newRow("2.x through the server into Srp") << "d2_" << "2x" << servidor << srp << nombre;
    QTest::newRow("1.5 from the file into Srp") << "d3_" << "15" << archivo << srp << nombre;
    QTest::newRow("1.5 through the server into Srp") << "d4_" << "15" << servidor << srp << nombre;
    QTest::newRow("2.x from the file into Legacy_UserManager") << "d5_" << "2x" << archivo << legacy << nombre;
    QTest::newRow("2.x through the server into Legacy_UserManager") << "d6_" << "2x" << servidor << legacy << nombre;
    QTest::newRow("1.5 from the file into Legacy_UserManager") << "d7_" << "15" << archivo << legacy << nombre;
    QTest::newRow("1.5 through the server into Legacy_UserManager") << "d8_" << "15" << servidor << legacy << nombre;
    QTest::newRow("2.x from the file, kept passwords") << "d9_" << "2x" << archivo << legacy << conservada;
    QTest::newRow("2.x through the server, kept passwords") << "da_" << "2x" << servidor << legacy << conservada;
}

void DetailsTest::everyDetailArrivesWhole()
{
    QFETCH(QString, prefijo);
    QFETCH(QString, layout);
    QFETCH(int, lectura);
    QFETCH(int, gestor);
    QFETCH(int, passwords);
    const auto g = TGestorUsuarios(gestor);
    const bool conservadas = TModoPasswords(passwords) == TModoPasswords::Conservada;
    const bool conRol = layout == QLatin1String("2x");
    const QString old = OldDatabase(prefijo, layout, conservadas);
    TEleccionesConversion elecciones{old, FSitio.Target(), TModoLectura(lectura), TModoPasswords(passwords), g,
                                     TModoDetalles::Conservar};
    // Which account fails depends on the manager: "fay" for its group of two lines under Srp,
    // "eve" for its group of 40 letters under Legacy_UserManager. "gus" fails under both, but
    // exists just in 2.x.
    QStringList refused{prefijo + (g == TGestorUsuarios::Srp ? QStringLiteral("fay") : QStringLiteral("eve"))};
    if (conRol)
        refused << prefijo + QStringLiteral("gus");

    // The second run repeats the conversion on the same target. Accounts made by the first must
    // now be reported as already there, and the refused ones must be refused again, so the overall
    // result is the same both times.
    for (int run = 1; run <= 2; ++run) {
        // A fresh platform for each run, so that its boxes are those of this run alone.
        TTestPlatform platform;
        TConversionUsuarios conversion;
        QCOMPARE(conversion.Convertir(elecciones), TResultadoConversion::CuentasNoCreadas);
        QVERIFY(!platform.Boxes.empty());
        const QString box = platform.Boxes.back().Text;
        QVERIFY2(box.startsWith(zuntest::TextoCreacionFallida + QStringLiteral("\rCuentas no creadas:\r")), qPrintable(box));
        // The carriage return before the name and the colon after it tie the match to the start of
        // a line, so a name inside another account's reason does not count.
        for (const QString& r : refused)
            QVERIFY2(box.contains(QLatin1Char('\r') + r + QStringLiteral(": ")), qPrintable(box));
        for (const TCuentaConvertida& c : conversion.GetCuentas()) {
            const TEstadoCuenta expected = refused.contains(c.Nombre) ? TEstadoCuenta::NoCreada
                                           : run == 1          ? TEstadoCuenta::Creada
                                                               : TEstadoCuenta::YaExistia;
            QVERIFY2(c.Estado == expected, qPrintable(c.Nombre + QStringLiteral(": ") + TextoEstadoCuenta(c.Estado)
                                                      + QStringLiteral(" ") + c.Motivo));
            if (run == 1 && c.Nombre == prefijo + QStringLiteral("ana"))
                QCOMPARE(c.Detalles.join(QLatin1Char(' ')),
                         conRol ? QStringLiteral("nombres administrador comentario uid gid grupo")
                                : QStringLiteral("nombres comentario uid gid grupo"));
        }
        // A preview shows what each account carries, and no password.
        if (run == 1) {
            for (const TCuentaAnterior& a : conversion.GetListaUsuarios()) {
                const QString shown = conversion.MuestraDetalles(a);
                // The plain passwords begin with "k-" and none of the details contains it, so
                // finding it in the text could only mean that a password was shown.
                QVERIFY(!shown.contains(QStringLiteral("k-")) && !a.Nombre.isEmpty());
                if (a.Nombre == prefijo + QStringLiteral("ana")) {
                    // The comment's line break appears as the two characters \n, which keeps the
                    // preview of an account on one line. The administrator's part drops out whole
                    // in the 1.5 layout, separator included.
                    QCOMPARE(shown, QStringLiteral("nombres: Ána María José O'Brien; %1uid 501; gid 20; grupo staff; "
                                                   "comentario: \"Una cuenta\\ncon dos líneas, 'comillas' y ñ\"")
                                        .arg(conRol ? QStringLiteral("administrador; ") : QString()));
                }
            }
        }
    }

    // The target holds exactly the old values.
    const QMap<QString, TNueva> nuevas = Nuevas();
    for (const TVieja& v : Viejas(conRol)) {
        const QString n = prefijo + v.Sufijo;
        if (refused.contains(n)) {
            // A refused account must be absent altogether: creating it with the offending detail
            // left out would also be a failure.
            QVERIFY2(!nuevas.contains(n), qPrintable(n));
            continue;
        }
        QVERIFY2(nuevas.contains(n), qPrintable(n));
        const TNueva& t = nuevas[n];
        const TDetallesCuenta& d = v.Detalles;
        QCOMPARE(t.Plugin, OpcionGestor().Palabra(g));
        QCOMPARE(t.Primer, d.PrimerNombre);
        QCOMPARE(t.Segundo, d.SegundoNombre);
        QCOMPARE(t.Apellido, d.Apellido);
        QCOMPARE(t.Comentario, d.Comentario);
        QCOMPARE(t.Admin, d.Administrador);
        // Srp has no columns for ids and group, so they arrive as attributes: "dana" must hold UID
        // 0 and GID 1002. Comparing whole maps also catches an extra attribute, as on "carl", who
        // must have none.
        if (g == TGestorUsuarios::Srp) {
            QMap<QString, QString> tags;
            if (d.Uid)
                tags.insert(QStringLiteral("UID"), QString::number(*d.Uid));
            if (d.Gid)
                tags.insert(QStringLiteral("GID"), QString::number(*d.Gid));
            if (!d.Grupo.isEmpty())
                tags.insert(QStringLiteral("GROUP"), d.Grupo);
            QCOMPARE(t.Atributos, tags);
        } else {
            QCOMPARE(t.Uid, d.Uid);
            QCOMPARE(t.Gid, d.Gid);
            QCOMPARE(t.Grupo, d.Grupo);
        }
        // Each logs in with its first password, and exactly the old
        // administrators may manage the accounts.
        const QString password = conservadas ? QStringLiteral("k-") + n : n;
        QVERIFY2(FSitio.CanLogIn(n, password), qPrintable(n));
        // Equality checks both directions: an old administrator must succeed and anyone else must
        // fail. In the 1.5 rows nobody had the role, so each attempt has to be refused.
        QCOMPARE(GestionaCuentas(n, password, g), d.Administrador);
    }
}

void DetailsTest::withNoneOnlyTheNameGoesAndTheRestIsNamed()
{
    const QString prefijo = QStringLiteral("dn_");
    const QString old = OldDatabase(prefijo, QStringLiteral("2x"), false);
    // Nothing but the names goes, so every account is created.
    TTestPlatform platform;
    TConversionUsuarios conversion;
    // The three empty braces leave passwords, manager and details at their defaults. The checks
    // below show what these amount to: the name as password, and no details copied.
    QCOMPARE(conversion.Convertir({old, FSitio.Target(), TModoLectura::Archivo, {}, {}, {}}),
             TResultadoConversion::Correcta);
    QCOMPARE(platform.Boxes.size(), size_t(1));
    const QString box = platform.Boxes[0].Text;
    // Six of the seven accounts, since "carl" holds nothing that could be lost. The success text
    // still comes first, and the notice follows in the same box.
    QVERIFY2(box.startsWith(zuntest::TextoExito + QStringLiteral("\r6 cuentas de la base anterior tienen datos que esta "
                                                                  "conversión no copia")),
             qPrintable(box));
    QVERIFY2(box.contains(QStringLiteral("Tenían el rol de administrador, con el que gestionaban las cuentas: %1ana, %1bob.")
                              .arg(prefijo)),
             qPrintable(box));
    QVERIFY2(box.contains(QStringLiteral("--details keep")), qPrintable(box));
    const QMap<QString, TNueva> nuevas = Nuevas();
    // All seven are expected here, "eve", "fay" and "gus" too: what had them refused was a detail,
    // and details are not copied in this mode.
    for (const TVieja& v : Viejas(true)) {
        const QString n = prefijo + v.Sufijo;
        QVERIFY2(nuevas.contains(n), qPrintable(n));
        const TNueva& t = nuevas[n];
        QVERIFY(t.Primer.isEmpty() && t.Segundo.isEmpty() && t.Apellido.isEmpty() && t.Comentario.isEmpty());
        QVERIFY(!t.Admin);
        QVERIFY(t.Atributos.isEmpty());
        // Logging in with the name as password is part of this check, because a failed login is
        // reported as a failure. "ana" and "bob" must be able to enter but no longer manage
        // accounts.
        QVERIFY(!GestionaCuentas(n, n, TGestorUsuarios::Srp));
    }
    for (const TCuentaConvertida& c : conversion.GetCuentas())
        QVERIFY(c.Detalles.isEmpty());
}

// Runs the slots under a QCoreApplication, so no display is needed. The moc output is included at
// the end because the class with Q_OBJECT is defined in this source and not in a header.
QTEST_GUILESS_MAIN(DetailsTest)
#include "DetailsTest.moc"
