// Exact decimals and dates in the forms the server uses.

#include "driver/Fields.h"
#include "driver/IBCSQL.h"
#include "driver/IBCValues.h"
#include "driver/RecordStore.h"
#include "rtl/Exceptions.h"
#include "support/QtPrint.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// A row buffer of one column: its data at 0, its null indicator after it.
struct TOneColumn {
    TIBCColumn Column;
    std::vector<char> Row;

    TOneColumn(short ASqlType, short ALength, short AScale = 0, short ACharSet = 0)
    {
        Column.SqlType = ASqlType;
        Column.Length = ALength;
        Column.Scale = AScale;
        Column.CharSet = ACharSet;
        Column.NullOffset = ALength + 2;
        Row.assign(static_cast<size_t>(ALength) + 4, '\0');
    }
    template <typename T>
    const char* With(T AValue, int AOffset = 0)
    {
        std::memcpy(Row.data() + AOffset, &AValue, sizeof AValue);
        return Row.data();
    }
    const char* WithText(const std::string& ABytes)
    {
        const auto len = static_cast<unsigned short>(ABytes.size());
        std::memcpy(Row.data(), &len, 2);
        std::memcpy(Row.data() + 2, ABytes.data(), len);
        return Row.data();
    }
};

}  // namespace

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

// Text columns read as Qt decodes their bytes: UTF-8 with QString::fromUtf8
// (a leading byte-order mark dropped, replacement characters for what is not
// well-formed), OCTETS byte by byte, NONE as UTF-8 when it is that and else
// byte by byte. Multi-byte characters sit at every place of the blocks that
// are widened at once, and texts run past the short-text buffer.
TEST(Values, TextsReadAsQtDecodesTheirBytes)
{
    std::vector<std::string> texts = {
        "", "plain", "Ñandú Comercial del Sur S.A.", "€ 12,50", "clef \xF0\x9D\x84\x9E!", "\xEF\xBF\xBF\xED\x9F\xBF",
        "\xEF\xBB\xBF", "\xEF\xBB\xBFlead", "in\xEF\xBB\xBFside",
        // not well-formed: overlong, surrogate, past U+10FFFF, cut short, stray
        "\xC0\x80", "a\xE0\x80\x80" "b", "\xED\xA0\x80", "\xF4\x90\x80\x80", "abc\xC3", "\xE2\x82", "x\x80y",
        "\xFF\xFE", "\xC3\xA9\xC3", "0123456789abcdef\xF0\x9F\x98",
    };
    for (int at : {0, 1, 7, 8, 9, 15, 16, 17, 31}) {
        texts.push_back(std::string(static_cast<size_t>(at), 'x') + "\xC3\xB1" + std::string(20, 'y'));
        texts.push_back(std::string(static_cast<size_t>(at), 'x') + "\xE2\x82\xAC" + "\xF0\x9F\x98\x80z");
        texts.push_back(std::string(static_cast<size_t>(at), 'x') + "\xE2\x82" + std::string(20, 'y'));
    }
    std::string longText;
    while (longText.size() < 600)
        longText += "Nota a\xC3\xB1" "b ";
    texts.push_back(longText);
    texts.push_back(longText.substr(0, 599) + "\xC3");
    texts.push_back(std::string(300, 'q'));

    TOneColumn c(SQL_VARYING, 1000);
    QString reused;
    for (const std::string& t : texts) {
        SCOPED_TRACE(QByteArray::fromStdString(t).toHex().toStdString());
        const char* row = c.WithText(t);
        const QByteArray bytes = QByteArray::fromStdString(t);
        const QString utf8 = QString::fromUtf8(bytes);
        const QString latin1 = QString::fromLatin1(bytes);
        const bool wellFormed = utf8.toUtf8() == (bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
        c.Column.CharSet = 4;  // UTF8
        EXPECT_EQ(ibcvalues::AsString(c.Column, row), utf8);
        EXPECT_EQ(ibcvalues::Text(c.Column, row), utf8);
        ASSERT_TRUE(ibcvalues::AssignString(c.Column, row, reused));
        EXPECT_EQ(reused, utf8);
        EXPECT_FALSE(ibcvalues::AsString(c.Column, row).isNull());
        c.Column.CharSet = 1;  // OCTETS
        EXPECT_EQ(ibcvalues::AsString(c.Column, row), latin1);
        c.Column.CharSet = 0;  // NONE
        if (wellFormed) {
            EXPECT_EQ(ibcvalues::AsString(c.Column, row), utf8);
        }
    }
    c.Column.CharSet = 0;
    for (const char* t : {"\xFF\xFE", "abc\xC3", "x\x80y", "caf\xE9"})
        EXPECT_EQ(ibcvalues::AsString(c.Column, c.WithText(t)), QString::fromLatin1(t)) << t;
}

// A text a reader keeps is never overwritten by the next read into the same
// string, and a NULL leaves the string as it was.
TEST(Values, ATextKeptByTheReaderStaysAsItWas)
{
    TOneColumn c(SQL_VARYING, 100, 0, 4);
    QString field;
    ASSERT_TRUE(ibcvalues::AssignString(c.Column, c.WithText("first value"), field));
    const QString kept = field;
    ASSERT_TRUE(ibcvalues::AssignString(c.Column, c.WithText("second"), field));
    EXPECT_EQ(kept, QStringLiteral("first value"));
    EXPECT_EQ(field, QStringLiteral("second"));
    ASSERT_TRUE(ibcvalues::AssignString(c.Column, c.WithText("3rd"), field));
    EXPECT_EQ(field, QStringLiteral("3rd"));
    ASSERT_TRUE(ibcvalues::AssignString(c.Column, c.WithText(""), field));
    EXPECT_TRUE(field.isEmpty());
    EXPECT_FALSE(field.isNull());
    c.With<short>(-1, c.Column.NullOffset);
    EXPECT_FALSE(ibcvalues::AssignString(c.Column, c.Row.data(), field));
    EXPECT_TRUE(ibcvalues::AsString(c.Column, c.Row.data()).isNull());
}

// Scaled integers of every width and scale give their digits, with the
// fraction's trailing zeros dropped.
TEST(Values, ScaledColumnsGiveTheirDigits)
{
    auto expected = [](qint64 AValue, int AScale) {
        QString digits = QString::number(AValue);
        const bool negative = digits.startsWith(QLatin1Char('-'));
        if (negative)
            digits.remove(0, 1);
        const int decimals = -AScale;
        if (digits.size() <= decimals)
            digits.prepend(QString(decimals - digits.size() + 1, QLatin1Char('0')));
        QString whole = digits.left(digits.size() - decimals);
        QString frac = digits.right(decimals);
        while (frac.endsWith(QLatin1Char('0')))
            frac.chop(1);
        const QString sign = negative ? QStringLiteral("-") : QString();
        return sign + whole + (frac.isEmpty() ? QString() : QLatin1Char('.') + frac);
    };
    std::mt19937_64 random(7);
    std::vector<qint64> values = {0, 1, -1, 5, -5, 10, 99, 100, 101, -1000, 32767, -32768, 2147483647, -2147483647 - 1,
                                  std::numeric_limits<qint64>::max(), std::numeric_limits<qint64>::min()};
    for (int i = 0; i < 2000; ++i)
        values.push_back(static_cast<qint64>(random() >> (random() % 64)) * (i % 2 ? -1 : 1));
    for (const short type : {short(SQL_SHORT), short(SQL_LONG), short(SQL_INT64)}) {
        TOneColumn c(type, type == SQL_SHORT ? 2 : type == SQL_LONG ? 4 : 8);
        for (int scale = 0; scale >= -18; --scale) {
            c.Column.Scale = static_cast<short>(scale);
            for (qint64 v : values) {
                const char* row = type == SQL_SHORT  ? c.With(static_cast<short>(v))
                                  : type == SQL_LONG ? c.With(static_cast<qint32>(v))
                                                     : c.With(v);
                const qint64 stored = ibcvalues::RawInteger(c.Column, row);
                ASSERT_EQ(ibcvalues::AsString(c.Column, row), expected(stored, scale)) << stored << " " << scale;
            }
        }
    }
}

// Server dates, times and timestamps as text, by the proleptic Gregorian
// calendar QDate keeps (no year 0), whole milliseconds shown when there are
// any, and no zone anywhere.
TEST(Values, ServerDatesAndTimesAsText)
{
    constexpr qint64 kJulianOfZero = 2400001;
    TOneColumn date(SQL_TYPE_DATE, 4);
    for (qint32 days = -1000000; days <= 3100000; days += 997) {
        const QDate d = QDate::fromJulianDay(days + kJulianOfZero);
        if (d.year() < 1 || d.year() > 9999)
            continue;
        ASSERT_EQ(ibcvalues::AsString(date.Column, date.With(days)),
                  QString::asprintf("%04d-%02d-%02d", d.year(), d.month(), d.day()))
            << days;
    }
    struct DateCase {
        qint32 Days;
        const char* Text;
    };
    const DateCase dates[] = {
        {0, "1858-11-17"},         {58546, "2019-03-04"},    {51603, "2000-02-29"},   {-678575, "0001-01-01"},
        {-678576, "-0001-12-31"},  {-678941, "-0001-01-01"}, {-678942, "-0002-12-31"}, {2973483, "9999-12-31"},
        {2973484, "10000-01-01"},
    };
    for (const DateCase& c : dates)
        EXPECT_EQ(ibcvalues::AsString(date.Column, date.With(c.Days)), QString::fromLatin1(c.Text)) << c.Days;

    struct TimeCase {
        quint32 Fractions;  // 1/10000 s
        const char* Text;
    };
    const TimeCase times[] = {
        {0, "00:00:00"},           {9, "00:00:00"},          {10, "00:00:00.001"}, {450000000, "12:30:00"},
        {863999999, "23:59:59.999"}, {37000070, "01:01:40.007"},
    };
    TOneColumn time(SQL_TYPE_TIME, 4);
    TOneColumn stamp(SQL_TIMESTAMP, 8);
    for (const TimeCase& c : times) {
        EXPECT_EQ(ibcvalues::AsString(time.Column, time.With(c.Fractions)), QString::fromLatin1(c.Text));
        stamp.With<qint32>(58546);
        EXPECT_EQ(ibcvalues::AsString(stamp.Column, stamp.With(c.Fractions, 4)),
                  QStringLiteral("2019-03-04 ") + QString::fromLatin1(c.Text));
    }
}

// The lookup by name finds what a scan from the first field finds: the exact
// spelling first, else regardless of case, the first of a name twice, also
// after a field was renamed between two lookups.
TEST(Values, FieldsFoundByName)
{
    TFields fields(nullptr);
    const char* names[] = {"ID", "NAME", "name", "CREATED"};
    for (int i = 0; i < 4; ++i) {
        TIBCColumn c;
        c.Name = QString::fromLatin1(names[i]);
        fields.Add(std::make_unique<TField>(nullptr, i, c, TFieldType::ftString));
    }
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(fields.FieldByName(QString::fromLatin1(names[i]))->GetIndex(), i);
    EXPECT_EQ(fields.FindField(QStringLiteral("created"))->GetIndex(), 3);
    EXPECT_EQ(fields.FindField(QStringLiteral("Name"))->GetIndex(), 1);
    EXPECT_EQ(fields.FindField(QStringLiteral("ID"))->GetIndex(), 0);
    EXPECT_EQ(fields.FindField(QStringLiteral("CREATED_")), nullptr);
    EXPECT_THROW(fields.FieldByName(QStringLiteral("MISSING")), EDatabaseError);

    // ID then NAME found; CREATED renamed to "name" comes after the first "name".
    EXPECT_EQ(fields.FindField(QStringLiteral("NAME"))->GetIndex(), 1);
    fields.GetField(3)->SetFieldName(QStringLiteral("name"));
    EXPECT_EQ(fields.FindField(QStringLiteral("name"))->GetIndex(), 2);
    fields.GetField(2)->SetFieldName(QStringLiteral("ID"));
    EXPECT_EQ(fields.FindField(QStringLiteral("ID"))->GetIndex(), 0);
    EXPECT_EQ(fields.FindField(QStringLiteral("ID"))->GetIndex(), 0);
    EXPECT_EQ(fields.FindField(QStringLiteral("name"))->GetIndex(), 3);
    EXPECT_EQ(fields.FindField(QStringLiteral("CREATED")), nullptr);
}

// Whatever the order and spelling of the names asked for, and whatever
// order it learnt before, the lookup gives what a scan gives: the first field spelled exactly so, else the first whose
// name differs only in letter case (Unicode letters too). Also after fields
// were added to a list already looked up in (past the size its table had),
// after a rename, and after the list was cleared and filled anew.
TEST(Values, FieldsLookupMatchesAScan)
{
    TFields fields(nullptr);
    QStringList names;
    const auto add = [&](const QString& AName) {
        TIBCColumn c;
        c.Name = AName;
        auto f = std::make_unique<TField>(nullptr, fields.GetCount(), c, TFieldType::ftString);
        f->SetFieldName(AName);
        fields.Add(std::move(f));
        names << AName;
    };
    const auto scan = [&](const QString& AName) {
        for (int i = 0; i < names.size(); ++i)
            if (names[i] == AName)
                return i;
        for (int i = 0; i < names.size(); ++i)
            if (names[i].compare(AName, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    const auto found = [&](const QString& AName) {
        const TField* f = fields.FindField(AName);
        return f ? f->GetIndex() : -1;
    };
    // Every name of the list and its variants, in column order, reversed,
    // and each asked twice in a row.
    const auto checkAll = [&] {
        QStringList asked;
        for (const QString& n : std::as_const(names))
            asked << n << n.toLower() << n.toUpper() << n.left(1).toLower() + n.mid(1) << n + QLatin1Char('X');
        QStringList order = asked;
        std::reverse(order.begin(), order.end());
        order += asked;
        for (const QString& n : std::as_const(asked))
            order << n << n;
        // Twice: the second pass meets each name where the first taught
        // the lookup to expect it.
        for (int pass = 0; pass < 2; ++pass)
            for (const QString& n : std::as_const(order))
                ASSERT_EQ(found(n), scan(n)) << n.toStdString();
    };

    // "\u212A" (KELVIN SIGN) folds to an ASCII "k".
    for (const char* n : {"ID", "NAME", "name", "Name", "ÑANDÚ", "ñandú", "straße", "STRASSE", "ID", "NOTE", "\u212AELVIN"})
        add(QString::fromUtf8(n));
    checkAll();
    EXPECT_EQ(found(QStringLiteral("kelvin")), 10);
    EXPECT_EQ(found(QStringLiteral("KELVIN")), 10);
    EXPECT_EQ(found(QStringLiteral("nAME")), 1);
    EXPECT_EQ(found(QStringLiteral("Name")), 3);
    EXPECT_EQ(found(QString::fromUtf8("Ñandú")), 4);
    EXPECT_EQ(found(QString::fromUtf8("STRASSE")), 7);
    EXPECT_EQ(found(QString::fromUtf8("strasse")), 7);
    EXPECT_EQ(found(QStringLiteral("ID")), 0);

    for (int i = 0; i < 40; ++i)
        add(QStringLiteral("C%1").arg(i));
    add(QStringLiteral("note"));
    // Names longer than a few words.
    add(QStringLiteral("A_COLUMN_NAME_OF_THIRTY_SEVEN_LETTERS"));
    add(QString::fromUtf8("DESCRIPCIÓN_LARGA_DEL_ARTÍCULO"));
    checkAll();

    fields.GetField(0)->SetFieldName(QStringLiteral("Other"));
    names[0] = QStringLiteral("Other");
    checkAll();
    EXPECT_EQ(found(QStringLiteral("ID")), 8);

    fields.Clear();
    names.clear();
    EXPECT_EQ(found(QStringLiteral("NAME")), -1);
    add(QStringLiteral("NAME"));
    checkAll();
}
