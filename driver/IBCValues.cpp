/*
 * Turns the bytes of fetched rows and array slices into Qt values and texts, and parameter values
 * into the bytes or text sent to the server. A column gives the offsets of its null indicator and
 * its data in a row, and its SQL type picks the branch that loads and converts them. Texts of
 * numbers, dates and times are mostly made in two steps: the exact length is worked out, then the
 * characters are written straight into the target string, whose buffer is reused when possible.
 * Values outside the range of that path go through slower general conversions. AssignString,
 * AsString and AsVariant look at the null indicator themselves; the other row readers do not, so
 * their callers test IsNull first. Nothing is kept between calls except constant tables.
 */
#include "driver/IBCValues.h"

#include "driver/IBCColumn.h"
#include "driver/IBCError.h"
#include "driver/IBCParams.h"
#include "rtl/Exceptions.h"

#include <ibase.h>

#include <QCoreApplication>
#include <QStringDecoder>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ibcvalues {

namespace {

constexpr int kCharSetNone = 0;
constexpr int kCharSetOctets = 1;
constexpr qint64 kJulianOfZero = 2400001;  // QDate Julian day of 1858-11-17

// Copies the bytes instead of casting the pointer, because a value may start at an address that is
// not aligned for its type. The bytes are taken in the machine's own order.
template <typename T>
T Load(const char* AData)
{
    T v;
    std::memcpy(&v, AData, sizeof v);
    return v;
}

// Leaves AOut exactly as long as the value's type, whatever it held before, so its size tells the
// width of the encoded value.
template <typename T>
void Store(QByteArray& AOut, T AValue)
{
    AOut.resize(sizeof AValue);
    std::memcpy(AOut.data(), &AValue, sizeof AValue);
}

// Checks the shape of the sequences: a lead byte and the right number of continuation bytes.
// AssignText uses it to choose between UTF-8 and Latin-1 for text of character set NONE; the
// narrower limits on second bytes are applied by DecodeUtf8.
bool IsValidUtf8(const char* AData, int ALength)
{
    const auto* p = reinterpret_cast<const unsigned char*>(AData);
    int i = 0;
    while (i < ALength) {
        const unsigned char c = p[i];
        int extra;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0 && c >= 0xC2) {
            extra = 1;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
        } else if ((c & 0xF8) == 0xF0 && c <= 0xF4) {
            extra = 3;
        } else {
            return false;
        }
        // i + extra is the index of the sequence's last byte, so it has to lie below ALength. This
        // comes before the loop that reads those bytes; a sequence cut short by the end of the
        // text makes the whole text not UTF-8.
        if (i + extra >= ALength)
            return false;
        for (int k = 1; k <= extra; ++k)
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
        i += extra + 1;
    }
    return true;
}

// Indexed by the number of decimals, 0 to 18. 10^18 is the largest power of ten a qint64 holds,
// which is why the table ends there.
const qint64 kPow10[] = {1LL,
                         10LL,
                         100LL,
                         1000LL,
                         10000LL,
                         100000LL,
                         1000000LL,
                         10000000LL,
                         100000000LL,
                         1000000000LL,
                         10000000000LL,
                         100000000000LL,
                         1000000000000LL,
                         10000000000000LL,
                         100000000000000LL,
                         1000000000000000LL,
                         10000000000000000LL,
                         100000000000000000LL,
                         1000000000000000000LL};

// Texts of values are written by hand, as bytes (char) or straight into a
// string's characters (char16_t); QDateTime's formatting would look up the
// local time zone for every value.

// The digit pairs 00..99, as bytes and as characters.
template <typename C>
struct TDigitPairs {
    C Digits[200];
};

// Number i takes places 2i and 2i + 1, so 47 is found as '4' and '7' at 94 and 95. The table is
// built at compile time, once for each character type used.
template <typename C>
constexpr TDigitPairs<C> MakeDigitPairs()
{
    TDigitPairs<C> t{};
    for (int i = 0; i < 100; ++i) {
        t.Digits[2 * i] = static_cast<C>('0' + i / 10);
        t.Digits[2 * i + 1] = static_cast<C>('0' + i % 10);
    }
    return t;
}

template <typename C>
constexpr TDigitPairs<C> kDigitPairs = MakeDigitPairs<C>();

// Two digits of 0..99, moved as one.
template <typename C>
void PutTwo(C* AOut, unsigned AValue)
{
    std::memcpy(AOut, kDigitPairs<C>.Digits + 2 * AValue, 2 * sizeof(C));
}

// The last ADigits decimal digits of AValue (of any sign, as they come).
template <typename C>
int PutDigits(C* AOut, int AValue, int ADigits)
{
    for (int i = ADigits - 1; i >= 0; --i) {
        AOut[i] = static_cast<C>('0' + AValue % 10);
        AValue /= 10;
    }
    return ADigits;
}

// Exactly ADigits digits of AValue (below 10^ADigits), with leading zeros.
template <typename C>
void PutPadded(C* AOut, quint64 AValue, int ADigits)
{
    int i = ADigits;
    for (; i >= 2; i -= 2) {
        PutTwo(AOut + i - 2, static_cast<unsigned>(AValue % 100));
        AValue /= 100;
    }
    if (i == 1)
        AOut[0] = static_cast<C>('0' + AValue);
}

// Reaches 10^19, one power further than kPow10, because a quint64 can have 20 digits and
// DecimalDigits looks up index 19 for the largest ones.
const quint64 kPow10U[] = {1ULL,
                           10ULL,
                           100ULL,
                           1000ULL,
                           10000ULL,
                           100000ULL,
                           1000000ULL,
                           10000000ULL,
                           100000000ULL,
                           1000000000ULL,
                           10000000000ULL,
                           100000000000ULL,
                           1000000000000ULL,
                           10000000000000ULL,
                           100000000000000ULL,
                           1000000000000000ULL,
                           10000000000000000ULL,
                           100000000000000000ULL,
                           1000000000000000000ULL,
                           10000000000000000000ULL};

// Decimal digits of AValue (1 for 0).
int DecimalDigits(quint64 AValue)
{
    // bit_width * log10(2), which is at most one too many.
    const int t = static_cast<int>((static_cast<unsigned>(std::bit_width(AValue)) * 1233) >> 12);
    return AValue < kPow10U[t] ? (t ? t : 1) : t + 1;
}

// A date's text "yyyy-MM-dd": a negative year with "-", a year past 9999 by
// its last five digits.
int DateLength(int AYear)
{
    return (AYear < 0 ? 1 : 0) + (AYear > 9999 || AYear < -9999 ? 5 : 4) + 6;
}

