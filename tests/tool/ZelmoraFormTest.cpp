// The conversion window without servers: layout and texts, keyboard, the
// installation folders found at start, browsing, the checks of the two paths
// and of the configuration file, and the native message box and file dialog.

#include "support/ToolTestPlatform.h"
#include "platform/Dialogs.h"
#include "platform/gui/DesktopPlatform.h"
#include "platform/gui/Fonts.h"
#include "rtl/Exceptions.h"
#include "tool/ZelmoraFrm.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <utility>

// Drives the conversion form as a user would and checks what it shows and hands to its conversion
// object. The tests that build a form first create a TQuietToolTestPlatform, or a struct derived
// from it, which stands in for folders, environment, processes, dialogs and pauses and records
// what was asked of it. They then click, type or call a method and compare those records with the
// expected texts and counts. The native tests use TDesktopPlatform instead and answer its modal
// windows from a timer, because the call under test blocks until the window closes. Slots ending
// in _data supply the rows that their namesakes fetch.
Q_DECLARE_METATYPE(TMessageKind)

namespace {

// The texts hold a lone \r as line break and are compared exactly as the form hands them to the
// platform. Turning it into \n is left to the native box, which nativeMessageBox checks.
const QString OldMissing = QStringLiteral(
    "No es posible encontrar la base de datos de usuarios\rde la versión anterior de Firebird o no es la correcta.");
const QString NewMissing =
    QStringLiteral("No es posible encontrar la base de datos de usuarios\rFirebird 3.0 o no es la correcta.");
// Only the fixed start of the message. What follows "Error: " depends on the failure, so the test
// compares with startsWith.
const QString IniError = QStringLiteral(
    "No es posible leer el archivo de configuración de la herramienta de conversión de usuarios. ´Asegúrese que el "
    "archivo Zelmora.ini existe y no está dañado.\rError: ");

// QVERIFY returns from the function it stands in, so this helper must return void, and a failed
// open ends the helper but not the test that called it. The QFile closes on leaving, so the
// content is written out before the caller goes on.
void WriteFile(const QString& APath, const QByteArray& AContent)
{
    QFile f(APath);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(AContent);
}

}  // namespace

// QTest runs the private slots in the order of their declaration, and calls a slot ending in _data
// before its namesake. A new test therefore only has to be declared here.
class ZelmoraFormTest : public QObject {
    Q_OBJECT
private slots:
    void layout();
    void textsFitTheirControls();
    void keyboard();
    void installationFolders_data();
    void installationFolders();
    void browse();
    void validarBasesDeDatos();
    void leerConfiguracion_data();
    void leerConfiguracion();
    void unreadableConfiguration();
    void handlerFailureIsShown();
    void leftoverServerCheck_data();
    void leftoverServerCheck();
    void cancelDuringTheLeftoverWait();
    void nativeMessageBox_data();
    void nativeMessageBox();
    void nativeFileDialog();
    void longFailureBoxFitsTheScreen();
    void statements();
};

