// The layer's parameter collection and parameters, without a server.

#include "dataaccess/DAIBCDataSet.h"
#include "dataaccess/DAIBCParams.h"
#include "rtl/Exceptions.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QObject>

namespace {

// A stream that claims more bytes than it can deliver.
class ShortStream : public QIODevice {
public:
    // Opens itself, so a test can pass it on directly. With three bytes of data and a claim of 10,
    // a large enough read gets the three bytes and the next one gets -1.
    explicit ShortStream(QByteArray AData, qint64 AClaimed) : FData(std::move(AData)), FClaimed(AClaimed)
    {
        open(QIODevice::ReadOnly);
    }
    qint64 size() const override { return FClaimed; }
    // Random access makes QIODevice keep a position, on which readData relies; for a sequential
    // device pos() stays 0 and the same bytes would be delivered again.
    bool isSequential() const override { return false; }

protected:
    qint64 readData(char* AData, qint64 AMax) override
    {
        const qint64 left = FData.size() - pos();
        if (left <= 0)
            return -1;
        const qint64 n = std::min(left, AMax);
        std::memcpy(AData, FData.constData() + pos(), static_cast<size_t>(n));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray FData;
    qint64 FClaimed;
};

// Owner is declared first because members are initialised in that order and Params is given its
// address.
struct Collection {
    QObject Owner;
    TzunDAParams* Params = new TzunDAParams(&Owner);
};

}  // namespace

// The casts check the runtime class: items must be TzunDAParam whether they come from Add or from
// parsing a statement.
TEST(Params, NewCollectionAndItemClass)
{
    Collection c;
    EXPECT_EQ(c.Params->GetCount(), 0);
    EXPECT_EQ(c.Params->GetOwner(), &c.Owner);
    EXPECT_TRUE(c.Params->GetNeedsUpdateItem());
    EXPECT_EQ(c.Params->GetParamsChangeType(), TParamsChangeType::ctGenerated);
    EXPECT_NE(dynamic_cast<TzunDAParam*>(c.Params->Add()), nullptr);
    c.Params->ParseSQL(QStringLiteral("select :A from T"), true);
    EXPECT_NE(dynamic_cast<TzunDAParam*>(c.Params->GetParam(0)), nullptr);
    // The statement object's factory makes such a collection too.
    TzunDASQL sql;
    sql.GetSQL()->Add(QStringLiteral("select :X from T"));
    // The qualified name calls the base class's GetParams, past any override, so the cast shows
    // what the collection really is and not what a derived return type promises.
    ASSERT_NE(dynamic_cast<TzunDAParams*>(sql.TIBCSQL::GetParams()), nullptr);
    EXPECT_EQ(sql.GetParams()->GetOwner(), &sql);
    // The statement says :X and the lookup says x. Setting the text is enough to make the
    // parameter; no separate parse is called.
    EXPECT_NE(dynamic_cast<TzunDAParam*>(sql.ParamByName(QStringLiteral("x"))), nullptr);
}

// Each placeholder gets its own parameter, so the text yields three: the unnamed one, ID and id.
// The last two count as one name, and lookups settle on the earlier.
TEST(Params, LookupsByNameIgnoreCaseAndGiveTheFirst)
{
    Collection c;
    c.Params->ParseSQL(QStringLiteral("select ? from T where ID = :ID or ID = :id"), true);
    ASSERT_EQ(c.Params->GetCount(), 3);
    TzunDAParam* unnamed = c.Params->GetItem(0);
    TIBCParam* first = c.Params->GetParam(1);
    EXPECT_EQ(unnamed, c.Params->GetParam(0));
    EXPECT_EQ(c.Params->FindParam(QStringLiteral("Id")), first);
    EXPECT_EQ(c.Params->ParamByName(QStringLiteral("iD")), first);
    // Position 2 holds the parameter of :id, yet GetItem and GetVar return the one at position 1.
    // GetParam is used above to reach a parameter strictly by position.
    EXPECT_EQ(c.Params->GetItem(2), first);
    EXPECT_EQ(c.Params->GetVar(2), first);
    EXPECT_EQ(c.Params->GetByName(QStringLiteral("ID")), first);
    EXPECT_EQ(c.Params->FindParam(QStringLiteral("NONE")), nullptr);
    // The plus turns each lambda into a plain function pointer; without it the two would have
    // different types and could not share one list.
    for (auto lookup : {+[](TzunDAParams* p) { p->ParamByName(QStringLiteral("Missing")); },
                        +[](TzunDAParams* p) { p->GetByName(QStringLiteral("Missing")); }}) {
        try {
            lookup(c.Params);
            ADD_FAILURE() << "a missing parameter was found";
        } catch (const EDatabaseError& e) {
            // The message repeats the name as the caller spelled it.
            EXPECT_EQ(e.Message(), QStringLiteral("Parameter 'Missing' not found"));
        }
    }
}

// A write by position copies value and type into the parameter already there. Pointers to it
// therefore stay valid, and the source remains outside the collection.
TEST(Params, ItemWritesCopyAndPositionsOutsideFail)
{
    Collection c;
    c.Params->ParseSQL(QStringLiteral(":A, :B"), true);
    TzunDAParam source;
    source.SetName(QStringLiteral("S"));
    source.SetAsInteger(42);
    TIBCParam* target = c.Params->GetParam(1);
    c.Params->SetItem(1, &source);
    EXPECT_EQ(c.Params->GetParam(1), target);
    EXPECT_EQ(target->GetAsInteger(), 42);
    EXPECT_EQ(target->GetDataType(), TFieldType::ftInteger);
    EXPECT_EQ(c.Params->GetCount(), 2);
    // Changing the source afterwards shows that the two share nothing: the target keeps 42.
    source.SetAsInteger(7);
    EXPECT_EQ(target->GetAsInteger(), 42);
    EXPECT_EQ(source.GetCollection(), nullptr);

    // With two parameters the valid positions are 0 and 1, so these are the nearest ones outside
    // on either side.
    for (int bad : {-1, 2}) {
        EXPECT_THROW(c.Params->GetItem(bad), EArgumentOutOfRangeException);
        EXPECT_THROW(c.Params->SetVar(bad, &source), EArgumentOutOfRangeException);
    }
    EXPECT_EQ(c.Params->GetCount(), 2);
    EXPECT_EQ(c.Params->GetParam(0)->GetName(), QStringLiteral("A"));
}

// Values follow the name and not the position: B moves from 1 to 0 and keeps its text, A
// disappears, and the new C starts as null.
TEST(Params, ReparsingKeepsValuesOfSurvivingNames)
{
    Collection c;
    c.Params->ParseSQL(QStringLiteral(":A, :B"), true);
    c.Params->ParamByName(QStringLiteral("B"))->SetAsString(QStringLiteral("kept"));
    c.Params->ParseSQL(QStringLiteral(":B, :C"), true);
    ASSERT_EQ(c.Params->GetCount(), 2);
    EXPECT_EQ(c.Params->GetParam(0)->GetAsString(), QStringLiteral("kept"));
    EXPECT_TRUE(c.Params->GetParam(1)->GetIsNull());
}

TEST(Params, VariantAndValueAreOne)
{
    TzunDAParam p;
    p.SetAsVariant(QVariant(3.5));
    EXPECT_EQ(p.GetValue(), QVariant(3.5));
    EXPECT_EQ(p.GetDataType(), TFieldType::ftFloat);
    p.SetValue(QStringLiteral("x"));
    EXPECT_EQ(p.GetAsVariant(), QVariant(QStringLiteral("x")));
    // An invalid QVariant stands for null, so it clears the text set just before.
    p.SetAsVariant(QVariant());
    EXPECT_TRUE(p.GetIsNull());
}

TEST(Params, BlobThroughStreams)
{
    // The length is given because the data starts with a zero byte, at which a C string would end.
    const QByteArray bytes("\x00\x01zun\xff", 6);
    QByteArray sourceData = bytes;
    QBuffer source(&sourceData);
    source.open(QIODevice::ReadOnly);
    source.seek(source.size());  // read from the beginning whatever the position

    TzunDAParam p;
    p.LoadFromStream(&source);
    EXPECT_EQ(p.GetDataType(), TFieldType::ftBlob);
    EXPECT_TRUE(source.atEnd());
    EXPECT_EQ(p.GetAsBytes(), bytes);
    // As text one 8-bit character per byte, none lost.
    EXPECT_EQ(p.GetAsString(), QString::fromLatin1(bytes));

    // Longer than the six bytes to be saved, so the comparison below fails if old content is left
    // behind the new.
    QByteArray targetData(100, 'x');
    QBuffer target(&targetData);
    target.open(QIODevice::ReadWrite);
    p.SaveToStream(&target);
    EXPECT_EQ(targetData, bytes);
    EXPECT_EQ(target.pos(), bytes.size());

    // An empty stream gives an empty value, which is distinct from null.
    QByteArray none;
    QBuffer empty(&none);
    empty.open(QIODevice::ReadOnly);
    p.LoadFromStream(&empty);
    EXPECT_FALSE(p.GetIsNull());
    EXPECT_EQ(p.GetAsBytes(), QByteArray());

    // A parameter that is already a memo keeps that type on loading, and its bytes are decoded as
    // UTF-8: six bytes become the five characters of "línea". The untyped parameter above became a
    // blob instead.
    TzunDAParam memo;
    memo.SetAsMemo(QStringLiteral("antes"));
    QByteArray text("línea");
    QBuffer textStream(&text);
    textStream.open(QIODevice::ReadOnly);
    memo.LoadFromStream(&textStream);
    EXPECT_EQ(memo.GetDataType(), TFieldType::ftMemo);
    EXPECT_EQ(memo.GetAsString(), QString::fromUtf8("línea"));
}

// A load must read everything before it touches the parameter. Here 10 bytes are claimed and three
// arrive, so type, null state and old value have to survive the exception.
TEST(Params, FailedLoadLeavesTheParameterAsItWas)
{
    TzunDAParam untyped;
    ShortStream broken(QByteArray("abc"), 10);
    EXPECT_THROW(untyped.LoadFromStream(&broken), EReadError);
    EXPECT_EQ(untyped.GetDataType(), TFieldType::ftUnknown);
    EXPECT_TRUE(untyped.GetIsNull());

    TzunDAParam blob;
    blob.SetAsBlob(QByteArray("old"));
    ShortStream broken2(QByteArray("new"), 10);
    EXPECT_THROW(blob.LoadFromStream(&broken2), EReadError);
    EXPECT_EQ(blob.GetAsBytes(), QByteArray("old"));

    // An integer parameter does not accept a stream even when the stream itself is sound, and the
    // error is a database error, not a read error.
    TzunDAParam number;
    number.SetAsInteger(5);
    QByteArray data("x");
    QBuffer ok(&data);
    ok.open(QIODevice::ReadOnly);
    EXPECT_THROW(number.LoadFromStream(&ok), EDatabaseError);
    EXPECT_EQ(number.GetAsInteger(), 5);
}
