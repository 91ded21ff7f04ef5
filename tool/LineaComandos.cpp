#include "tool/LineaComandos.h"

#include "tool/Idioma.h"
#include "tool/ResumenJson.h"

#include "conversion/ConversionUsuarios.h"
#include "conversion/InformeConversion.h"
#include "platform/Platform.h"
#include "rtl/Exceptions.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifndef ZUN_VERSION
#error "ZUN_VERSION must be defined by the build"
#endif

namespace {

void Escribir(std::FILE* AStream, const QString& AText)
{
    const QByteArray bytes = AText.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), AStream);
    std::fflush(AStream);
}

// Writes the lines of a box's text (each after a CR), one line each.
void EscribirLineas(std::FILE* AStream, const QString& ATexto)
{
    if (ATexto.isEmpty())
        return;
    QString lineas = ATexto.startsWith(QLatin1Char('\r')) ? ATexto.mid(1) : ATexto;
    Escribir(AStream, lineas.replace(QLatin1Char('\r'), QLatin1Char('\n')) + QLatin1Char('\n'));
}

// Writes the report into its save file, puts it on disk and puts it in the
// old one's place. Why that failed, empty when it did not; on failure the old
// file is left as it was.
QString GuardarInforme(QSaveFile& AInforme, const std::vector<TCuentaConvertida>& ACuentas,
                       const QString& ALectura)
{
    // A write the disk refuses may show only when Qt's buffer is flushed, so
    // every stage is checked before the file replaces the old one.
    if (!EscribirInformeCsv(AInforme, ACuentas, ALectura) || !AInforme.flush()) {
        const QString motivo = AInforme.errorString();
        AInforme.cancelWriting();
        return motivo;
    }
    if (::fsync(AInforme.handle()) != 0) {
        const QString motivo = QString::fromLocal8Bit(std::strerror(errno));
        AInforme.cancelWriting();
        return motivo;
    }
    if (!AInforme.commit())
        return AInforme.errorString();
    return {};
}

// A file the report must never replace, and how the refusal says what it is
// ("es la base de datos de usuarios anterior").
struct TArchivoProtegido {
    QString Ruta;
    QString Nombre;
};

// Why the report may not be written at ARuta, empty when it may: a symbolic
// link (whoever planted it would choose what is replaced), one of the files
// the run works with, anything but a regular file, or a file that is not a
// report of this tool (a report begins with its byte-order mark and header
// line; an empty file holds nothing to lose).
QString RechazoDelInforme(const QString& ARuta, const std::vector<TArchivoProtegido>& AProtegidos)
{
    const QByteArray ruta = QFile::encodeName(ARuta);
    struct stat informe {};
    if (::lstat(ruta.constData(), &informe) != 0) {
        if (errno != ENOENT)
            return {};  // opening it says why it cannot be written
        for (const TArchivoProtegido& a : AProtegidos) {
            if (!a.Ruta.isEmpty() && QDir::cleanPath(QDir(a.Ruta).absolutePath()) == QDir::cleanPath(ARuta))
                return a.Nombre;
        }
        return {};
    }
    if (S_ISLNK(informe.st_mode))
        return TLineaComandos::tr("es un enlace simbólico; el informe no se escribe a través de un enlace");
    // Another user's file in a shared folder: whoever planted it would keep
    // the right to change what the report says.
    if (informe.st_uid != ::geteuid()) {
        const struct passwd* dueno = ::getpwuid(informe.st_uid);
        return TLineaComandos::tr("es del usuario %1; el informe no se escribe sobre un archivo de otro usuario")
            .arg(dueno ? QString::fromLocal8Bit(dueno->pw_name) : QString::number(informe.st_uid));
    }
    for (const TArchivoProtegido& a : AProtegidos) {
        struct stat protegido {};
        if (a.Ruta.isEmpty() || ::stat(QFile::encodeName(a.Ruta).constData(), &protegido) != 0)
            continue;
        if (protegido.st_dev == informe.st_dev && protegido.st_ino == informe.st_ino)
            return a.Nombre;
    }
    if (!S_ISREG(informe.st_mode))
        return TLineaComandos::tr("no es un archivo regular");
    if (informe.st_size == 0)
        return {};
    // Every report this tool has written begins so, with or without the
    // column of the way the old accounts were read.
    const QByteArray cabecera = QByteArrayLiteral("\xEF\xBB\xBFusuario,estado,motivo");
    QByteArray inicio(cabecera.size(), '\0');
    ssize_t leidos = -1;
    const int fd = ::open(ruta.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        struct stat abierto {};
        if (::fstat(fd, &abierto) == 0 && S_ISREG(abierto.st_mode))
            leidos = ::read(fd, inicio.data(), static_cast<size_t>(inicio.size()));
        ::close(fd);
    }
    if (leidos != cabecera.size() || inicio != cabecera) {
        //: usuario,estado,motivo stays as it is: the first words of the report's header.
        return TLineaComandos::tr(
            "ya existe y no es un informe de zelmora (no empieza por la línea "
            "usuario,estado,motivo); no se reemplaza");
    }
    return {};
}

