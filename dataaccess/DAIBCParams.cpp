/*
 * Moves BLOB parameter contents to and from streams and makes the parameter list hold the layer's
 * own parameter class, so that lookups can return it without a checked cast.
 */
#include "dataaccess/DAIBCParams.h"

#include "rtl/Exceptions.h"

#include <QBuffer>
#include <QIODevice>

namespace {

QString NotABlobText(const TIBCParam& AParam)
{
    return QStringLiteral("Parameter '%1' is not a BLOB parameter").arg(AParam.GetName());
}

}  // namespace

void TzunDAParam::LoadFromStream(QIODevice* value)
{
    if (!value)
        throw EReadError(QStringLiteral("Stream read error"));
    // The whole source is copied before the parameter is touched.
    QByteArray copy;
    // The buffer works directly on copy, so the bytes read into copy below are the ones it later
    // hands to the BLOB.
    QBuffer temp(&copy);
    temp.open(QIODevice::ReadWrite);
    // A seekable source is read from its start, wherever it stood; a sequential one gives what is
    // left in it.
    if (!value->isSequential())
        value->seek(0);
    const qint64 size = value->isSequential() ? -1 : value->size();
    if (size >= 0) {
        copy.resize(size);
        qint64 done = 0;
        while (done < size) {
            // One read may return less than asked: 10 bytes can arrive as 6 and then 4. A source
            // that ends early raises the error with the parameter still unchanged.
            const qint64 n = value->read(copy.data() + done, size - done);
            if (n <= 0)
                throw EReadError(QStringLiteral("Stream read error"));
            done += n;
        }
    } else {
        copy = value->readAll();
    }
    // A parameter with no type yet passes this test; one already typed as something else is
    // refused.
    if (GetDataType() != TFieldType::ftUnknown && !GetAsIbBlob())
        throw EDatabaseError(NotABlobText(*this));
    TIBCBlob* blob = GetAsIbBlob();
    temp.seek(0);
    blob->LoadFromStream(&temp);
}

void TzunDAParam::SaveToStream(QIODevice* value)
{
    TIBCBlob* blob = GetAsIbBlob();
    if (!blob)
        throw EDatabaseError(NotABlobText(*this));
    blob->SaveToStream(value);
}

TzunDAParams::TzunDAParams(QObject* AOwner) : TDAParams(AOwner)
{
    // Items made by this factory are TzunDAParam objects, which the static_casts below depend on.
    SetItemFactory([] { return std::make_unique<TzunDAParam>(); });
    SetNeedsUpdateItem(true);
}

TzunDAParam* TzunDAParams::ParamByName(const QString& Value) const
{
    return static_cast<TzunDAParam*>(TDAParams::ParamByName(Value));
}

TzunDAParam* TzunDAParams::FindParam(const QString& Value) const
{
    return static_cast<TzunDAParam*>(TDAParams::FindParam(Value));
}

TzunDAParam* TzunDAParams::GetItem(int Index) const
{
    return static_cast<TzunDAParam*>(TDAParams::GetItem(Index));
}

void TzunDAParams::SetItem(int Index, const TzunDAParam* Value)
{
    TDAParams::SetItem(Index, Value);
}

void TzunDAParams::SetByName(const QString& name, const TzunDAParam* Value)
{
    TzunDAParam* p = ParamByName(name);
    // A null Value leaves the parameter as it was, though the name is still looked up.
    if (Value)
        p->Assign(*Value);
}