// Writes no terminator and gives the number of characters written, so that callers can append to
// it. The buffer needs room for 12.
template <typename C>
int PutDate(C* AOut, int AYear, int AMonth, int ADay)
{
    int y = AYear;
    int n = 0;
    if (y < 0) {
        AOut[n++] = '-';
        y = -y;
    }
    if (y <= 9999) {
        PutTwo(AOut + n, static_cast<unsigned>(y / 100));
        PutTwo(AOut + n + 2, static_cast<unsigned>(y % 100));
        n += 4;
    } else {
        n += PutDigits(AOut + n, y, 5);
    }
    // A month and a day are 0..31 (0 for an invalid QDate).
    AOut[n++] = '-';
    PutTwo(AOut + n, static_cast<unsigned>(AMonth));
    AOut[n + 2] = '-';
    PutTwo(AOut + n + 3, static_cast<unsigned>(ADay));
    return n + 5;
}

// getDate sets all three parts to 0 for an invalid date, which then comes out as "0000-00-00".
template <typename C>
int PutDate(C* AOut, const QDate& ADate)
{
    int y = 0, m = 0, d = 0;
    ADate.getDate(&y, &m, &d);
    return PutDate(AOut, y, m, d);
}

// "HH:mm:ss", and ".zzz" when there are milliseconds or AAlwaysMsec (an
// invalid QTime's -1 parts as they always came out).
template <typename C>
int PutTime(C* AOut, int AHour, int AMinute, int ASecond, int AMsec, bool AAlwaysMsec)
{
    // PutTwo indexes a table, so parts go to it only after this range test. The -1 parts of an
    // invalid QTime take the slower branch, where PutDigits accepts any value.
    if (AHour >= 0 && AHour < 100 && AMinute >= 0 && AMinute < 100 && ASecond >= 0 && ASecond < 100) {
        PutTwo(AOut, static_cast<unsigned>(AHour));
        AOut[2] = ':';
        PutTwo(AOut + 3, static_cast<unsigned>(AMinute));
        AOut[5] = ':';
        PutTwo(AOut + 6, static_cast<unsigned>(ASecond));
    } else {
        PutDigits(AOut, AHour, 2);
        AOut[2] = ':';
        PutDigits(AOut + 3, AMinute, 2);
        AOut[5] = ':';
        PutDigits(AOut + 6, ASecond, 2);
    }
    int n = 8;
    // Any value other than 0 counts as milliseconds, including the -1 of an invalid time. The text
    // is then 12 characters long instead of 8.
    if (AAlwaysMsec || AMsec) {
        AOut[n++] = '.';
        n += PutDigits(AOut + n, AMsec, 3);
    }
    return n;
}

template <typename C>
int PutTime(C* AOut, const QTime& ATime, bool AAlwaysMsec)
{
    return PutTime(AOut, ATime.hour(), ATime.minute(), ATime.second(), ATime.msec(), AAlwaysMsec);
}

// A server day number (days from 1858-11-17) as the proleptic Gregorian date
// QDate gives for it, by plain arithmetic (no zone is involved): there is no
// year 0, the year before 1 is -1.
struct TCivilDate {
    int Year;
    int Month;
    int Day;
};

TCivilDate CivilDate(qint32 ADays)
{
    // Days from 0000-03-01, in eras of 400 years that start on a March 1st.
    const qint64 z = qint64(ADays) + 678881;
    // Integer division cuts towards zero, so a negative z is moved down first to get the floor.
    // Without this doe would be negative for dates before 0000-03-01 and wrap around as unsigned.
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);                   // [0, 146096]
    // The terms take out the leap days passed so far: one in each 1460 days, less one in each
    // 36524, and the extra day that ends the era. What is left divides evenly into years of 365
    // days.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // [0, 399]
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);               // [0, 365]
    // Five months in a row from March have 31 + 30 + 31 + 30 + 31 = 153 days, and the pattern
    // repeats from August. The formula turns a day of the year into a month by that ratio, and the
    // next line uses its inverse to find the month's first day.
    const unsigned mp = (5 * doy + 2) / 153;                                    // March is 0
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February end a year that began in March, so they belong to the next calendar
    // year.
    qint64 year = qint64(yoe) + era * 400 + (month <= 2 ? 1 : 0);
    if (year <= 0)
        --year;
    return {static_cast<int>(year), month, day};
}

// A server time of day counts 1/10000 s from midnight; milliseconds are
// what a text shows of it.
constexpr quint32 kFractionsPerDay = 864000000;

// The parts of a server time that lies within a day, and the length of its
// text "HH:mm:ss[.zzz]".
struct TClock {
    int Hour;
    int Minute;
    int Second;
    int Msec;
    // Matches what PutTime writes when AAlwaysMsec is false; the two have to change together.
    int Length() const { return Msec ? 12 : 8; }
};

// Cuts off the last decimal instead of rounding, so a time never moves into the next second or
// day. 123456789 gives 12345678 ms and 12345 s, which is 03:25:45.678. The caller has made sure
// that the value lies within a day.
TClock Clock(quint32 AFractions)
{
    const auto ms = AFractions / 10;
    const auto secs = ms / 1000;
    return {static_cast<int>(secs / 3600), static_cast<int>(secs / 60 % 60), static_cast<int>(secs % 60),
            static_cast<int>(ms % 1000)};
}

QString FormatDate(const QDate& ADate)
{
    char buf[16];
    // Arguments are evaluated before the call, so buf is filled by the time fromLatin1 reads it. A
    // date takes at most 12 of the 16 characters.
    return QString::fromLatin1(buf, PutDate(buf, ADate));
}

QString FormatTime(const QTime& ATime)
{
    char buf[16];
    return QString::fromLatin1(buf, PutTime(buf, ATime, false));
}

QString FormatTimestamp(const QDate& ADate, const QTime& ATime)
{
    // The longest text is 12 characters of date, a space and 12 of time, 25 in all.
    char buf[40];
    int n = PutDate(buf, ADate);
    buf[n++] = ' ';
    n += PutTime(buf + n, ATime, false);
    return QString::fromLatin1(buf, n);
}

// Room for ALength characters in AOut, which then has that size: AOut's own
// buffer when no other string shares it and it is large enough, else a new
// one. nullptr for no characters (AOut is then empty, not null).
inline char16_t* Room(QString& AOut, qsizetype ALength)
{
    // A buffer shared with another string must not be written to, as the copy would change too.
    // Neither branch clears the characters, so callers have to write all ALength of them. Repeated
    // calls with the same string, row after row, mostly avoid an allocation.
    if (AOut.isDetached() && AOut.capacity() >= ALength) {
        if (AOut.size() != ALength)
            AOut.resize(ALength);
    } else {
        AOut = QString(ALength, Qt::Uninitialized);
    }
    // Taken after the resize, which may move the data. AssignText relies on the nullptr to skip
    // its copy for an empty text.
    return ALength ? reinterpret_cast<char16_t*>(AOut.data()) : nullptr;
}

