/*
 * Asks a running Firebird server for the contents of its relations and turns each value into text
 * that can be compared with what a file reader gives. Rows first reads the column descriptions
 * from the system tables; ColumnOf turns each into a select expression and a kind, and ValueOf
 * later converts the fetched field by that kind. The queries of one TServerSide share one
 * connection and one transaction, which Relations, FieldNames and Texts commit when they finish.
 * The free functions prepare database files: they create or copy them, run scripts, and wait until
 * a server has let a file go.
 */
#include "ServerSide.h"

#include "dataaccess/DAIBCDatabase.h"
#include "dataaccess/DAIBCQuery.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <stdexcept>

namespace odstest {

namespace {

// Field types of RDB$FIELDS.RDB$FIELD_TYPE.
enum : int {
    kSmallint = 7,
    kInteger = 8,
    kFloat = 10,
    kDate = 12,
    kTime = 13,
    kChar = 14,
    kBigint = 16,
    kBoolean = 23,
    kDouble = 27,
    kTimestamp = 35,
    kVarchar = 37,
    kCstring = 40,
    kBlob = 261,
};

// Character sets whose bytes the reader gives as Latin-1.
bool RawBytes(int ACharSet) { return ACharSet == 0 || ACharSet == 1; }

// How one column is selected and how its value becomes the reader's text.
enum class TKind {
    Computed,  // not stored: "<computed>"
    Array,     // "<array>" unless NULL
    Bytes,     // the stored bytes (selected as a binary BLOB), as Latin-1
    CharBytes, // the same, trailing blanks cut
    Text,      // the layer's text (the server gives it in UTF-8)
    Scaled,    // the layer's exact decimal, padded to the scale's digits
    Float,     // QString::number(v, 'g', 17)
    Boolean,   // TRUE / FALSE
    BlobSize,  // "<blob N bytes>"
};

// Expression and Kind must be chosen together: ValueOf calls the getter that Kind implies on
// whatever Expression selects.
struct TColumn {
    QString Expression;
    TKind Kind;
    // Digits after the point, used by Scaled alone: a scale of -2 is kept here as 2.
    int Decimals = 0;
};

// The order of the tests matters: computed columns and arrays carry an ordinary field type too, so
// they must be caught before the switch on the type.
TColumn ColumnOf(const QString& AName, int AType, int ASubType, int AScale, int ACharSet, bool AComputed,
                 int ADimensions)
{
    const QString c = zuntest::Delimited(AName);
    // The constant holds the column's place in the select list, so that field numbers and column
    // numbers stay equal.
    if (AComputed)
        return {QStringLiteral("0"), TKind::Computed};
    // For an array the field type is that of its elements. The expression fetches no element and
    // keeps just the difference between NULL and not NULL.
    if (ADimensions > 0)
        return {QStringLiteral("IIF(%1 IS NULL, NULL, 1)").arg(c), TKind::Array};
    switch (AType) {
    case kSmallint:
    case kInteger:
    case kBigint:
        // Scales are stored as negative numbers: a NUMERIC(9,2) column has -2 and gets two
        // decimals, while scale 0 is plain integer text.
        if (AScale < 0)
            return {c, TKind::Scaled, -AScale};
        return {c, TKind::Text};
    case kFloat:
    case kDouble: return {c, TKind::Float};
    case kDate:
    case kTime:
    case kTimestamp:
        // The server's own text: YYYY-MM-DD, HH:MM:SS.ffff, both with a blank.
        return {QStringLiteral("CAST(%1 AS VARCHAR(30))").arg(c), TKind::Text};
    case kBoolean: return {c, TKind::Boolean};
    case kChar:
    case kVarchar:
    case kCstring:
        // The cast hands over the stored bytes without a character set conversion. CHAR values are
        // padded with blanks to their declared length, so they get the trimming kind; in a VARCHAR
        // trailing blanks are data.
        if (RawBytes(ACharSet))
            return {QStringLiteral("CAST(%1 AS BLOB SUB_TYPE BINARY)").arg(c),
                    AType == kChar ? TKind::CharBytes : TKind::Bytes};
        return {c, TKind::Text};
    case kBlob:
        // Sub type 1 is text. For other BLOBs the length alone is compared; OCTET_LENGTH of NULL
        // is NULL, so a missing BLOB still reads as NULL.
        if (ASubType != 1)
            return {QStringLiteral("OCTET_LENGTH(%1)").arg(c), TKind::BlobSize};
        if (RawBytes(ACharSet))
            return {QStringLiteral("CAST(%1 AS BLOB SUB_TYPE BINARY)").arg(c), TKind::Bytes};
        return {QStringLiteral("CAST(%1 AS BLOB SUB_TYPE TEXT CHARACTER SET UTF8)").arg(c), TKind::Text};
    default:
        // An unlisted type stops Rows with an exception instead of giving text that would fail, or
        // pass, a comparison by chance.
        throw std::runtime_error("field " + AName.toStdString() + " has the type " + std::to_string(AType)
                                 + ", which these tests do not convert");
    }
}

// "-12.5" with two decimals gives "-12.50"; "7" gives "7.00".
QString PadDecimals(const QString& AText, int ADecimals)
{
    // A text without a point gets one, and a fraction that is already long enough stays uncut.
    // ADecimals must be above 0, or "7" would become "7."; ColumnOf makes Scaled columns for
    // negative scales alone.
    const qsizetype point = AText.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? AText : AText.left(point);
    QString fraction = point < 0 ? QString() : AText.mid(point + 1);
    while (fraction.size() < ADecimals)
        fraction += QLatin1Char('0');
    return whole + QLatin1Char('.') + fraction;
}

// An empty optional stands for SQL NULL, which keeps it apart from an empty string.
std::optional<QString> ValueOf(const TField& AField, const TColumn& AColumn)
{
    // Answered before the field is looked at, because the selected constant says nothing about the
    // column.
    if (AColumn.Kind == TKind::Computed)
        return QStringLiteral("<computed>");
    if (AField.GetIsNull())
        return std::nullopt;
    switch (AColumn.Kind) {
    case TKind::Computed: break;
    case TKind::Array: return QStringLiteral("<array>");
    case TKind::Bytes: return QString::fromLatin1(AField.GetAsBytes());
    case TKind::CharBytes: {
        QByteArray b = AField.GetAsBytes();
        // "AB" stored in a CHAR(4) comes back as "AB"; a value of blanks alone becomes an empty
        // string, not NULL.
        while (b.endsWith(' '))
            b.chop(1);
        return QString::fromLatin1(b);
    }
    case TKind::Text: return AField.GetAsString();
    case TKind::Scaled: return PadDecimals(AField.GetAsString(), AColumn.Decimals);
    // Seventeen significant digits tell any two doubles apart: 0.1 becomes 0.10000000000000001.
    case TKind::Float: return QString::number(AField.GetAsFloat(), 'g', 17);
    case TKind::Boolean: return AField.GetAsBoolean() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case TKind::BlobSize: return QStringLiteral("<blob %1 bytes>").arg(AField.GetAsLargeInt());
    }
    return std::nullopt;
}

// For names and values compared as SQL strings; a name used as an identifier goes through
// zuntest::Delimited instead.
QString Literal(const QString& AText) { return zuntest::SqlText(AText); }

}  // namespace

TServerSide::TServerSide(const zuntest::ServerInfo& AServer, const QString& APath)
    : FDb(std::make_unique<TzunDADatabase>()), FTr(std::make_unique<TzunDATransaction>())
{
    // Database and transaction point at each other. FTr is declared after FDb, so it is destroyed
    // first, while its database still exists.
    FTr->SetDefaultDatabase(FDb.get());
    FDb->SetDefaultTransaction(FTr.get());
    FDb->SetLibraryName(QStringLiteral("fbclient30.dll"));
    FDb->SetDatabase(AServer.Dsn(APath));
    FDb->SetUsername(QStringLiteral("SYSDBA"));
    FDb->SetPassword(AServer.Password);
    FDb->Open();
}

// Commits work that an Exec without commit left open, then disconnects. Exceptions stop here,
// since one leaving a destructor would end the program.
TServerSide::~TServerSide()
{
    try {
        if (FTr->GetActive())
            FTr->Commit();
        FDb->Close();
    } catch (...) {
    }
}

TRelations TServerSide::Relations() const
{
    TzunDAQuery q;
    q.SetDatabase(FDb.get());
    q.SetTransaction(FTr.get());
    // System tables keep names in blank-padded CHAR columns, hence the TRIM. A NULL relation type
    // counts as 0, persistent. System relations are not filtered out.
    q.GetSQL()->Add(QStringLiteral(
        "SELECT TRIM(RDB$RELATION_NAME), IIF(RDB$VIEW_BLR IS NULL, 0, 1), IIF(RDB$EXTERNAL_FILE IS NULL, 0, 1), "
        "COALESCE(RDB$RELATION_TYPE, 0) FROM RDB$RELATIONS"));
    q.ExecQuery();
    TRelations r;
    for (; !q.GetEof(); q.Next()) {
        const QString name = q.GetFields()->GetField(0)->GetAsString();
        const bool view = q.GetFields()->GetField(1)->GetAsInteger() != 0;
        const bool external = q.GetFields()->GetField(2)->GetAsInteger() != 0;
        const int type = q.GetFields()->GetField(3)->GetAsInteger();
        r.All << name;
        // A relation that is neither view nor external but has another type, such as a global
        // temporary table, goes into All alone, so Stored and NoRows together may be shorter than
        // All.
        if (view || external)
            r.NoRows << name;
        else if (type == 0)
            r.Stored << name;
    }
    q.Close();
    FTr->Commit();
    return r;
}

// An unknown relation gives an empty list, not an error. The name must match the stored one in
// case.
QStringList TServerSide::FieldNames(const QString& ARelation) const
{
    TzunDAQuery q;
    q.SetDatabase(FDb.get());
    q.SetTransaction(FTr.get());
    q.GetSQL()->Add(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = %1 "
                                   "ORDER BY RDB$FIELD_POSITION")
                        .arg(Literal(ARelation)));
    q.ExecQuery();
    QStringList names;
    for (; !q.GetEof(); q.Next())
        names << q.GetFields()->GetField(0)->GetAsString();
    q.Close();
    FTr->Commit();
    return names;
}

