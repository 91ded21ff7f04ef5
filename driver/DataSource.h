#pragma once
// A data source: the link through which a detail dataset follows the current
// record of its master dataset.

#include "driver/DB.h"

#include <QObject>
#include <QPointer>

class TDataSource : public QObject {
    Q_OBJECT
    Q_PROPERTY(TDataSet* DataSet READ GetDataSet WRITE SetDataSet STORED true)
    Q_PROPERTY(bool Enabled READ GetEnabled WRITE SetEnabled STORED true)
    Q_CLASSINFO("StreamDefault:Enabled", "True")
public:
    explicit TDataSource(QObject* AOwner = nullptr) : QObject(AOwner) {}

    TDataSet* GetDataSet() const { return FDataSet.data(); }
    void SetDataSet(TDataSet* AValue) { FDataSet = AValue; }
    bool GetEnabled() const { return FEnabled; }
    void SetEnabled(bool AValue) { FEnabled = AValue; }

private:
    QPointer<TDataSet> FDataSet;
    bool FEnabled = true;
};
