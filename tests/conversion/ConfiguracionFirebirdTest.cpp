// The Firebird 3.0 server's configuration file as the conversion reads it
// before accounts go to Legacy_UserManager, and the check of SYSDBA's stock
// legacy password.

#include "conversion/ConfiguracionFirebird.h"
#include "conversion/ConversionUsuarios.h"
#include "conversion/GestorCuentas.h"
#include "conversion/LecturaAnterior.h"

#include "support/QtPrint.h"

#include <gtest/gtest.h>

#include <functional>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <crypt.h>
#include <sys/resource.h>

namespace {

void Write(const QString& APath, const QByteArray& AText)
{
    QFile f(APath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(AText), AText.size());
}

QString ValueOf(const TConfiguracionFirebird& AConf, const char* AKey)
{
    const std::optional<TAjusteFirebird> a = AConf.Ajuste(QLatin1String(AKey));
    return a ? a->Valor : QStringLiteral("<unset>");
}

TEST(FirebirdConf, ReadAsTheServerReadsIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString main = dir.filePath(QStringLiteral("firebird.conf"));
    Write(main,
          "# AuthServer = Legacy_Auth\n"
          "   #WireCrypt = Disabled\n"
          "authserver = Srp   # only Srp for now\r\n"
          "WireCrypt=\"Enabled\"\n"
          "RemoteServicePort = 3050\n"
          "this line is no setting\n"
          "AUTHSERVER = Srp;Legacy_Auth\n"
          "IpcName = \"a#b\"\n"
          "include sub/*.conf\n"
          "Include extra.conf\n"
          "include missing.conf\n"
          "include $(dir_plugins)/x.conf\n");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    Write(dir.filePath(QStringLiteral("sub/a.conf")), "UserManager = Srp\n");
    Write(dir.filePath(QStringLiteral("sub/b.conf")), "UserManager = Srp, Legacy_UserManager\n");
    Write(dir.filePath(QStringLiteral("extra.conf")), "\n\nwirecrypt = Required\ninclude $(this)/extra.conf\n");

    TConfiguracionFirebird conf;
    ASSERT_TRUE(conf.Leer(main));
    EXPECT_EQ(ValueOf(conf, "AuthServer"), QStringLiteral("Srp;Legacy_Auth"));  // the last one wins
    const TAjusteFirebird auth = *conf.Ajuste(QStringLiteral("authServer"));
    EXPECT_EQ(auth.Clave, QStringLiteral("AUTHSERVER"));
    EXPECT_EQ(auth.Archivo, main);
    EXPECT_EQ(auth.Linea, 7);
    EXPECT_EQ(ValueOf(conf, "IpcName"), QStringLiteral("a#b"));  // no comment inside quotes
    EXPECT_EQ(ValueOf(conf, "UserManager"), QStringLiteral("Srp, Legacy_UserManager"));  // sub/ in name order
    // extra.conf came after the main file's own setting, and its line is
    // its own; including itself again does not loop.
    const TAjusteFirebird wire = *conf.Ajuste(QStringLiteral("WireCrypt"));
    EXPECT_EQ(wire.Valor, QStringLiteral("Required"));
    EXPECT_EQ(wire.Archivo, dir.filePath(QStringLiteral("extra.conf")));
    EXPECT_EQ(wire.Linea, 3);
    EXPECT_EQ(ValueOf(conf, "This"), QStringLiteral("<unset>"));
    EXPECT_TRUE(conf.Ilegibles().contains(dir.filePath(QStringLiteral("missing.conf"))));
    EXPECT_TRUE(conf.Ilegibles().contains(QStringLiteral("$(dir_plugins)/x.conf")));

    TConfiguracionFirebird none;
    EXPECT_FALSE(none.Leer(dir.filePath(QStringLiteral("nothing.conf"))));
    EXPECT_EQ(none.Ilegibles(), QStringList{dir.filePath(QStringLiteral("nothing.conf"))});
    EXPECT_FALSE(none.Leer(dir.path()));  // a folder is no file
}

// The largest resident size this process has had, in KiB.
long PeakKib()
{
    struct rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

TEST(FirebirdConf, AFileIsFollowedOncePerChainEachFileNamedOnceAndTheWholeReadBounded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const long before = PeakKib();
    // Includes itself six times (and a file that is not there as often):
    // once read, the server's own settings found, the missing file named once.
    const QString self = dir.filePath(QStringLiteral("self.conf"));
    QByteArray text = "AuthServer = Srp, Legacy_Auth\n";
    for (int i = 0; i < 6; ++i)
        text += "include self.conf\ninclude $(this)/missing.conf\n";
    text += "WireCrypt = Enabled\n";
    Write(self, text);
    TConfiguracionFirebird conf;
    ASSERT_TRUE(conf.Leer(self));
    EXPECT_EQ(conf.ArchivosLeidos(), 1);
    EXPECT_EQ(ValueOf(conf, "WireCrypt"), QStringLiteral("Enabled"));
    EXPECT_EQ(conf.Ilegibles(), QStringList{dir.filePath(QStringLiteral("missing.conf"))});

    // Two files that include each other, the second under another name too
    // (a link): each read once along the chain.
    const QString a = dir.filePath(QStringLiteral("a.conf"));
    const QString b = dir.filePath(QStringLiteral("b.conf"));
    ASSERT_TRUE(QFile::link(b, dir.filePath(QStringLiteral("b-link.conf"))));
    Write(a, "include b.conf\ninclude b-link.conf\nUserManager = Srp\n");
    Write(b, "include a.conf\ninclude b-link.conf\nUserManager = Legacy_UserManager\n");
    ASSERT_TRUE(conf.Leer(a));
    EXPECT_EQ(conf.ArchivosLeidos(), 3);  // a, b through a, b again by its link after it
    EXPECT_EQ(ValueOf(conf, "UserManager"), QStringLiteral("Srp"));
    EXPECT_TRUE(conf.Ilegibles().isEmpty());

    // Distinct files, each including the next twice, forty deep: without a
    // bound a trillion reads. The reading stops at its bound and names the
    // file it stopped at, once.
    for (int i = 0; i < 40; ++i) {
        Write(dir.filePath(QStringLiteral("d%1.conf").arg(i)),
              i + 1 < 40 ? QStringLiteral("include d%1.conf\ninclude d%1.conf\n").arg(i + 1).toUtf8() : "x = 1\n");
    }
    ASSERT_TRUE(conf.Leer(dir.filePath(QStringLiteral("d0.conf"))));
    EXPECT_EQ(conf.ArchivosLeidos(), TConfiguracionFirebird::MaxArchivos);
    EXPECT_EQ(conf.Ilegibles().size(), 1);
    EXPECT_EQ(ValueOf(conf, "x"), QStringLiteral("1"));
    EXPECT_LT(PeakKib() - before, 64 * 1024);
}

TEST(FirebirdConf, ALargeFileOfCommentsIsReadWithoutHoldingIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // 100 MB: a documented configuration with every comment a site keeps,
    // and its settings at either end and one line longer than any setting.
    const QString file = dir.filePath(QStringLiteral("firebird.conf"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("AuthServer = Srp\n");
        QByteArray block;
        for (int i = 0; i < 1024; ++i)
            block += "#    Comentario de la configuración, de los que trae el archivo de fábrica: 0123456789\n";
        while (f.size() < 100 * 1000 * 1000)
            ASSERT_EQ(f.write(block), block.size());
        f.write("# " + QByteArray(TConfiguracionFirebird::MaxLinea * 3, 'x') + "\n");
        f.write("AuthServer = Srp, Legacy_Auth\n");
    }
    const long before = PeakKib();
    TConfiguracionFirebird conf;
    ASSERT_TRUE(conf.Leer(file));
    EXPECT_TRUE(conf.Ilegibles().isEmpty()) << conf.Ilegibles().join(QLatin1Char(' ')).toStdString();
    const TAjusteFirebird auth = *conf.Ajuste(QStringLiteral("AuthServer"));
    EXPECT_EQ(auth.Valor, QStringLiteral("Srp, Legacy_Auth"));
    EXPECT_GT(auth.Linea, 1000000);
    EXPECT_EQ(conf.BytesLeidos(), QFileInfo(file).size());
    EXPECT_LT(PeakKib() - before, 32 * 1024);
}

TEST(FirebirdConf, PluginListsSplitAsTheServerSplitsThem)
{
    EXPECT_EQ(TConfiguracionFirebird::Lista(QStringLiteral(" Srp, Legacy_Auth;Win_Sspi\tX ,, ")),
              (QStringList{QStringLiteral("Srp"), QStringLiteral("Legacy_Auth"), QStringLiteral("Win_Sspi"),
                           QStringLiteral("X")}));
    EXPECT_TRUE(TConfiguracionFirebird::Lista(QString()).isEmpty());
}

// The stored forms of a password, from the published algorithm (see the
// end-to-end tests): the client's DES crypt with salt "9z" less the salt;
// 1.5 stored that crypted again, 2.x a 12-character salt and the base-64
// SHA-1 of salt, user name and the client's crypt.
QByteArray ClientCrypt(const QByteArray& APassword)
{
    struct crypt_data data {};
    const char* c = ::crypt_r(APassword.constData(), "9z", &data);
    return c ? QByteArray(c).mid(2) : QByteArray();
}

QByteArray Hash2x(const QByteArray& AUser, const QByteArray& APassword, const QByteArray& ASalt)
{
    return ASalt + QCryptographicHash::hash(ASalt + AUser + ClientCrypt(APassword), QCryptographicHash::Sha1).toBase64();
}

TEST(StockPassword, MasterkeyIsFoundInEitherFormWhateverTheSalt)
{
    struct Case {
        QByteArray Stored;
        bool Stock;
    };
    const std::vector<Case> cases{
        {Hash2x("SYSDBA", "masterkey", "AbCdEfGhIjKl"), true},
        {Hash2x("SYSDBA", "masterkey", "0123456789+/"), true},
        {Hash2x("SYSDBA", "masterkeyLONGER", "0123456789+/"), true},  // 8 characters count
        {Hash2x("SYSDBA", "masterk", "0123456789+/"), false},
        {Hash2x("SYSDBA", "otraclave", "AbCdEfGhIjKl"), false},
        {Hash2x("sysdba", "masterkey", "AbCdEfGhIjKl"), false},  // the name as Firebird hashed it
        {ClientCrypt(ClientCrypt("masterkey")), true},
        {ClientCrypt(ClientCrypt("otraclave")), false},
        {ClientCrypt("masterkey"), false},  // what the client sends is no stored form
        {QByteArray(), false},
        {QByteArray("AbCdEfGhIjKl"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TGestorLegacy::EsPasswordDeFabrica(c.Stored), c.Stock) << c.Stored.constData();
}

TEST(UserManagers, StatementsWithoutDetailsAreTheOnesOfAlways)
{
    EXPECT_EQ(TGestorLegacy().SentenciaCrear(QStringLiteral("O'\"x"), QStringLiteral("p'w")),
              QStringLiteral("CREATE USER \"O'\"\"x\" PASSWORD 'p''w' USING PLUGIN Legacy_UserManager"));
    EXPECT_EQ(TGestorSrp().Sentencias({QStringLiteral("ana"), QStringLiteral("pw"), {}, nullptr}),
              QStringList{QStringLiteral("CREATE USER \"ana\" PASSWORD 'pw'")});
    EXPECT_EQ(TGestorLegacy::SentenciaConservarCuenta(),
              QStringLiteral("INSERT INTO PLG$USERS (PLG$USER_NAME, PLG$PASSWD) VALUES (:NOMBRE, :PASSWD)"));
    for (TGestorUsuarios g : {TGestorUsuarios::Srp, TGestorUsuarios::Legacy}) {
        TPlanConversion plan;
        plan.Gestor = g;
        EXPECT_EQ(TGestorCuentas::Para(plan)->Tipo(), g);
    }
}

// Every value of an old account reaches the statement only as a literal whose
// quotes are doubled, in the order Firebird 3.0 takes the clauses (TAGS last).
TEST(UserManagers, SrpCarriesEachDetailQuotedInItsClause)
{
    TDetallesCuenta d;
    d.PrimerNombre = QStringLiteral("Ána");
    d.SegundoNombre = QStringLiteral("María");
    d.Apellido = QStringLiteral("O'Brien'); DROP USER SYSDBA; --");
    d.Comentario = QStringLiteral("línea 1\nlínea 2 ' fin");
    d.Uid = 501;
    d.Gid = 20;
    d.Grupo = QStringLiteral("staff's");
    d.Administrador = true;
    const QStringList s = TGestorSrp().Sentencias({QStringLiteral("a\"b"), QStringLiteral("p"), {}, &d});
    ASSERT_EQ(s.size(), 2);
    EXPECT_EQ(s[0], QStringLiteral("CREATE USER \"a\"\"b\" PASSWORD 'p' FIRSTNAME 'Ána' MIDDLENAME 'María' LASTNAME "
                                   "'O''Brien''); DROP USER SYSDBA; --' GRANT ADMIN ROLE TAGS (\"UID\" = '501', "
                                   "\"GID\" = '20', \"GROUP\" = 'staff''s')"));
    EXPECT_EQ(s[1], QStringLiteral("COMMENT ON USER \"a\"\"b\" IS 'línea 1\nlínea 2 '' fin'"));

    // Only what the account has: no empty clause, no empty TAGS.
    TDetallesCuenta solo;
    solo.Apellido = QStringLiteral("Pérez");
    EXPECT_EQ(TGestorSrp().Sentencias({QStringLiteral("p"), QStringLiteral("p"), {}, &solo}),
              QStringList{QStringLiteral("CREATE USER \"p\" PASSWORD 'p' LASTNAME 'Pérez'")});
}

// A value Firebird would not keep as written is refused before any statement,
// with a reason that names the field and the account or the value
// (Legacy_UserManager's table takes every value but NUL as a parameter); so
// is a stored password, which only Legacy_UserManager takes.
TEST(UserManagers, ValuesThatWouldNotBeKeptAsWrittenAreRefused)
{
    const QString nul(QChar(u'\0'));
    const QString largo(128, QLatin1Char('g'));
    struct Case {
        const char* Name;
        std::function<void(TDetallesCuenta&)> Set;
        QString Says;  // empty: accepted
        QByteArray Guardada = {};
    };
    const auto grupo = [](const QString& AVisible) {
        return QStringLiteral("el grupo %1 no se puede guardar tal cual en Srp").arg(AVisible);
    };
    const std::vector<Case> cases{
        {"NUL in the first name", [&](TDetallesCuenta& d) { d.PrimerNombre = QStringLiteral("a") + nul; },
         QStringLiteral("El primer nombre de ana contiene un carácter nulo")},
        {"NUL in the middle name", [&](TDetallesCuenta& d) { d.SegundoNombre = nul; },
         QStringLiteral("El segundo nombre de ana contiene un carácter nulo")},
        {"NUL in the last name", [&](TDetallesCuenta& d) { d.Apellido = nul + QStringLiteral("z"); },
         QStringLiteral("El apellido de ana contiene un carácter nulo")},
        {"NUL in the comment", [&](TDetallesCuenta& d) { d.Comentario = nul; },
         QStringLiteral("El comentario de ana contiene un carácter nulo")},
        {"NUL in the group", [&](TDetallesCuenta& d) { d.Grupo = QStringLiteral("g") + nul; },
         QStringLiteral("El grupo de ana contiene un carácter nulo")},
        {"line break in the group", [](TDetallesCuenta& d) { d.Grupo = QStringLiteral("g\nUID=0"); },
         grupo(QStringLiteral("\"g\\nUID=0\""))},
        {"quote in the group", [](TDetallesCuenta& d) { d.Grupo = QStringLiteral("\"g\""); },
         grupo(QStringLiteral("\"g\""))},
        {"brace in the group", [](TDetallesCuenta& d) { d.Grupo = QStringLiteral("g}"); }, grupo(QStringLiteral("g}"))},
        {"macro in the group", [](TDetallesCuenta& d) { d.Grupo = QStringLiteral("$(root)"); },
         grupo(QStringLiteral("$(root)"))},
        {"blank at the group's end", [](TDetallesCuenta& d) { d.Grupo = QStringLiteral("g "); },
         grupo(QStringLiteral("\"g \""))},
        {"a group of 129 characters", [&](TDetallesCuenta& d) { d.Grupo = largo + QLatin1Char('g'); },
         grupo(largo + QLatin1Char('g'))},
        {"a group of 128 characters", [&](TDetallesCuenta& d) { d.Grupo = largo; }, {}},
        {"a plain group", [](TDetallesCuenta& d) { d.Grupo = QStringLiteral("staff-2 #x"); }, {}},
        {"a stored password", [](TDetallesCuenta&) {},
         QStringLiteral("Srp no admite las contraseñas guardadas de una base de datos anterior"), QByteArray("x3yEmz6EslVA")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TDetallesCuenta d;
        c.Set(d);
        const TCuentaNueva cuenta{QStringLiteral("ana"), QStringLiteral("p"), c.Guardada, &d};
        QString why;
        QStringList sentencias;
        try {
            sentencias = TGestorSrp().Sentencias(cuenta);
        } catch (const ECuentaNoAdmitida& e) {
            why = e.Message();
        }
        if (c.Says.isEmpty()) {
            EXPECT_TRUE(why.isEmpty()) << why.toStdString();
            ASSERT_EQ(sentencias.size(), 1);
            EXPECT_TRUE(sentencias[0].endsWith(QStringLiteral("\"GROUP\" = '%1')").arg(d.Grupo))) << sentencias[0].toStdString();
        } else {
            EXPECT_TRUE(why.startsWith(c.Says)) << why.toStdString();
            EXPECT_TRUE(sentencias.isEmpty());
        }
    }
}

// The stored form Legacy_UserManager itself made for the account "leg" with
// the password "l1" (read back from PLG$USERS of a Firebird 3.0 server).
TEST(UserManagers, TheLegacyStoredFormIsTheManagersOwn)
{
    EXPECT_EQ(TGestorLegacy::FormaGuardada(QStringLiteral("leg"), QStringLiteral("l1"), "x3yEmz6EslVA"),
              QByteArray("x3yEmz6EslVAlmvhgF6caQiGtBf1ihkLBqFznRQ="));
    const QByteArray a = TGestorLegacy::FormaGuardada(QStringLiteral("leg"), QStringLiteral("l1"));
    const QByteArray b = TGestorLegacy::FormaGuardada(QStringLiteral("leg"), QStringLiteral("l1"));
    EXPECT_EQ(a.size(), 40);
    EXPECT_NE(a.left(12), b.left(12));  // a salt of its own each time
    EXPECT_EQ(TGestorLegacy::FormaGuardada(QStringLiteral("leg"), QStringLiteral("l1"), a.left(12)), a);
    TDetallesCuenta d;
    d.Comentario = QStringLiteral("c");
    d.Uid = 1;
    d.Grupo = QStringLiteral("g");
    EXPECT_EQ(TGestorLegacy::SentenciaConservarCuenta({QStringLiteral("x"), {}, "h", &d}),
              QStringLiteral("INSERT INTO PLG$USERS (PLG$USER_NAME, PLG$PASSWD, PLG$COMMENT, PLG$UID, PLG$GROUP_NAME) "
                             "VALUES (:NOMBRE, :PASSWD, :COMENTARIO, :UID, :GRUPO)"));
}

}  // namespace
