/*
 * Gives a running test a database copied from a template whose array columns are already filled.
 * ConnectEmployee asks for the template, which is built on first need: the packaged SQL script is
 * unpacked, its create statement is pointed at the test server and run through isql, then the two
 * row tables are written as array slices over an ordinary connection. A lock file and a ready mark
 * beside the template let several processes share one build. The header exposes the row tables
 * too, so a test can compare what it reads with what was stored.
 */
#include "Employee.h"

#include "driver/FbClient.h"
#include "support/TestServer.h"

#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace datatest {

// FillArrays reads five entries of each row by index and copies them into 16-byte cells, so a row
// needs five strings of at most 15 UTF-8 bytes each. Unused places are empty strings, which are
// stored as empty elements.
const QVector<TLanguages>& EmployeeLanguages()
{
    // Upstream's lang.inp, without the line ends its reader keeps.
    static const QVector<TLanguages> rows{
        {"Eng", 3, "Japan", {"Japanese", "Mandarin", "English", "", ""}},
        {"Eng", 4, "England", {"English", "German", "French", "", ""}},
        {"Sales", 3, "England", {"English", "German", "French", "", ""}},
        {"SRep", 4, "USA", {"English", "Spanish", "", "", ""}},
        {"SRep", 4, "England", {"English", "German", "French", "", ""}},
        {"SRep", 4, "Canada", {"English", "French", "", "", ""}},
        {"SRep", 4, "Switzerland", {"German", "French", "English", "Italian", ""}},
        {"SRep", 4, "Japan", {"Japanese", "English", "", "", ""}},
        {"SRep", 4, "Italy", {"Italian", "German", "French", "", ""}},
        {"SRep", 4, "France", {"English", "French", "Spanish", "", ""}},
    };
    return rows;
}

// Each row needs four counts, since FillArrays copies 16 bytes straight from the vector. The
// minimum is written as -2147483647 - 1 because 2147483648 does not fit an int, and the wider
// literal would be a narrowing error inside the braces.
const QVector<THeadCounts>& EmployeeHeadCounts()
{
    // Upstream's qtr.inp, but for its last row, which holds the extremes of
    // an INTEGER here.
    static const QVector<THeadCounts> rows{
        {1994, "GUIDE", "100", {1, 1, 1, 0}}, {1994, "GUIDE", "671", {3, 2, 1, 0}},
        {1993, "MAPDB", "621", {0, 0, 0, 1}}, {1994, "MAPDB", "621", {2, 1, 0, 0}},
        {1994, "MAPDB", "622", {1, 1, 0, 0}}, {1994, "MAPDB", "671", {1, 1, 0, 0}},
        {1994, "HWRII", "670", {1, 1, 1, 1}}, {1994, "HWRII", "621", {2, 3, 2, 1}},
        {1994, "HWRII", "622", {1, 1, 2, 2}}, {1994, "MKTPR", "623", {1, 1, 1, 2}},
        {1994, "MKTPR", "672", {1, 1, 1, 2}}, {1994, "MKTPR", "100", {4, 5, 6, 6}},
        {1994, "MKTPR", "110", {2, 2, 0, 3}}, {1994, "MKTPR", "000", {1, 1, 2, 2}},
        {1995, "MKTPR", "623", {7, 7, 4, 4}}, {1995, "MKTPR", "672", {2, 3, 3, 3}},
        {1995, "MKTPR", "100", {4, 5, 6, 6}}, {1995, "MKTPR", "110", {1, 1, 1, 1}},
        {1994, "VBASE", "621", {4, 5, 5, 3}}, {1995, "VBASE", "621", {4, 3, 2, 2}},
        {1994, "VBASE", "622", {2, 2, 2, 1}}, {1994, "VBASE", "100", {1, 1, 2, 3}},
        {1995, "VBASE", "100", {3, 3, 1, 1}}, {1996, "VBASE", "100", {-1, 2147483647, -2147483647 - 1, 0}},
    };
    return rows;
}

