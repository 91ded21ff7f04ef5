// The conversion window after a run that failed: where the button and the
// focus are when the box shows and after it, and the paths a run takes from
// edit boxes holding relative paths.

#include "support/ToolTestPlatform.h"
#include "rtl/Exceptions.h"
#include "tool/ZelmoraFrm.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

class FormAfterFailureTest : public QObject {
    Q_OBJECT
private slots:
    void buttonAndFocusAfterAFailure_data();
    void buttonAndFocusAfterAFailure();
    void relativePathsAreTakenFromTheWorkingFolder();
};

void FormAfterFailureTest::buttonAndFocusAfterAFailure_data()
{
    QTest::addColumn<bool>("escaping");
    QTest::newRow("a step's own box") << false;
    QTest::newRow("a failure escaping the steps") << true;
}

void FormAfterFailureTest::buttonAndFocusAfterAFailure()
{
    // A step's box shows while the run lasts (the button disabled); the box
    // of a failure that escaped the steps shows once the button is usable
    // again. Afterwards the focus is on the button (not on "Cancelar", where
    // Space would close the window).
    QFETCH(bool, escaping);
    struct TFailing : TQuietToolTestPlatform {
        bool Escape = false;
        std::vector<TProcessEntry> ProcessSnapshot() override
        {
            if (Escape)
                throw EFOpenError(QStringLiteral("sin procesos"));
            return TQuietToolTestPlatform::ProcessSnapshot();
        }
    } platform;
    platform.Escape = escaping;
    TZelmoraForm form;
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.btnConvertir->setFocus();
    bool enabledAtBox = false;
    platform.OnBox = [&](const TShownBox&) { enabledAtBox = form.btnConvertir->isEnabled(); };
    form.btnConvertir->click();
    QCOMPARE(platform.Boxes.size(), size_t(1));
    if (escaping)
        QCOMPARE(platform.Boxes[0].Text, QStringLiteral("sin procesos"));
    QCOMPARE(enabledAtBox, escaping);
    QVERIFY(form.btnConvertir->isEnabled());
    QCOMPARE(form.focusWidget(), form.btnConvertir);
}

void FormAfterFailureTest::relativePathsAreTakenFromTheWorkingFolder()
{
    TQuietToolTestPlatform platform;
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    TZelmoraForm form;
    form.edtSecurityAnterior->setText(QStringLiteral("viejo/../viejo/security2.fdb"));
    form.edtSecurity30->setText(QStringLiteral("nuevo/security3.fdb"));
    const QString anterior = form.Elecciones().SecurityAnterior;
    const QString nueva = form.Elecciones().Security30;
    form.edtSecurity30->setText(QString());
    const QString vacia = form.Elecciones().Security30;
    QDir::setCurrent(previous);
    QCOMPARE(anterior, QDir(dir.path()).filePath(QStringLiteral("viejo/security2.fdb")));
    QCOMPARE(nueva, QDir(dir.path()).filePath(QStringLiteral("nuevo/security3.fdb")));
    QCOMPARE(vacia, QString());  // nothing typed stays nothing
    // The edit boxes keep what was typed.
    QCOMPARE(form.edtSecurity30->text(), QString());
    QCOMPARE(form.edtSecurityAnterior->text(), QStringLiteral("viejo/../viejo/security2.fdb"));
}

QTEST_MAIN(FormAfterFailureTest)
#include "FormAfterFailureTest.moc"
