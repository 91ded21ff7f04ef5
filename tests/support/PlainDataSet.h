#pragma once
// A dataset outside the driver's family: it only opens and closes, so that a
// test can see what the driver does (and does not do) to datasets of others.

#include "driver/DB.h"

namespace zuntest {

class PlainDataSet : public TDataSet {
public:
    using TDataSet::TDataSet;
    bool GetActive() const override { return FActive; }
    void Open() override { FActive = true; }
    void Close() override { FActive = false; }
    bool FActive = false;
};

}  // namespace zuntest
