#include "dataaccess/DAIBCQuery.h"

TzunDAQuery::TzunDAQuery(QObject* parent) : TzunDADataset(parent)
{
    GetOptions()->SetDefaultValues(false);
    FDefaultValuesZun = false;
}
