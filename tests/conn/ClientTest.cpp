// Client library loading, the driver error and the handle owners, without a
// server.

#include "driver/FbClient.h"
#include "driver/FbHandles.h"
#include "driver/IBCError.h"
#include "driver/IBCValues.h"
#include "support/TestServer.h"
#include "support/QtPrint.h"

#include <QFileInfo>
#include <gtest/gtest.h>

// Load reports through its second argument the path it opened, link name included, while
// GetRealPath gives the file behind the link. Sharing therefore goes by the resolved file: the two
// reported paths differ and the client object is still the same. Both links have to be present in
// the program folder.
TEST(FbClient, LoadsFromTheProgramFolderAndSharesOneInstancePerFile)
{
    QString loaded25, loaded30;
    auto a = TFbClient::Load(QStringLiteral("fbclient25.dll"), &loaded25);
    auto b = TFbClient::Load(QStringLiteral("fbclient30.dll"), &loaded30);
    EXPECT_EQ(loaded30, zuntest::BinDir() + QStringLiteral("/fbclient30.dll"));
    EXPECT_EQ(loaded25, zuntest::BinDir() + QStringLiteral("/fbclient25.dll"));
    // Both names are links to the same file: one loaded instance.
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a->GetRealPath(), QFileInfo(loaded30).canonicalFilePath());
    EXPECT_NE(a->isc_attach_database, nullptr);
    EXPECT_NE(a->isc_get_client_version, nullptr);
    EXPECT_TRUE(a->GetClientVersion().contains(QStringLiteral("Firebird")));
}

// Load has to throw instead of returning a client without its functions. The cases are a file that
// cannot be found, a library that loads but lacks an entry point, and a name made of blanks only.
TEST(FbClient, LibraryThatCannotBeHadGivesTheDriverErrorNamingIt)
{
    struct Case {
        const char* Name;
        const char* MustMention;
    };
    const Case cases[] = {
        {"no-such-client.dll", "no-such-client.dll"},
        // A real library that is not a Firebird client.
        {"libz.so.1", "isc_attach_database"},
        {"   ", "empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            TFbClient::Load(QString::fromLatin1(c.Name));
            // A failure that does not return lets the loop go on to the remaining names.
            ADD_FAILURE() << "loaded";
        } catch (const EIBCError& e) {
            // No call reached a server, so there is no SQL code and no status number, and the text
            // alone has to name the cause.
            EXPECT_EQ(e.GetErrorCode(), 0);
            EXPECT_TRUE(e.GetErrorNumbers().empty());
            EXPECT_TRUE(e.Message().contains(QString::fromLatin1(c.MustMention))) << e.what();
        }
    }
}

TEST(FbClient, CheckPassesSuccessAndWarnings)
{
    auto lib = TFbClient::Load(QStringLiteral("fbclient30.dll"));
    ISC_STATUS ok[ISC_STATUS_LENGTH] = {isc_arg_gds, 0, isc_arg_end};
    EXPECT_NO_THROW(lib->Check(ok));
    // The number after the first isc_arg_gds is still 0, which means success. A check that looked
    // for any non-zero number in the vector would throw here.
    ISC_STATUS warning[ISC_STATUS_LENGTH] = {isc_arg_gds, 0, isc_arg_warning, 335544807L, isc_arg_end};
    EXPECT_NO_THROW(lib->Check(warning));
}

