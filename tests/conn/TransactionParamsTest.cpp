// Parameter blocks (transaction and attachment) and database information
// answers, without a server.

#include "dataaccess/DAIBCDatabase.h"
#include "driver/IBCConnection.h"
#include "driver/IBCTransaction.h"
#include "rtl/Exceptions.h"

#include <gtest/gtest.h>
#include "support/QtPrint.h"

namespace {

// Takes ints so that isc_ constants, characters and values such as 0xff can stand in one list
// without narrowing errors. Each value is cut to a single byte.
QByteArray Bytes(std::initializer_list<int> AValues)
{
    QByteArray b;
    for (int v : AValues)
        b.append(char(v));
    return b;
}

// One row of the table below: the level and the lines go in, and the block must match Expected
// byte for byte, order included.
struct TpbCase {
    TIBCIsolationLevel Level;
    QStringList Lines;
    QByteArray Expected;
};

// Short case names for CTest: the level and the lines.
void PrintTo(const TpbCase& c, std::ostream* os)
{
    *os << "level " << int(c.Level) << " lines '" << c.Lines.join(QLatin1Char(',')).toStdString() << "'";
}

class TransactionBlock : public ::testing::TestWithParam<TpbCase> {};

TEST_P(TransactionBlock, MapsLevelAndLines)
{
    const TpbCase& c = GetParam();
    // Compared as hex text, so that a failure prints readable bytes.
    EXPECT_EQ(TIBCTransaction::BuildTPB(c.Level, c.Lines).toHex(' '), c.Expected.toHex(' '));
}

const int v3 = isc_tpb_version3, conc = isc_tpb_concurrency, cons = isc_tpb_consistency,
          rc = isc_tpb_read_committed, recv = isc_tpb_rec_version, rd = isc_tpb_read, wr = isc_tpb_write,
          wt = isc_tpb_wait, nw = isc_tpb_nowait;

// Except for iblCustom, a wait mode and an access mode are added at the end when neither the level
// nor the lines gave one: snapshot with isc_tpb_read becomes conc, rd and then the missing wt. A
// lock timeout is written as a length byte of 4 and four bytes, lowest first, so 300 = 1 * 256 +
// 44 gives 0x2c, 1, 0, 0. It doesn't count as a wait mode, so wt still follows. A table name is
// written as its length and its characters.
INSTANTIATE_TEST_SUITE_P(
    Levels, TransactionBlock,
    ::testing::Values(
        TpbCase{iblSnapshot, {}, Bytes({v3, conc, wt, wr})},
        TpbCase{iblReadCommitted, {}, Bytes({v3, rc, recv, wt, wr})},
        TpbCase{iblReadOnlyReadCommitted, {}, Bytes({v3, rc, recv, rd, wt})},
        TpbCase{iblTableStability, {}, Bytes({v3, cons, wt, wr})},
        TpbCase{iblReadOnlyTableStability, {}, Bytes({v3, cons, rd, wt})},
        // custom: the lines alone
        TpbCase{iblCustom, {}, Bytes({v3})},
        TpbCase{iblCustom, {"isc_tpb_concurrency", "nowait"}, Bytes({v3, conc, nw})},
        // the level's own parameters first, the lines after them; the lines
        // decide wait and access mode
        TpbCase{iblReadCommitted, {"nowait"}, Bytes({v3, rc, recv, nw, wr})},
        TpbCase{iblSnapshot, {"isc_tpb_read"}, Bytes({v3, conc, rd, wt})},
        TpbCase{iblSnapshot, {" ISC_TPB_NOWAIT ", "", "Write"}, Bytes({v3, conc, nw, wr})},
        TpbCase{iblReadCommitted, {"lock_timeout=5"}, Bytes({v3, rc, recv, isc_tpb_lock_timeout, 4, 5, 0, 0, 0, wt, wr})},
        TpbCase{iblSnapshot, {"isc_tpb_lock_timeout = 300"}, Bytes({v3, conc, isc_tpb_lock_timeout, 4, 0x2c, 1, 0, 0, wt, wr})},
        TpbCase{iblCustom, {"consistency", "lock_write=T1", "protected"},
                Bytes({v3, cons, isc_tpb_lock_write, 2, 'T', '1', isc_tpb_protected})}),
    [](const auto& i) { return "case" + std::to_string(i.index); });

TEST(TransactionBlockErrors, BadLinesAreRefused)
{
    struct Case {
        const char* Line;
        const char* Message;
    };
    // The messages name the parameter without its isc_tpb_ prefix, and an equals sign with nothing
    // after it counts as no value at all.
    const Case cases[] = {
        {"isc_tpb_sometimes", "Unknown transaction parameter \"sometimes\""},
        {"wait=1", "Transaction parameter \"wait\" takes no value"},
        {"lock_timeout", "Transaction parameter \"lock_timeout\" needs a value"},
        {"lock_timeout=", "Transaction parameter \"lock_timeout\" needs a value"},
        {"lock_read", "Transaction parameter \"lock_read\" needs a value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Line);
        try {
            TIBCTransaction::BuildTPB(iblReadCommitted, {QString::fromUtf8(c.Line)});
            ADD_FAILURE() << "accepted";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), QString::fromUtf8(c.Message));
        }
    }
    // The parameter is known and has a value, so this line fails only when 5s is turned into a
    // number, which raises a different exception class.
    EXPECT_THROW(TIBCTransaction::BuildTPB(iblReadCommitted, {QStringLiteral("lock_timeout=5s")}), EConvertError);
}