// Bytes that are characters of their own (ASCII, Latin-1) into AOut.
void AssignBytes(const char* AData, qsizetype ALength, QString& AOut)
{
    char16_t* o = Room(AOut, ALength);
    // The step through unsigned char keeps the byte 0xE9 as U+00E9; a signed char would be
    // extended to 0xFFE9.
    for (qsizetype i = 0; i < ALength; ++i)
        o[i] = static_cast<unsigned char>(AData[i]);
}

// Well-formed UTF-8 as UTF-16 into AOut, which has room for ALength units
// (never more are needed); gives the units written, or -1 at the first
// sequence that is not well-formed (an overlong form, a surrogate, beyond
// U+10FFFF, cut short).
qsizetype DecodeUtf8(const unsigned char* AIn, qsizetype ALength, char16_t* AOut)
{
    const unsigned char* p = AIn;
    const unsigned char* const end = AIn + ALength;
    char16_t* o = AOut;
    // Runs of ASCII are widened many bytes at once: there is room, since the
    // units written never outnumber the bytes read. Of a block that holds
    // other bytes, the ASCII ones before the first of those are kept.
    while (p < end) {
        int ascii;
#if defined(__SSE2__)
        if (end - p >= 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i zero = _mm_setzero_si128();
            // Interleaving with zero bytes widens 16 bytes to 16 units, the lower eight here and
            // the upper eight on the next line. They are stored before the test for ASCII; units
            // that turn out not to be ASCII are written over later, since o only moves past the
            // good ones.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_unpacklo_epi8(v, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 8), _mm_unpackhi_epi8(v, zero));
            // Bit k of the mask is the top bit of byte k, so 0 means that all 16 bytes are ASCII,
            // and the lowest set bit is the position of the first byte that is not.
            const auto high = static_cast<unsigned>(_mm_movemask_epi8(v));
            if (high == 0) {
                p += 16;
                o += 16;
                continue;
            }
            ascii = std::countr_zero(high);
        } else
#endif
        if (end - p >= 8) {
            quint64 w;
            std::memcpy(&w, p, sizeof w);
            for (int k = 0; k < 8; ++k)
                o[k] = p[k];
            const quint64 high = w & 0x8080808080808080ULL;
            if (high == 0) {
                p += 8;
                o += 8;
                continue;
            }
            // The first byte in memory is the lowest one on a little-endian machine and the
            // highest on a big-endian one, hence the two counts. With three ASCII bytes ahead, the
            // first set bit is bit 31 on little-endian, and 31 / 8 is 3.
            ascii = (std::endian::native == std::endian::little ? std::countr_zero(high) : std::countl_zero(high)) / 8;
        } else if (*p < 0x80) {
            *o++ = *p++;
            continue;
        } else {
            ascii = 0;
        }
        p += ascii;
        o += ascii;
        // p is still inside the input here and points to a byte of 0x80 or more, so the cases
        // below need none for ASCII.
        const unsigned c = *p;
        // Covers continuation bytes without a lead byte, and 0xC0 and 0xC1, which could only begin
        // overlong forms of ASCII characters.
        if (c < 0xC2) {
            return -1;
        } else if (c < 0xE0) {
            if (end - p < 2 || (p[1] & 0xC0) != 0x80)
                return -1;
            *o++ = static_cast<char16_t>(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (c < 0xF0) {
            // The length is tested before p[1] and p[2] are read, as the input may end right after
            // the lead byte.
            if (end - p < 3)
                return -1;
            const unsigned c1 = p[1];
            const unsigned c2 = p[2];
            // After 0xE0 a second byte below 0xA0 would be an overlong form of something under
            // U+0800; after 0xED one above 0x9F would be a surrogate, U+D800 to U+DFFF.
            if (c1 < (c == 0xE0 ? 0xA0u : 0x80u) || c1 > (c == 0xED ? 0x9Fu : 0xBFu) || (c2 & 0xC0) != 0x80)
                return -1;
            *o++ = static_cast<char16_t>(((c & 0x0F) << 12) | ((c1 & 0x3F) << 6) | (c2 & 0x3F));
            p += 3;
        } else if (c < 0xF5) {
            if (end - p < 4)
                return -1;
            const unsigned c1 = p[1];
            const unsigned c2 = p[2];
            const unsigned c3 = p[3];
            // After 0xF0 a second byte below 0x90 would be an overlong form of something under
            // U+10000; after 0xF4 one above 0x8F would go beyond U+10FFFF.
            if (c1 < (c == 0xF0 ? 0x90u : 0x80u) || c1 > (c == 0xF4 ? 0x8Fu : 0xBFu) || (c2 & 0xC0) != 0x80 ||
                (c3 & 0xC0) != 0x80)
                return -1;
            // Taking off 0x10000 leaves 20 bits, ten for each surrogate. F0 9F 98 80 is U+1F600: u
            // is 0xF600, the high unit 0xD800 + 0x3D = 0xD83D and the low one 0xDC00 + 0x200 =
            // 0xDE00.
            const unsigned u = (((c & 0x07) << 18) | ((c1 & 0x3F) << 12) | ((c2 & 0x3F) << 6) | (c3 & 0x3F)) - 0x10000;
            *o++ = static_cast<char16_t>(0xD800 + (u >> 10));
            *o++ = static_cast<char16_t>(0xDC00 + (u & 0x3FF));
            p += 4;
        } else {
            return -1;
        }
    }
    return o - AOut;
}

// Text bytes of a character set into AOut: OCTETS, and NONE bytes that are
// not UTF-8, as Latin-1; all else as UTF-8, as QString::fromUtf8 decodes it.
inline void AssignText(const char* AData, int ALength, int ACharSet, QString& AOut)
{
    // Every byte is a Latin-1 character, so this branch cannot fail and keeps one character for
    // each byte. The UTF-8 check costs a pass over the text and runs only for NONE.
    if (ACharSet == kCharSetOctets || (ACharSet == kCharSetNone && !IsValidUtf8(AData, ALength))) {
        AssignBytes(AData, ALength, AOut);
        return;
    }
    const auto* in = reinterpret_cast<const unsigned char*>(AData);
    int len = ALength;
    // A leading byte-order mark is dropped, as QString::fromUtf8 drops it.
    if (len >= 3 && in[0] == 0xEF && in[1] == 0xBB && in[2] == 0xBF) {
        in += 3;
        len -= 3;
    }
    // A short text is decoded on the stack first, so that AOut is sized once.
    // One that is not well-formed gets QString::fromUtf8's replacement
    // characters.
    constexpr int kShort = 256;
    if (len <= kShort) {
        // As many units as kShort bytes can give, since decoding never makes more units than there
        // are bytes.
        char16_t units[kShort];
        const qsizetype n = DecodeUtf8(in, len, units);
        // The fallback starts again from AData and ALength, with the byte-order mark still there,
        // because fromUtf8 deals with it itself. When n is 0, Room makes AOut empty and there is
        // nothing to copy.
        if (n < 0)
            AOut = QString::fromUtf8(AData, ALength);
        else if (char16_t* o = Room(AOut, n))
            std::memcpy(o, units, static_cast<size_t>(n) * sizeof(char16_t));
        return;
    }
    // A long text is decoded in place: AOut first gets one unit for each byte and is shortened
    // afterwards. If decoding stops halfway, the partly written string is replaced as a whole.
    const qsizetype n = DecodeUtf8(in, len, Room(AOut, len));
    if (n < 0)
        AOut = QString::fromUtf8(AData, ALength);
    else if (n < len)
        AOut.resize(n);
}

// The text of a scaled integer into AOut: its digits, and the fraction
// without trailing zeros. False for scales this does not handle (positive
// ones, or more than 18 decimals).
inline bool AssignScaled(qint64 AValue, int AScale, QString& AOut)
{
    if (AScale > 0 || AScale < -18)
        return false;
    const bool negative = AValue < 0;
    // The magnitude as unsigned, so that the smallest value has one.
    const quint64 mag = negative ? quint64(0) - quint64(AValue) : quint64(AValue);
    quint64 whole = mag;
    quint64 frac = 0;
    int decimals = 0;
    if (AScale < 0) {
        // The usual scales by constants, which the compiler multiplies by.
        switch (AScale) {
        // For 12345 with scale -2, whole is 123 and frac is 45.
        case -2:
            whole = mag / 100;
            frac = mag % 100;
            break;
        case -4:
            whole = mag / 10000;
            frac = mag % 10000;
            break;
        default:
            whole = mag / kPow10U[-AScale];
            frac = mag % kPow10U[-AScale];
            break;
        }
        if (frac != 0) {
            decimals = -AScale;
            // frac is not 0 here, otherwise this would not end. 10050 with scale -4 has whole 1
            // and frac 50 with 4 decimals; it becomes 5 with 3, and PutPadded restores the zeros
            // in front, giving "1.005".
            while (frac % 10 == 0) {
                frac /= 10;
                --decimals;
            }
        }
    }
    const int digits = DecimalDigits(whole);
    // The length has to be exact, as every character is written once and nothing is cut off
    // afterwards. -5 with scale -2 needs 1 + 1 + 3 = 5, for "-0.05".
    char16_t* o = Room(AOut, (negative ? 1 : 0) + digits + (decimals ? decimals + 1 : 0));
    if (negative)
        *o++ = u'-';
    PutPadded(o, whole, digits);
    if (decimals) {
        o[digits] = u'.';
        PutPadded(o + digits + 1, frac, decimals);
    }
    return true;
}

// The text of a server date, time or timestamp into AOut. False for a time
// past the day's end, whose text is not of this form.
inline bool AssignServerDateTime(const qint32* ADays, const quint32* AFractions, QString& AOut)
{
    if (AFractions && *AFractions >= kFractionsPerDay)
        return false;
    TCivilDate date{};
    int n = 0;
    if (ADays) {
        date = CivilDate(*ADays);
        n = DateLength(date.Year) + (AFractions ? 1 : 0);
    }
    TClock clock{};
    if (AFractions) {
        clock = Clock(*AFractions);
        n += clock.Length();
    }
    // n is the sum of DateLength, the space and TClock::Length, and the writers below fill exactly
    // that many characters.
    char16_t* o = Room(AOut, n);
    if (ADays) {
        o += PutDate(o, date.Year, date.Month, date.Day);
        if (AFractions)
            *o++ = u' ';
    }
    if (AFractions)
        PutTime(o, clock.Hour, clock.Minute, clock.Second, clock.Msec, false);
    return true;
}

}  // namespace

// UTC has no daylight-saving changes, so every valid date and time keeps its parts as given; in
// local time some of them would not exist.
QDateTime MakeDateTime(const QDate& ADate, const QTime& ATime)
{
    return QDateTime(ADate, ATime, Qt::UTC);
}

QString DateText(const QDate& ADate)
{
    return FormatDate(ADate);
}

QString TimeText(const QTime& ATime)
{
    return FormatTime(ATime);
}

// Tests the two parts and not AValue.isValid(), since a value can hold a proper date and time and
// still be invalid as a moment in its zone. An invalid part gives a null string.
QString DateTimeText(const QDateTime& AValue)
{
    if (!AValue.date().isValid() || !AValue.time().isValid())
        return QString();
    return FormatTimestamp(AValue.date(), AValue.time());
}

// Accepts a 'T' or a space between date and time, and a date alone stands for midnight:
// "2024-05-01 10:30" and "2024-05-01T10:30" give the same value. Text that cannot be read comes
// back as an invalid QDateTime, which the caller has to test for.
QDateTime ParseDateTime(const QString& AText)
{
    const QString t = AText.trimmed();
    qsizetype sep = t.indexOf(QLatin1Char('T'));
    if (sep < 0)
        sep = t.indexOf(QLatin1Char(' '));
    const QDate date = QDate::fromString(sep < 0 ? t : t.left(sep), Qt::ISODate);
    const QTime time = sep < 0 ? QTime(0, 0) : QTime::fromString(t.mid(sep + 1).trimmed(), Qt::ISODate);
    if (date.isValid() && time.isValid())
        return MakeDateTime(date, time);
    // One with an offset or a zone designator keeps it.
    return QDateTime::fromString(t, Qt::ISODate);
}

// The cases are the plain type codes, so SqlType has to come without the nullable flag that the
// client library keeps in the lowest bit; with it, a column would end up as ftUnknown. Integers
// with decimals become ftBCD, and AsVariant gives their values as exact text.
TFieldType FieldTypeOf(const TIBCColumn& AColumn)
{
    switch (AColumn.SqlType) {
    case SQL_TEXT:
    case SQL_VARYING: return TFieldType::ftString;
    case SQL_SHORT:
        return AColumn.Scale < 0 ? TFieldType::ftBCD : TFieldType::ftSmallint;
    case SQL_LONG:
        return AColumn.Scale < 0 ? TFieldType::ftBCD : TFieldType::ftInteger;
    case SQL_INT64:
        return AColumn.Scale < 0 ? TFieldType::ftBCD : TFieldType::ftLargeint;
    case SQL_FLOAT:
    case SQL_DOUBLE: return TFieldType::ftFloat;
    case SQL_TYPE_DATE: return TFieldType::ftDate;
    case SQL_TYPE_TIME: return TFieldType::ftTime;
    case SQL_TIMESTAMP: return TFieldType::ftDateTime;
    case SQL_BOOLEAN: return TFieldType::ftBoolean;
    case SQL_BLOB: return AColumn.SubType == 1 ? TFieldType::ftMemo : TFieldType::ftBlob;
    case SQL_ARRAY: return TFieldType::ftArray;
    default: return TFieldType::ftUnknown;
    }
}

namespace {

// Bytes of one element in a slice: a VARYING element carries its length
// word before its bytes.
qsizetype ArrayElementLength(const ISC_ARRAY_DESC& ADesc)
{
    return ADesc.array_desc_length + (ADesc.array_desc_dtype == blr_varying ? 2 : 0);
}

// Converts one element by the descriptor's type, with the same results as AsVariant for a column:
// scaled integers as text, and plain short and long ones as int. AData has to point to a whole
// element, as long as ArrayElementLength says.
QVariant ArrayElement(const ISC_ARRAY_DESC& ADesc, const char* AData, bool AFixedText)
{
    const int scale = ADesc.array_desc_scale;
    auto scaled = [scale](qint64 AValue) -> QVariant {
        if (scale < 0)
            return ScaledToString(AValue, scale);
        return AValue;
    };
    // Trailing spaces are taken off only on request, and before decoding, while a space is still
    // one byte. No character set is used here; the one-argument DecodeText decides between UTF-8
    // and Latin-1 from the bytes.
    auto text = [AFixedText](const char* AText, qsizetype ALength) {
        while (AFixedText && ALength > 0 && AText[ALength - 1] == ' ')
            --ALength;
        return DecodeText(QByteArray(AText, ALength));
    };
    switch (ADesc.array_desc_dtype) {
    case blr_short: {
        const QVariant v = scaled(Load<short>(AData));
        return scale < 0 ? v : QVariant(v.toInt());
    }
    case blr_long: {
        const QVariant v = scaled(Load<qint32>(AData));
        return scale < 0 ? v : QVariant(v.toInt());
    }
    case blr_int64: return scaled(Load<qint64>(AData));
    case blr_float: return Load<float>(AData);
    case blr_double:
    case blr_d_float: return Load<double>(AData);
    case blr_bool: return *AData != 0;
    case blr_sql_date: return DecodeDate(Load<qint32>(AData));
    case blr_sql_time: return DecodeTime(Load<quint32>(AData));
    case blr_timestamp:
        return MakeDateTime(DecodeDate(Load<qint32>(AData)), DecodeTime(Load<quint32>(AData + 4)));
    case blr_text: return text(AData, ADesc.array_desc_length);
    // The text ends at the first zero byte or, if there is none, at the declared length, so the
    // search stays inside the element.
    case blr_cstring: return text(AData, static_cast<qsizetype>(qstrnlen(AData, ADesc.array_desc_length)));
    case blr_varying:
        // The length word is held to the declared length, so that a larger number in it cannot
        // lead into the next element or past the slice.
        return text(AData + 2, std::min<qsizetype>(Load<unsigned short>(AData), ADesc.array_desc_length));
    default:
        throw EConvertError(QStringLiteral("Arrays of element type %1 cannot be read").arg(ADesc.array_desc_dtype));
    }
}

}  // namespace

// Both bounds belong to the array, hence the + 1. Bounds 1 to 3 and 0 to 4 with elements of 4
// bytes give 3 * 5 * 4 = 60 bytes.
qsizetype ArraySliceLength(const ISC_ARRAY_DESC& ADesc)
{
    qsizetype count = 1;
    // The descriptor has room for 16 dimensions, which limits the loop whatever count it states.
    for (int i = 0; i < ADesc.array_desc_dimensions && i < 16; ++i)
        count *= ADesc.array_desc_bounds[i].array_bound_upper - ADesc.array_desc_bounds[i].array_bound_lower + 1;
    return count * ArrayElementLength(ADesc);
}

// Gives the elements as one flat list in the order of the slice, without nesting by dimension.
// Bytes at the end that do not make up a whole element are left out.
QVariantList DecodeArray(const ISC_ARRAY_DESC& ADesc, const QByteArray& ASlice, bool AFixedText)
{
    const qsizetype size = ArrayElementLength(ADesc);
    QVariantList elements;
    // A size of 0 would divide by zero in the reserve below and keep the loop from advancing.
    if (size <= 0)
        return elements;
    elements.reserve(ASlice.size() / size);
    for (qsizetype pos = 0; pos + size <= ASlice.size(); pos += size)
        elements.append(ArrayElement(ADesc, ASlice.constData() + pos, AFixedText));
    return elements;
}

// The indicator is a signed 16-bit number, and any negative value means NULL. The data bytes have
// no meaning then.
bool IsNull(const TIBCColumn& AColumn, const char* ARow)
{
    return Load<short>(ARow + AColumn.NullOffset) < 0;
}

QString DecodeText(const char* AData, int ALength, int ACharSet)
{
    QString s;
    AssignText(AData, ALength, ACharSet, s);
    return s;
}

// The reverse of reading bytes as Latin-1: characters U+0000 to U+00FF become the byte of the same
// number. A character above that throws, so no data is lost without notice. AMethod, AOwner and
// AName serve only for the message.
QByteArray BinaryBlobBytes(const QString& AText, const char* AMethod, TBlobOwner AOwner, const QString& AName)
{
    const qsizetype n = AText.size();
    QByteArray bytes(n, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = AText[i].unicode();
        if (c > 0xFF) {
            char32_t code = c;
            // A character beyond U+FFFF takes two units, which are joined so that the message
            // shows its real code. Half a pair on its own is reported as it is.
            if (QChar::isHighSurrogate(c) && i + 1 < n && AText[i + 1].isLowSurrogate())
                code = QChar::surrogateToUcs4(c, AText[i + 1].unicode());
            //: %1 is the method (a class and a member), %2 the name, %3 the character's code in hexadecimal.
            const char* const text = AOwner == TBlobOwner::Field
                                         ? QT_TRANSLATE_NOOP("ibcvalues",
                                                             "Error en %1, el campo %2 es un BLOB binario y "
                                                             "el carácter U+%3 no cabe en un byte.")
                                         : QT_TRANSLATE_NOOP("ibcvalues",
                                                             "Error en %1, el parámetro %2 es un BLOB "
                                                             "binario y el carácter U+%3 no cabe en un "
                                                             "byte.");
            // The three texts are put in by one arg call, so a "%1" inside a name is not taken for
            // a place to fill. The code has at least four digits: the euro sign is shown as
            // U+20AC.
            throw EIBCError(
                0, QCoreApplication::translate("ibcvalues", text)
                       .arg(QLatin1String(AMethod), AName,
                            QStringLiteral("%1").arg(static_cast<uint>(code), 4, 16, QLatin1Char('0')).toUpper()));
        }
        bytes[i] = static_cast<char>(c);
    }
    return bytes;
}

QString DecodeText(const QByteArray& ABytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder's result is converted when it is assigned to a QString, so the type has to be
    // written out here; with auto, hasError would be asked before any decoding had taken place.
    QString text = utf8(ABytes);
    if (utf8.hasError())
        return QString::fromLatin1(ABytes);
    return text;
}

// Both text types are read as a two-byte length followed by the bytes. Padding is removed from
// fixed-length columns, but not from OCTETS ones, where a byte of 0x20 at the end can be data.
// AssignString trims by the same rule, and the two have to stay alike.
QString Text(const TIBCColumn& AColumn, const char* ARow)
{
    const char* data = ARow + AColumn.DataOffset;
    int len = Load<unsigned short>(data);
    const char* text = data + 2;
    if (AColumn.FixedChar && AColumn.CharSet != kCharSetOctets)
        while (len > 0 && text[len - 1] == ' ')
            --len;
    QString s;
    AssignText(text, len, AColumn.CharSet, s);
    return s;
}

// Gives the stored number without applying Scale: 12.34 in a column with scale -2 comes back as
// 1234. A boolean counts as 0 or 1, and other types give 0.
qint64 RawInteger(const TIBCColumn& AColumn, const char* ARow)
{
    const char* data = ARow + AColumn.DataOffset;
    switch (AColumn.SqlType) {
    case SQL_SHORT: return Load<short>(data);
    case SQL_LONG: return Load<qint32>(data);
    case SQL_INT64: return Load<qint64>(data);
    case SQL_BOOLEAN: return *data ? 1 : 0;
    default: return 0;
    }
}

QString ScaledToString(qint64 AValue, int AScale)
{
    // What follows runs only for the scales that AssignScaled turns down, positive ones and those
    // with more than 18 decimals.
    if (QString s; AssignScaled(AValue, AScale, s))
        return s;
    // A positive scale means trailing zeros that are not stored: 5 with scale 2 is "500".
    if (AScale >= 0) {
        QString s = QString::number(AValue);
        if (AScale > 0)
            s += QString(AScale, QLatin1Char('0'));
        return s;
    }
    const int decimals = -AScale;
    const bool negative = AValue < 0;
    // The magnitude as unsigned, so that the smallest value has one.
    quint64 mag = negative ? quint64(0) - quint64(AValue) : quint64(AValue);
    char digits[48];
    int n = 0;
    // Runs on past the last digit of the number until there are decimals + 1 digits, which gives
    // the zeros after the point and one before it. 5 with scale -20 makes 21 digits.
    while (mag > 0 || n <= decimals) {
        digits[n++] = static_cast<char>('0' + mag % 10);
        mag /= 10;
    }
    // digits holds the number backwards, with at least one integer digit.
    char out[64];
    int o = 0;
    if (negative)
        out[o++] = '-';
    for (int i = n - 1; i >= decimals; --i)
        out[o++] = digits[i];
    int last = 0;  // trailing zeros of the fraction are dropped
    while (last < decimals && digits[last] == '0')
        ++last;
    if (last < decimals) {
        out[o++] = '.';
        for (int i = decimals - 1; i >= last; --i)
            out[o++] = digits[i];
    }
    return QString::fromLatin1(out, o);
}

// Here AScale is a count of decimals, 0 or more, and not the negative scale of a column. "12.345"
// with 2 gives 1235 and "7" gives 700. Extra decimals are rounded by the first one dropped, with
// halves going away from zero, so "-12.345" gives -1235. AResult is set only when the result is
// true.
bool StringToScaled(const QString& AText, int AScale, qint64& AResult)
{
    const QString t = AText.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) {
        negative = t[i] == QLatin1Char('-');
        ++i;
    }
    quint64 mag = 0;
    int decimals = 0;
    bool point = false;
    bool roundUp = false;
    bool any = false;
    // 2^63 is the magnitude of the smallest qint64 and one more than that of the largest. The sign
    // is applied last, so digits are collected up to this limit and line by line no overflow can
    // occur.
    constexpr quint64 kLimit = quint64(std::numeric_limits<qint64>::max()) + 1;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        // A comma is taken as a decimal point too, never as a thousands separator, so "1,234.5"
        // has two points and is refused.
        if (c == QLatin1Char('.') || c == QLatin1Char(',')) {
            if (point)
                return false;
            point = true;
            continue;
        }
        if (!c.isDigit())
            return false;
        any = true;
        const int d = c.digitValue();
        // Only the first digit beyond AScale decides the rounding; counting on makes the later
        // ones fail the comparison. They still have to be digits, or the text is refused.
        if (point && decimals >= AScale) {
            if (decimals == AScale && d >= 5)
                roundUp = true;
            ++decimals;
            continue;
        }
        // Tested before the multiplication, since mag * 10 could wrap around and look small again.
        if (mag > (kLimit - quint64(d)) / 10)
            return false;
        mag = mag * 10 + quint64(d);
        if (point)
            ++decimals;
    }
    if (!any)
        return false;
    // decimals also counts the digits that were dropped, so it is limited to AScale. Missing
    // decimals are filled with zeros: "1.5" with AScale 3 goes from 15 to 1500.
    for (int k = std::min(decimals, AScale); k < AScale; ++k) {
        if (mag > kLimit / 10)
            return false;
        mag *= 10;
    }
    if (roundUp)
        ++mag;
    // Comes after the rounding, which can carry a number over the limit. A magnitude of exactly
    // 2^63 is valid only with a minus sign.
    if (mag > kLimit || (!negative && mag == kLimit))
        return false;
    AResult = negative ? qint64(quint64(0) - mag) : qint64(mag);
    return true;
}

