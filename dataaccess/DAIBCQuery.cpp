/*
 * Turns both default-value settings off once the base dataset is constructed.
 */
#include "dataaccess/DAIBCQuery.h"

TzunDAQuery::TzunDAQuery(QObject* AOwner) : TzunDADataset(AOwner)
{
    GetOptions()->SetDefaultValues(false);
    FDefaultValuesZun = false;
}
