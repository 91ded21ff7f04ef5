// The statement placeholder parser on any text (UTF-8 input). Every
// placeholder lies outside string literals, quoted identifiers and comments,
// as a plain scan of those marks finds them; its text is "?" or ":" with its
// name; placeholders come in order without overlapping; outside an EXECUTE
// BLOCK every "?" of the statement itself is one; and the text with "?" in
// their places has the same placeholders, all of them "?".

#include "FuzzCheck.h"
#include "driver/IBCParams.h"

#include <vector>

namespace {

// True for the characters that belong to the statement itself: not inside a
// literal ('...' with '' for a quote), a quoted identifier ("..." with ""),
// a line comment (-- to the line's end) or a block comment (/* to */).
std::vector<bool> StatementCharacters(const QString& AText)
{
    const qsizetype n = AText.size();
    std::vector<bool> own(static_cast<size_t>(n), false);
    qsizetype i = 0;
    while (i < n) {
        const QChar c = AText[i];
        const QChar next = i + 1 < n ? AText[i + 1] : QChar();
        if (c == u'\'' || c == u'"') {
            qsizetype j = i + 1;
            while (j < n && !(AText[j] == c && !(j + 1 < n && AText[j + 1] == c)))
                j += AText[j] == c ? 2 : 1;
            i = j + 1;
        } else if (c == u'-' && next == u'-') {
            while (i < n && AText[i] != u'\n' && AText[i] != u'\r')
                ++i;
        } else if (c == u'/' && next == u'*') {
            const qsizetype end = AText.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else {
            own[static_cast<size_t>(i)] = true;
            ++i;
        }
    }
    return own;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const QString sql = QString::fromUtf8(reinterpret_cast<const char*>(AData), static_cast<qsizetype>(ASize));
    const QString context = zunfuzz::Shown(sql);
    const std::vector<TSQLPlaceholder> holders = ParseSQLPlaceholders(sql);
    const std::vector<bool> own = StatementCharacters(sql);

    int end = 0;
    std::vector<bool> isHolder(own.size(), false);
    for (const TSQLPlaceholder& h : holders) {
        ZUN_FUZZ_CHECK(h.Start >= end && h.Length >= 1 && h.Start + h.Length <= sql.size(), context);
        ZUN_FUZZ_CHECK(own[static_cast<size_t>(h.Start)], context);
        const QChar first = sql[h.Start];
        if (first == u'?') {
            ZUN_FUZZ_CHECK(h.Length == 1 && h.Name.isEmpty(), context);
        } else {
            ZUN_FUZZ_CHECK(first == u':' && !h.Name.isEmpty(), context);
            if (sql[h.Start + 1] == u'"') {
                ZUN_FUZZ_CHECK(h.Length == h.Name.size() + 3 && sql[h.Start + h.Length - 1] == u'"', context);
                ZUN_FUZZ_CHECK(sql.mid(h.Start + 2, h.Name.size()) == h.Name, context);
            } else {
                ZUN_FUZZ_CHECK(h.Length == h.Name.size() + 1 && sql.mid(h.Start + 1, h.Name.size()) == h.Name, context);
                for (int k = h.Start; k < h.Start + h.Length; ++k)
                    ZUN_FUZZ_CHECK(own[static_cast<size_t>(k)], context);
            }
        }
        isHolder[static_cast<size_t>(h.Start)] = true;
        end = h.Start + h.Length;
    }

    if (!sql.contains(QLatin1String("execute"), Qt::CaseInsensitive)) {
        for (qsizetype i = 0; i < sql.size(); ++i)
            if (sql[i] == u'?' && own[static_cast<size_t>(i)])
                ZUN_FUZZ_CHECK(isHolder[static_cast<size_t>(i)], context);
    }

    const QString replaced = ReplacePlaceholders(sql, holders);
    const std::vector<TSQLPlaceholder> again = ParseSQLPlaceholders(replaced);
    ZUN_FUZZ_CHECK(again.size() == holders.size(), context);
    int shift = 0;
    for (size_t k = 0; k < again.size(); ++k) {
        ZUN_FUZZ_CHECK(again[k].Name.isEmpty() && again[k].Length == 1, context);
        ZUN_FUZZ_CHECK(again[k].Start == holders[k].Start - shift, context);
        shift += holders[k].Length - 1;
    }
    return 0;
}