QDate DecodeDate(qint32 ADays)
{
    return QDate::fromJulianDay(qint64(ADays) + kJulianOfZero);
}

// The inverse of DecodeDate, so 1858-11-17 is 0 and earlier days are negative. The date has to be
// valid, which EncodeParam makes sure of.
qint32 EncodeDate(const QDate& ADate)
{
    return static_cast<qint32>(ADate.toJulianDay() - kJulianOfZero);
}

// Drops the last of the four decimals, as QTime counts in milliseconds; a time read and written
// back by EncodeTime ends in 0. A value past the day's end gives an invalid QTime.
QTime DecodeTime(quint32 AFractions)
{
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(AFractions / 10));
}

quint32 EncodeTime(const QTime& ATime)
{
    return static_cast<quint32>(ATime.msecsSinceStartOfDay()) * 10;
}

QDateTime AsDateTime(const TIBCColumn& AColumn, const char* ARow)
{
    const char* data = ARow + AColumn.DataOffset;
    switch (AColumn.SqlType) {
    case SQL_TYPE_DATE: return MakeDateTime(DecodeDate(Load<qint32>(data)), QTime(0, 0));
    // A time alone gets the fixed date 1899-12-30, the same one EncodeParam gives to a QTime, so
    // that it can travel as a date and time.
    case SQL_TYPE_TIME: return MakeDateTime(QDate(1899, 12, 30), DecodeTime(Load<quint32>(data)));
    case SQL_TIMESTAMP:
        // A timestamp is four bytes of days followed by four of time, the layout EncodeParam
        // writes.
        return MakeDateTime(DecodeDate(Load<qint32>(data)), DecodeTime(Load<quint32>(data + 4)));
    case SQL_TEXT:
    case SQL_VARYING: {
        const QDateTime dt = ParseDateTime(Text(AColumn, ARow));
        if (!dt.isValid())
            throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(Text(AColumn, ARow)));
        return dt;
    }
    default:
        throw EConvertError(QStringLiteral("Cannot convert the value of '%1' to a date and time").arg(AColumn.Name));
    }
}

