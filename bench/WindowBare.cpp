// The peer of window_start: a bare dialog of the conversion window's size,
// shown by the smallest widget program (run with FirstPaintProbe.cpp linked in).

#include <QApplication>
#include <QDialog>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.setFixedSize(526, 192);
    dialog.show();
    return QApplication::exec();
}
