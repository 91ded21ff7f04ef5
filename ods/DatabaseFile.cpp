/*
 * Opens a database file and turns the records of its relations into values with text. Both ways
 * in, a file name or an image in memory, build one TImpl, whose constructor reads the header and
 * then joins the page, record, transaction, catalogue and blob readers. VisitRows is the path the
 * rows take: it resolves the field names in the catalogue, works out how much of each record is
 * needed, plans each record format once and fills one reused row for the visitor. ReadRows
 * collects what VisitRows hands out. Failures found here go through TImpl::Fail, with a page where
 * one is known.
 */
#include "ods/DatabaseFile.h"

#include "ods/Blobs.h"
#include "ods/Catalogue.h"
#include "ods/PageSource.h"
#include "ods/RecordReader.h"
#include "ods/TransactionInventory.h"
#include "ods/Types.h"
#include "ods/ValueText.h"

#include <QCoreApplication>
#include <algorithm>
#include <map>

namespace ods {

// The seams of one open file, in the order each needs the one before.
struct TDatabaseFile::TImpl {
    // Members are destroyed in reverse order, so the source, declared first, outlives the readers
    // built on it.
    std::unique_ptr<TPageSource> Source;
    TDatabaseHeader Header;
    std::unique_ptr<TRecordReader> Records;
    std::unique_ptr<TTransactionInventory> Inventory;
    std::unique_ptr<TCatalogue> Catalogue;
    std::unique_ptr<TBlobReader> Blobs;

    explicit TImpl(std::unique_ptr<TPageSource> source);