void ZelmoraFormTest::layout()
{
    // The form is never handed the platform, yet its constructor already looks for folders through
    // it. The platform must therefore be declared first; it is then also destroyed after the form.
    TQuietToolTestPlatform platform;
    TZelmoraForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Convertir los usuarios a Firebird 3.0"));
    QCOMPARE(form.size(), QSize(526, 192));
    // Equal limits mean that the user cannot resize the window, which the fixed pixel positions
    // below rely on.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QVERIFY(!(form.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
    QCOMPARE(form.font().family(), QStringLiteral("Tahoma"));
    // The size is given in pixels, not points, so it does not change with the screen's resolution
    // while the control positions stay put.
    QCOMPARE(form.font().pixelSize(), 11);
    form.show();
    QVERIFY(form.screen());
    // manhattanLength adds the horizontal and the vertical distance. An offset of 4 and 30 gives
    // 34 and passes, one of 25 and 20 gives 45 and fails.
    const QPoint centre = form.screen()->availableGeometry().center();
    // Centred, within what the window frame adds around it.
    QVERIFY2((form.frameGeometry().center() - centre).manhattanLength() <= 40,
             qPrintable(QStringLiteral("%1,%2").arg(form.frameGeometry().center().x()).arg(form.frameGeometry().center().y())));

    // Geometry is relative to Parent. The old path's edit box at 12,39 inside the group at 8,48
    // thus lies at about 20,87 in the window.
    struct Control {
        const char* Name;
        QWidget* Parent;
        QRect Geometry;
        QString Text;
    };
    // Each rectangle is x, y, width, height, and captions keep their & marks because the widgets
    // return them too. The edit boxes are expected empty, as the platform has been given no
    // installation folder.
    const std::vector<Control> controls{
        {"lblInfo", &form, {8, 8, 354, 26},
         QStringLiteral("Esta herramienta convierte los usuarios del servidor Firebird de versiones anteriores a la "
                        "versión 3.0 que requiere Corvanta 2019.")},
        {"btnConvertir", &form, {435, 8, 75, 30}, QStringLiteral("&Convertir")},
        {"btnCancelar", &form, {435, 39, 75, 30}, QStringLiteral("Cancelar")},
        {"gbSecurity", &form, {8, 48, 409, 127}, QStringLiteral(" Ubicación de las bases de datos de usuarios ")},
        {"lblSecurity", form.gbSecurity, {12, 20, 126, 13}, QStringLiteral("&Firebird 2.x ó Firebird 1.5:")},
        {"edtSecurityAnterior", form.gbSecurity, {12, 39, 305, 21}, QString()},
        {"btnExaminar", form.gbSecurity, {323, 37, 75, 25}, QStringLiteral("&Examinar")},
        {"lblSecurity2", form.gbSecurity, {12, 72, 59, 13}, QStringLiteral("Fire&bird 3.0:")},
        {"edtSecurity30", form.gbSecurity, {12, 91, 305, 21}, QString()},
        {"btnExaminar2", form.gbSecurity, {323, 89, 75, 25}, QStringLiteral("E&xaminar")},
    };
    for (const Control& c : controls) {
        // findChild searches the whole tree by object name, so the names in the table must match
        // those set on the widgets. The parent is then compared separately, since a control in the
        // wrong container would still be found.
        auto* w = form.findChild<QWidget*>(QLatin1String(c.Name));
        QVERIFY2(w, c.Name);
        QCOMPARE(w->parentWidget(), c.Parent);
        QCOMPARE(w->geometry(), c.Geometry);
        // These widget classes have no common accessor for their text, so the type is tried in
        // turn. A widget of some other type would leave the string empty.
        QString text;
        if (auto* l = qobject_cast<QLabel*>(w))
            text = l->text();
        else if (auto* b = qobject_cast<QPushButton*>(w))
            text = b->text();
        else if (auto* g = qobject_cast<QGroupBox*>(w))
            text = g->title();
        else if (auto* e = qobject_cast<QLineEdit*>(w))
            text = e->text();
        QCOMPARE(text, c.Text);
    }
    QVERIFY(form.lblInfo->wordWrap());
    QCOMPARE(form.lblSecurity2->buddy(), form.edtSecurity30);
    // The two dialogs have no geometry to compare. It is enough that each is found under its name
    // and is the object the form's member points to.
    QCOMPARE(form.findChild<TOpenDialog*>(QStringLiteral("OpenDialog")), form.OpenDialog);
    QCOMPARE(form.findChild<TOpenDialog*>(QStringLiteral("OpenDialog2")), form.OpenDialog2);
}

// The positions are fixed pixels laid out for Tahoma 11 px: with the font the
// program registers, no caption may run past its control.
void ZelmoraFormTest::textsFitTheirControls()
{
    // The font has to be registered before the form is built and measured, or Qt would measure
    // with a substitute.
    QVERIFY2(platform::RegisterTahoma(), "no Tahoma found (Debian package fonts-wine)");
    TQuietToolTestPlatform platform;
    TZelmoraForm form;
    // QFontInfo tells which font is really used, whereas font().family() in layout() returns the
    // requested name even if that font is absent.
    QCOMPARE(QFontInfo(form.font()).family(), QStringLiteral("Tahoma"));
    const QFontMetrics fm(form.font());
    // The & only marks the accelerator and takes no room of its own. The text is taken by value
    // because remove changes it in place.
    auto plain = [](QString text) { return text.remove(QLatin1Char('&')); };
    // The ink of the text, not its advance: a label of exactly the text's width
    // is what the layout was made with.
    auto inkWidth = [&](const QString& text) { return fm.boundingRect(plain(text)).right() + 1; };
    // A label may be filled to the last pixel: lblSecurity2 is 59 wide, so 59 passes and 60 fails.
    for (QLabel* l : {form.lblSecurity, form.lblSecurity2})
        QVERIFY2(inkWidth(l->text()) <= l->width(),
                 qPrintable(QStringLiteral("%1: %2 > %3").arg(l->text()).arg(inkWidth(l->text())).arg(l->width())));
    // Here the comparison is strict, since a button also draws a border: of 75 pixels the text may
    // take 74 at most.
    for (QPushButton* b : {form.btnConvertir, form.btnCancelar, form.btnExaminar, form.btnExaminar2})
        QVERIFY2(inkWidth(b->text()) < b->width(), qPrintable(b->text()));
    // With word wrap the given width of 354 fixes the line breaks and the height is computed. The
    // zero height of the rectangle sets no limit, so a text needing more than the label's 26
    // pixels shows up as too tall.
    const QRect info = fm.boundingRect(QRect(0, 0, form.lblInfo->width(), 0), Qt::TextWordWrap, form.lblInfo->text());
    QVERIFY2(info.height() <= form.lblInfo->height(), qPrintable(QString::number(info.height())));
}