TEST(IBCError, CopiesTheWholeStatusVectorAtOnce)
{
    auto lib = TFbClient::Load(QStringLiteral("fbclient30.dll"));
    // These are writable arrays, not literals, because the vector holds only pointers to them and
    // the catch block overwrites them.
    char constraint[32] = "PK_ACCOUNTS";
    char table[32] = "ACCOUNTS";
    const char detail[] = "Problematic key value is (\"ID\" = 1)";
    // An insert refused by a unique key, as the server reports it.
    ISC_STATUS status[ISC_STATUS_LENGTH] = {
        isc_arg_gds, 335544665L,
        isc_arg_string, reinterpret_cast<ISC_STATUS>(constraint),
        isc_arg_string, reinterpret_cast<ISC_STATUS>(table),
        isc_arg_gds, 335544382L,
        isc_arg_cstring, static_cast<ISC_STATUS>(sizeof(detail) - 1), reinterpret_cast<ISC_STATUS>(detail),
        isc_arg_warning, 335544807L,
        isc_arg_end,
    };
    try {
        lib->Check(status);
        FAIL() << "no error";
    } catch (const EIBCError& e) {
        // The client's own texts are overwritten after the error was made.
        std::fill(std::begin(constraint), std::end(constraint), 'X');
        // The fills also remove the closing nulls, so an error that had kept the pointers would
        // read past the buffers.
        std::fill(std::begin(table), std::end(table), 'Y');
        EXPECT_EQ(e.GetErrorCode(), -803);
        EXPECT_EQ(e.GetErrorNumber(), 335544665L);
        EXPECT_EQ(e.GetErrorNumbers(), (std::vector<ISC_STATUS>{335544665L, 335544382L}));
        EXPECT_TRUE(e.HasErrorNumber(335544382L));
        EXPECT_FALSE(e.HasErrorNumber(335544807L));
        const QStringList lines = e.Message().split(QLatin1Char('\n'));
        // This one stops the test, since lines[0] below needs a line to exist.
        ASSERT_GE(lines.size(), 2) << e.what();
        EXPECT_TRUE(lines[0].contains(QStringLiteral("PK_ACCOUNTS"))) << e.what();
        EXPECT_TRUE(lines[0].contains(QStringLiteral("ACCOUNTS"))) << e.what();
        EXPECT_TRUE(e.Message().contains(QString::fromLatin1(detail))) << e.what();

        // An interpretation made from the copy later gives the same text.
        const auto rebuilt = EIBCError::BuildStatus(e.GetStatusItems());
        // If the items held pointers instead of copied texts, this second message would show the X
        // and Y filling.
        EIBCError again(*lib, rebuilt.data());
        EXPECT_EQ(again.Message(), e.Message());
    }
}

TEST(IBCError, StopsAtTheEndOfAVectorWithoutEndMark)
{
    // With the usual length of 20 the loop writes 10 pairs into indexes 0 to 19, leaving no room
    // for isc_arg_end. CopyStatus must stop at the array's length, because a search for the mark
    // alone would run past it.
    ISC_STATUS status[ISC_STATUS_LENGTH];
    for (int i = 0; i < ISC_STATUS_LENGTH; i += 2) {
        status[i] = isc_arg_gds;
        status[i + 1] = 335544344L;
    }
    const auto items = EIBCError::CopyStatus(status);
    EXPECT_EQ(items.size(), static_cast<size_t>(ISC_STATUS_LENGTH / 2));
}

TEST(IBCError, DecodesTextsAsUtf8ElseLatin1)
{
    // The literal is split before the last letter because a hex escape takes every hex digit that
    // follows, and "a" is one.
    EXPECT_EQ(ibcvalues::DecodeText(QByteArray("Contrase\xc3\xb1" "a")), QStringLiteral("Contraseña"));
    // A lone F1 byte followed by "a" is not valid UTF-8, so the text is read as Latin-1, where F1
    // is the same letter.
    EXPECT_EQ(ibcvalues::DecodeText(QByteArray("Contrase\xf1" "a")), QStringLiteral("Contraseña"));
}

TEST(FbClient, CallRaisesTheDriverErrorOfAFailedCall)
{
    auto lib = TFbClient::Load(QStringLiteral("fbclient30.dll"));
    isc_stmt_handle unknown = 0x7ffe1234;
    try {
        // The status vector is not among the arguments: Call supplies it and raises what it
        // reports.
        lib->Call(lib->isc_dsql_free_statement, &unknown, DSQL_drop);
        ADD_FAILURE() << "no error";
    } catch (const EIBCError& e) {
        EXPECT_TRUE(e.HasErrorNumber(isc_bad_stmt_handle)) << e.what();
        EXPECT_NE(e.GetErrorCode(), 0);
    }
}

