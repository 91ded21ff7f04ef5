// The window in each language, offscreen: its captions in English from the
// catalogue, the standard buttons of its boxes from Qt's, and every label's,
// button's and group's text inside its control as Qt draws it at the
// window's font and at 1.5 times its size in pixels (a desktop at 150 %
// draws the fixed layout so). With ZUN_SCREENSHOTS=FOLDER it also leaves a
// picture of the window in each language at both sizes there.

#include "support/ToolTestPlatform.h"
#include "platform/gui/Fonts.h"
#include "tool/Idioma.h"
#include "tool/ZelmoraFrm.h"

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTest>

#include <memory>

namespace {

// Where the ink of a text lies as the painter draws it with AFont at a
// device pixel ratio of AEscala, in the widget's pixels from the origin
// (word-wrapped at AAncho when it is not 0). Nothing is clipped.
QRectF Tinta(const QFont& AFont, QString ATexto, qreal AEscala, int AAncho = 0)
{
    ATexto.remove(QLatin1Char('&'));
    const QSize tamano(1600, 400);
    QImage imagen(tamano * AEscala, QImage::Format_RGB32);
    imagen.setDevicePixelRatio(AEscala);
    imagen.fill(Qt::white);
    {
        QPainter p(&imagen);
        p.setFont(AFont);
        p.setPen(Qt::black);
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip | (AAncho ? Qt::TextWordWrap : 0);
        p.drawText(QRectF(0, 0, AAncho ? AAncho : tamano.width(), tamano.height()), flags, ATexto);
    }
    int izquierda = imagen.width(), derecha = -1, arriba = imagen.height(), abajo = -1;
    for (int y = 0; y < imagen.height(); ++y) {
        const QRgb* fila = reinterpret_cast<const QRgb*>(imagen.constScanLine(y));
        for (int x = 0; x < imagen.width(); ++x) {
            if (qGray(fila[x]) < 250) {
                izquierda = std::min(izquierda, x);
                derecha = std::max(derecha, x);
                arriba = std::min(arriba, y);
                abajo = std::max(abajo, y);
            }
        }
    }
    if (derecha < 0)
        return {};
    return QRectF(izquierda / AEscala, arriba / AEscala, (derecha - izquierda + 1) / AEscala,
                  (abajo - arriba + 1) / AEscala);
}

// The room a push button's style gives its text.
int AnchoDelTexto(QPushButton* ABoton)
{
    QStyleOptionButton opcion;
    opcion.initFrom(ABoton);
    opcion.text = ABoton->text();
    return ABoton->style()->subElementRect(QStyle::SE_PushButtonContents, &opcion, ABoton).width();
}

}  // namespace

class WindowLanguagesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void englishCaptions();
    void qtsOwnButtonsFollowTheLanguage();
    void everyTextFitsItsControl_data();
    void everyTextFitsItsControl();
};

void WindowLanguagesTest::initTestCase()
{
    QVERIFY2(platform::RegisterTahoma(), "no Tahoma found (Debian package fonts-wine)");
}

// The window under LANG=en_US.UTF-8 as the program opens it: its catalogue
// installed before the window is made.
void WindowLanguagesTest::englishCaptions()
{
    TIdioma ingles({QStringLiteral("en-US")});
    QCOMPARE(ingles.Idioma(), QStringLiteral("en"));
    ingles.Instalar(true);
    TQuietToolTestPlatform platform;
    TZelmoraForm form;
    QCOMPARE(form.windowTitle(), QStringLiteral("Convert the users to Firebird 3.0"));
    QCOMPARE(TZelmoraForm::Titulo(), form.windowTitle());
    QCOMPARE(form.lblInfo->text(),
             QStringLiteral("This tool converts the users of the Firebird server of versions before 3.0 to the version "
                            "3.0 that Corvanta 2019 requires."));
    QCOMPARE(form.btnConvertir->text(), QStringLiteral("&Convert"));
    QCOMPARE(form.btnCancelar->text(), QStringLiteral("Cancel"));
    QCOMPARE(form.gbSecurity->title(), QStringLiteral(" Location of the user databases "));
    QCOMPARE(form.lblSecurity->text(), QStringLiteral("&Firebird 2.x or 1.5:"));
    QCOMPARE(form.lblSecurity2->text(), QStringLiteral("Fire&bird 3.0:"));
    QCOMPARE(form.btnExaminar->text(), QStringLiteral("B&rowse…"));
    QCOMPARE(form.btnExaminar2->text(), QStringLiteral("Br&owse…"));
    // The browse dialog, and the progress of the creation.
    form.btnExaminarClick();
    QCOMPARE(platform.Dialogs.size(), size_t(1));
    QCOMPARE(platform.Dialogs[0].Title,
             QStringLiteral("Database security2.fdb or security.fdb (Firebird v2.x or Firebird v1.5)"));
    QCOMPARE(platform.Dialogs[0].NameFilters, QStringList{QStringLiteral("Firebird database (*.fdb)")});
    bool cancelar = false;
    form.GetConversion().OnProgreso(form.GetConversion(), 0, 3, cancelar);
    QProgressDialog* progreso = form.GetProgreso();
    QVERIFY(progreso);
    QCOMPARE(progreso->labelText(), QStringLiteral("Creating the accounts on Firebird 3.0…"));
    QCOMPARE(progreso->findChild<QProgressBar*>()->format(), QStringLiteral("%v of %m"));
    const auto botones = progreso->findChildren<QPushButton*>();
    QCOMPARE(botones.size(), 1);
    QCOMPARE(botones.front()->text(), QStringLiteral("Cancel"));
}

