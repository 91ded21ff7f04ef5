#include "ods/DatabaseFile.h"

#include <gtest/gtest.h>

TEST(DatabaseFile, MissingFileFails)
{
    EXPECT_THROW(ods::TDatabaseFile("/nonexistent/x.fdb"), ods::EOdsError);
}
