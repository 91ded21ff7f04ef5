// The INI reader on any text (UTF-8 input). The same text saved as UTF-8 with
// and without a byte-order mark and as UTF-16 little and big endian with one
// reads alike, file by file and as text: for every section and key the text
// names, the same value or the same default. A value found is part of the
// text and never longer than the reader's limit.

#include "FuzzCheck.h"
#include "platform/IniFiles.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringEncoder>
#include <QStringList>
#include <QTemporaryDir>

namespace {

QByteArray Encoded(const QString& AText, QStringConverter::Encoding AEncoding, bool AMark)
{
    QStringEncoder encoder(AEncoding, AMark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encoder.encode(AText);
}

void Write(const QString& AFile, const QByteArray& ABytes)
{
    QFile f(AFile);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(ABytes) != ABytes.size())
        zunfuzz::Fail("scratch file written", AFile);
}

// Up to 8 names each of the sections and keys that the text's lines show,
// blanks and letter case as written.
void Names(const QString& AText, QStringList* ASections, QStringList* AKeys)
{
    const QStringList lines = AText.split(QRegularExpression(QStringLiteral("[\r\n]")));
    for (const QString& line : lines) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('[')) && ASections->size() < 8)
            *ASections << t.mid(1, t.indexOf(QLatin1Char(']')) < 0 ? -1 : t.indexOf(QLatin1Char(']')) - 1);
        else if (!t.isEmpty() && AKeys->size() < 8)
            *AKeys << (t.contains(QLatin1Char('=')) ? t.left(t.indexOf(QLatin1Char('='))) : t);
    }
    *ASections << QString() << QStringLiteral("Firebird25");
    *AKeys << QString() << QStringLiteral("puerto");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    static QTemporaryDir dir;
    QString text = QString::fromUtf8(reinterpret_cast<const char*>(AData), static_cast<qsizetype>(ASize));
    // A text that itself begins with the mark's character cannot be told
    // apart from a marked file.
    while (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QString context = zunfuzz::Shown(text);

    struct TVariant {
        QStringConverter::Encoding Encoding;
        bool Mark;
    };
    const TVariant variants[] = {{QStringConverter::Utf8, false},
                                 {QStringConverter::Utf8, true},
                                 {QStringConverter::Utf16LE, true},
                                 {QStringConverter::Utf16BE, true}};
    std::vector<TIniFile> readers;
    readers.emplace_back(dir.filePath(QStringLiteral("absent.ini")));
    readers.back().SetText(text);
    for (const TVariant& v : variants) {
        const QString file = dir.filePath(QStringLiteral("Zelmora.ini"));
        Write(file, Encoded(text, v.Encoding, v.Mark));
        readers.emplace_back(file);
    }

    QStringList sections, keys;
    Names(text, &sections, &keys);
    const QString absent = QStringLiteral("\u0001default");
    for (const QString& s : sections) {
        for (const QString& k : keys) {
            const QString value = readers.front().ReadString(s, k, absent);
            ZUN_FUZZ_CHECK(value.size() <= TIniFile::MaxValueLength, context);
            ZUN_FUZZ_CHECK(value == absent || text.contains(value), context);
            for (const TIniFile& r : readers)
                ZUN_FUZZ_CHECK(r.ReadString(s, k, absent) == value,
                               context + QStringLiteral("\n  [%1] %2").arg(zunfuzz::Shown(s), zunfuzz::Shown(k)));
        }
    }
    return 0;
}
