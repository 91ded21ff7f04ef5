#include "driver/ColumnDefaults.h"

#include "driver/Fields.h"
#include "driver/IBCColumn.h"
#include "driver/IBCConnection.h"
#include "driver/IBCParams.h"
#include "driver/IBCSQL.h"
#include "driver/IBCValues.h"

#include <atomic>
#include <cstring>
#include <set>

namespace columndefaults {

namespace {

std::atomic<int> GTotalRequests{0};

// Relations asked about in one execution; unused places are bound to NULL.
constexpr int kDefaultsRelations = 8;
// Default sources up to this many bytes come as text in the row; a longer
// one (rare) as its BLOB. Kept small: the client and the server move every
// row in its described size.
constexpr int kDefaultsTextBytes = 1000;

QString DefaultsStatementText()
{
    QString in;
    for (int i = 0; i < kDefaultsRelations; ++i)
        in += i ? QStringLiteral(", ?") : QStringLiteral("?");
    // The column's own source and its domain's, each as text when it fits
    // and as its BLOB otherwise (the BLOB is read only then). No expression
    // copies a BLOB on the server.
    const QString text = QStringLiteral(
        "CASE WHEN OCTET_LENGTH(%1.RDB$DEFAULT_SOURCE) <= %2 "
        "THEN CAST(%1.RDB$DEFAULT_SOURCE AS VARCHAR(%2) CHARACTER SET OCTETS) END");
    return QStringLiteral(
               "SELECT RF.RDB$RELATION_NAME, RF.RDB$FIELD_NAME, %1, %2, RF.RDB$DEFAULT_SOURCE, FS.RDB$DEFAULT_SOURCE "
               "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS FS ON FS.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
               "WHERE RF.RDB$RELATION_NAME IN (%3) "
               "AND (RF.RDB$DEFAULT_SOURCE IS NOT NULL OR FS.RDB$DEFAULT_SOURCE IS NOT NULL)")
        .arg(text.arg(QStringLiteral("RF")).arg(kDefaultsTextBytes),
             text.arg(QStringLiteral("FS")).arg(kDefaultsTextBytes), in);
}

}  // namespace

void LoadDefaultExpressions(TIBCConnection& AConnection, TIBCTransaction* ATransaction,
                            const std::vector<TIBCColumn>& AColumns, TFields& AFields, int& ARequests)
{
    std::set<QString> relations;
    for (const TIBCColumn& c : AColumns)
        if (!c.RelationName.isEmpty() && !c.FieldName.isEmpty())
            relations.insert(c.RelationName);
    if (relations.empty())
        return;
    // The connection's statement, prepared once and run once for every
    // eight relations, with the sources read as text.
    TIBCSQL& q = *AConnection.GetDefaultsStatement();
    static const QString text = DefaultsStatementText();
    if (q.GetSQL()->GetText().trimmed() != text) {
        q.GetSQL()->Clear();
        q.GetSQL()->Add(text);
    }
    q.SetTransaction(ATransaction);
    ++ARequests;
    ++GTotalRequests;
    auto next = relations.begin();
    while (next != relations.end()) {
        for (int i = 0; i < kDefaultsRelations; ++i) {
            TIBCParam* p = q.GetParams()->GetParam(i);
            if (next != relations.end())
                p->SetAsString(*next++);
            else
                p->Clear();
        }
        q.Execute();
        const std::vector<TIBCColumn>& cols = q.GetColumns();
        while (q.Fetch()) {
            const char* row = q.GetRowBuffer();
            const QString rel = ibcvalues::Text(cols[0], row).trimmed();
            const QString fld = ibcvalues::Text(cols[1], row).trimmed();
            // A column's own default stands before its domain's.
            QString source;
            for (int k = 0; k < 2 && source.isEmpty(); ++k) {
                const TIBCColumn& text = cols[static_cast<size_t>(2 + k)];
                const TIBCColumn& blob = cols[static_cast<size_t>(4 + k)];
                if (!ibcvalues::IsNull(text, row)) {
                    // The source's bytes (UTF-8 metadata), cast without a character set.
                    unsigned short len;
                    std::memcpy(&len, row + text.DataOffset, sizeof len);
                    source = QString::fromUtf8(row + text.DataOffset + 2, len);
                } else if (!ibcvalues::IsNull(blob, row)) {
                    ISC_QUAD id;
                    std::memcpy(&id, row + blob.DataOffset, sizeof id);
                    source = QString::fromUtf8(q.ReadBlob(id));
                }
            }
            const QString expr = ibcvalues::DefaultExpressionOf(source);
            for (int f = 0; f < AFields.GetCount(); ++f) {
                TField* field = AFields.GetField(f);
                const TIBCColumn& c = field->GetColumn();
                if (c.RelationName == rel && c.FieldName == fld)
                    field->SetDefaultExpression(expr);
            }
        }
    }
}

int TotalRequestCount()
{
    return GTotalRequests.load();
}

}  // namespace columndefaults