// The word of a choice on the command line, read by the option's one
// parser: none when the option was not given; AError gets why a word is none
// of the option's.
template <class T>
std::optional<T> Eleccion(const QCommandLineParser& AParser, const QCommandLineOption& AOpcion,
                          const TOpcion<T>& AValores, QString& AError)
{
    if (!AParser.isSet(AOpcion))
        return std::nullopt;
    const QString palabra = AParser.value(AOpcion);
    const std::optional<T> valor = AValores.De(palabra);
    if (!valor)
        AError = AValores.TextoNoValida(true, palabra);
    return valor;
}

}  // namespace

QString TextoVersion() { return QStringLiteral("zelmora ") + QStringLiteral(ZUN_VERSION); }

QString TextoAyuda()
{
    // Each piece is a line or more of the help; an empty one is an empty line.
    // The options' words, Zelmora.ini's keys and the exit statuses are the
    // same in every language.
    static const char* const Piezas[] = {
        //: The command line's syntax. The options and their words stay as they are; RUTA (a path) and ARCHIVO (a
        //: file) are placeholders. The continuation lines are aligned under the first option.
        QT_TRANSLATE_NOOP("TLineaComandos",
                          "Uso: zelmora [--user-folder] [--no-window [--old RUTA] [--new RUTA] [--dry-run]\n"
                          "                         [--report ARCHIVO [--report-mode 600|644]]\n"
                          "                         [--passwords name|random|keep]\n"
                          "                         [--usermanager Srp|Legacy_UserManager] [--details none|keep]\n"
                          "                         [--reader auto|server|file] [--json]]"),
        "",
        QT_TRANSLATE_NOOP("TLineaComandos",
                          "Convierte las cuentas de un servidor Firebird 2.x o 1.5 en cuentas del servidor "
                          "Firebird 3.0.\n"
                          "Sin opciones abre la ventana de conversión."),
        "",
        QT_TRANSLATE_NOOP("TLineaComandos", "Opciones:"),
        //: One option of --help: the option and its words stay as they are; its description starts in the 22nd
        //: column, as do its further lines (and those of every option after it).
        QT_TRANSLATE_NOOP("TLineaComandos",
                          "  --no-window        convierte sin ventana: los mensajes van a la consola"),
        QT_TRANSLATE_NOOP("TLineaComandos",
                          "  --old RUTA         base de datos de usuarios anterior (security2.fdb o la de 1.5)"),
        QT_TRANSLATE_NOOP("TLineaComandos",
                          "  --new RUTA         base de datos de usuarios de Firebird 3.0 (security3.fdb)\n"
                          "                     (sin --old o --new, las de las carpetas de instalación estándar)"),
        QT_TRANSLATE_NOOP("TLineaComandos",
                          "  --dry-run          revisa y lee las cuentas anteriores, dice cuáles ya existen en\n"
                          "                     Firebird 3.0 y no crea ninguna"),
        QT_TRANSLATE_NOOP("TLineaComandos",
                          "  --report ARCHIVO   escribe un informe CSV con una línea por cuenta (modo 0600, de\n"
                          "                     quien ejecuta; nunca sobre un archivo de otro usuario)"),
        QT_TRANSLATE_NOOP("TLineaComandos",
                          "  --report-mode 600|644\n"
                          "                     modo del informe: solo su dueño lo lee (600, la de siempre) o\n"
                          "                     todos (644)"),
        QT_TRANSLATE_NOOP("TLineaComandos",
                          "  --passwords name|random|keep\n"
                          "                     primera contraseña de cada cuenta nueva: su nombre (name, la de\n"
                          "                     siempre) o una aleatoria de 20 letras y cifras (random), escrita\n"
                          "                     solo en Zelmora-passwords-FECHA-HORA.csv (modo 0600) en la carpeta\n"
                          "                     de trabajo; o la de la cuenta anterior (keep), que entra por\n"
                          "                     Legacy_Auth (solo cuentan 8 caracteres); gana a [Firebird30]\n"
                          "                     passwords de Zelmora.ini"),
        QT_TRANSLATE_NOOP(
            "TLineaComandos",
            "  --usermanager Srp|Legacy_UserManager\n"
            "                     gestor de usuarios de Firebird 3.0 que recibe las cuentas: Srp (el de\n"
            "                     siempre) o Legacy_UserManager, cuyas cuentas entran por Legacy_Auth\n"
            "                     como las de los clientes Firebird 2.x (keep siempre lo usa); antes\n"
            "                     de crear nada se revisa el firebird.conf de [Firebird30] firebird_conf;\n"
            "                     gana a [Firebird30] usermanager de Zelmora.ini"),
        QT_TRANSLATE_NOOP("TLineaComandos",
                          "  --details none|keep\n"
                          "                     qué más lleva cada cuenta nueva: solo su nombre (none, la de siempre)\n"
                          "                     o también sus datos anteriores (keep): nombre, segundo nombre y\n"
                          "                     apellido, comentario, uid, gid, grupo y el rol de administrador, con\n"
                          "                     el que la cuenta gestiona las demás; gana a [Firebird30] details de\n"
                          "                     Zelmora.ini"),
        QT_TRANSLATE_NOOP("TLineaComandos",
                          "  --reader auto|server|file\n"
                          "                     cómo se leen las cuentas anteriores: con el servidor privado\n"
                          "                     anterior (server), directamente del archivo de la base anterior,\n"
                          "                     sin servidor (file), o con el servidor cuando su distribución está\n"
                          "                     en la carpeta de trabajo y del archivo si no (auto, la de siempre);\n"
                          "                     para leer el archivo, el servicio anterior debe estar detenido;\n"
                          "                     gana a [Firebird25] reader de Zelmora.ini"),
        QT_TRANSLATE_NOOP("TLineaComandos",
                          "  --json             al terminar, en lugar del resumen (y de la lista de --dry-run),\n"
                          "                     escribe en la salida estándar un solo objeto JSON con el estado de\n"
                          "                     salida, las opciones, las rutas, las cuentas y sus estados y los\n"
                          "                     mensajes; todos los mensajes van a la salida de error"),
        QT_TRANSLATE_NOOP("TLineaComandos",
                          "  --user-folder      trabaja en la carpeta del usuario ~/.local/share/zelmora (o\n"
                          "                     $XDG_DATA_HOME/zelmora), la del menú del escritorio; la primera vez\n"
                          "                     la crea con un Zelmora.ini comentado"),
        QT_TRANSLATE_NOOP("TLineaComandos", "  -h, --help         muestra esta ayuda"),
        QT_TRANSLATE_NOOP("TLineaComandos", "  -v, --version      muestra la versión"),
        "",
        QT_TRANSLATE_NOOP("TLineaComandos",
                          "Zelmora.ini, en la carpeta de trabajo (la actual, o la del usuario con --user-folder), da\n"
                          "el puerto del servidor privado anterior, las contraseñas de administrador y la forma de la\n"
                          "primera contraseña ([Firebird30] passwords)."),
        "",
        //: The exit statuses stay as they are (0, 1, 2, 3): programs read them.
        QT_TRANSLATE_NOOP("TLineaComandos",
                          "Estado de salida: 0 la conversión terminó correctamente; 1 un paso falló; 2 la línea de\n"
                          "órdenes no es válida; 3 algunas cuentas no se crearon."),
    };
    QString ayuda;
    for (const char* pieza : Piezas)
        ayuda += (*pieza ? TLineaComandos::tr(pieza) : QString()) + QLatin1Char('\n');
    return ayuda;
}