TRows TServerSide::Rows(const QString& ARelation) const
{
    std::vector<TColumn> columns;
    {
        TzunDAQuery q;
        q.SetDatabase(FDb.get());
        q.SetTransaction(FTr.get());
        // Type, scale and character set belong to the field's domain, which RDB$FIELD_SOURCE
        // names. The order by position is that of FieldNames, so values and names line up.
        q.GetSQL()->Add(QStringLiteral(
            "SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, COALESCE(F.RDB$FIELD_SUB_TYPE, 0), "
            "COALESCE(F.RDB$FIELD_SCALE, 0), COALESCE(F.RDB$CHARACTER_SET_ID, 0), "
            "IIF(F.RDB$COMPUTED_BLR IS NULL, 0, 1), COALESCE(F.RDB$DIMENSIONS, 0) "
            "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
            "WHERE RF.RDB$RELATION_NAME = %1 ORDER BY RF.RDB$FIELD_POSITION")
                            .arg(Literal(ARelation)));
        q.ExecQuery();
        for (; !q.GetEof(); q.Next()) {
            const TFields& f = *q.GetFields();
            columns.push_back(ColumnOf(f[0]->GetAsString(), f[1]->GetAsInteger(), f[2]->GetAsInteger(),
                                       f[3]->GetAsInteger(), f[4]->GetAsInteger(), f[5]->GetAsInteger() != 0,
                                       f[6]->GetAsInteger()));
        }
        q.Close();
    }
    TRows rows;
    // Without columns the select list would be empty and the statement no valid SQL.
    if (columns.empty())
        return rows;
    QStringList select;
    for (const TColumn& c : columns)
        select << c.Expression;
    TzunDAQuery q;
    q.SetDatabase(FDb.get());
    q.SetTransaction(FTr.get());
    q.SetUniDirectional(true);
    q.GetSQL()->Add(QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) + QStringLiteral(" FROM ")
                    + zuntest::Delimited(ARelation));
    q.ExecQuery();
    for (; !q.GetEof(); q.Next()) {
        std::vector<std::optional<QString>> row;
        row.reserve(columns.size());
        // Field i belongs to columns[i], because each column added exactly one expression,
        // computed ones included.
        for (size_t i = 0; i < columns.size(); ++i)
            row.push_back(ValueOf(*q.GetFields()->GetField(static_cast<int>(i)), columns[i]));
        rows.push_back(std::move(row));
    }
    q.Close();
    FTr->Commit();
    return rows;
}

