#pragma once
// Firebird's sample database employee on the shared test server, its array
// columns filled, as a database of the running test's own.

#include "DataServer.h"

#include <QStringList>
#include <QVector>

namespace datatest {

// The values the fixture gives the arrays: JOB.LANGUAGE_REQ (VARCHAR(15)
// [5]) by job code, grade and country, PROJ_DEPT_BUDGET.QUART_HEAD_CNT
// (INTEGER [4]) by fiscal year, project and department. Rows not listed keep
// a NULL array.
struct TLanguages {
    const char* JobCode;
    int JobGrade;
    const char* JobCountry;
    QStringList Languages;
};
struct THeadCounts {
    int FiscalYear;
    const char* ProjId;
    const char* DeptNo;
    QVector<qint32> Counts;
};
const QVector<TLanguages>& EmployeeLanguages();
const QVector<THeadCounts>& EmployeeHeadCounts();

// A copy of employee for the running test, connected as Connect does. The
// database is built once per server from the script of Debian's package
// firebird3.0-examples, and its arrays are written through the client's
// array calls, as upstream's build writes them.
Env ConnectEmployee();

}  // namespace datatest