double AsFloat(const TIBCColumn& AColumn, const char* ARow)
{
    const char* data = ARow + AColumn.DataOffset;
    switch (AColumn.SqlType) {
    case SQL_FLOAT: return Load<float>(data);
    case SQL_DOUBLE: return Load<double>(data);
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64:
        // The power of ten comes from a table that ends at 18 decimals. The quotient is the
        // nearest double and not always the exact decimal; ScaledToString keeps all digits.
        if (AColumn.Scale < 0)
            return static_cast<double>(RawInteger(AColumn, ARow)) / static_cast<double>(kPow10[-AColumn.Scale]);
        return static_cast<double>(RawInteger(AColumn, ARow));
    case SQL_BOOLEAN: return *data ? 1 : 0;
    case SQL_TEXT:
    case SQL_VARYING: {
        bool ok = false;
        const QString s = Text(AColumn, ARow);
        const double v = s.trimmed().toDouble(&ok);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(s));
        return v;
    }
    default:
        throw EConvertError(QStringLiteral("Cannot convert the value of '%1' to a number").arg(AColumn.Name));
    }
}

// NULL becomes a null string, while an empty text is empty but not null, so isNull tells them
// apart.
QString AsString(const TIBCColumn& AColumn, const char* ARow)
{
    QString s;
    return AssignString(AColumn, ARow, s) ? s : QString();
}

