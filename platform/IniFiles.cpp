#include "IniFiles.h"

#include "rtl/Exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace {

QString Fold(const QString& AName) { return AName.trimmed().toCaseFolded(); }

QString Unquote(const QString& AValue)
{
    if (AValue.size() >= 2) {
        const QChar first = AValue.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && AValue.back() == first)
            return AValue.mid(1, AValue.size() - 2);
    }
    return AValue;
}

}  // namespace

TIniFile::TIniFile(const QString& AFileName) : FFileName(AFileName)
{
    const QFileInfo info(AFileName);
    if (!info.exists())
        return;
    QFile file(AFileName);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        throw EFOpenError(rtl::FileOpenErrorText(AFileName, info.isDir() ? QStringLiteral("Is a directory")
                                                                         : file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EFOpenError(rtl::FileOpenErrorText(AFileName, file.errorString()));
    QStringDecoder decoder(QStringDecoder::Utf8);  // drops a leading byte-order mark
    SetText(decoder(bytes));
}

void TIniFile::SetText(const QString& AText)
{
    FEntries.clear();
    QString section;
    bool inSection = false;
    qsizetype pos = 0;
    while (pos <= AText.size()) {
        qsizetype end = pos;
        while (end < AText.size() && AText[end] != QLatin1Char('\n') && AText[end] != QLatin1Char('\r'))
            ++end;
        const QString line = AText.mid(pos, end - pos).trimmed();
        pos = end + 1;
        if (line.isEmpty() || line.front() == QLatin1Char(';'))
            continue;
        if (line.front() == QLatin1Char('[')) {
            qsizetype close = line.indexOf(QLatin1Char(']'));
            section = Fold(line.mid(1, close < 0 ? -1 : close - 1));
            inSection = true;
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        TEntry e;
        e.Section = section;
        e.Key = Fold(eq < 0 ? line : line.left(eq));
        e.Value = eq < 0 ? QString() : Unquote(line.mid(eq + 1).trimmed());
        FEntries.push_back(std::move(e));
    }
}

QString TIniFile::ReadString(const QString& ASection, const QString& AKey, const QString& ADefault) const
{
    const QString section = Fold(ASection);
    const QString key = Fold(AKey);
    for (const TEntry& e : FEntries) {
        if (e.Section == section && e.Key == key)
            return e.Value.left(MaxValueLength);
    }
    return ADefault.left(MaxValueLength);
}
