#pragma once
// Helpers shared by the capture-parameter store's tests.

#include "support/QtPrint.h"

#include <QObject>
#include <QString>
#include <ostream>

namespace capturetest {

// An object that counts its destructions in a counter the test owns.
class Contado : public QObject {
public:
    explicit Contado(int* ACuenta, QObject* AParent = nullptr) : QObject(AParent), FCuenta(ACuenta) {}
    ~Contado() override { ++*FCuenta; }

private:
    int* FCuenta;
};

// Cases of parameterised tests carry a short label, Caso; printing a case
// prints only that, so that the test names CTest lists stay readable.
template <typename T>
    requires requires(const T& c) { c.Caso; }
void PrintTo(const T& ACase, std::ostream* AOut)
{
    *AOut << ACase.Caso;
}

// The line-break separator as the store writes it into its lines.
inline const QString kSep = QStringLiteral("\u001Ezun\u001F");

}  // namespace capturetest