void ZelmoraFormTest::keyboard()
{
    TQuietToolTestPlatform platform;
    TZelmoraForm form;
    form.show();
    form.activateWindow();
    // Activation is asynchronous, and without an active window focusWidget() returns null, which
    // the key clicks below could not use.
    QVERIFY(QTest::qWaitForWindowActive(&form));

    // Tab order: the two buttons, then the group's edit boxes, then its buttons.
    form.btnConvertir->setFocus();
    // The starting button comes last, so the sixth Tab also proves that the order closes into a
    // ring.
    const std::vector<QWidget*> order{form.btnCancelar, form.edtSecurityAnterior, form.edtSecurity30,
                                      form.btnExaminar, form.btnExaminar2, form.btnConvertir};
    // Each Tab goes to the widget that has the focus at that moment, so one wrong step fails right
    // there.
    for (QWidget* expected : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), expected);
    }

    // Accelerators: the labels focus their edit boxes, the buttons are pressed.
    QTest::keyClick(&form, Qt::Key_B, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), form.edtSecurity30);
    QTest::keyClick(&form, Qt::Key_F, Qt::AltModifier);
    QCOMPARE(QApplication::focusWidget(), form.edtSecurityAnterior);
    // The platform has no dialog answer set, so both file dialogs count as cancelled and the edit
    // boxes stay empty. The Alt+C step below depends on that.
    QTest::keyClick(&form, Qt::Key_E, Qt::AltModifier);
    QTRY_COMPARE(platform.Dialogs.size(), size_t(1));  // buttons are pressed after their short animation
    QTest::keyClick(&form, Qt::Key_X, Qt::AltModifier);
    QTRY_COMPARE(platform.Dialogs.size(), size_t(2));
    QCOMPARE(platform.Dialogs[0].FileName, QStringLiteral("security2.fdb"));
    QCOMPARE(platform.Dialogs[1].FileName, QStringLiteral("security3.fdb"));
    QTest::keyClick(&form, Qt::Key_C, Qt::AltModifier);
    QTRY_COMPARE(platform.Boxes.size(), size_t(1));  // the run stops at the missing old path
    QCOMPARE(platform.Boxes[0].Kind, TMessageKind::Error);
    QCOMPARE(platform.Boxes[0].Text, OldMissing);
    // The convert button must be usable again after a run that stopped early, so that the user can
    // correct the path and retry.
    QVERIFY(form.btnConvertir->isEnabled());
    QCOMPARE(platform.Sleeps, 0);  // no leftover server: no pause
    QVERIFY(form.isVisible());

    // Escape presses the cancel button, which closes the window.
    QSignalSpy cancel(form.btnCancelar, &QPushButton::clicked);
    // The spy is set up before the key press. Its count tells an Escape that presses the button
    // from one that merely closes the window.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QCOMPARE(cancel.count(), 1);
    QVERIFY(!form.isVisible());
}

// The folders column lists what exists on the pretended machine, while old and nuevo are the
// folders the form should settle on. An empty string means none found.
void ZelmoraFormTest::installationFolders_data()
{
    QTest::addColumn<QString>("programFiles");
    QTest::addColumn<QString>("programW6432");
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("old");
    QTest::addColumn<QString>("nuevo");

    // The 2.5 folder exists under both roots and /pf is taken. The 3.0 folder is missing under
    // /pf, so /pw supplies it, ahead of the distribution folder that exists as well.
    QTest::newRow("both program folders: PROGRAMFILES wins")
        << "/pf" << "/pw"
        << QStringList{"/pf/Firebird/Firebird_2_5/", "/pw/Firebird/Firebird_2_5/", "/pw/Firebird/Firebird_3_0/",
                       "/var/lib/firebird/3.0/system/"}
        << "/pf/Firebird/Firebird_2_5/" << "/pw/Firebird/Firebird_3_0/";
    // The unset variable counts as an empty string, so the path built from it starts directly with
    // /Firebird.
    QTest::newRow("ProgramW6432 unset: the bare folder is a candidate")
        << "/pf" << "" << QStringList{"/Firebird/Firebird_2_5/", "/Firebird/Firebird_3_0/"}
        << "/Firebird/Firebird_2_5/" << "/Firebird/Firebird_3_0/";
    QTest::newRow("distribution folders last")
        << "/pf" << "/pw" << QStringList{"/var/lib/firebird/2.5/system/", "/var/lib/firebird/3.0/system/"}
        << "/var/lib/firebird/2.5/system/" << "/var/lib/firebird/3.0/system/";
    // With no match the test also compares the complete list of folders asked for.
    QTest::newRow("nothing installed") << "/pf" << "/pw" << QStringList{} << "" << "";
}