namespace {

// These texts are also said while Qt starts its window system, before any
// application could translate them: TIdioma reads them from the catalogue.
QString ComoSinVentana()
{
    //: RUTA (a path) and ARCHIVO (a file) are placeholders; the options stay as they are.
    return TIdioma::Traducir("TLineaComandos",
                             QT_TRANSLATE_NOOP("TLineaComandos",
                                               "Para convertir las cuentas sin ventana, ejecute:\n"
                                               "  zelmora --no-window [--old RUTA] [--new RUTA] [--dry-run] [--report "
                                               "ARCHIVO]\n"
                                               "Más información: zelmora --help"))
           + QLatin1Char('\n');
}

}  // namespace

QString TextoSinPantalla()
{
    return TIdioma::Traducir("TLineaComandos",
                             QT_TRANSLATE_NOOP("TLineaComandos",
                                               "zelmora: no hay una pantalla disponible (DISPLAY y WAYLAND_DISPLAY no "
                                               "están definidas), así que la ventana no puede abrirse."))
           + QLatin1Char('\n') + ComoSinVentana();
}

QString TextoPantallaInutilizable(const QString& AAjustes)
{
    //: %1 names the settings that chose the display ("DISPLAY=:1").
    return TIdioma::Traducir("TLineaComandos",
                             QT_TRANSLATE_NOOP("TLineaComandos",
                                               "zelmora: no es posible abrir la pantalla (%1), así que la ventana no "
                                               "puede abrirse."))
               .arg(AAjustes)
           + QLatin1Char('\n') + ComoSinVentana();
}