namespace {

QString Run(const QString& AProgram, const QStringList& AArgs)
{
    QProcess p;
    p.start(AProgram, AArgs);
    // False from the wait covers both a program that could not start and one still running after
    // 60 seconds. The exit status is tested as well, since the exit code means nothing after a
    // crash.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error((AProgram + QLatin1Char(' ') + AArgs.join(QLatin1Char(' ')) + QStringLiteral(" failed"))
                                     .toStdString());
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The build script of employee, as the package installs it.
QString EmployeeScript()
{
    QString path;
    QProcess list;
    // Started directly and not through Run, so that a missing package, which makes dpkg exit with
    // an error and list nothing, ends in the more helpful message below.
    list.start(QStringLiteral("dpkg"), {QStringLiteral("-L"), QStringLiteral("firebird3.0-examples")});
    list.waitForFinished(60000);
    for (const QString& line : QString::fromUtf8(list.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.endsWith(QLatin1String("/employee.sql.gz")))
            path = line.trimmed();
    if (path.isEmpty())
        throw std::runtime_error("employee.sql.gz not found: the package firebird3.0-examples is not installed "
                                 "(scripts/packages.sh installs it)");
    // With -c the unpacked script goes to standard output and the installed file stays as it is.
    return Run(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
}

// Describes a one-dimensional array with bounds 1 to ACount; ALength is the size of one element in
// bytes. For LANGUAGE_REQ that is 16 and 5, so its slice has 80 bytes.
ISC_ARRAY_DESC ArrayDesc(const char* ARelation, const char* AField, unsigned char AType, short ALength, short ACount)
{
    ISC_ARRAY_DESC d;
    // The zeros also end the two names below: strncpy copies at most one byte less than the field
    // holds and adds no terminator to a name that fills that space.
    std::memset(&d, 0, sizeof d);
    d.array_desc_dtype = AType;
    d.array_desc_length = ALength;
    d.array_desc_dimensions = 1;
    d.array_desc_bounds[0].array_bound_lower = 1;
    d.array_desc_bounds[0].array_bound_upper = ACount;
    std::strncpy(d.array_desc_relation_name, ARelation, sizeof d.array_desc_relation_name - 1);
    std::strncpy(d.array_desc_field_name, AField, sizeof d.array_desc_field_name - 1);
    return d;
}

// Writes a new array with the slice and stores its id by the update, whose
// one parameter is the array column.
void PutArray(const Env& AEnv, const ISC_ARRAY_DESC& ADesc, std::vector<char>& ASlice, const QString& AUpdate)
{
    const auto lib = AEnv.Db->GetClientLib();
    ISC_STATUS_ARRAY st = {};
    // A zero id asks for a new array; the call replaces it with the id that the update then
    // stores. Both steps use the same transaction, as a new array's id is temporary until a row
    // refers to it.
    ISC_QUAD id = {};
    ISC_LONG length = static_cast<ISC_LONG>(ASlice.size());
    lib->isc_array_put_slice(st, AEnv.Db->GetHandle(), AEnv.Tr->GetHandle(), &id, &ADesc, ASlice.data(), &length);
    lib->Check(st);
    AEnv.ExecWithId(AUpdate, SQL_ARRAY, id);
}

void FillArrays(const Env& AEnv)
{
    AEnv.Tr->StartTransaction();
    // Languages as C strings of 16 bytes, as upstream's program has them.
    const ISC_ARRAY_DESC languages = ArrayDesc("JOB", "LANGUAGE_REQ", blr_cstring, 16, 5);
    for (const TLanguages& r : EmployeeLanguages()) {
        // Zero-filled, so each text copied without its terminator still ends in one. In the first
        // row "Mandarin" starts at byte 16 and bytes 24 to 31 stay zero.
        std::vector<char> slice(16 * 5, '\0');
        for (int i = 0; i < 5; ++i) {
            const QByteArray text = r.Languages[i].toUtf8();
            std::memcpy(slice.data() + 16 * i, text.constData(), static_cast<size_t>(text.size()));
        }
        PutArray(AEnv, languages, slice,
                 QStringLiteral("update JOB set LANGUAGE_REQ = ? where JOB_CODE = '%1' and JOB_GRADE = %2 and "
                                "JOB_COUNTRY = '%3'")
                     .arg(QLatin1String(r.JobCode))
                     .arg(r.JobGrade)
                     .arg(QLatin1String(r.JobCountry)));
    }
    const ISC_ARRAY_DESC counts = ArrayDesc("PROJ_DEPT_BUDGET", "QUART_HEAD_CNT", blr_long, 4, 4);
    for (const THeadCounts& r : EmployeeHeadCounts()) {
        std::vector<char> slice(4 * 4);
        // The integers go over in the machine's own byte order, as the client library expects for
        // blr_long.
        std::memcpy(slice.data(), r.Counts.constData(), slice.size());
        PutArray(AEnv, counts, slice,
                 QStringLiteral("update PROJ_DEPT_BUDGET set QUART_HEAD_CNT = ? where FISCAL_YEAR = %1 and "
                                "PROJ_ID = '%2' and DEPT_NO = '%3'")
                     .arg(r.FiscalYear)
                     .arg(QLatin1String(r.ProjId), QLatin1String(r.DeptNo)));
    }
    AEnv.Tr->Commit();
}

// The filled database, built once per server folder.
QString EmployeeTemplate()
{
    const zuntest::ServerInfo& server = zuntest::SharedServer();
    const QString path = server.File(QStringLiteral("employee-template.fdb"));
    const QString ready = path + QStringLiteral(".ready");
    // Held until the function returns or throws. A second process waits here while the first
    // builds, then finds the ready mark and returns at once.
    QLockFile lock(path + QStringLiteral(".lock"));
    // Zero turns off expiry by age, so a slow build does not lose its lock to a waiting process.
    lock.setStaleLockTime(0);
    if (!lock.lock())
        throw std::runtime_error("cannot lock the employee template");
    if (QFile::exists(ready))
        return path;
    // A template without its mark is left from a build that broke off, so it is removed and built
    // anew.
    QFile::remove(path);
    QString script = EmployeeScript();
    static const QRegularExpression create(QStringLiteral("^create database '[^']*';"),
                                           QRegularExpression::MultilineOption |
                                               QRegularExpression::CaseInsensitiveOption);
    if (!script.contains(create))
        throw std::runtime_error("employee.sql has no create database statement");
    script.replace(create, QStringLiteral("create database '%1' user 'SYSDBA' password '%2';")
                               .arg(server.Dsn(path), server.Password));
    QString out;
    // With -bail isql stops at the first failing statement and reports it through its exit code,
    // so a half-built schema does not go on to the array step.
    if (zuntest::RunIsql(script, &out, {QStringLiteral("-bail")}) != 0)
        throw std::runtime_error("cannot build employee: " + out.toStdString());
    {
        Env env = Open(path);
        FillArrays(env);
        // Closed before the mark is written, because callers copy the template as a plain file.
        env.Db->Close();
    }
    // Written last: the mark's existence is what tells later callers that both the script and the
    // arrays succeeded.
    QFile mark(ready);
    if (!mark.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot mark the employee template");
    return path;
}

}  // namespace

Env ConnectEmployee()
{
    const QString source = EmployeeTemplate();
    const QString path = zuntest::SharedServer().File(TestDatabaseName(QStringLiteral("employee")));
    // QFile::copy refuses to overwrite, so a file left by an earlier run has to go first.
    QFile::remove(path);
    if (!QFile::copy(source, path))
        throw std::runtime_error("cannot copy employee to " + path.toStdString());
    return Open(path);
}

}  // namespace datatest