void ZelmoraFormTest::installationFolders()
{
    QFETCH(QString, programFiles);
    QFETCH(QString, programW6432);
    QFETCH(QStringList, folders);
    QFETCH(QString, old);
    QFETCH(QString, nuevo);
    TQuietToolTestPlatform platform;
    platform.Environment->insert(QStringLiteral("PROGRAMFILES"), programFiles);
    // For an empty column the variable is left out altogether, so that the row covers an unset
    // variable and not one set to an empty text.
    if (!programW6432.isEmpty())
        platform.Environment->insert(QStringLiteral("ProgramW6432"), programW6432);
    // A set has no order, so the precedence seen in the results can only come from the search
    // itself.
    platform.Folders = QSet<QString>(folders.begin(), folders.end());

    TZelmoraForm form;
    QCOMPARE(form.GetRuta25x(), old);
    QCOMPARE(form.GetRuta30x(), nuevo);
    // The edit box gets folder plus file name, but stays empty when no folder was found. A bare
    // "security2.fdb" there would look like a path the user had chosen.
    QCOMPARE(form.edtSecurityAnterior->text(), old.isEmpty() ? QString() : old + QStringLiteral("security2.fdb"));
    QCOMPARE(form.edtSecurity30->text(), nuevo.isEmpty() ? QString() : nuevo + QStringLiteral("security3.fdb"));
    // Building the form only looks for folders: no users have been read and no server registered
    // yet.
    QVERIFY(form.GetConversion().GetListaUsuarios().empty());
    QVERIFY(!form.GetConversion().GetServidor25Registrado());
    // Since nothing matches, no candidate can cut the search short, and the record shows its full
    // order: three folders for 2.5, then three for 3.0.
    if (folders.isEmpty()) {
        const QString w = programW6432.isEmpty() ? QString() : programW6432;
        QCOMPARE(platform.FoldersAsked,
                 (QStringList{programFiles + "/Firebird/Firebird_2_5/", w + "/Firebird/Firebird_2_5/",
                              "/var/lib/firebird/2.5/system/", programFiles + "/Firebird/Firebird_3_0/",
                              w + "/Firebird/Firebird_3_0/", "/var/lib/firebird/3.0/system/"}));
    }
}

void ZelmoraFormTest::browse()
{
    TQuietToolTestPlatform platform;
    platform.Environment->insert(QStringLiteral("PROGRAMFILES"), QStringLiteral("/pf"));
    // Only a 2.5 folder exists, so the first dialog has a folder to start in and the second has
    // none.
    platform.Folders->insert(QStringLiteral("/pf/Firebird/Firebird_2_5/"));
    TZelmoraForm form;
    const QString startOld = form.edtSecurityAnterior->text();

    // Cancelled: nothing changes.
    form.btnExaminar->click();
    QCOMPARE(form.edtSecurityAnterior->text(), startOld);
    QCOMPARE(platform.Dialogs.size(), size_t(1));
    // This refers to an entry of the recorded list, to which the next click adds another. It must
    // therefore be used before that click; d2 is likewise taken only after the last one.
    const TShownDialog& d1 = platform.Dialogs[0];
    QCOMPARE(d1.Title, QStringLiteral("Base de datos Security2.fdb ó Security.fdb (Firebird v2.x ó Firebird v1.5)"));
    QCOMPARE(d1.InitialDir, QStringLiteral("/pf/Firebird/Firebird_2_5/"));
    QCOMPARE(d1.FileName, QStringLiteral("security2.fdb"));
    QCOMPARE(d1.DefaultExt, QStringLiteral("fdb"));
    QCOMPARE(d1.NameFilters, QStringList{QStringLiteral("Firebird database (*.fdb)")});

    // Confirmed: the chosen path goes into its own edit box only.
    platform.DialogAnswer = QStringLiteral("/elegida/security.fdb");
    form.btnExaminar->click();
    QCOMPARE(form.edtSecurityAnterior->text(), QStringLiteral("/elegida/security.fdb"));
    QCOMPARE(form.edtSecurity30->text(), QString());

    platform.DialogAnswer = QStringLiteral("/otra/security3.fdb");
    form.btnExaminar2->click();
    QCOMPARE(form.edtSecurity30->text(), QStringLiteral("/otra/security3.fdb"));
    QCOMPARE(form.edtSecurityAnterior->text(), QStringLiteral("/elegida/security.fdb"));
    const TShownDialog& d2 = platform.Dialogs.back();
    QCOMPARE(d2.Title, QStringLiteral("Base de datos Security3.fdb (Firebird v3.0)"));
    QCOMPARE(d2.InitialDir, QString());  // no 3.0 installation found: no initial folder
    QCOMPARE(d2.FileName, QStringLiteral("security3.fdb"));
    QCOMPARE(d2.DefaultExt, QStringLiteral("fdb"));
    QCOMPARE(d2.NameFilters, QStringList{QStringLiteral("Firebird database (*.fdb)")});
    QVERIFY(platform.Boxes.empty());
}