// False means NULL and leaves AOut as it was, so the caller must not take its old text for this
// row's value. Passing the same string for row after row lets its buffer be used again.
bool AssignString(const TIBCColumn& AColumn, const char* ARow, QString& AOut)
{
    if (Load<short>(ARow + AColumn.NullOffset) < 0)
        return false;
    const char* data = ARow + AColumn.DataOffset;
    switch (AColumn.SqlType) {
    case SQL_TEXT:
    case SQL_VARYING: {
        int len = Load<unsigned short>(data);
        const char* text = data + 2;
        if (AColumn.FixedChar && AColumn.CharSet != kCharSetOctets)
            while (len > 0 && text[len - 1] == ' ')
                --len;
        AssignText(text, len, AColumn.CharSet, AOut);
        return true;
    }
    case SQL_SHORT:
    case SQL_LONG:
    case SQL_INT64: {
        const qint64 v = AColumn.SqlType == SQL_INT64  ? Load<qint64>(data)
                         : AColumn.SqlType == SQL_LONG ? Load<qint32>(data)
                                                       : Load<short>(data);
        // AssignScaled writes into AOut's own buffer; only the scales it refuses take the way
        // through a new string.
        if (!AssignScaled(v, AColumn.Scale, AOut))
            AOut = ScaledToString(v, AColumn.Scale);
        return true;
    }
    case SQL_TYPE_DATE: {
        const auto days = Load<qint32>(data);
        // The result can be ignored, because only a time can be refused and none is passed.
        AssignServerDateTime(&days, nullptr, AOut);
        return true;
    }
    case SQL_TYPE_TIME: {
        const auto fractions = Load<quint32>(data);
        // A time past the day's end becomes an invalid QTime, whose parts of -1 PutTime can still
        // write.
        if (!AssignServerDateTime(nullptr, &fractions, AOut))
            AOut = FormatTime(DecodeTime(fractions));
        return true;
    }
    case SQL_TIMESTAMP: {
        const auto days = Load<qint32>(data);
        const auto fractions = Load<quint32>(data + 4);
        if (!AssignServerDateTime(&days, &fractions, AOut))
            AOut = FormatTimestamp(DecodeDate(days), DecodeTime(fractions));
        return true;
    }
    // About as many digits as a float holds for certain, and 15 for a double below. More would
    // show the binary rounding, such as 0.100000001 for 0.1.
    case SQL_FLOAT: AOut = QString::number(Load<float>(data), 'g', 7); return true;
    case SQL_DOUBLE: AOut = QString::number(Load<double>(data), 'g', 15); return true;
    case SQL_BOOLEAN: AOut = *data ? QStringLiteral("True") : QStringLiteral("False"); return true;
    // The value is there but has no text form here, as with a BLOB, so the result is true with an
    // empty string and not the false of NULL.
    default: AOut = QString(); return true;
    }
}

