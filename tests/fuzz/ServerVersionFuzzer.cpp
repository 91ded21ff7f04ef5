// The server version derived from a full version text (UTF-8 input). Either
// nothing is derived and the outputs stay as they were, or a major or minor
// that is not a number raises the conversion error and the outputs stay too,
// or the version is the run of the text from the major number (one or two
// digits before the first point) up to the first blank or the end, and the
// minor is the one digit after that point.

#include "FuzzCheck.h"
#include "driver/IBCConnection.h"
#include "rtl/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const QString full = QString::fromUtf8(reinterpret_cast<const char*>(AData), static_cast<qsizetype>(ASize));
    const QString context = zunfuzz::Shown(full);
    const QString untouched = QStringLiteral("untouched");
    QString version = untouched;
    int major = -7;
    int minor = -7;
    bool derived = false;
    try {
        derived = TGDSConnection::DeriveServerVersion(full, version, major, minor);
    } catch (const EConvertError&) {
        ZUN_FUZZ_CHECK(version == untouched && major == -7 && minor == -7, context);
        return 0;
    }
    if (!derived) {
        ZUN_FUZZ_CHECK(version == untouched && major == -7 && minor == -7, context);
        return 0;
    }
    ZUN_FUZZ_CHECK(full.size() >= 7, context);
    // The version ends before the first blank; a blank in first place counts
    // as none (the derivation's "first blank minus 1" is then 0).
    ZUN_FUZZ_CHECK(full.contains(version), context);
    ZUN_FUZZ_CHECK(full.startsWith(QLatin1Char(' ')) ? full.endsWith(version) : !version.contains(QLatin1Char(' ')),
                   context);
    const qsizetype point = version.indexOf(QLatin1Char('.'));
    ZUN_FUZZ_CHECK(point == 1 || point == 2, context);
    ZUN_FUZZ_CHECK(version.left(point).toInt() == major && major >= 0 && major <= 99, context);
    ZUN_FUZZ_CHECK(point + 1 < version.size() && version.at(point + 1).isDigit(), context);
    ZUN_FUZZ_CHECK(minor == version.at(point + 1).digitValue(), context);
    // The point is the text's first one.
    ZUN_FUZZ_CHECK(full.indexOf(QLatin1Char('.')) == full.indexOf(version) + point, context);
    return 0;
}