void ZelmoraFormTest::validarBasesDeDatos()
{
    TQuietToolTestPlatform platform;
    QTemporaryDir dir;
    const QString old = dir.filePath(QStringLiteral("security2.fdb"));
    const QString nuevo = dir.filePath(QStringLiteral("security3.fdb"));
    TZelmoraForm form;

    // An empty Box means that the check should pass without a message.
    struct Case {
        QString Old, New, Box;
    };
    // One byte of arbitrary content is enough for the passing case: the check looks for files and
    // does not open them as databases.
    WriteFile(old, "x");
    WriteFile(nuevo, "x");
    // In the first case both paths are wrong but only the old one is reported, so the old path is
    // checked first and ends the check. An empty new path counts as missing.
    const std::vector<Case> cases{
        {dir.filePath(QStringLiteral("none.fdb")), dir.filePath(QStringLiteral("none3.fdb")), OldMissing},
        {dir.path(), nuevo, OldMissing},  // a folder is not a file
        {old, dir.filePath(QStringLiteral("none3.fdb")), NewMissing},
        {old, QString(), NewMissing},
        {old, nuevo, QString()},
    };
    for (const Case& c : cases) {
        // The record grows with each box shown. Emptying it makes the count below belong to this
        // case alone.
        platform.Boxes.clear();
        form.edtSecurityAnterior->setText(c.Old);
        form.edtSecurity30->setText(c.New);
        // The boxes' paths as the convert button hands them to the run.
        form.GetConversion().FijarElecciones(form.Elecciones());
        // The return value and the message must agree: false exactly when a box is expected.
        QCOMPARE(form.GetConversion().ValidarBasesDeDatos(), c.Box.isEmpty());
        if (c.Box.isEmpty()) {
            QVERIFY(platform.Boxes.empty());
        } else {
            QCOMPARE(platform.Boxes.size(), size_t(1));
            QCOMPARE(platform.Boxes[0].Kind, TMessageKind::Error);
            QCOMPARE(platform.Boxes[0].Text, c.Box);
        }
    }
}

void ZelmoraFormTest::leerConfiguracion_data()
{
    QTest::addColumn<QByteArray>("ini");  // "-" for no file at all
    QTest::addColumn<QString>("puerto");
    QTest::addColumn<QString>("password25");
    QTest::addColumn<QString>("password30");
    // Only the 2.5 password has a built-in default. The port and the 3.0 password fall back to an
    // empty string, as the rows without those keys show.
    const QString builtIn = QStringLiteral(ZUN_FB25_DEFAULT_PASSWORD);

    QTest::newRow("all keys") << QByteArray("[Firebird25]\npuerto=3051\nsysdba_password=abc\n"
                                            "[Firebird30]\nsysdba_password=def\n")
                              << "3051" << "abc" << "def";
    // Blanks around names and values are dropped, but those inside quotes stay: \" a b \" yields
    // the text with its outer blanks. Either kind of quote is removed as a pair.
    QTest::newRow("letter case, blanks, quotes, BOM, CR LF")
        << QByteArray("\xEF\xBB\xBF[FIREBIRD25]\r\n  PUERTO = 3052 \r\nSysdba_Password = \" a b \" \r\n"
                      "[ firebird30 ]\r\nSYSDBA_PASSWORD='x;y'\r\n")
        << "3052" << " a b " << "x;y";
    // A semicolon comments out a line only as its first non-blank character; later it belongs to
    // the value. Backslash and t stay two characters, and a quote without its partner is kept.
    QTest::newRow("comments only at line start, no escapes, no lists")
        << QByteArray("[Firebird25]\n;puerto=1\npuerto=3053\nsysdba_password=a\\tb,c ; sigue\n"
                      "[Firebird30]\n  ; sysdba_password=no\nsysdba_password=\"q\n")
        << "3053" << "a\\tb,c ; sigue" << "\"q";
    // The port under [Otra] must not leak into the result, as keys count only within their own
    // section.
    QTest::newRow("missing keys take their defaults")
        << QByteArray("[Firebird25]\nsysdba_password=p\n[Otra]\npuerto=9\n") << "" << "p" << "";
    // The password key is present but empty, so the built-in default must not replace it. The port
    // stands before any section and is ignored.
    QTest::newRow("an empty value is not the default")
        << QByteArray("puerto=1\n[Firebird25]\nsysdba_password=\n") << "" << "" << "";
    QTest::newRow("non-ASCII UTF-8") << QByteArray("[Firebird30]\nsysdba_password=contraseña\n") << ""
                                     << builtIn << QStringLiteral("contraseña");
    // A missing file is no error: the read succeeds, shows no box and leaves the defaults.
    QTest::newRow("no file") << QByteArray("-") << "" << builtIn << "";
    // Of the 3000 characters the first 2047 are kept, and the read still succeeds.
    QTest::newRow("long value is cut")
        << QByteArray("[Firebird30]\nsysdba_password=") + QByteArray(3000, 'k') + "\n" << "" << builtIn
        << QString(2047, QLatin1Char('k'));
}

