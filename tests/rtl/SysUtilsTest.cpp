/*
 * Pins down rtl::StrToInt with a table of accepted texts and one of refused texts, and checks that
 * an Exception gives its message alike as QString and as UTF-8.
 */
#include "rtl/Exceptions.h"
#include "rtl/SysUtils.h"

#include <gtest/gtest.h>

namespace {

TEST(StrToInt, AcceptsDecimalDigitsWithAnOptionalSign)
{
    const std::pair<const char*, int32_t> cases[] = {
        {"0", 0}, {"123", 123}, {"+7", 7}, {"-42", -42}, {"007", 7},
        {"2147483647", INT32_MAX}, {"-2147483648", INT32_MIN}};
    for (const auto& [text, value] : cases)
        EXPECT_EQ(rtl::StrToInt(QString::fromUtf8(text)), value) << text;
}

TEST(StrToInt, RejectsEverythingElseWithTheConversionError)
{
    // 2147483648 and -2147483649 lie one step outside int32_t. The last text is a digit to Unicode
    // but not an ASCII one, and is refused too.
    for (const char* text : {"", "-", "+", " 1", "1 ", "1a", "12.3", "2147483648", "-2147483649",
                             "99999999999999999999", "٣"}) {
        try {
            rtl::StrToInt(QString::fromUtf8(text));
            ADD_FAILURE() << "accepted '" << text << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), QString("'%1' is not a valid integer value").arg(QString::fromUtf8(text)));
        }
    }
}

TEST(Exception, WhatGivesTheMessageInUtf8)
{
    const Exception e(QString::fromUtf8("Indice fuera de rango, versión ó"));
    EXPECT_STREQ(e.what(), "Indice fuera de rango, versión ó");
    EXPECT_EQ(e.Message(), QString::fromUtf8("Indice fuera de rango, versión ó"));
}

}  // namespace
