#pragma once
// The columns' default values as the server keeps them: the stored default
// source of each table column (or of its domain), read from the system
// tables by the connection's defaults statement.

#include <vector>

class TFields;
class TIBCConnection;
class TIBCTransaction;
struct TIBCColumn;

namespace columndefaults {

// Puts the default of every column of AColumns that comes from a table into
// the DefaultExpression of its field in AFields: the column's own default,
// else its domain's. Runs AConnection's defaults statement in ATransaction,
// once for every eight tables; columns of no table ask nothing. ARequests
// and the total count each time the server is asked, before it answers.
void LoadDefaultExpressions(TIBCConnection& AConnection, TIBCTransaction* ATransaction,
                            const std::vector<TIBCColumn>& AColumns, TFields& AFields, int& ARequests);

// How many times LoadDefaultExpressions asked the server, over all callers.
int TotalRequestCount();

}  // namespace columndefaults