TEST(SavepointNames, OnlyIdentifiersPass)
{
    // A plain name starts with a letter and may go on with digits, underscores and dollar signs. A
    // quoted name may hold blanks, and a quote inside it must be doubled.
    for (const char* ok : {"SP1", "sp_1$", "\"Mi punto\"", "\"a\"\"b\""})
        EXPECT_TRUE(TIBCTransaction::IsValidSavepointName(QString::fromUtf8(ok))) << ok;
    // Refused are, among others, a leading digit, text after the name, a single quote mark inside
    // a quoted name, an empty quoted name and a line break.
    for (const char* bad : {"", "1SP", "SP1; DELETE FROM T", "SP 1", "\"a\"b\"", "\"\"", "\"a\nb\"", "SP1--"})
        EXPECT_FALSE(TIBCTransaction::IsValidSavepointName(QString::fromUtf8(bad))) << bad;
}

// --- attachment parameters ---------------------------------------------------

// The clusters of a DPB after its version byte.
std::vector<std::pair<int, QByteArray>> DpbItems(const QByteArray& ADpb)
{
    std::vector<std::pair<int, QByteArray>> items;
    EXPECT_EQ(ADpb.at(0), char(isc_dpb_version1));
    // Each cluster is a code byte, a length byte and the value, so the next one starts 2 + len
    // further on: a two-byte value at position 1 leads to position 5.
    for (qsizetype pos = 1; pos < ADpb.size();) {
        const int code = static_cast<unsigned char>(ADpb[pos]);
        // The cast keeps lengths above 127 positive. As a signed char, 200 would read as -56 and
        // send the position backwards.
        const int len = static_cast<unsigned char>(ADpb[pos + 1]);
        items.emplace_back(code, ADpb.mid(pos + 2, len));
        pos += 2 + len;
    }
    return items;
}

QByteArray DpbValue(const QByteArray& ADpb, int ACode)
{
    // Returns the first match only, so a repeated code goes unnoticed here.
    for (const auto& [code, value] : DpbItems(ADpb))
        if (code == ACode)
            return value;
    // A marker instead of an empty result, because a parameter may be present with an empty value
    // and the tests must tell the two apart.
    return QByteArrayLiteral("<absent>");
}

TEST(AttachmentBlock, CarriesUserPasswordCharsetAndParamLines)
{
    TIBCConnection c;
    // Quotes and a letter outside ASCII show that the name goes into the block as plain UTF-8,
    // with nothing escaped or stripped.
    c.SetUsername(QStringLiteral("O'Brien \"x\" ñ"));
    c.SetPassword(QStringLiteral("pä"));
    QByteArray dpb = c.BuildDPB();
    EXPECT_EQ(DpbValue(dpb, isc_dpb_user_name), QStringLiteral("O'Brien \"x\" ñ").toUtf8());
    EXPECT_EQ(DpbValue(dpb, isc_dpb_password), QStringLiteral("pä").toUtf8());
    EXPECT_EQ(DpbValue(dpb, isc_dpb_lc_ctype), QByteArray("UTF8"));
    // The parameter must be there with an empty value; if it were missing, the marker text would
    // come back.
    EXPECT_EQ(DpbValue(dpb, isc_dpb_utf8_filename), QByteArray());

    c.GetParams()->Add(QStringLiteral("isc_dpb_sql_role_name=RDB$ADMIN"));
    // A line wins over the property of the same meaning, so OTHER replaces the name set above.
    c.GetParams()->Add(QStringLiteral("user_name=OTHER"));
    c.GetParams()->Add(QStringLiteral("num_buffers=300"));
    dpb = c.BuildDPB();
    EXPECT_EQ(DpbValue(dpb, isc_dpb_sql_role_name), QByteArray("RDB$ADMIN"));
    EXPECT_EQ(DpbValue(dpb, isc_dpb_user_name), QByteArray("OTHER"));
    EXPECT_EQ(DpbValue(dpb, isc_dpb_num_buffers), Bytes({0x2c, 1, 0, 0}));
    // Counts the clusters because DpbValue would not show a second user name behind the first.
    int userNames = 0;
    for (const auto& item : DpbItems(dpb))
        userNames += item.first == isc_dpb_user_name;
    EXPECT_EQ(userNames, 1);
}

