#pragma once
// What the fuzz targets share: a failed property is reported with the text it
// was about and ends the run, so that libFuzzer keeps the input as a crash.

#include <QString>

#include <cstdio>
#include <cstdlib>

namespace zunfuzz {

[[noreturn]] inline void Fail(const char* AWhat, const QString& AContext)
{
    std::fprintf(stderr, "property failed: %s\n  context: %s\n", AWhat, qUtf8Printable(AContext));
    std::abort();
}

// Printable form of a text for the report: control characters as \xNN.
inline QString Shown(const QString& AText)
{
    QString out;
    for (QChar c : AText)
        out += c.unicode() < 0x20 ? QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0')) : QString(c);
    return out;
}

}  // namespace zunfuzz

#define ZUN_FUZZ_CHECK(cond, context)                 \
    do {                                              \
        if (!(cond))                                  \
            ::zunfuzz::Fail(#cond, (context));        \
    } while (false)
