// The capture store's text form and its files (the input as UTF-8 text, and
// as the bytes of a file). SetParamsText then GetParamsText gives the text's
// lines, each followed by CR LF, and every "name=" line's name is found. A
// file of the input's bytes behind each byte-order mark (and behind none)
// loads as the text of that encoding, saves with the same mark, and the saved
// file loads as the same text.

#include "FuzzCheck.h"
#include "capture/ParametrosCapturaZun.h"

#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

namespace {

// The text form of a text's lines: each line, split at CR LF, CR or LF, then
// CR LF; a line break at the very end ends the last line.
QString TextForm(const QString& AText)
{
    QString out;
    qsizetype start = 0;
    for (qsizetype i = 0; i < AText.size(); ++i) {
        if (AText[i] != u'\r' && AText[i] != u'\n')
            continue;
        out += AText.mid(start, i - start) + QStringLiteral("\r\n");
        if (AText[i] == u'\r' && i + 1 < AText.size() && AText[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < AText.size())
        out += AText.mid(start) + QStringLiteral("\r\n");
    return out;
}

QByteArray ReadAll(const QString& AFile)
{
    QFile f(AFile);
    if (!f.open(QIODevice::ReadOnly))
        zunfuzz::Fail("scratch file read", AFile);
    return f.readAll();
}

void Write(const QString& AFile, const QByteArray& ABytes)
{
    QFile f(AFile);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(ABytes) != ABytes.size())
        zunfuzz::Fail("scratch file written", AFile);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    static QTemporaryDir dir;
    const QByteArray bytes(reinterpret_cast<const char*>(AData), static_cast<qsizetype>(ASize));

    // The text form.
    const QString text = QString::fromUtf8(bytes);
    const QString context = zunfuzz::Shown(text);
    {
        TzunParametrosCaptura store;
        store.SetParamsText(text);
        const QString form = store.GetParamsText();
        ZUN_FUZZ_CHECK(form == TextForm(text), context);
        for (int i = 0; i < store.GetCount(); ++i) {
            const QString line = form.section(QStringLiteral("\r\n"), i, i);
            if (line.contains(u'='))
                ZUN_FUZZ_CHECK(store.ParamExists(store.GetParamName(i)), context);
        }
        store.SetParamsText(form);
        ZUN_FUZZ_CHECK(store.GetParamsText() == form, context);
    }

    // Files.
    struct TMark {
        QByteArray Bytes;
        QStringConverter::Encoding Encoding;
    };
    const TMark marks[] = {{QByteArray(), QStringConverter::Utf8},
                           {QByteArray("\xEF\xBB\xBF"), QStringConverter::Utf8},
                           {QByteArray("\xFF\xFE"), QStringConverter::Utf16LE},
                           {QByteArray("\xFE\xFF"), QStringConverter::Utf16BE}};
    const QString loaded = dir.filePath(QStringLiteral("loaded.txt"));
    const QString saved = dir.filePath(QStringLiteral("saved.txt"));
    for (const TMark& m : marks) {
        // Unmarked bytes that begin with a mark are a marked file.
        if (m.Bytes.isEmpty()
            && (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")))
            continue;
        Write(loaded, m.Bytes + bytes);
        // A mark right after the mark is text; half a character at the end is
        // a replacement character.
        QStringDecoder decoder(m.Encoding,
                               QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
        const QString expected = TextForm(decoder.decode(bytes));
        const QString where = context + QStringLiteral("\n  mark: ") + QString::fromLatin1(m.Bytes.toHex());

        TzunParametrosCaptura store;
        ZUN_FUZZ_CHECK(store.LoadFromFile(loaded), where);
        ZUN_FUZZ_CHECK(store.GetParamsText() == expected, where);
        QString error;
        if (!store.SaveToFile(saved, error)) {
            ZUN_FUZZ_CHECK(store.GetCount() == 0 && !error.isEmpty(), where);
            continue;
        }
        ZUN_FUZZ_CHECK(ReadAll(saved).startsWith(m.Bytes), where);
        TzunParametrosCaptura again;
        ZUN_FUZZ_CHECK(again.LoadFromFile(saved), where);
        ZUN_FUZZ_CHECK(again.GetParamsText() == expected, where);
    }
    return 0;
}