QStringList TServerSide::Texts(const QString& ASql) const
{
    TzunDAQuery q;
    q.SetDatabase(FDb.get());
    q.SetTransaction(FTr.get());
    q.GetSQL()->Add(ASql);
    q.ExecQuery();
    QStringList texts;
    for (; !q.GetEof(); q.Next())
        texts << q.GetFields()->GetField(0)->GetAsString();
    q.Close();
    FTr->Commit();
    return texts;
}

// With ACommit false the change stays in the shared transaction, and a later Relations, FieldNames
// or Texts call commits it along with its own reading.
void TServerSide::Exec(const QString& ASql, bool ACommit) const
{
    TzunDAQuery q;
    q.SetDatabase(FDb.get());
    q.SetTransaction(FTr.get());
    q.GetSQL()->Add(ASql);
    q.ExecQuery();
    if (ACommit)
        FTr->Commit();
}

void WaitUntilClosed(qint64 APid, const QString& APath)
{
    // The links under /proc hold resolved paths, so a symbolic link in APath would otherwise match
    // none of them. The file must exist, as a missing one has no canonical path.
    const QString target = QFileInfo(APath).canonicalFilePath();
    const QString fds = QStringLiteral("/proc/%1/fd").arg(APid);
    QElapsedTimer t;
    t.start();
    for (;;) {
        bool open = false;
        for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
            // A descriptor closed since the listing has no target any more and so does not match.
            if (QFile::symLinkTarget(fds + QLatin1Char('/') + fd) == target) {
                open = true;
                break;
            }
        }
        if (!open)
            return;
        // The time is checked after a pass that found the file open, so at least one look is
        // taken.
        if (t.elapsed() > 30000)
            throw std::runtime_error("the server " + std::to_string(APid) + " still holds " + target.toStdString());
        QThread::msleep(20);
    }
}

