// Stored text decoded from each Firebird character set.

#include "ods/ValueText.h"

#include <gtest/gtest.h>

namespace {

// Bytes is a QByteArray rather than a C string because a stored value may contain zero bytes. Name
// serves only to label a failure.
struct TCase {
    int Charset;
    const char* Name;
    QByteArray Bytes;
    const char* Expected;   // UTF-8 (null: U+0000 U+00FF)
};

// The text of valid bytes (a failure when the decoder calls them invalid).
QString Decoded(const QByteArray& ABytes, int ACharset)
{
    QString text;
    EXPECT_TRUE(ods::DecodeText(ABytes.constData(), ABytes.size(), ACharset, text)) << "charset " << ACharset;
    return text;
}

}  // namespace

TEST(ValueText, EveryCharacterSetDecodes)
{
    const TCase cases[] = {
        {0, "NONE", QByteArray("\xE9\x80", 2), "é\u0080"},
        {1, "OCTETS", QByteArray("\x00\xFF", 2), nullptr},   // U+0000 U+00FF
        {2, "ASCII", "abc", "abc"},
        {3, "UNICODE_FSS", "\xC3\xB1\xE2\x82\xAC", "ñ€"},
        {4, "UTF8", "\xD0\xBC\xD0\xB8", "ми"},
        {5, "SJIS_0208", "\x82\xA0\x93\xFA", "あ日"},
        {6, "EUCJ_0208", "\xA4\xA2\xC6\xFC", "あ日"},
        {9, "DOS737", "\x80", "Α"},
        {10, "DOS437", "\x80\xA4", "Çñ"},
        {11, "DOS850", "\xA4\xA5", "ñÑ"},
        {12, "DOS865", "\x9B", "ø"},
        {13, "DOS860", "\x84", "ã"},
        {14, "DOS863", "\x84", "Â"},
        {15, "DOS775", "\x80", "Ć"},
        {16, "DOS858", "\xD5", "€"},
        {17, "DOS862", "\x80", "א"},
        {18, "DOS864", "\xC1", "\uFE80"},   // its letters are presentation forms,
        {21, "ISO8859_1", "\xF1", "ñ"},
        {22, "ISO8859_2", "\xB1", "ą"},
        {23, "ISO8859_3", "\xA6", "Ĥ"},
        {34, "ISO8859_4", "\xA1", "Ą"},
        {35, "ISO8859_5", "\xB0", "А"},
        {36, "ISO8859_6", "\xC7", "ا"},
        {37, "ISO8859_7", "\xC1", "Α"},
        {38, "ISO8859_8", "\xE0", "א"},
        {39, "ISO8859_9", "\xF0", "ğ"},
        {40, "ISO8859_13", "\xE0", "ą"},
        {44, "KSC_5601", "\xB0\xA1", "가"},
        {45, "DOS852", "\xA5", "ą"},
        {46, "DOS857", "\xA7", "ğ"},
        {47, "DOS861", "\x8B", "Ð"},
        {48, "DOS866", "\x80\xEF", "Ая"},
        {49, "DOS869", "\xA4", "Α"},
        {50, "CYRL", "\xC0", "А"},
        {51, "WIN1250", "\x8A\xB9", "Šą"},
        {52, "WIN1251", "\xC0\xFF", "Ая"},
        {53, "WIN1252", "\x80\xF1", "€ñ"},
        {54, "WIN1253", "\xC1", "Α"},
        {55, "WIN1254", "\xF0", "ğ"},
        {56, "BIG_5", "\xA4\x40", "一"},
        {57, "GB_2312", "\xB0\xA1", "啊"},
        {58, "WIN1255", "\xE0", "א"},
        {59, "WIN1256", "\xC7", "ا"},
        {60, "WIN1257", "\xE0", "ą"},
        {63, "KOI8R", "\xE1\xD1", "Ая"},
        {64, "KOI8U", "\xA4", "є"},
        {65, "WIN1258", "\xC3", "Ă"},
        {66, "TIS620", "\xA1", "ก"},
        {67, "GBK", "\x81\x40", "丂"},
        {68, "CP943C", "\x82\xA0", "あ"},
        {69, "GB18030", "\x81\x30\x81\x30", "\u0080"},
        {99, "an unknown id", "\xE9", "é"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QString expected = c.Expected ? QString::fromUtf8(c.Expected) : QString(QChar(0)) + QChar(0xFF);
        EXPECT_EQ(Decoded(c.Bytes, c.Charset), expected);
        // A decoder carries nothing over from one value to the next: a
        // lead byte left at the end of one value is not joined to the next.
        if (c.Bytes.size() > 1) {
            QString first;
            ods::DecodeText(c.Bytes.constData(), 1, c.Charset, first);
            EXPECT_EQ(Decoded(c.Bytes, c.Charset), expected);
        }
    }
}

// Bytes that are no text of their character set are said to be so, and
// the next value of the same character set reads on its own again.
TEST(ValueText, BytesNotValidInTheirCharacterSetAreNotValid)
{
    const struct {
        int Charset;
        const char* Name;
        QByteArray Invalid;
        QByteArray Valid;
        const char* Expected;   // UTF-8
    } cases[] = {
        {2, "ASCII above 127", "\xE9", "abc", "abc"},
        {4, "UTF8 lead byte alone", "\xC3", "\xC3\xB1", "ñ"},
        {3, "UNICODE_FSS continuation byte alone", "a\x80", "\xE2\x82\xAC", "€"},
        {5, "SJIS_0208 lead byte alone", "\x82", "\x82\xA0", "あ"},
        {56, "BIG_5 lead byte alone", "\xA4", "\xA4\x40", "一"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        ods::TValue value;
        ods::StringText(c.Invalid.constData(), c.Invalid.size(), c.Charset, value);
        EXPECT_FALSE(value.Null);
        EXPECT_FALSE(value.Valid);
        EXPECT_EQ(value.Stored, c.Invalid);
        EXPECT_EQ(value.Text, ods::EscapedBytes(c.Invalid.constData(), c.Invalid.size()));
        ods::StringText(c.Valid.constData(), c.Valid.size(), c.Charset, value);
        EXPECT_TRUE(value.Valid);
        EXPECT_TRUE(value.Stored.isEmpty());
        EXPECT_EQ(value.Text, QString::fromUtf8(c.Expected));
    }
}

// The escaped form keeps printable ASCII, doubles a backslash so that it
// is not read as the start of an escape, and writes any other byte as \xNN.
TEST(ValueText, EscapedBytesDoubleABackslash)
{
    const QByteArray bytes("a\\\xff\x00~\x1f", 6);
    EXPECT_EQ(ods::EscapedBytes(bytes.constData(), bytes.size()), QStringLiteral("a\\\\\\xff\\x00~\\x1f"));
}

// A value of a length its type cannot have is refused with both lengths; a
// type read elsewhere or by no one, whatever its length, as unknown.
TEST(ValueText, ScalarOfAWrongLengthOrTypeIsRefused)
{
    const char bytes[8] = {};
    ods::TValue value;
    EXPECT_EQ(ods::ScalarText(9, 0, 2, bytes, 0, value), QStringLiteral("un valor de tipo 9 mide 2 bytes y no 4"));
    EXPECT_EQ(ods::ScalarText(16, 0, 4, bytes, 0, value), QStringLiteral("un valor de tipo 16 mide 4 bytes y no 8"));
    for (const uint8_t type : {uint8_t(17), uint8_t(18), uint8_t(20), uint8_t(99)})
        for (const int length : {4, 8}) {
            SCOPED_TRACE(testing::Message() << "type " << int(type) << ", " << length << " bytes");
            EXPECT_EQ(ods::ScalarText(type, 0, length, bytes, 0, value),
                      QStringLiteral("tipo de dato %1 desconocido").arg(type));
        }
    EXPECT_TRUE(ods::ScalarText(9, -2, 4, "\x0c\xfe\xff\xff", 0, value).isEmpty());
    EXPECT_EQ(value.Text, QStringLiteral("-5.00"));
}