void ZelmoraFormTest::leerConfiguracion()
{
    QFETCH(QByteArray, ini);
    QFETCH(QString, puerto);
    QFETCH(QString, password25);
    QFETCH(QString, password30);
    TQuietToolTestPlatform platform;
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    // The configuration is looked up in the current folder, so the test moves into an empty
    // temporary one, where no other Zelmora.ini can interfere.
    QVERIFY(QDir::setCurrent(dir.path()));
    if (ini != "-")
        WriteFile(dir.filePath(QStringLiteral("Zelmora.ini")), ini);
    TZelmoraForm form;
    // The result is kept and checked only after the old folder is restored. A failing QVERIFY
    // returns at once and would leave later tests in a folder that is deleted with dir.
    const bool ok = form.GetConversion().LeerConfiguracion();
    QDir::setCurrent(previous);
    QVERIFY(ok);
    QVERIFY(platform.Boxes.empty());
    const TPlanConversion& plan = form.GetConversion().GetPlan();
    QCOMPARE(plan.Puerto25, puerto);
    QCOMPARE(plan.Password25, password25);
    QCOMPARE(plan.Password30, password30);
}

void ZelmoraFormTest::unreadableConfiguration()
{
    TQuietToolTestPlatform platform;
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Zelmora.ini")));  // exists, cannot be read as a file
    TZelmoraForm form;
    const bool ok = form.GetConversion().LeerConfiguracion();
    // The run checks the paths before it reads the configuration: with both
    // wrong, only the missing path is reported.
    platform.Boxes.clear();
    form.edtSecurityAnterior->setText(dir.filePath(QStringLiteral("none.fdb")));
    form.btnConvertirClick();
    // The boxes of the run are copied, because the record is cleared for the direct read that
    // follows.
    const std::vector<TShownBox> runBoxes = platform.Boxes;
    platform.Boxes.clear();
    form.GetConversion().LeerConfiguracion();
    QDir::setCurrent(previous);
    QVERIFY(!ok);
    // Exactly one box proves that the run ended at the path check, since reading the folder named
    // Zelmora.ini would have added a second.
    QCOMPARE(runBoxes.size(), size_t(1));
    QCOMPARE(runBoxes[0].Text, OldMissing);
    QCOMPARE(platform.Boxes.size(), size_t(1));
    QCOMPARE(platform.Boxes[0].Kind, TMessageKind::Error);
    QVERIFY2(platform.Boxes[0].Text.startsWith(IniError), qPrintable(platform.Boxes[0].Text));
    // The message names the full path, although the file was looked up through the current folder.
    QVERIFY(platform.Boxes[0].Text.contains(dir.filePath(QStringLiteral("Zelmora.ini"))));
}

void ZelmoraFormTest::handlerFailureIsShown()
{
    // A failure escaping a handler (here from the file dialog) is shown in an
    // error box with its message, and the window stays usable.
    struct TFailingDialogs : TQuietToolTestPlatform {
        // Throws in place of showing a dialog, so the exception starts inside the button's click
        // handler.
        bool ExecuteOpenDialog(TOpenDialogSettings&) override { throw EFOpenError(QStringLiteral("sin diálogo")); }
    } platform;
    TZelmoraForm form;
    // The click must return normally. An exception leaving it would end the test before the box is
    // checked.
    form.btnExaminar->click();
    QCOMPARE(platform.Boxes.size(), size_t(1));
    QCOMPARE(platform.Boxes[0].Kind, TMessageKind::Error);
    QCOMPARE(platform.Boxes[0].Text, QStringLiteral("sin diálogo"));
}

void ZelmoraFormTest::leftoverServerCheck_data()
{
    QTest::addColumn<QStringList>("running");  // one executable per process
    QTest::addColumn<bool>("leftover");
    // The process is recognised by its file name alone, whatever its folder and letter case.
    QTest::newRow("other letter case, among other processes")
        << QStringList{"/bin/bash", "/opt/x/libexec/FBSERVER-ZUN-MIGR2019.EXE", "/usr/bin/sleep"} << true;
    // The whole file name has to match, so a name that merely begins with the server's is not
    // killed.
    QTest::newRow("a similar name only") << QStringList{"/opt/fbserver-zun-migr2019.exe.old"} << false;
    QTest::newRow("nothing running") << QStringList{} << false;
}