qint64 SharedServerPid()
{
    QFile f(zuntest::SharedServer().File(QStringLiteral("pid")));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("the shared server left no pid file");
    // trimmed drops the line end: "4711\n" gives 4711.
    return f.readAll().trimmed().toLongLong();
}

QString CopyInto(const QString& AFile, const QTemporaryDir& ADir)
{
    const QString copy = ADir.filePath(QFileInfo(AFile).fileName());
    // QFile::copy does not overwrite, so an earlier copy goes first. Files of the same name from
    // different folders therefore replace each other in ADir.
    QFile::remove(copy);
    if (!QFile::copy(AFile, copy))
        throw std::runtime_error("cannot copy " + AFile.toStdString() + " to " + copy.toStdString());
    return copy;
}

void RunScript(const QString& AScript)
{
    QString out;
    // The output is searched as well as the exit code, so an error that isql prints but does not
    // return still counts.
    if (zuntest::RunIsql(AScript, &out, {QStringLiteral("-bail")}) != 0 || out.contains(QLatin1String("Statement failed")))
        throw std::runtime_error("isql-fb failed: " + out.toStdString());
}

QString CreateDatabase(const zuntest::ServerInfo& AServer, const QString& AName, int APageSize, const QString& ASql)
{
    const QString path = AServer.File(AName);
    QFile::remove(path);
    // One arg call fills all four places in a single pass, so a "%1" inside ASql or the password
    // is left as it is. Chained calls would replace it.
    RunScript(QStringLiteral("set names utf8;\ncreate database %1 user 'SYSDBA' password %2 page_size %3 "
                                      "default character set utf8;\n%4\ncommit;\n")
                           .arg(Literal(AServer.Dsn(path)), Literal(AServer.Password), QString::number(APageSize), ASql));
    return path;
}

QString OldSecurityDatabase(const QString& AName, const QString& ALayout, const QStringList& AAccounts)
{
    const zuntest::ServerInfo& shared = zuntest::SharedServer();
    const QString path = shared.File(AName);
    QString out;
    if (zuntest::RunFbServerScript(QStringList{QStringLiteral("oldsecdb"), shared.Root, path, ALayout} + AAccounts, &out) != 0)
        throw std::runtime_error("fbserver.sh oldsecdb failed: " + out.toStdString());
    // The script's end does not mean that the server has closed the file, so the path is handed
    // out after this wait.
    WaitUntilClosed(SharedServerPid(), path);
    return path;
}

QString Shown(const std::optional<QString>& AValue)
{
    if (!AValue)
        return QStringLiteral("NULL");
    QString s;
    // Works on UTF-16 units: a tab shows as \x09, and each half of a surrogate pair as an escape
    // of its own. The quotes added at the end keep an empty string apart from NULL.
    for (const QChar c : AValue->left(60))
        s += c.isPrint() ? QString(c) : QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    // The full length is given: 75 characters show as the first 60 and "... (75 characters)".
    if (AValue->size() > 60)
        s += QStringLiteral("... (%1 characters)").arg(AValue->size());
    return QLatin1Char('"') + s + QLatin1Char('"');
}

}  // namespace odstest
