// Exact decimals and dates in the forms the server uses.

#include "driver/IBCValues.h"

#include <gtest/gtest.h>

#include <limits>

TEST(Values, ScaledIntegersToText)
{
    struct Case {
        qint64 Value;
        int Scale;
        const char* Text;
    };
    const Case cases[] = {
        {150, -2, "1.5"},
        {-5, -2, "-0.05"},
        {300, -2, "3"},
        {0, -4, "0"},
        {123456789, -3, "123456.789"},
        {std::numeric_limits<qint64>::min(), -4, "-922337203685477.5808"},
        {std::numeric_limits<qint64>::max(), -18, "9.223372036854775807"},
        {42, 0, "42"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ibcvalues::ScaledToString(c.Value, c.Scale), QString::fromLatin1(c.Text)) << c.Text;
}

TEST(Values, TextToScaledIntegers)
{
    struct Case {
        const char* Text;
        int Scale;
        bool Ok;
        qint64 Value;
    };
    const Case cases[] = {
        {"12.345", 2, true, 1235},   // rounded half away from zero
        {"-12.344", 2, true, -1234},
        {"-0.005", 2, true, -1},
        {" 7 ", 2, true, 700},
        {"+3.1", 1, true, 31},
        {"-922337203685477.5808", 4, true, std::numeric_limits<qint64>::min()},
        {"922337203685477.5808", 4, false, 0},
        {"1.2.3", 2, false, 0},
        {"1e5", 2, false, 0},
        {"", 2, false, 0},
        {"-", 0, false, 0},
    };
    for (const Case& c : cases) {
        qint64 v = 0;
        EXPECT_EQ(ibcvalues::StringToScaled(QString::fromLatin1(c.Text), c.Scale, v), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(v, c.Value) << c.Text;
        }
    }
}

TEST(Values, ServerDatesAndDefaultSources)
{
    EXPECT_EQ(ibcvalues::DecodeDate(0), QDate(1858, 11, 17));
    EXPECT_EQ(ibcvalues::EncodeDate(QDate(2019, 3, 4)), 58546);
    EXPECT_EQ(ibcvalues::DecodeTime(ibcvalues::EncodeTime(QTime(23, 59, 58, 999))), QTime(23, 59, 58, 999));
    EXPECT_EQ(ibcvalues::DefaultExpressionOf(QStringLiteral("DEFAULT 'x'")), QStringLiteral("'x'"));
    EXPECT_EQ(ibcvalues::DefaultExpressionOf(QStringLiteral("default\n  CURRENT_DATE")), QStringLiteral("CURRENT_DATE"));
    EXPECT_EQ(ibcvalues::DefaultExpressionOf(QStringLiteral("DEFAULTS")), QStringLiteral("DEFAULTS"));
}