namespace {

// A handle value the client does not know: its free fails, as it does after
// a detach or once the server is gone.
constexpr FB_API_HANDLE KUnknownHandle = 0x7ffe1234;

// An owner frees its handle once, by its kind's call, and swallows the
// failure; a moved-from owner frees nothing, and Forget makes no call.
template <typename TOwner>
void ExpectOwnerFreesOnce(const std::shared_ptr<TFbClient>& ALib, quint64 TFbClient::TCallCounts::*AKind)
{
    // The counter is chosen by a pointer to member, so one template serves all four owners. It
    // rises for failed calls too, which is what lets an unknown handle stand for a real one.
    const auto calls = [&] { return ALib->GetCallCounts().*AKind; };
    const quint64 before = calls();
    {
        TOwner owner(ALib, KUnknownHandle);
        TOwner moved(std::move(owner));
        EXPECT_FALSE(owner);
        TOwner assigned;
        assigned = std::move(moved);
        EXPECT_FALSE(moved);
        ASSERT_TRUE(assigned);
        EXPECT_EQ(*assigned.Get(), KUnknownHandle);
        EXPECT_EQ(assigned.GetClient(), ALib);
        // Two moves have passed the handle on and no call was made.
        EXPECT_EQ(calls(), before);
    }
    // Three owners left the scope but only the last one held a handle, hence a single call.
    EXPECT_EQ(calls(), before + 1);

    TOwner owner(ALib, KUnknownHandle);
    owner.Free();
    EXPECT_EQ(calls(), before + 2);
    EXPECT_FALSE(owner);
    EXPECT_EQ(owner.GetClient(), nullptr);  // the library is let go
    // The first Free emptied the owner, so the second finds nothing to free.
    owner.Free();
    EXPECT_EQ(calls(), before + 2);

    {
        TOwner forgotten(ALib, KUnknownHandle);
        forgotten.Forget();
        EXPECT_EQ(forgotten.GetClient(), nullptr);
        TOwner target(ALib, KUnknownHandle);
        target = TOwner(ALib, KUnknownHandle + 1);  // frees the handle it had
        EXPECT_EQ(calls(), before + 3);
        EXPECT_EQ(*target.Get(), KUnknownHandle + 1);
    }
    // Only target made a call at the end of the scope; the forgotten handle was dropped uncounted.
    EXPECT_EQ(calls(), before + 4);
}

}  // namespace

TEST(FbHandles, EachKindFreesOnceByItsOwnCallAndSwallowsAFailure)
{
    auto lib = TFbClient::Load(QStringLiteral("fbclient30.dll"));
    using TCounts = TFbClient::TCallCounts;
    const TCounts before = lib->GetCallCounts();
    {
        SCOPED_TRACE("attachment");
        ExpectOwnerFreesOnce<TAttachmentHandle>(lib, &TCounts::Attach);
    }
    {
        SCOPED_TRACE("transaction");
        ExpectOwnerFreesOnce<TTransactionHandle>(lib, &TCounts::Transaction);
    }
    {
        SCOPED_TRACE("statement");
        ExpectOwnerFreesOnce<TStatementHandle>(lib, &TCounts::Free);
    }
    {
        SCOPED_TRACE("BLOB");
        ExpectOwnerFreesOnce<TBlobHandle>(lib, &TCounts::Blob);
    }
    // Each kind's frees went to its own call only.
    const TCounts after = lib->GetCallCounts();
    // Four per kind: the end of the first scope, the explicit Free, the handle replaced by
    // assignment, and the end of the last scope.
    EXPECT_EQ(after.Attach - before.Attach, 4u);
    EXPECT_EQ(after.Transaction - before.Transaction, 4u);
    EXPECT_EQ(after.Free - before.Free, 4u);
    EXPECT_EQ(after.Blob - before.Blob, 4u);
    // 4 kinds times 4 calls give 16, so no other counter in this sum has moved.
    EXPECT_EQ(after.NonFetch() - before.NonFetch(), 16u);
}