QVariant AsVariant(const TIBCColumn& AColumn, const char* ARow)
{
    if (IsNull(AColumn, ARow))
        return QVariant();
    const char* data = ARow + AColumn.DataOffset;
    switch (AColumn.SqlType) {
    case SQL_TEXT:
    case SQL_VARYING: return Text(AColumn, ARow);
    case SQL_SHORT:
    case SQL_LONG:
        // Numbers with decimals are given as text, since a double could not hold all their digits.
        // Without decimals they stay integers.
        if (AColumn.Scale < 0)
            return ScaledToString(RawInteger(AColumn, ARow), AColumn.Scale);
        return static_cast<int>(RawInteger(AColumn, ARow));
    case SQL_INT64:
        if (AColumn.Scale < 0)
            return ScaledToString(RawInteger(AColumn, ARow), AColumn.Scale);
        return RawInteger(AColumn, ARow);
    case SQL_FLOAT: return static_cast<double>(Load<float>(data));
    case SQL_DOUBLE: return Load<double>(data);
    case SQL_TYPE_DATE: return DecodeDate(Load<qint32>(data));
    case SQL_TYPE_TIME: return DecodeTime(Load<quint32>(data));
    case SQL_TIMESTAMP: return AsDateTime(AColumn, ARow);
    case SQL_BOOLEAN: return *data != 0;
    default: return QVariant();
    }
}

