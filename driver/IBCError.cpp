/*
 * Turns a Firebird status vector into an exception that owns everything it reports. The
 * constructor taking a vector passes its own members to Interpret, which copies the entries with
 * CopyStatus, collects the error numbers, and rebuilds a vector over the copies with BuildStatus.
 * The client library then derives the SQL code and the message lines from that rebuilt vector.
 */
#include "driver/IBCError.h"

#include "driver/FbClient.h"
#include "driver/IBCValues.h"

#include <QStringList>

namespace {

// Kinds whose argument is a pointer to zero-terminated text. isc_arg_cstring is left out because
// it carries a length as well and takes three entries instead of two.
bool TakesString(ISC_STATUS AKind)
{
    return AKind == isc_arg_string || AKind == isc_arg_interpreted || AKind == isc_arg_sql_state;
}

}  // namespace

std::vector<EIBCError::TStatusItem> EIBCError::CopyStatus(const ISC_STATUS* AStatus)
{
    std::vector<TStatusItem> items;
    if (!AStatus)
        return items;
    int i = 0;
    while (i < ISC_STATUS_LENGTH && AStatus[i] != isc_arg_end) {
        TStatusItem item;
        item.Kind = AStatus[i];
        // The entries isc_arg_cstring, 5, pointer become one isc_arg_string item with five bytes
        // of text, so BuildStatus can write it back as a plain pair.
        if (item.Kind == isc_arg_cstring) {
            if (i + 2 >= ISC_STATUS_LENGTH)
                break;
            const auto len = static_cast<qsizetype>(AStatus[i + 1]);
            const char* text = reinterpret_cast<const char*>(AStatus[i + 2]);
            item.Kind = isc_arg_string;
            if (text && len > 0)
                item.Text = QByteArray(text, len);
            i += 3;
        } else {
            // A pair cut off by the length limit is dropped rather than read past the end.
            if (i + 1 >= ISC_STATUS_LENGTH)
                break;
            if (TakesString(item.Kind)) {
                const char* text = reinterpret_cast<const char*>(AStatus[i + 1]);
                if (text)
                    item.Text = QByteArray(text);
            } else {
                item.Number = AStatus[i + 1];
            }
            i += 2;
        }
        items.push_back(std::move(item));
    }
    return items;
}

std::vector<ISC_STATUS> EIBCError::BuildStatus(const std::vector<TStatusItem>& AItems)
{
    std::vector<ISC_STATUS> status;
    // Two entries per item and the end mark: three items need 7.
    status.reserve(AItems.size() * 2 + 1);
    for (const TStatusItem& item : AItems) {
        status.push_back(item.Kind);
        if (TakesString(item.Kind))
            status.push_back(reinterpret_cast<ISC_STATUS>(item.Text.constData()));
        else
            status.push_back(item.Number);
    }
    status.push_back(isc_arg_end);
    return status;
}

QString EIBCError::Interpret(const TFbClient& AClient, const ISC_STATUS* AStatus, int* ACode,
                             std::vector<TStatusItem>* AItems, std::vector<ISC_STATUS>* ANumbers)
{
    *AItems = CopyStatus(AStatus);
    for (const TStatusItem& item : *AItems)
        if (item.Kind == isc_arg_gds)
            ANumbers->push_back(item.Number);

    // From here on only the copy is used: the client's own vector may point at
    // texts that its next call overwrites.
    const std::vector<ISC_STATUS> status = BuildStatus(*AItems);
    *ACode = static_cast<int>(AClient.isc_sqlcode(status.data()));

    QStringList lines;
    const ISC_STATUS* cursor = status.data();
    char buffer[1024];
    // Each call moves the cursor on to the next message; the limit on lines bounds the loop even
    // if the end is never reported.
    while (lines.size() < ISC_STATUS_LENGTH) {
        const ISC_LONG len = AClient.fb_interpret(buffer, sizeof(buffer), &cursor);
        if (len <= 0)
            break;
        lines << ibcvalues::DecodeText(QByteArray(buffer, qstrnlen(buffer, sizeof(buffer))));
    }
    if (lines.isEmpty())
        lines << QStringLiteral("Unknown Firebird error");
    return lines.join(QLatin1Char('\n'));
}

EIBCError::EIBCError(const TFbClient& AClient, const ISC_STATUS* AStatus) : EDatabaseError(QString())
{
    // The base class starts with an empty message because the real one needs the members, which
    // are constructed after it.
    SetMessage(Interpret(AClient, AStatus, &FErrorCode, &FItems, &FErrorNumbers));
}

EIBCError::EIBCError(int AErrorCode, const QString& AMessage) : EDatabaseError(AMessage), FErrorCode(AErrorCode) {}

// Looks through all the numbers, so a secondary error is found as well as the leading one.
bool EIBCError::HasErrorNumber(ISC_STATUS ANumber) const
{
    for (ISC_STATUS n : FErrorNumbers)
        if (n == ANumber)
            return true;
    return false;
}
