// Exact decimals and dates in the forms the server uses.

#include "driver/IBCSQL.h"
#include "driver/IBCValues.h"
#include "driver/RecordStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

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

// Records packed in the bytes they use come back as the row buffer had
// them: NULLs, empty and full-length texts, fixed-size values, also after
// many records have filled several blocks.
TEST(Values, RecordStoreGivesBackEveryRow)
{
    std::vector<TIBCColumn> cols(3);
    cols[0].SqlType = SQL_LONG;
    cols[0].Length = 4;
    cols[1].SqlType = SQL_VARYING;
    cols[1].Length = 300;
    cols[2].SqlType = SQL_INT64;
    cols[2].Length = 8;
    int offset = 0;
    for (TIBCColumn& c : cols) {
        c.DataOffset = offset;
        offset += (c.SqlType == SQL_VARYING ? c.Length + 2 : c.Length) + 6;
    }
    for (TIBCColumn& c : cols) {
        c.NullOffset = offset;
        offset += 2;
    }
    auto makeRow = [&](int AIndex) {
        std::vector<char> row(static_cast<size_t>(offset), '\x55');
        const qint32 a = AIndex * 7;
        const qint64 b = -qint64(AIndex) * 1000000007LL;
        const QByteArray text = QByteArray(AIndex % 301, static_cast<char>('a' + AIndex % 26));
        const auto len = static_cast<unsigned short>(text.size());
        std::memcpy(row.data() + cols[0].DataOffset, &a, 4);
        std::memcpy(row.data() + cols[1].DataOffset, &len, 2);
        std::memcpy(row.data() + cols[1].DataOffset + 2, text.constData(), len);
        std::memcpy(row.data() + cols[2].DataOffset, &b, 8);
        for (int k = 0; k < 3; ++k) {
            const short ind = (AIndex + k) % 4 == 0 ? -1 : 0;
            std::memcpy(row.data() + cols[static_cast<size_t>(k)].NullOffset, &ind, 2);
        }
        return row;
    };
    TRecordStore store;
    store.Reset(cols);
    const int rows = 5000;
    for (int i = 0; i < rows; ++i)
        ASSERT_EQ(store.Append(makeRow(i).data()), i);
    EXPECT_EQ(store.AppendNull(), rows);
    std::vector<char> out(static_cast<size_t>(offset));
    for (int i = rows; i >= 0; --i) {
        std::fill(out.begin(), out.end(), '\0');
        store.Unpack(i, out.data());
        const std::vector<char> row = i == rows ? std::vector<char>() : makeRow(i);
        for (int k = 0; k < 3; ++k) {
            const TIBCColumn& c = cols[static_cast<size_t>(k)];
            const bool null = i == rows || (i + k) % 4 == 0;
            ASSERT_EQ(ibcvalues::IsNull(c, out.data()), null) << i << " " << k;
            if (null)
                continue;
            ASSERT_EQ(ibcvalues::AsString(c, out.data()), ibcvalues::AsString(c, row.data())) << i << " " << k;
        }
    }
    // Far below the described maximum: the texts average 150 of 300 bytes
    // and a quarter of the values are NULL.
    EXPECT_LT(store.GetBytesUsed(), size_t(rows) * size_t(offset) / 2);
    EXPECT_GE(store.GetBytesHeld(), store.GetBytesUsed());
    store.Clear();
    EXPECT_EQ(store.GetCount(), 0);
}