// True means that AOut holds the value in the server's binary layout for ASqlType. False means
// that no binary form was made and the value has to be sent in another way, for instance as text.
// A value that does not fit the type throws EConvertError with the parameter's name or the value.
bool EncodeParam(const TIBCParam* AParam, short ASqlType, short AScale, QByteArray& AOut)
{
    const QVariant v = AParam->GetValue();
    auto integer = [&](qint64 AMin, qint64 AMax) -> qint64 {
        qint64 r = 0;
        bool ok = false;
        switch (v.typeId()) {
        case QMetaType::Bool: r = v.toBool() ? 1 : 0; ok = true; break;
        case QMetaType::Float:
        case QMetaType::Double: {
            // Rounds to the nearest stored unit, because 12.34 * 100 need not be exactly 1234 in
            // binary.
            const double d = std::round(v.toDouble() * static_cast<double>(kPow10[std::min(-AScale, 18)]));
            // The limits lie a little inside the range of qint64, about 9.223e18, as converting a
            // double outside it is undefined. Infinity and NaN are refused too.
            ok = std::isfinite(d) && d >= -9.2e18 && d <= 9.2e18;
            r = ok ? static_cast<qint64>(d) : 0;
            break;
        }
        // Integers come here as well and go through their text, which scales them without losing
        // digits as a double could.
        default: ok = StringToScaled(v.toString(), AScale < 0 ? -AScale : 0, r); break;
        }
        // The limits apply to the scaled number: with scale -2 a short takes 327.67, stored as
        // 32767, but not 327.68.
        if (!ok || r < AMin || r > AMax)
            throw EConvertError(QStringLiteral("'%1' is not a valid value for parameter '%2'")
                                    .arg(v.toString(), AParam->GetName()));
        return r;
    };
    switch (ASqlType) {
    case SQL_SHORT:
        Store<short>(AOut, static_cast<short>(integer(std::numeric_limits<short>::min(),
                                                      std::numeric_limits<short>::max())));
        return true;
    case SQL_LONG:
        Store<qint32>(AOut, static_cast<qint32>(integer(std::numeric_limits<qint32>::min(),
                                                        std::numeric_limits<qint32>::max())));
        return true;
    case SQL_INT64:
        Store<qint64>(AOut, integer(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()));
        return true;
    case SQL_FLOAT:
    case SQL_DOUBLE:
    case SQL_D_FLOAT: {
        bool ok = false;
        const double d = v.typeId() == QMetaType::Bool ? (v.toBool() ? 1.0 : 0.0) : v.toDouble(&ok);
        if (!ok && v.typeId() != QMetaType::Bool)
            throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(v.toString()));
        if (ASqlType == SQL_FLOAT)
            Store<float>(AOut, static_cast<float>(d));
        else
            Store<double>(AOut, d);
        return true;
    }
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIME:
    case SQL_TIMESTAMP: {
        // The wall-clock date and time: a local value in a daylight-saving
        // gap is not a valid QDateTime, yet it holds both parts.
        QDate date;
        QTime time(0, 0);
        switch (v.typeId()) {
        case QMetaType::QDate: date = v.toDate(); break;
        // With this date a time passes the validity test below and can also fill a timestamp. In
        // the same way a date alone keeps the midnight set above.
        case QMetaType::QTime: date = QDate(1899, 12, 30); time = v.toTime(); break;
        case QMetaType::QDateTime: {
            const QDateTime dt = v.toDateTime();
            date = dt.date();
            time = dt.time();
            break;
        }
        default:
            // Texts are handed to the server, which knows its own formats.
            return false;
        }
        if (!date.isValid() || !time.isValid())
            throw EConvertError(QStringLiteral("Invalid date and time in parameter '%1'").arg(AParam->GetName()));
        if (ASqlType == SQL_TYPE_DATE) {
            Store<qint32>(AOut, EncodeDate(date));
        } else if (ASqlType == SQL_TYPE_TIME) {
            Store<quint32>(AOut, EncodeTime(time));
        } else {
            // The two halves are copied one by one, days first, at offsets 0 and 4, where
            // AsDateTime reads them back.
            AOut.resize(8);
            const qint32 days = EncodeDate(date);
            const quint32 fractions = EncodeTime(time);
            std::memcpy(AOut.data(), &days, 4);
            std::memcpy(AOut.data() + 4, &fractions, 4);
        }
        return true;
    }
    case SQL_BOOLEAN: {
        bool b;
        // Text goes through the parameter's own rule for booleans, because QVariant::toBool takes
        // nearly every text that is not empty, "0" or "false" as true.
        if (v.typeId() == QMetaType::QString)
            b = AParam->GetAsBoolean();
        else
            b = v.toBool();
        AOut.resize(1);
        AOut[0] = b ? 1 : 0;
        return true;
    }
    default: return false;
    }
}

// The text form of a parameter. Byte arrays go out unchanged, and other texts as UTF-8. A date and
// time that is not valid gives no bytes at all.
QByteArray ParamText(const TIBCParam* AParam)
{
    const QVariant v = AParam->GetValue();
    switch (v.typeId()) {
    case QMetaType::QByteArray: return v.toByteArray();
    case QMetaType::Bool: return v.toBool() ? QByteArrayLiteral("TRUE") : QByteArrayLiteral("FALSE");
    case QMetaType::QDateTime: return DateTimeText(v.toDateTime()).toUtf8();
    case QMetaType::QDate: return FormatDate(v.toDate()).toUtf8();
    case QMetaType::QTime: {
        char buf[16];
        // The milliseconds are written even when they are 0, unlike in TimeText.
        return QByteArray(buf, PutTime(buf, v.toTime(), true));
    }
    // 17 significant digits are enough to get the same double back from its text; AssignString
    // shows only 15.
    case QMetaType::Double: return QByteArray::number(v.toDouble(), 'g', 17);
    default: return v.toString().toUtf8();
    }
}

QString DefaultExpressionOf(const QString& ADefaultSource)
{
    QString s = ADefaultSource.trimmed();
    // The character after the word has to be a space, a quote or a bracket, so that a longer name
    // such as DEFAULTS is left whole: "default(0)" gives "(0)", and the word alone gives an empty
    // text. s[7] is read only after the size is known not to be 7, so it exists.
    if (s.startsWith(QLatin1String("DEFAULT"), Qt::CaseInsensitive) &&
        (s.size() == 7 || s[7].isSpace() || s[7] == QLatin1Char('\'') || s[7] == QLatin1Char('(')))
        s = s.mid(7).trimmed();
    return s;
}

}  // namespace ibcvalues
