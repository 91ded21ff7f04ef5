#pragma once
// Whether the window can be opened here.

#include <QString>
#include <QtGlobal>

#include <vector>

// Held while Qt starts its window system (the QApplication's construction).
// Where the display, the Qt platform or its plugin that the environment names
// cannot be had, Qt reports a fatal message in English and aborts: in its
// place the tool's Spanish text (TextoPantallaInutilizable) goes to standard
// error and the process ends with ACodigoSalida. The messages Qt gives on a
// start that works are passed on, in order, when the guard ends.
class TArranquePantalla {
public:
    explicit TArranquePantalla(int ACodigoSalida);
    ~TArranquePantalla();
    TArranquePantalla(const TArranquePantalla&) = delete;
    TArranquePantalla& operator=(const TArranquePantalla&) = delete;

    // One message Qt gave while its window system started: its context's
    // texts are Qt's own literals, which outlive the start.
    struct TMensajeRetenido {
        QtMsgType Tipo;
        const char* Archivo;
        int Linea;
        const char* Funcion;
        const char* Categoria;
        QString Texto;
    };

private:
    QtMessageHandler FAnterior = nullptr;
    std::vector<TMensajeRetenido> FRetenidos;
};

// The settings that chose the display, as "DISPLAY=:1, QT_QPA_PLATFORM=xcb".
QString AjustesDePantalla();