bool HayPantalla()
{
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
           || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

std::optional<int> ResponderSinConversion(const TOpcionesZelmora& AOpciones)
{
    if (!AOpciones.Error.isEmpty()) {
        //: %1 is why the command line cannot be used.
        Escribir(stderr, TLineaComandos::tr("zelmora: %1\nMás información: zelmora --help").arg(AOpciones.Error)
                             + QLatin1Char('\n'));
        if (AOpciones.Json)
            Escribir(stdout, QString::fromUtf8(TextoResumenJson(
                                 ResumenSinConversion(SalidaUso, AOpciones.VistaPrevia, AOpciones.Error))));
        return SalidaUso;
    }
    if (AOpciones.Ayuda) {
        Escribir(stdout, TextoAyuda());
        return SalidaCorrecta;
    }
    if (AOpciones.Version) {
        Escribir(stdout, TextoVersion() + QLatin1Char('\n'));
        return SalidaCorrecta;
    }
    if (!AOpciones.SinVentana && !HayPantalla()) {
        Escribir(stderr, TextoSinPantalla());
        return SalidaUso;
    }
    return std::nullopt;
}

TOpcionesZelmora AnalizarLineaComandos(const QStringList& AArgumentos, const QString& AWorkingDir)
{
    TOpcionesZelmora o;
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption ayuda({QStringLiteral("h"), QStringLiteral("help")}, QString());
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")}, QString());
    const QCommandLineOption sinVentana(QStringLiteral("no-window"), QString());
    const QCommandLineOption anterior(QStringLiteral("old"), QString(), QStringLiteral("RUTA"));
    const QCommandLineOption nueva(QStringLiteral("new"), QString(), QStringLiteral("RUTA"));
    const QCommandLineOption vistaPrevia(QStringLiteral("dry-run"), QString());
    const QCommandLineOption informe(QStringLiteral("report"), QString(), QStringLiteral("ARCHIVO"));
    const QCommandLineOption passwords(QStringLiteral("passwords"), QString(), QStringLiteral("name|random|keep"));
    const QCommandLineOption lectura(QStringLiteral("reader"), QString(), QStringLiteral("auto|server|file"));
    const QCommandLineOption gestor(QStringLiteral("usermanager"), QString(), QStringLiteral("Srp|Legacy_UserManager"));
    const QCommandLineOption detalles(QStringLiteral("details"), QString(), QStringLiteral("none|keep"));
    const QCommandLineOption modoInforme(QStringLiteral("report-mode"), QString(), QStringLiteral("600|644"));
    const QCommandLineOption carpetaUsuario(QStringLiteral("user-folder"), QString());
    const QCommandLineOption json(QStringLiteral("json"), QString());
    parser.addOptions({ayuda, version, sinVentana, anterior, nueva, vistaPrevia, informe, modoInforme, passwords, lectura,
                       gestor, detalles, carpetaUsuario, json});
    const bool analizada = parser.parse(AArgumentos);
    // Whoever asked for the summary gets it also when the rest cannot be used.
    o.Json = parser.isSet(json);
    o.VistaPrevia = parser.isSet(vistaPrevia);
    if (!analizada) {
        o.Error = parser.errorText();
        return o;
    }
    if (!parser.positionalArguments().isEmpty()) {
        o.Error = TLineaComandos::tr("Argumento no reconocido: %1").arg(parser.positionalArguments().constFirst());
        return o;
    }
    o.Ayuda = parser.isSet(ayuda);
    o.Version = parser.isSet(version);
    o.SinVentana = parser.isSet(sinVentana);
    o.CarpetaUsuario = parser.isSet(carpetaUsuario);
    for (const QCommandLineOption* opcion :
         {&anterior, &nueva, &informe, &modoInforme, &passwords, &lectura, &gestor, &detalles}) {
        const QStringList valores = parser.values(*opcion);
        if (valores.size() > 1) {
            o.Error = TLineaComandos::tr("La opción --%1 se dio más de una vez.").arg(opcion->names().constFirst());
            return o;
        }
        if (!valores.isEmpty() && valores.constFirst().isEmpty()) {
            o.Error = TLineaComandos::tr("La opción --%1 necesita un valor.").arg(opcion->names().constFirst());
            return o;
        }
    }
    if (parser.isSet(anterior))
        o.Anterior = RutaAbsoluta(parser.value(anterior), AWorkingDir);
    if (parser.isSet(nueva))
        o.Nueva = RutaAbsoluta(parser.value(nueva), AWorkingDir);
    if (parser.isSet(informe))
        o.Informe = RutaAbsoluta(parser.value(informe), AWorkingDir);
    if (parser.isSet(modoInforme)) {
        const QString modo = parser.value(modoInforme);
        if (modo != QLatin1String("600") && modo != QLatin1String("644")) {
            o.Error = TLineaComandos::tr("La opción --report-mode admite 600 o 644, no «%1».").arg(modo);
            return o;
        }
        if (!parser.isSet(informe)) {
            o.Error = TLineaComandos::tr("La opción --report-mode solo vale junto con --report.");
            return o;
        }
        o.InformeLegible = modo == QLatin1String("644");
    }
    o.Passwords = Eleccion(parser, passwords, OpcionPasswords(), o.Error);
    if (o.Error.isEmpty())
        o.Lectura = Eleccion(parser, lectura, OpcionLectura(), o.Error);
    if (o.Error.isEmpty())
        o.GestorUsuarios = Eleccion(parser, gestor, OpcionGestor(), o.Error);
    if (o.Error.isEmpty())
        o.Detalles = Eleccion(parser, detalles, OpcionDetalles(), o.Error);
    if (!o.Error.isEmpty())
        return o;
    o.Error = ContradiccionElecciones({{}, {}, o.Lectura, o.Passwords, o.GestorUsuarios});
    if (!o.Error.isEmpty())
        return o;
    const bool deConversion = parser.isSet(anterior) || parser.isSet(nueva) || o.VistaPrevia || parser.isSet(informe)
                              || parser.isSet(passwords) || parser.isSet(lectura) || parser.isSet(gestor)
                              || parser.isSet(detalles) || o.Json;
    if (deConversion && !o.SinVentana && !o.Ayuda && !o.Version) {
        o.Error = TLineaComandos::tr(
            "Las opciones --old, --new, --dry-run, --report, --passwords, --usermanager, "
            "--reader, --details y --json solo valen junto con --no-window.");
    }
    return o;
}

namespace {

// How a run ended, beyond what the conversion holds: its outcome, and the
// last failure it told that was no box (a report that cannot be written, a
// run called off before it began).
struct TFinSinVentana {
    TResultadoConversion Resultado = TResultadoConversion::PasoFallido;
    QString Mensaje;
    bool InformeEscrito = false;
};

int Ejecutar(const TOpcionesZelmora& AOpciones, TConversionUsuarios& conversion, TFinSinVentana& AFin)
{
    // A failure of the run's own that is no box: on standard error, and kept.
    const auto fallo = [&AFin](const QString& ATexto) {
        AFin.Mensaje = ATexto;
        Escribir(stderr, QStringLiteral("zelmora: ") + ATexto + QLatin1Char('\n'));
    };
    // The paths given, else those of the standard installation folders.
    const TInstalaciones instalaciones = TConversionUsuarios::BuscarInstalaciones();
    TEleccionesConversion elecciones;
    elecciones.SecurityAnterior = AOpciones.Anterior.isEmpty() ? instalaciones.SecurityAnterior : AOpciones.Anterior;
    elecciones.Security30 = AOpciones.Nueva.isEmpty() ? instalaciones.Security30 : AOpciones.Nueva;
    elecciones.Lectura = AOpciones.Lectura;
    elecciones.Passwords = AOpciones.Passwords;
    elecciones.Gestor = AOpciones.GestorUsuarios;
    elecciones.Detalles = AOpciones.Detalles;

    // The report's file is made before anything runs: a report that cannot be
    // written is found before any account is created. It replaces the old one
    // only once it is complete.
    std::unique_ptr<QSaveFile> informe;
    if (!AOpciones.Informe.isEmpty()) {
        TPlatform& p = TPlatform::Current();
        const QString rechazo = RechazoDelInforme(
            AOpciones.Informe,
            {{elecciones.SecurityAnterior, TLineaComandos::tr("es la base de datos de usuarios anterior")},
             {elecciones.Security30, TLineaComandos::tr("es la base de datos de usuarios de Firebird 3.0")},
             {p.GetCurrentDir() + p.PathDelimiter() + TConversionUsuarios::NombreConfiguracion(),
              TLineaComandos::tr("es el archivo de configuración %1")
                  .arg(TConversionUsuarios::NombreConfiguracion())}});
        if (!rechazo.isEmpty()) {
            //: %2 says why, as "es un enlace simbólico; ...".
            fallo(TLineaComandos::tr("no se escribe el informe %1: %2").arg(AOpciones.Informe, rechazo));
            return SalidaUso;
        }
        informe = std::make_unique<QSaveFile>(AOpciones.Informe);
        // The new file takes the place of the old one with this run's mode,
        // never the old file's: 0600, or 0644 when asked.
        const mode_t modo = AOpciones.InformeLegible ? 0644 : 0600;
        if (!informe->open(QIODevice::WriteOnly) || ::fchmod(informe->handle(), modo) != 0) {
            fallo(TLineaComandos::tr("no es posible escribir el informe %1: %2")
                      .arg(AOpciones.Informe,
                           informe->isOpen() ? QString::fromLocal8Bit(std::strerror(errno)) : informe->errorString()));
            return SalidaUso;
        }
    }

    const bool terminal = ::isatty(STDERR_FILENO) == 1;
    bool lineaAbierta = false;
    // Ctrl+C or a polite kill (taken by the platform) stops the creation after
    // the account in hand: nothing is cut in half.
    conversion.OnProgreso = [&](TConversionUsuarios&, int AHechas, int ATotal, bool&) {
        if (terminal && ATotal > 0) {
            //: The progress line: %1 accounts made of %n.
            Escribir(stderr, QLatin1Char('\r')
                                 + TLineaComandos::tr("Creando las cuentas en Firebird 3.0… %1 de %n", nullptr, ATotal)
                                       .arg(AHechas));
            lineaAbierta = true;
            if (AHechas == ATotal) {
                Escribir(stderr, QStringLiteral("\n"));
                lineaAbierta = false;
            }
        }
    };

    TResultadoConversion& resultado = AFin.Resultado;
    {
        // A failure that escapes the steps gets its box here, as the window's
        // handlers give it; the summary and the report still follow.
        try {
            resultado = AOpciones.VistaPrevia ? conversion.VistaPrevia(elecciones) : conversion.Convertir(elecciones);
        } catch (const std::exception& e) {
            TPlatform::Current().ShowMessageBox(TMessageKind::Error, rtl::MessageOf(e));
        } catch (...) {
            TPlatform::Current().ShowMessageBox(TMessageKind::Error, TLineaComandos::tr("Error desconocido."));
        }
    }
    if (lineaAbierta)
        Escribir(stderr, QStringLiteral("\n"));
    if (resultado == TResultadoConversion::Cancelada && conversion.GetCuentas().empty())
        fallo(TLineaComandos::tr("la conversión se interrumpió antes de empezar."));

    const std::vector<TCuentaConvertida>& cuentas = conversion.GetCuentas();
    if (AOpciones.Json) {
        // The summary says the rest; the preview's notes go with the boxes.
        if (AOpciones.VistaPrevia && resultado == TResultadoConversion::Correcta) {
            for (const QString& nota : {conversion.NotaSysdbaDeFabrica(), conversion.AvisoDetalles()}) {
                if (!nota.isEmpty())
                    TPlatform::Current().ShowMessageBox(TMessageKind::Warning, nota.mid(1));
            }
        }
    } else if (AOpciones.VistaPrevia) {
        if (resultado == TResultadoConversion::Correcta || resultado == TResultadoConversion::CuentasNoCreadas) {
            // The listing is for programs too: its words are the same in every
            // language (the reason or the details after a name are not).
            Escribir(stdout, QStringLiteral("lectura: ") + conversion.GetLecturaHecha() + QLatin1Char('\n'));
            // With the details kept, a third column says what each account
            // would carry of them.
            const std::vector<TCuentaAnterior>& anteriores = conversion.GetListaUsuarios();
            for (size_t i = 0; i < cuentas.size(); ++i) {
                const TCuentaConvertida& c = cuentas[i];
                const QString detalles = i < anteriores.size() && c.Estado == TEstadoCuenta::PorCrear
                                             ? conversion.MuestraDetalles(anteriores[i])
                                             : QString();
                // What stands after the name: the details it would carry, or
                // why it cannot be created.
                const QString despues = c.Estado == TEstadoCuenta::NoCreada ? c.Motivo : detalles;
                Escribir(stdout, TextoEstadoCuenta(c.Estado) + QLatin1Char('\t')
                                     + TConversionUsuarios::NombreVisible(c.Nombre)
                                     + (despues.isEmpty() ? QString() : QLatin1Char('\t') + despues) + QLatin1Char('\n'));
            }
            // Said once, as the success box of a run would say it.
            EscribirLineas(stdout, conversion.NotaSysdbaDeFabrica());
            const QString sinPassword = conversion.GetPlan().Passwords == TModoPasswords::Conservada
                                            //: A part of the preview's line: the accounts without a stored password.
                                            ? TLineaComandos::tr(", %n sin contraseña", nullptr,
                                                                 conversion.ContarCuentas(TEstadoCuenta::SinPassword))
                                            : QString();
            const int invalidas = conversion.ContarCuentas(TEstadoCuenta::NoCreada);
            const QString noCreables =
                //: A part of the preview's line: the accounts no server can create.
                invalidas > 0 ? TLineaComandos::tr(", %n que no pueden crearse", nullptr, invalidas) : QString();
            //: The preview's line: %1 the accounts to create ("%n cuentas por crear"), %2 those that exist ("%n ya
            //: existen"), %3 and %4 the parts that follow them when there are such accounts.
            Escribir(stdout, TLineaComandos::tr("Vista previa: %1, %2%3%4; no se creó ninguna.")
                                     .arg(TLineaComandos::tr("%n cuentas por crear", nullptr,
                                                             conversion.ContarCuentas(TEstadoCuenta::PorCrear)),
                                          TLineaComandos::tr("%n ya existen", nullptr,
                                                             conversion.ContarCuentas(TEstadoCuenta::Existente)),
                                          sinPassword, noCreables)
                                 + QLatin1Char('\n'));
            EscribirLineas(stdout, conversion.AvisoDetalles());
        }
    } else if (resultado != TResultadoConversion::PasoFallido || !cuentas.empty()) {
        //: The summary line: %1 the accounts created ("%n creadas"), %2 those that existed ("%n ya existían"), %3
        //: those not created ("%n no creadas").
        Escribir(
            stdout,
            TLineaComandos::tr("Cuentas: %1, %2, %3.")
                    .arg(
                        TLineaComandos::tr("%n creadas", nullptr, conversion.ContarCuentas(TEstadoCuenta::Creada)),
                        TLineaComandos::tr("%n ya existían", nullptr,
                                           conversion.ContarCuentas(TEstadoCuenta::YaExistia)),
                        TLineaComandos::tr("%n no creadas", nullptr, conversion.ContarCuentas(TEstadoCuenta::NoCreada)))
                + QLatin1Char('\n'));
        EscribirLineas(stdout, conversion.AvisoDetalles());
    }

    if (informe) {
        const QString motivo = GuardarInforme(*informe, cuentas, conversion.GetLecturaHecha());
        if (!motivo.isEmpty()) {
            fallo(TLineaComandos::tr("no es posible escribir el informe %1: %2").arg(AOpciones.Informe, motivo));
            return SalidaUso;
        }
        AFin.InformeEscrito = true;
    }

    switch (resultado) {
    case TResultadoConversion::Correcta:
        return SalidaCorrecta;
    case TResultadoConversion::CuentasNoCreadas:
        return SalidaCuentasNoCreadas;
    case TResultadoConversion::PasoFallido:
    case TResultadoConversion::Cancelada:
        break;
    }
    return SalidaPasoFallido;
}

}  // namespace

int EjecutarSinVentana(const TOpcionesZelmora& AOpciones)
{
    TConversionUsuarios conversion;
    TFinSinVentana fin;
    if (!AOpciones.Json)
        return Ejecutar(AOpciones, conversion, fin);
    int estado = SalidaPasoFallido;
    {
        const TMensajesResumen mensajes;
        try {
            estado = Ejecutar(AOpciones, conversion, fin);
        } catch (...) {
            // What the run's own guard let through still gets its summary.
            fin.Mensaje = TLineaComandos::tr("Error desconocido.");
            Escribir(stderr, TLineaComandos::tr("zelmora: error desconocido.") + QLatin1Char('\n'));
        }
        Escribir(stdout, QString::fromUtf8(TextoResumenJson(ResumenDeConversion(
                             conversion, estado, fin.Resultado, AOpciones.VistaPrevia,
                             fin.InformeEscrito ? AOpciones.Informe : QString(), fin.Mensaje, mensajes))));
    }
    return estado;
}