// The standard button of a box: Qt's catalogue of the same language, and
// Qt's own word in the C locale, as always.
void WindowLanguagesTest::qtsOwnButtonsFollowTheLanguage()
{
    struct Case {
        const char* Idioma;
        const char* Ok;
    };
    for (const Case& c : {Case{"es-ES", "Aceptar"}, Case{"C", "OK"}, Case{"en-US", "OK"}}) {
        TIdioma idioma({QLatin1String(c.Idioma)});
        idioma.Instalar(true);
        QMessageBox box(QMessageBox::Information, QStringLiteral("x"), QStringLiteral("x"), QMessageBox::Ok);
        QCOMPARE(box.button(QMessageBox::Ok)->text(), QLatin1String(c.Ok));
    }
}

void WindowLanguagesTest::everyTextFitsItsControl_data()
{
    QTest::addColumn<QString>("idioma");
    QTest::addColumn<qreal>("escala");
    for (const char* idioma : {"es", "en"}) {
        for (const qreal escala : {1.0, 1.5})
            QTest::addRow("%s at %.1fx", idioma, escala) << QString::fromLatin1(idioma) << escala;
    }
}

void WindowLanguagesTest::everyTextFitsItsControl()
{
    QFETCH(QString, idioma);
    QFETCH(qreal, escala);
    // Spanish is the source: the catalogue of the C locale, which is none.
    TIdioma catalogo({idioma == QLatin1String("en") ? idioma : QStringLiteral("C")});
    catalogo.Instalar(true);
    TQuietToolTestPlatform platform;
    TZelmoraForm form;
    QCOMPARE(QFontInfo(form.font()).family(), QStringLiteral("Tahoma"));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    const QFont fuente = form.font();
    for (QLabel* l : {form.lblSecurity, form.lblSecurity2}) {
        const QRectF tinta = Tinta(fuente, l->text(), escala);
        QVERIFY2(!tinta.isEmpty(), qPrintable(l->text()));  // no ink fits anywhere
        QVERIFY2(tinta.right() <= l->contentsRect().width(),
                 qPrintable(QStringLiteral("%1: %2 > %3").arg(l->text()).arg(tinta.right()).arg(l->contentsRect().width())));
    }
    for (QPushButton* b : {form.btnConvertir, form.btnCancelar, form.btnExaminar, form.btnExaminar2}) {
        const QRectF tinta = Tinta(fuente, b->text(), escala);
        QVERIFY2(!tinta.isEmpty(), qPrintable(b->text()));
        QVERIFY2(tinta.width() <= AnchoDelTexto(b),
                 qPrintable(QStringLiteral("%1: %2 > %3").arg(b->text()).arg(tinta.width()).arg(AnchoDelTexto(b))));
    }
    // The wrapped text: its lines inside the label, none wider than it.
    const QRectF info = Tinta(fuente, form.lblInfo->text(), escala, form.lblInfo->width());
    QVERIFY(!info.isEmpty());
    QVERIFY2(info.right() <= form.lblInfo->width() && info.bottom() <= form.lblInfo->height(),
             qPrintable(QStringLiteral("%1 x %2").arg(info.right()).arg(info.bottom())));
    // The group's title, from where its style puts it, inside the frame.
    QStyleOptionGroupBox grupo;
    grupo.initFrom(form.gbSecurity);
    grupo.text = form.gbSecurity->title();
    grupo.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect etiqueta =
        form.gbSecurity->style()->subControlRect(QStyle::CC_GroupBox, &grupo, QStyle::SC_GroupBoxLabel, form.gbSecurity);
    const QRectF titulo = Tinta(form.gbSecurity->font(), form.gbSecurity->title(), escala);
    QVERIFY(!titulo.isEmpty());
    QVERIFY2(etiqueta.left() + titulo.right() <= form.gbSecurity->width(),
             qPrintable(QString::number(etiqueta.left() + titulo.right())));

    const QString carpeta = qEnvironmentVariable("ZUN_SCREENSHOTS");
    if (!carpeta.isEmpty()) {
        QDir().mkpath(carpeta);
        QImage imagen(form.size() * escala, QImage::Format_RGB32);
        imagen.setDevicePixelRatio(escala);
        form.render(&imagen);
        QVERIFY(imagen.save(QStringLiteral("%1/window-%2-%3x.png").arg(carpeta, idioma).arg(escala)));
    }
}

QTEST_MAIN(WindowLanguagesTest)
#include "WindowLanguagesTest.moc"
