// The program: the conversion window and the message loop.

#include "ZelmoraFrm.h"

#include <QApplication>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Convertir los usuarios a Firebird 3.0"));
    QApplication::setApplicationName(QStringLiteral("Convertir los usuarios a Firebird 3.0"));
    TZelmoraForm form;
    form.show();
    return QApplication::exec();
}
