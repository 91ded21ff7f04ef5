#include "platform/IniFiles.h"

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
    // Only a regular file is read (a FIFO would block for ever, a device
    // could be endless), and only up to a bound: the size is checked again on
    // the bytes read, as the file may grow in between.
    const auto refuse = [&](const QString& AReason) {
        throw EFOpenError(rtl::FileOpenErrorText(AFileName, AReason));
    };
    if (info.isDir())
        refuse(QStringLiteral("Is a directory"));
    if (!info.isFile())
        refuse(QStringLiteral("Not a regular file"));
    const QString tooLarge = QStringLiteral("File is larger than %1 bytes").arg(MaxFileSize);
    if (info.size() > MaxFileSize)
        refuse(tooLarge);
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        refuse(file.errorString());
    const QByteArray bytes = file.read(MaxFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        refuse(file.errorString());
    if (bytes.size() > MaxFileSize)
        refuse(tooLarge);
    SetText(DecodeText(bytes));
}

QString TIniFile::DecodeText(const QByteArray& ABytes)
{
    // Windows reads a file with a UTF-16 mark as UTF-16 ("Unicode" in its
    // editors), one with a UTF-8 mark as UTF-8, and any other in the system's
    // 8-bit encoding, which is UTF-8 here. The mark itself is not text.
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    qsizetype mark = 0;
    if (ABytes.startsWith("\xEF\xBB\xBF")) {
        mark = 3;
    } else if (ABytes.startsWith("\xFF\xFE")) {
        encoding = QStringConverter::Utf16LE;
        mark = 2;
    } else if (ABytes.startsWith("\xFE\xFF")) {
        encoding = QStringConverter::Utf16BE;
        mark = 2;
    }
    // Stateless: half a character at the end of the file becomes a
    // replacement character instead of vanishing.
    QStringDecoder decoder(encoding, QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    return decoder.decode(QByteArrayView(ABytes).sliced(mark));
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
