// The peer of window_start: a dialog of the conversion window's size with
// the same widgets, texts and places, drawn in the default font, shown by
// the smallest widget program (run with FirstPaintProbe.cpp linked in). What
// it leaves out is what the program adds: its own font, its palette, the
// installation folders looked up, the conversion state. Its edit boxes are
// empty, as the program's are where no installation folder is found.

#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Convertir los usuarios a Firebird 3.0"));
    dialog.setFixedSize(526, 192);
    auto* info = new QLabel(QStringLiteral("Esta herramienta convierte los usuarios del servidor Firebird de versiones "
                                           "anteriores a la versión 3.0 que requiere Corvanta 2019."),
                            &dialog);
    info->setGeometry(8, 8, 354, 26);
    info->setWordWrap(true);
    info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    (new QPushButton(QStringLiteral("&Convertir"), &dialog))->setGeometry(435, 8, 75, 30);
    (new QPushButton(QStringLiteral("Cancelar"), &dialog))->setGeometry(435, 39, 75, 30);
    auto* group = new QGroupBox(QStringLiteral(" Ubicación de las bases de datos de usuarios "), &dialog);
    group->setGeometry(8, 48, 409, 127);
    auto* old = new QLabel(QStringLiteral("&Firebird 2.x ó Firebird 1.5:"), group);
    old->setGeometry(12, 20, 126, 13);
    auto* oldPath = new QLineEdit(group);
    oldPath->setGeometry(12, 39, 305, 21);
    old->setBuddy(oldPath);
    (new QPushButton(QStringLiteral("&Examinar"), group))->setGeometry(323, 37, 75, 25);
    auto* now = new QLabel(QStringLiteral("Fire&bird 3.0:"), group);
    now->setGeometry(12, 72, 59, 13);
    auto* nowPath = new QLineEdit(group);
    nowPath->setGeometry(12, 91, 305, 21);
    now->setBuddy(nowPath);
    (new QPushButton(QStringLiteral("E&xaminar"), group))->setGeometry(323, 89, 75, 25);
    dialog.show();
    return QApplication::exec();
}