void ZelmoraFormTest::leftoverServerCheck()
{
    // A leftover private legacy server is killed and the run waits about five
    // seconds, processing messages, before the checks begin.
    QFETCH(QStringList, running);
    QFETCH(bool, leftover);
    struct TNoPause : TQuietToolTestPlatform {
        // Counts the pauses and adds up their lengths without waiting, so the five seconds cost
        // the test no time.
        void Sleep(int AMilliseconds) override
        {
            ++Sleeps;
            SleptMs += AMilliseconds;
        }
    } platform;
    qint64 pid = 100;
    for (const QString& exe : running)
        platform.Processes->push_back({pid++, {exe}});
    // Starts at -1 so that a box that never appears cannot be mistaken for one shown after no
    // pauses.
    int sleepsAtBox = -1;
    // Notes how many pauses had passed when the box came up. Equality with the final count below
    // shows that the whole wait came before the checks.
    platform.OnBox = [&](const TShownBox&) { sleepsAtBox = platform.Sleeps; };
    TZelmoraForm form;
    form.btnConvertirClick();
    QCOMPARE(platform.Killed, leftover ? QStringList{TConversionUsuarios::NombreImagenServidor25()} : QStringList{});
    // Fifty pauses adding up to 5000 ms make 100 ms each on average, short enough for the window
    // to respond between them.
    QCOMPARE(platform.Sleeps, leftover ? 50 : 0);
    QCOMPARE(platform.SleptMs, leftover ? 5000 : 0);
    // Messages are handled at least once per pause; without a leftover server this compares with
    // zero and holds anyway.
    QVERIFY(platform.MessagesProcessed >= platform.Sleeps);
    if (leftover)
        QVERIFY(platform.ProcessesKilledBeforeSleeps);
    // Both paths are empty, so the run ends at the same message whether or not a server had to be
    // killed.
    QCOMPARE(platform.Boxes.size(), size_t(1));
    QCOMPARE(platform.Boxes[0].Text, OldMissing);
    QCOMPARE(sleepsAtBox, platform.Sleeps);
    QVERIFY(form.btnConvertir->isEnabled());
}

void ZelmoraFormTest::cancelDuringTheLeftoverWait()
{
    // The window stays usable while the run waits for a killed leftover server;
    // closing it there calls the conversion off: no check runs afterwards.
    struct TCancelOnFirstMessages : TQuietToolTestPlatform {
        std::function<void()> OnMessages;
        void Sleep(int) override { ++Sleeps; }
        void ProcessMessages() override
        {
            ++MessagesProcessed;
            // exchange empties the hook before calling it, so neither a nested nor a later call
            // presses the cancel button again.
            if (OnMessages)
                std::exchange(OnMessages, nullptr)();
        }
    } platform;
    platform.Processes->push_back({100, {QStringLiteral("/opt/fbserver-zun-migr2019.exe")}});
    TZelmoraForm form;
    form.show();
    // Set only after show(), so that the hook is still unused when the run begins to wait.
    platform.OnMessages = [&] { form.btnCancelar->click(); };
    form.btnConvertirClick();
    QCOMPARE(platform.Killed, QStringList{TConversionUsuarios::NombreImagenServidor25()});
    // One pause instead of fifty: the wait itself notices the closing and does not run to its end.
    QCOMPARE(platform.Sleeps, 1);
    // The paths are empty, so any check would have shown a box. None at all proves that the run
    // stopped before them.
    QVERIFY(platform.Boxes.empty());
    QVERIFY(!form.isVisible());
    QVERIFY(form.btnConvertir->isEnabled());
}

void ZelmoraFormTest::nativeMessageBox_data()
{
    // QTest keeps row values in a QVariant, which is why TMessageKind is declared as a metatype at
    // the top.
    QTest::addColumn<TMessageKind>("kind");
    QTest::addColumn<QString>("caption");
    QTest::newRow("error") << TMessageKind::Error << "Error";
    QTest::newRow("information") << TMessageKind::Information << QStringLiteral("Información");
    QTest::newRow("warning") << TMessageKind::Warning << "Aviso";
}

void ZelmoraFormTest::nativeMessageBox()
{
    QFETCH(TMessageKind, kind);
    QFETCH(QString, caption);
    TDesktopPlatform native;
    QString title, text;
    // Starts as AutoText so that the PlainText expected below can only have come from the box.
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::StandardButtons buttons;
    bool seen = false;
    // ShowMessageBox returns only when the box is closed. The timer fires inside the box's own
    // event loop, reads its properties while it exists and then presses OK.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen = true;
        title = box->windowTitle();
        text = box->text();
        format = box->textFormat();
        buttons = box->standardButtons();
        box->button(QMessageBox::Ok)->click();
    });
    // Covers four line breaks in one text: \r, \r\n and \n\r must each become a single \n. The
    // tags must stay visible as characters, hence the plain text format.
    native.ShowMessageBox(kind, QStringLiteral("<b>uno</b>\rdos\r\ntres\n\rcuatro"));
    QVERIFY(seen);
    QCOMPARE(title, caption);
    QCOMPARE(text, QStringLiteral("<b>uno</b>\ndos\ntres\ncuatro"));
    QCOMPARE(format, Qt::PlainText);
    QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