    [[noreturn]] void Fail(std::optional<uint32_t> page, const QString& what) const { Source->Fail(page, what); }
    // The value of a stored field of a record, into out.
    void Stored(const TRecordImage& row, const TFieldDesc& desc, const TFieldInfo& field, TValue& out) const;
    // A value of a field's descriptor at value (not NULL), into out.
    void Value(const TFieldDesc& desc, const char* value, const TFieldInfo& field, uint32_t page, int line,
               TValue& out) const;
    // The value of a field a record's format lacks: the default the current
    // format keeps for it (ODS 12), else NULL.
    TValue Missing(const TRelation& relation, const TFieldInfo& field) const;
};

TDatabaseFile::TImpl::TImpl(std::unique_ptr<TPageSource> source) : Source(std::move(source))
{
    // The header is read before the rest because its version, its page count per pointer and its
    // transaction bounds are arguments of the readers built next.
    Header = ReadHeader(*Source);
    Records = std::make_unique<TRecordReader>(*Source, Header.Major, Header.DataPagesPerPointer);
    Inventory = std::make_unique<TTransactionInventory>(*Source, Header.OldestTransaction, Header.NextTransaction);
    Catalogue = std::make_unique<TCatalogue>(*Source, Header, *Records);
    // The inventory goes to ReadPages as an argument and to the record reader only afterwards, so
    // Records has not been given one while ReadPages runs.
    Catalogue->ReadPages(*Inventory);
    Records->SetInventory(Inventory.get());
    // The callback keeps a plain pointer, not a copy. It stays good because Catalogue is declared
    // before Blobs and is therefore destroyed after it.
    const TCatalogue* catalogue = Catalogue.get();
    Blobs = std::make_unique<TBlobReader>(
        *Source, *Records, Header.Major, Header.DataPagesPerPointer,
        [catalogue](int relationId, uint32_t sequence) { return catalogue->PointerPage(relationId, sequence); });
    // The catalogue and the blob reader refer to each other, so one of the two links can only be
    // set once both exist.
    Catalogue->SetBlobs(Blobs.get());
}

void TDatabaseFile::TImpl::Value(const TFieldDesc& desc, const char* value, const TFieldInfo& field, uint32_t page,
                                 int line, TValue& out) const
{
    // VisitRows reuses its row, so out may still hold the previous record's value: the flags and
    // Stored are reset along with the text.
    auto fixed = [&](QString text) {
        out.Null = false;
        out.Valid = true;
        out.Stored.clear();
        out.Text = std::move(text);
    };
    // Either sign is enough, the metadata's flag or the descriptor's type. Tested before the blob
    // branch, so that a field flagged as an array is not read as a blob.
    if (field.Array || desc.DType == dtype::Array)
        return fixed(QStringLiteral("<array>"));
    if (desc.DType == dtype::Blob) {
        const bool text = field.SubType == 1;
        // The second argument is true only for subtype 1, the one case that uses blob.Data; for
        // other blobs only the length is shown, as in <blob 120 bytes>.
        const TBlobReader::TBlob blob = Blobs->Read(value, text);
        if (!text)
            return fixed(QStringLiteral("<blob %1 bytes>").arg(blob.Length));
        StringText(blob.Data.constData(), blob.Data.size(), field.CharsetId, out);
        return;
    }
    // An empty result means success; otherwise it is the reason, to which the failure adds the
    // field, the line and the page.
    const QString fault = ScalarText(desc.DType, desc.Scale, desc.Length, value, field.CharsetId, out);
    if (!fault.isEmpty())
        Fail(page, QCoreApplication::translate("ods", "el campo %1 del registro de la línea %2: %3")
                       .arg(field.Name)
                       .arg(line)
                       .arg(fault));
}

void TDatabaseFile::TImpl::Stored(const TRecordImage& row, const TFieldDesc& desc, const TFieldInfo& field,
                                  TValue& out) const
{
    // A fresh TValue is NULL, and assigning it whole also clears what the previous record left in
    // out.
    if (!HasValue(row, field.Id, desc)) {
        out = TValue();
        return;
    }
    Value(desc, row.Data.constData() + desc.Offset, field, row.Page, row.Line, out);
}

TValue TDatabaseFile::TImpl::Missing(const TRelation& relation, const TFieldInfo& field) const
{
    // The default is looked up in the relation's current format, not in the record's own: a record
    // of format 1 read while format 3 is current takes the default that format 3 keeps.
    auto current = relation.Formats.find(relation.Info.CurrentFormat);
    if (current == relation.Formats.end())
        return {};
    auto d = current->second.Defaults.find(field.Id);
    if (d == current->second.Defaults.end())
        return {};
    TValue value;
    // A default belongs to a format and not to a record, so page 0 and line -1 fill the places of
    // a position; they matter only in a failure's message.
    Value(d->second.first, d->second.second.constData(), field, 0, -1, value);
    return value;
}

TDatabaseFile::TDatabaseFile(const QString& fileName) : TDatabaseFile(fileName, TOptions{}) {}

TDatabaseFile::TDatabaseFile(const QString& fileName, const TOptions& options)
{
    // Options reach the page source only through these assignments, so a new one has no effect on
    // it until it is copied here too.
    TSourceOptions source;
    source.WholeFileLimit = options.WholeFileLimit;
    source.RegularFileOnly = options.RegularFileOnly;
    source.StopRequested = options.StopRequested;
    // TImpl's constructor already reads the header and the catalogue's pages, so a failure in
    // these comes out of here and not out of a later call.
    FImpl = std::make_shared<const TImpl>(std::make_unique<TPageSource>(fileName, source));
}

TDatabaseFile TDatabaseFile::FromImage(const QString& fileName, const QByteArray& image)
{
    TDatabaseFile file;
    // The methods below use FImpl without testing it, so it must be set before the object is
    // handed out.
    file.FImpl = std::make_shared<const TImpl>(std::make_unique<TPageSource>(fileName, image, TSourceOptions{}));
    return file;
}

int TDatabaseFile::OdsMajor() const { return FImpl->Header.Major; }
int TDatabaseFile::OdsMinor() const { return FImpl->Header.Minor; }
int TDatabaseFile::PageSize() const { return FImpl->Header.PageSize; }

QStringList TDatabaseFile::RelationNames() const
{
    QStringList names;
    for (const TRelationInfo& r : FImpl->Catalogue->Relations())
        names << TCatalogue::NameText(r.Name);
    return names;
}

bool TDatabaseFile::HasRelation(const QString& relation) const
{
    // An unknown name is an ordinary answer here, while Kind treats the same null result as a
    // failure.
    return FImpl->Catalogue->FindRelation(relation) != nullptr;
}

TRelationKind TDatabaseFile::Kind(const QString& relation) const
{
    const TRelationInfo* r = FImpl->Catalogue->FindRelation(relation);
    if (!r)
        FImpl->Fail(std::nullopt, QCoreApplication::translate("ods", "no existe la relación %1").arg(relation));
    // There is no default case: a type outside this list drops out of the switch to the failure
    // below, which gives its number. Both kinds of global temporary table become Temporary.
    switch (r->Type) {
    case relationtype::Persistent: return TRelationKind::Table;
    case relationtype::View: return TRelationKind::View;
    case relationtype::External: return TRelationKind::External;
    case relationtype::Virtual: return TRelationKind::Virtual;
    case relationtype::GlobalTemporaryPreserve:
    case relationtype::GlobalTemporaryDelete: return TRelationKind::Temporary;
    }
    FImpl->Fail(
        std::nullopt,
        QCoreApplication::translate("ods", "la relación %1 es de un tipo %2 desconocido").arg(relation).arg(r->Type));
}

QStringList TDatabaseFile::FieldNames(const QString& relation) const
{
    QStringList names;
    for (const TFieldInfo& f : FImpl->Catalogue->Relation(relation).Fields)
        names << f.Name;
    return names;
}

int TDatabaseFile::CharacterSet(const QString& relation, const QString& field) const
{
    // Names are compared exactly, case included, so a field called NAME is not found as name.
    for (const TFieldInfo& f : FImpl->Catalogue->Relation(relation).Fields)
        if (f.Name == field)
            return f.CharsetId;
    FImpl->Fail(std::nullopt,
                QCoreApplication::translate("ods", "la relación %1 no tiene el campo %2").arg(relation, field));
}

void TDatabaseFile::VisitRows(const QString& relation, const QStringList& names, const TRowVisitor& visit) const
{
    const TImpl& impl = *FImpl;
    const TRelation& rel = impl.Catalogue->Relation(relation);
    // Columns follow the order of the names asked for, and a name given twice makes two columns.
    // The pointers lead into rel.Fields, which must not change during the scan.
    std::vector<const TFieldInfo*> fields;
    fields.reserve(size_t(names.size()));
    for (const QString& name : names) {
        auto found = std::find_if(rel.Fields.begin(), rel.Fields.end(), [&](const TFieldInfo& f) { return f.Name == name; });
        if (found == rel.Fields.end())
            impl.Fail(std::nullopt,
                      QCoreApplication::translate("ods", "la relación %1 no tiene el campo %2").arg(relation, name));
        fields.push_back(&*found);
    }
    // This comes after the names are resolved, so a wrong field name fails even when the relation
    // has no rows.
    if (!rel.HasRows)
        return;
    // The bytes of a record the named fields need: their null flags and
    // their values, as far as any format of the relation lays them out. A
    // system relation may be read by its built-in format, which is not
    // among the stored ones: its records are unpacked whole.
    qsizetype limit = rel.BuiltFormat ? Unbounded : 0;
    if (limit != Unbounded) {
        std::vector<int> ids;
        for (const TFieldInfo* f : fields)
            ids.push_back(f->Id);
        // Records of several formats can share the relation, so the largest need wins: with 40
        // bytes for format 1 and 56 for format 2, the limit is 56 for both.
        for (const auto& [number, format] : rel.Formats)
            limit = std::max(limit, LimitOf(format, ids));
    }
    // For each record format met, where each field's value comes from: the
    // record (its descriptor), or a value that is the same in every row (a
    // computed field, a field the format lacks).
    struct TColumn {
        // Null means that the column takes Constant. Otherwise it points into the format the
        // catalogue returned, which must outlive the scan.
        const TFieldDesc* Stored = nullptr;
        TValue Constant;
    };
    struct TPlan {
        const TFormat* Format = nullptr;
        std::vector<TColumn> Columns;
    };
    // A map's elements stay where they are when others are added, so plan remains valid while
    // later formats bring new plans.
    std::map<int, TPlan> plans;
    const TPlan* plan = nullptr;
    int planFormat = -1;
    TRow row(fields.size());
    impl.Records->Scan(rel.Info.Id, rel.PointerPages, limit, [&](const TRecordImage& image) {
        // The map is searched only when the format changes: records of formats 2, 2, 3, 2 cause
        // three searches and build two plans. Testing plan as well covers the first record,
        // whatever its format number.
        if (image.Format != planFormat || !plan) {
            auto found = plans.find(image.Format);
            if (found == plans.end()) {
                TPlan p;
                p.Format = &impl.Catalogue->Format(rel, image.Format, image.Page);
                p.Columns.resize(fields.size());
                for (size_t c = 0; c < fields.size(); ++c) {
                    const TFieldInfo& f = *fields[c];
                    // Tested first, so the marker wins even where the format has a descriptor for
                    // the field. Null has to be cleared because a new TValue is NULL.
                    if (f.Computed) {
                        p.Columns[c].Constant.Null = false;
                        p.Columns[c].Constant.Text = QStringLiteral("<computed>");
                    } else if (f.Id >= 0 && size_t(f.Id) < p.Format->Fields.size() &&
                               p.Format->Fields[size_t(f.Id)].DType) {
                        // The field id is the index into Fields, and a DType of 0 counts as
                        // lacking: with five descriptors, ids 0 to 4 can be stored, while id 5
                        // goes to Missing.
                        p.Columns[c].Stored = &p.Format->Fields[size_t(f.Id)];
                    } else {
                        // The answer depends on the relation and the field alone, so it is worked
                        // out once per format instead of once per row.
                        p.Columns[c].Constant = impl.Missing(rel, f);
                    }
                }
                found = plans.emplace(image.Format, std::move(p)).first;
            }
            plan = &found->second;
            planFormat = image.Format;
        }
        // Every record of a stored format is as long as the format says:
        // the engine writes no other.
        if (plan->Format->Length && image.Length >= 0 && image.Length != plan->Format->Length)
            //: %n is the record's length in bytes, %3 the length its format %2 gives.
            impl.Fail(image.Page,
                      QCoreApplication::translate("ods",
                                                  "el registro de la línea %1 mide %n bytes y su formato %2 "
                                                  "da %3",
                                                  nullptr, PluralCount(uint64_t(image.Length)))
                          .arg(image.Line)
                          .arg(image.Format)
                          .arg(plan->Format->Length));
        // The visitor gets the row by reference and may have resized it or moved it away; without
        // this the writes below could run past its end.
        row.resize(fields.size());
        // Every cell is written again for each record. Constants are copied, so a visitor that
        // moves a text out does not empty it for later rows.
        for (size_t c = 0; c < fields.size(); ++c) {
            const TColumn& column = plan->Columns[c];
            if (column.Stored)
                impl.Stored(image, *column.Stored, *fields[c], row[c]);
            else
                row[c] = column.Constant;
        }
        visit(row);
    });
}

std::vector<std::vector<std::optional<QString>>> TDatabaseFile::ReadRows(const QString& relation) const
{
    return ReadRows(relation, FieldNames(relation));
}

std::vector<std::vector<std::optional<QString>>> TDatabaseFile::ReadRows(const QString& relation,
                                                                         const QStringList& fields) const
{
    std::vector<std::vector<std::optional<QString>>> rows;
    VisitRows(relation, fields, [&](TRow& row) {
        std::vector<std::optional<QString>> texts;
        texts.reserve(row.size());
        // NULL becomes nullopt, while an empty text stays an empty string. Valid and Stored are
        // dropped, so a caller that needs them has to use VisitRows.
        for (TValue& v : row)
            texts.push_back(v.Null ? std::nullopt : std::optional<QString>(std::move(v.Text)));
        rows.push_back(std::move(texts));
    });
    return rows;
}

QString NonRegularFileKind(const QString& path) { return KindOfNonRegularFile(path); }

}  // namespace ods
