#pragma once

// One value of a row as the reader gives it.

#include <QByteArray>
#include <QString>

namespace ods {

struct TValue {
    bool Null = true;
    // The value as text: numbers exact to their scale, dates and times, a
    // string decoded from its field's character set, a text blob's text;
    // "<computed>", "<array>", "<blob N bytes>" for what has no text here.
    QString Text;
    // For a string or text blob: false when its stored bytes are not valid
    // in its character set. Text then holds them escaped (printable ASCII as
    // it is, every other byte as \xNN), never a repaired text, and Stored
    // the bytes as they are.
    bool Valid = true;
    QByteArray Stored;
};

}  // namespace ods