void ZelmoraFormTest::nativeFileDialog()
{
    TDesktopPlatform native;
    QTemporaryDir dir;
    TOpenDialog dialog;
    dialog.SetTitle(QStringLiteral("Título"));
    dialog.SetInitialDir(dir.path());
    dialog.SetFileName(QStringLiteral("security2.fdb"));
    dialog.SetDefaultExt(QStringLiteral("fdb"));
    // The filter is given as description and mask separated by a bar. The dialog should receive it
    // as "Firebird database (*.fdb)".
    dialog.SetFilter(QStringLiteral("Firebird database|*.fdb"));
    QString title, directory, suffix;
    QStringList filters;
    bool seen = false;
    // Execute blocks while the dialog is open, so the timer must be started before it. The delay
    // gives the dialog time to come up.
    QTimer::singleShot(100, [&] {
        auto* fd = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!fd)
            return;
        seen = true;
        title = fd->windowTitle();
        directory = fd->directory().absolutePath();
        suffix = fd->defaultSuffix();
        filters = fd->nameFilters();
        // fileNameEdit is the object name inside Qt's own file dialog, so this works with the
        // widget dialog and not with one drawn by the system.
        if (auto* edit = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->setText(QStringLiteral("nueva"));  // typed without a suffix
        // accept is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(fd, "accept");
    });
    // TOpenDialog finds its platform through the current one. The previous platform is put back
    // before the checks, because a failing check returns and would leave a pointer to the
    // destroyed local object.
    TPlatform* const previous = TPlatform::SetCurrent(&native);
    const bool chosen = dialog.Execute();
    TPlatform::SetCurrent(previous);
    QVERIFY(chosen);
    QVERIFY(seen);
    QCOMPARE(title, QStringLiteral("Título"));
    QCOMPARE(directory, QDir(dir.path()).absolutePath());
    QCOMPARE(suffix, QStringLiteral("fdb"));
    QCOMPARE(filters, QStringList{QStringLiteral("Firebird database (*.fdb)")});
    // The typed "nueva" gets the default suffix and the dialog's folder, which gives the full path
    // of nueva.fdb.
    QCOMPARE(dialog.GetFileName(), dir.filePath(QStringLiteral("nueva.fdb")));
}

void ZelmoraFormTest::longFailureBoxFitsTheScreen()
{
    // Four hundred failed accounts are far more than a screen can list: at one line of 13 pixels
    // each they would need 5200 pixels.
    std::vector<TCuentaConvertida> cuentas;
    for (int i = 0; i < 400; ++i)
        cuentas.push_back({QStringLiteral("cuenta_%1").arg(i), TEstadoCuenta::NoCreada,
                           QStringLiteral("Name longer than database column size")});
    TDesktopPlatform native;
    QRect box;
    QRect screen;
    QTimer::singleShot(0, [&] {
        auto* b = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!b)
            return;
        // Measured before the click, while the box is still shown. The frame geometry includes the
        // title bar, which has to fit as well.
        box = b->frameGeometry();
        screen = b->screen()->availableGeometry();
        b->button(QMessageBox::Ok)->click();
    });
    native.ShowMessageBox(TMessageKind::Error, TConversionUsuarios::TextoCuentasNoCreadas(cuentas));
    // A default QRect is invalid, so this fails if the timer found no box, and the height
    // comparison cannot pass on an empty rectangle.
    QVERIFY(box.isValid());
    QVERIFY2(box.height() <= screen.height(), qPrintable(QString::number(box.height())));
}

void ZelmoraFormTest::statements()
{
    struct Case {
        QString Name, Create, Grant;
    };
    // The name is a quoted identifier, in which double quotes are doubled; the password is the
    // same name as a string literal, in which single quotes are doubled. So O'Brien changes only
    // in the password and di\"jo only in the identifier. In the last row the doubled quote keeps
    // the whole text inside the literal.
    const std::vector<Case> cases{
        {"ana", "CREATE USER \"ana\" PASSWORD 'ana'", "GRANT CREATE DATABASE TO USER \"ana\""},
        {"O'Brien", "CREATE USER \"O'Brien\" PASSWORD 'O''Brien'", "GRANT CREATE DATABASE TO USER \"O'Brien\""},
        {"di\"jo", "CREATE USER \"di\"\"jo\" PASSWORD 'di\"jo'", "GRANT CREATE DATABASE TO USER \"di\"\"jo\""},
        {"x'; drop table t; --", "CREATE USER \"x'; drop table t; --\" PASSWORD 'x''; drop table t; --'",
         "GRANT CREATE DATABASE TO USER \"x'; drop table t; --\""},
    };
    for (const Case& c : cases) {
        QCOMPARE(TConversionUsuarios::SentenciaCrearUsuario(c.Name), c.Create);
        QCOMPARE(TConversionUsuarios::SentenciaOtorgarCreacion(c.Name), c.Grant);
    }
    // The path follows host and colon as it is; a blank in it is neither quoted nor escaped.
    QCOMPARE(TConversionUsuarios::CadenaConexionLocal30(QStringLiteral("/a b/s3.fdb")), QStringLiteral("localhost:/a b/s3.fdb"));
    // With an empty first argument the slash after the host remains, with nothing between it and
    // the colon.
    QCOMPARE(TConversionUsuarios::CadenaConexionServidor25(QString(), QStringLiteral("/s2.fdb")),
             QStringLiteral("localhost/:/s2.fdb"));
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included
// afterwards because the Q_OBJECT class is defined in a .cpp and not in a header.
QTEST_MAIN(ZelmoraFormTest)
#include "ZelmoraFormTest.moc"
