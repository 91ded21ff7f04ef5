// SplitText: the first byte gives the separator's length (0 to 3 characters),
// the rest is separator and text as UTF-8. The pieces are one more than the
// separators found from left to right, none holds the separator, and joined
// with it they give the text again; an empty text gives no piece and an empty
// separator the text as one piece. Nothing of the list's earlier content stays.

#include "FuzzCheck.h"
#include "dataaccess/DAIBCDatabase.h"
#include "rtl/StringList.h"

#include <QObject>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    if (ASize == 0)
        return 0;
    const qsizetype sepLength = AData[0] % 4;
    const QString all = QString::fromUtf8(reinterpret_cast<const char*>(AData + 1), static_cast<qsizetype>(ASize - 1));
    const QString separator = all.left(sepLength);
    const QString text = all.mid(sepLength);
    const QString context = QStringLiteral("text '%1' separator '%2'").arg(zunfuzz::Shown(text), zunfuzz::Shown(separator));

    TStringList pieces;
    QObject marker;
    pieces.AddObject(QStringLiteral("left over"), &marker);
    SplitText(text, separator, &pieces);
    for (int i = 0; i < pieces.GetCount(); ++i)
        ZUN_FUZZ_CHECK(pieces.GetObject(i) == nullptr, context);

    if (text.isEmpty()) {
        ZUN_FUZZ_CHECK(pieces.GetCount() == 0, context);
        return 0;
    }
    if (separator.isEmpty()) {
        ZUN_FUZZ_CHECK(pieces.ToQStringList() == QStringList{text}, context);
        return 0;
    }
    int separators = 0;
    for (qsizetype p = text.indexOf(separator); p >= 0; p = text.indexOf(separator, p + separator.size()))
        ++separators;
    ZUN_FUZZ_CHECK(pieces.GetCount() == separators + 1, context);
    ZUN_FUZZ_CHECK(pieces.Join(separator) == text, context);
    for (int i = 0; i < pieces.GetCount(); ++i)
        ZUN_FUZZ_CHECK(!pieces.GetString(i).contains(separator), context);
    return 0;
}