TEST(AttachmentBlock, EmptyUserAndPasswordAreLeftOut)
{
    TIBCConnection c;
    const QByteArray dpb = c.BuildDPB();
    EXPECT_EQ(DpbValue(dpb, isc_dpb_user_name), QByteArray("<absent>"));
    EXPECT_EQ(DpbValue(dpb, isc_dpb_password), QByteArray("<absent>"));
    c.SetUsername(QStringLiteral("SYSDBA"));
    // Once a user name is set, the password is sent even when empty, so the value is an empty text
    // and no longer the marker.
    EXPECT_EQ(DpbValue(c.BuildDPB(), isc_dpb_password), QByteArray());
}

TEST(AttachmentBlock, BadParamLinesAreRefused)
{
    // The first line has an unknown name, the second a known one with a value that isn't a number.
    for (const char* line : {"no_such_thing=1", "num_buffers=many"}) {
        SCOPED_TRACE(line);
        TIBCConnection c;
        c.GetParams()->Add(QString::fromUtf8(line));
        EXPECT_ANY_THROW(c.BuildDPB());
    }
    TIBCConnection c;
    // A cluster's length is a single byte and can't exceed 255, so 300 characters must be refused
    // rather than cut or wrapped around.
    c.SetUsername(QString(300, QLatin1Char('u')));
    EXPECT_THROW(c.BuildDPB(), EDatabaseError);
}

// --- database information answers --------------------------------------------

TEST(InfoBuffer, WalksClustersWithBoundsChecks)
{
    // Starts as true, so the check below passes only if ParseInfo really writes false.
    bool truncated = true;
    auto clusters = TIBCDatabaseInfo::ParseInfo(
        Bytes({isc_info_ods_version, 4, 0, 12, 0, 0, 0, isc_info_user_names, 3, 0, 2, 'A', 'B', isc_info_end, 0, 0}),
        &truncated);
    EXPECT_FALSE(truncated);
    // Each cluster is an item byte, a two-byte length with the low byte first, and the data: 4, 0
    // announces the four bytes 12, 0, 0, 0, which read as 12. The zeros after isc_info_end are
    // padding and add no cluster.
    ASSERT_EQ(clusters.size(), 2u);
    EXPECT_EQ(clusters[0].Item, isc_info_ods_version);
    EXPECT_EQ(TIBCDatabaseInfo::ParseInteger(clusters[0].Data), 12);
    EXPECT_EQ(clusters[1].Data, Bytes({2, 'A', 'B'}));

    // The server says the buffer was too small.
    clusters = TIBCDatabaseInfo::ParseInfo(Bytes({isc_info_user_names, 2, 0, 1, 'A', isc_info_truncated}), &truncated);
    EXPECT_TRUE(truncated);
    // What was read in full before the marker is kept, so a caller must look at the flag to know
    // that the list is incomplete.
    EXPECT_EQ(clusters.size(), 1u);

    // A cluster that claims more bytes than the buffer holds.
    clusters = TIBCDatabaseInfo::ParseInfo(Bytes({isc_info_user_names, 40, 0, 1, 'A'}), &truncated);
    EXPECT_TRUE(truncated);
    // The length says 40 but two bytes follow, so the cluster is dropped whole instead of being
    // returned in part.
    EXPECT_TRUE(clusters.empty());
    // Here the buffer ends inside the two-byte length itself.
    clusters = TIBCDatabaseInfo::ParseInfo(Bytes({isc_info_user_names, 1}), &truncated);
    EXPECT_TRUE(truncated);
    EXPECT_TRUE(clusters.empty());
}

TEST(InfoBuffer, TextsAndIntegersStayInsideTheirCluster)
{
    // The first byte announces two texts. The length 3 takes abc, and the length 9 finds only x
    // and y left.
    const auto texts = TIBCDatabaseInfo::ParseTexts(Bytes({2, 3, 'a', 'b', 'c', 9, 'x', 'y'}));
    ASSERT_EQ(texts.size(), 2);
    EXPECT_EQ(texts[0], QByteArray("abc"));
    EXPECT_EQ(texts[1], QByteArray("xy"));  // cut at the cluster's end
    EXPECT_TRUE(TIBCDatabaseInfo::ParseTexts(QByteArray()).isEmpty());
    // Five texts are announced but one is there, so the walk ends with the data and not with the
    // count.
    EXPECT_EQ(TIBCDatabaseInfo::ParseTexts(Bytes({5, 1, 'a'})).size(), 1);

    // Integers are signed with the low byte first, in whatever length arrives: two 0xff bytes give
    // -1, and 0x00, 0x01 gives 1 * 256. No bytes give 0.
    EXPECT_EQ(TIBCDatabaseInfo::ParseInteger(Bytes({0xff, 0xff})), -1);
    EXPECT_EQ(TIBCDatabaseInfo::ParseInteger(Bytes({0x00, 0x01})), 256);
    EXPECT_EQ(TIBCDatabaseInfo::ParseInteger(QByteArray()), 0);
}

}  // namespace
