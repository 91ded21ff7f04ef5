#pragma once
// The layer's query: a dataset that obtains its result by ExecQuery and
// leaves both the server's column defaults and their cache off unless a
// caller turns them on.

#include "dataaccess/DAIBCDataSet.h"

#include <QObject>

class TzunDAQuery : public TzunDADataset {
    Q_OBJECT
    Q_PROPERTY(bool DefaultValuesZun READ GetDefaultValuesZun WRITE SetDefaultValuesZun STORED true)
    Q_PROPERTY(bool Open READ GetOpen STORED false)
    Q_CLASSINFO("StreamDefault:DefaultValuesZun", "False")

public:
    explicit TzunDAQuery(QObject* AOwner = nullptr);

    // Runs the statement: one that gives rows leaves the query open on its
    // first row; any other runs and leaves it closed.
    void ExecQuery() { Execute(); }
    void ExecProc() { Execute(); }
    // Whether the query is open; reading it opens nothing.
    bool GetOpen() const { return GetActive(); }
};
