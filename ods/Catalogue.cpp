#include "ods/Catalogue.h"

#include "ods/Layout.h"
#include "ods/Types.h"
#include "ods/ValueText.h"

#include <QCoreApplication>
#include <algorithm>
#include <climits>
#include <set>

namespace ods {

namespace {

// The length of the metadata names (CHAR(31) in UNICODE_FSS).
constexpr uint16_t NameLength = 31;

// The field lists of the bootstrap relations as the engine of each
// on-disk structure lays them out: (data type, length of its fields table).
struct TSysField {
    uint8_t DType;
    uint16_t Length;
};

std::vector<TSysField> BootstrapFields(int relationId, int major, int minorOriginal)
{
    const bool ods111 = major > 11 || (major == 11 && minorOriginal >= 1);
    const bool ods12 = major >= 12;
    using namespace dtype;
    std::vector<TSysField> f;
    switch (relationId) {
    case relation::Pages:
        f = {{Long, 4}, {Short, 2}, {Long, 4}, {Short, 2}};
        break;
    case relation::Relations:
        f = {{Blob, 8},  {Blob, 8},  {Blob, 8},  {Short, 2},          {Short, 2},          {Short, 2},
             {Short, 2}, {Short, 2}, {Text, NameLength}, {Text, NameLength}, {Varying, 255}, {Blob, 8},
             {Blob, 8},  {Text, NameLength}, {Text, NameLength}, {Short, 2}};
        if (ods111)
            f.push_back({Short, 2});
        break;
    case relation::Fields:
        f = {{Text, NameLength}, {Text, NameLength}, {Blob, 8},  {Blob, 8},  {Blob, 8},  {Blob, 8},
             {Blob, 8},  {Blob, 8},  {Short, 2}, {Short, 2}, {Short, 2}, {Short, 2}, {Blob, 8},
             {Blob, 8},  {Blob, 8},  {Short, 2}, {Blob, 8},  {Short, 2}, {Varying, 127},
             {Short, 2}, {Short, 2}, {Short, 2}, {Short, 2}, {Short, 2}, {Short, 2}, {Short, 2},
             {Short, 2}, {Short, 2}};
        if (ods12) {
            f.push_back({Text, NameLength});
            f.push_back({Text, NameLength});
        }
        break;
    case relation::RelationFields:
        f = {{Text, NameLength}, {Text, NameLength}, {Text, NameLength}, {Text, NameLength},
             {Text, NameLength}, {Varying, 127},     {Short, 2},         {Blob, 8},
             {Short, 2},         {Short, 2},         {Short, 2},         {Blob, 8},
             {Blob, 8},          {Short, 2},         {Text, NameLength}, {Text, NameLength},
             {Short, 2},         {Blob, 8},          {Short, 2}};
        if (ods12) {
            f.push_back({Text, NameLength});
            f.push_back({Short, 2});
        }
        break;
    case relation::Formats:
        f = {{Short, 2}, {Short, 2}, {Blob, 8}};
        break;
    }
    return f;
}

// The fields of the bootstrap relations the catalogue reads.
namespace field {
enum : int {
    PageNumber = 0, PageRelation = 1, PageSequence = 2, PageType = 3,
    RelationViewBlr = 0, RelationId = 3, RelationFormat = 6, RelationName = 8, RelationExternalFile = 10,
    RelationType = 16,
    FieldName = 0, FieldComputedBlr = 4, FieldLength = 8, FieldScale = 9, FieldType = 10, FieldSubType = 11,
    FieldDimensions = 22, FieldCharset = 26,
    RfName = 0, RfRelation = 1, RfSource = 2, RfPosition = 6, RfId = 9,
    FormatRelation = 0, FormatNumber = 1, FormatDescriptor = 2,
};
}  // namespace field

// The bytes the engine keeps for the null flags of a record of n fields.
uint32_t NullFlagBytes(size_t n) { return uint32_t(((n + 32) & ~size_t(31)) >> 3); }

// An offset aligned for a field as the engine aligns it: text not at all,
// VARCHAR on its length word, anything else on its own length up to the
// alignment of the structure.
uint32_t Aligned(uint32_t offset, const TFieldDesc& d, int alignment)
{
    uint32_t a = d.Length;
    if (d.DType == dtype::Text || d.DType == dtype::CString)
        return offset;
    if (d.DType == dtype::Varying)
        a = 2;
    a = std::min<uint32_t>(std::max<uint32_t>(a, 1), uint32_t(alignment));
    return (offset + a - 1) / a * a;
}

bool KnownType(uint8_t type)
{
    return type == dtype::Text || type == dtype::CString || type == dtype::Varying || dtype::FixedLength(type) > 0;
}

// The data type and stored length of a field as its domain declares it.
bool DeclaredDesc(const TFieldInfo& f, TFieldDesc* d)
{
    if (f.Array) {
        *d = {dtype::Array, 0, 8, 0, 0};
        return true;
    }
    auto set = [&](uint8_t type, int length) {
        d->DType = type;
        d->Length = uint16_t(length);
        return length > 0 && length <= 0xFFFF;
    };
    switch (f.Type) {
    case fieldtype::Smallint: return set(dtype::Short, 2);
    case fieldtype::Integer: return set(dtype::Long, 4);
    case fieldtype::Quad: return set(dtype::Quad, 8);
    case fieldtype::Float: return set(dtype::Real, 4);
    case fieldtype::DFloat: return set(dtype::DFloat, 8);
    case fieldtype::Date: return set(dtype::Date, 4);
    case fieldtype::Time: return set(dtype::Time, 4);
    case fieldtype::Char: return set(dtype::Text, f.Length);
    case fieldtype::Bigint: return set(dtype::Int64, 8);
    case fieldtype::Boolean: return set(dtype::Boolean, 1);
    case fieldtype::Double: return set(dtype::Double, 8);
    case fieldtype::Timestamp: return set(dtype::Timestamp, 8);
    case fieldtype::Varchar: return set(dtype::Varying, f.Length + 2);
    case fieldtype::CString: return set(dtype::CString, f.Length);
    case fieldtype::Blob: return set(dtype::Blob, 8);
    }
    return false;
}

bool Numeric(uint8_t type)
{
    return type == dtype::Short || type == dtype::Long || type == dtype::Int64 || type == dtype::Quad;
}

bool String(uint8_t type) { return type == dtype::Text || type == dtype::Varying || type == dtype::CString; }

QString TypeText(uint8_t type, int length)
{
    //: What a value is: its data type's number and its length.
    return QCoreApplication::translate("ods", "de tipo %1 y %n bytes", nullptr, length).arg(type);
}

// The descriptor of a field of a row's format; nullptr when the format
// has none (or the field is computed: no bytes of its own).
const TFieldDesc* DescOf(const TFormat& format, int field)
{
    if (field < 0 || size_t(field) >= format.Fields.size() || !format.Fields[size_t(field)].DType)
        return nullptr;
    return &format.Fields[size_t(field)];
}

// Whether a field's null flag is clear; a record too short to hold the
// flag lacks the field.
bool FlagClear(const TRecordImage& row, int field)
{
    return field / 8 < row.Data.size() && !(uint8_t(row.Data[field / 8]) & (1 << (field % 8)));
}

// Whether a field of a row is there and not NULL.
bool Present(const TRecordImage& row, const TFormat& format, int field)
{
    const TFieldDesc* d = DescOf(format, field);
    return d && HasValue(row, field, *d);
}

// Whether a field of a row is not NULL, by its flag alone.
bool NotNull(const TRecordImage& row, const TFormat& format, int field)
{
    return DescOf(format, field) && FlagClear(row, field);
}

// An integer field of a metadata row; nullopt for NULL or absent.
std::optional<qint64> Integer(const TRecordImage& row, const TFormat& format, int field)
{
    if (!Present(row, format, field))
        return std::nullopt;
    const TFieldDesc& d = *DescOf(format, field);
    const char* value = row.Data.constData() + d.Offset;
    switch (d.DType) {
    case dtype::Short: return I16(value);
    case dtype::Long: return I32(value);
    case dtype::Int64: return I64(value);
    }
    // Anything else reads as its text would.
    TValue text;
    return ScalarText(d.DType, d.Scale, d.Length, value, charset::None, text).isEmpty() ? text.Text.toLongLong() : 0;
}

int IntegerOr(const TRecordImage& row, const TFormat& format, int field, int otherwise)
{
    const std::optional<qint64> v = Integer(row, format, field);
    return v && *v >= INT_MIN && *v <= INT_MAX ? int(*v) : otherwise;
}

// A name field of a metadata row as stored, trailing blanks cut; empty for
// NULL or absent.
QByteArrayView StoredName(const TRecordImage& row, const TFormat& format, int field)
{
    if (!Present(row, format, field))
        return {};
    const TFieldDesc& d = *DescOf(format, field);
    const char* p = row.Data.constData() + d.Offset;
    qsizetype n = d.Length;
    if (d.DType == dtype::Varying) {
        n = std::min<qsizetype>(U16(p), d.Length - 2);
        p += 2;
    } else if (d.DType != dtype::Text) {
        return {};
    }
    while (n > 0 && p[n - 1] == ' ')
        --n;
    return QByteArrayView(p, n);
}

}  // namespace

bool HasValue(const TRecordImage& row, int field, const TFieldDesc& desc)
{
    return FlagClear(row, field) && qint64(desc.Offset) + desc.Length <= row.Data.size();
}

qsizetype LimitOf(const TFormat& format, const std::vector<int>& fields)
{
    qsizetype limit = qsizetype(NullFlagBytes(format.Fields.size()));
    for (int f : fields)
        if (const TFieldDesc* d = DescOf(format, f))
            limit = std::max<qsizetype>(limit, qsizetype(d->Offset) + d->Length);
    return limit;
}

TDatabaseHeader ReadHeader(TPageSource& source)
{
    const QByteArray head = source.Head();
    if (head.size() < qsizetype(sizeof(layout::THeaderPage12)))
        source.Fail(
            0, QCoreApplication::translate("ods", "el archivo es demasiado corto para una base de datos Firebird"));
    const char* h = head.constData();
    if (ODS_FIELD(layout::TPageHeader, Type, h) != layout::PageHeader)
        source.Fail(0, QCoreApplication::translate("ods", "no es la página de cabecera de una base de datos Firebird"));
    TDatabaseHeader header;
    header.PageSize = ODS_FIELD(layout::THeaderPage, PageSize, h);
    const uint16_t rawMajor = ODS_FIELD(layout::THeaderPage, OdsVersion, h);
    header.Major = rawMajor & ~layout::OdsFirebirdFlag;
    const bool firebirdFlag = (rawMajor & layout::OdsFirebirdFlag) != 0;
    if (header.Major >= 12) {
        header.Minor = ODS_FIELD(layout::THeaderPage12, OdsMinor, h);
        header.MinorOriginal = header.Minor;
    } else {
        header.Minor = ODS_FIELD(layout::THeaderPage11, OdsMinor, h);
        header.MinorOriginal = ODS_FIELD(layout::THeaderPage11, OdsMinorOriginal, h);
    }
    const QString version = QStringLiteral("ODS %1.%2").arg(header.Major).arg(header.Minor);
    if (header.Major > 12)
        source.Fail(0, QCoreApplication::translate("ods", "%1, escrito por Firebird 4 o posterior: no se puede leer")
                           .arg(version));
    if (header.Major < 10 || (header.Major >= 11 && !firebirdFlag))
        source.Fail(0, QCoreApplication::translate("ods", "%1: estructura desconocida, no se puede leer").arg(version));
    if (header.MinorOriginal > header.Minor)
        header.MinorOriginal = header.Minor;
    if (header.Major < 12 && header.Minor > 2)
        source.Fail(0, QCoreApplication::translate("ods", "%1: estructura desconocida, no se puede leer").arg(version));
    if (header.PageSize != 1024 && header.PageSize != 2048 && header.PageSize != 4096 && header.PageSize != 8192 &&
        header.PageSize != 16384)
        source.Fail(0, QCoreApplication::translate("ods", "tamaño de página %1 no válido").arg(header.PageSize));
    if (source.FileSize() < header.PageSize)
        source.Fail(0, QCoreApplication::translate("ods", "el archivo está truncado"));
    const uint16_t flags = ODS_FIELD(layout::THeaderPage, Flags, h);
    if (header.Major >= 12 && (flags & layout::HeaderFlagEncrypted))
        source.Fail(0, QCoreApplication::translate("ods", "la base de datos está cifrada"));
    header.PagesRelationPage = ODS_FIELD(layout::THeaderPage, PagesRelationPage, h);
    // The oldest interesting and the most recently started transaction;
    // ODS 12 keeps their high words beside the crypt plugin's name.
    header.OldestTransaction = ODS_FIELD(layout::THeaderPage, OldestTransaction, h);
    header.NextTransaction = ODS_FIELD(layout::THeaderPage, NextTransaction, h);
    if (header.Major >= 12) {
        header.NextTransaction |= uint64_t(ODS_FIELD(layout::THeaderPage12, NextTransactionHigh, h)) << 32;
        header.OldestTransaction |= uint64_t(ODS_FIELD(layout::THeaderPage12, OldestTransactionHigh, h)) << 32;
    }
    if (header.OldestTransaction > header.NextTransaction)
        source.Fail(0, QCoreApplication::translate(
                           "ods", "la transacción más antigua de interés (%1) es posterior a la última (%2)")
                           .arg(header.OldestTransaction)
                           .arg(header.NextTransaction));
    const uint32_t vector = uint32_t(header.PageSize - offsetof(layout::TPointerPage, Pages));
    // ODS 12 keeps a byte of flags for each data page beside its number
    // (and a multiple of 8 of them); before, two bits.
    if (header.Major >= 12)
        header.DataPagesPerPointer = (vector * 8 / 40) & ~7u;
    else
        header.DataPagesPerPointer = vector * 8 / 34;
    source.SetPageSize(header.PageSize, header.Major >= 12);
    return header;
}

TCatalogue::TCatalogue(const TPageSource& source, const TDatabaseHeader& header, const TRecordReader& records)
    : FSource(source), FHeader(header), FRecords(records), FAlignment(header.Major >= 11 ? 8 : 4)
{
}

QString TCatalogue::NameText(const QByteArray& stored)
{
    TValue text;
    StringText(stored.constData(), stored.size(), charset::UnicodeFss, text);
    return text.Text;
}

void TCatalogue::ReadPages(TTransactionInventory& inventory)
{
    // The pages relation's own pointer pages are chained from the header on.
    std::vector<uint32_t> chain;
    std::set<uint32_t> seen;
    uint32_t next = FHeader.PagesRelationPage;
    while (next) {
        if (!seen.insert(next).second)
            FSource.Fail(next, QCoreApplication::translate("ods", "la cadena de páginas de punteros tiene un ciclo"));
        const TPage page = FSource.Page(next, layout::PagePointer);
        chain.push_back(next);
        if (ODS_FIELD(layout::TPageHeader, Flags, page.Data()) & layout::PointerFlagLast)
            break;
        next = ODS_FIELD(layout::TPointerPage, Next, page.Data());
    }
    const TFormat& format = SystemFormat(relation::Pages);
    FRecords.Scan(relation::Pages, chain, Unbounded, [&](const TRecordImage& row) {
        const auto number = Integer(row, format, field::PageNumber);
        const auto relationId = Integer(row, format, field::PageRelation);
        const auto sequence = Integer(row, format, field::PageSequence);
        const auto type = Integer(row, format, field::PageType);
        if (!number || !relationId || !sequence || !type)
            FSource.Fail(row.Page,
                         QCoreApplication::translate("ods", "la fila de RDB$PAGES de la línea %1 está incompleta")
                             .arg(row.Line));
        if (*type != layout::PagePointer && *type != layout::PageTransactions)
            return;
        if (*number <= 0 || *number > UINT32_MAX || *relationId < 0 || *relationId > 0xFFFF || *sequence < 0 ||
            *sequence > UINT32_MAX)
            FSource.Fail(row.Page, QCoreApplication::translate(
                                       "ods",
                                       "la fila de RDB$PAGES de la línea %1 da la página %2, relación %3, "
                                       "número %4")
                                       .arg(row.Line)
                                       .arg(*number)
                                       .arg(*relationId)
                                       .arg(*sequence));
        const uint32_t page = uint32_t(*number);
        if (*type == layout::PageTransactions) {
            if (*relationId != relation::Pages)
                FSource.Fail(
                    page, QCoreApplication::translate("ods", "RDB$PAGES da una página de inventario de la relación %1")
                              .arg(*relationId));
            inventory.AddPage(uint64_t(*sequence), page);
            return;
        }
        if (!FPointerPages[int(*relationId)].emplace(uint32_t(*sequence), page).second)
            FSource.Fail(page, QCoreApplication::translate(
                                   "ods", "RDB$PAGES da dos páginas de punteros de número %1 a la relación %2")
                                   .arg(*sequence)
                                   .arg(*relationId));
    });
    inventory.Finish();
    // The pages relation's own pointer pages come from its chain.
    auto& own = FPointerPages[relation::Pages];
    own.clear();
    for (uint32_t i = 0; i < chain.size(); ++i)
        own.emplace(i, chain[i]);
}

uint32_t TCatalogue::PointerPage(int relationId, uint32_t sequence) const
{
    auto found = FPointerPages.find(relationId);
    if (found == FPointerPages.end())
        return 0;
    auto page = found->second.find(sequence);
    return page == found->second.end() ? 0 : page->second;
}

std::vector<uint32_t> TCatalogue::PointerPagesOf(int relationId, const QString& name) const
{
    std::vector<uint32_t> pages;
    auto found = FPointerPages.find(relationId);
    if (found == FPointerPages.end())
        return pages;
    for (const auto& [sequence, page] : found->second) {
        if (sequence != pages.size())
            FSource.Fail(page, QCoreApplication::translate(
                                   "ods", "falta la página de punteros %1 de la relación %2 (RDB$PAGES da la %3)")
                                   .arg(pages.size())
                                   .arg(name)
                                   .arg(sequence));
        pages.push_back(page);
    }
    return pages;
}

TFormat TCatalogue::BuildFormat(const std::vector<TFieldInfo>& byId, int relationId) const
{
    std::vector<TSysField> fields = BootstrapFields(relationId, FHeader.Major, FHeader.MinorOriginal);
    // The bootstrap lists give a VARCHAR's length as their engine's fields
    // table does, before ODS 11.2 with its length word inside.
    const bool fullVarying = FHeader.Major > 11 || (FHeader.Major == 11 && FHeader.MinorOriginal >= 2);
    if (fields.empty()) {
        // Any other system relation: its fields as its metadata declares
        // them, in field id order.
        for (const TFieldInfo& f : byId) {
            TFieldDesc d;
            if (!DeclaredDesc(f, &d))
                Fail(QCoreApplication::translate("ods", "el campo %1 de la relación %2 es de un tipo %3 desconocido")
                         .arg(f.Name)
                         .arg(relationId)
                         .arg(f.Type));
            TSysField s{d.DType, d.Length};
            if (s.DType == dtype::Varying && fullVarying)
                s.Length -= 2;   // added back below
            if (f.Source == "RDB$CONTEXT_NAME" && !fullVarying)
                s.Length = NameLength;
            if (f.Source == "RDB$MESSAGE" && FHeader.Major < 11)
                s.Length = 80 + 2;
            fields.push_back(s);
        }
    }
    TFormat format;
    // The null flags come first, in whole 32-bit words.
    uint32_t offset = NullFlagBytes(fields.size());
    for (const TSysField& s : fields) {
        TFieldDesc desc;
        desc.DType = s.DType;
        desc.Length = s.Length;
        if (s.DType == dtype::Varying && fullVarying)
            desc.Length += 2;
        offset = Aligned(offset, desc, FAlignment);
        desc.Offset = offset;
        if (String(s.DType))
            desc.SubType = charset::UnicodeFss;   // metadata names
        offset += desc.Length;
        format.Fields.push_back(desc);
    }
    return format;
}

const TFormat& TCatalogue::SystemFormat(int relationId) const
{
    auto found = FSystemFormats.find(relationId);
    if (found != FSystemFormats.end())
        return found->second;
    return FSystemFormats.emplace(relationId, BuildFormat({}, relationId)).first->second;
}

void TCatalogue::ReadRelations() const
{
    std::vector<TRelationInfo> rows;
    // In ODS 10 the engine that wrote the file aligned the system records by
    // its own platform's rule: take the one whose rows name the relations
    // table itself.
    const int alignments[] = {FAlignment, FAlignment == 4 ? 8 : 4};
    for (int alignment : alignments) {
        FAlignment = alignment;
        FSystemFormats.clear();
        rows.clear();
        const TFormat& format = SystemFormat(relation::Relations);
        const qsizetype limit = LimitOf(format, {field::RelationId, field::RelationFormat, field::RelationName,
                                                 field::RelationType});
        bool named = false;
        FRecords.Scan(relation::Relations, PointerPagesOf(relation::Relations, QStringLiteral("RDB$RELATIONS")),
                      limit, [&](const TRecordImage& row) {
                          TRelationInfo r;
                          r.Name = StoredName(row, format, field::RelationName).toByteArray();
                          r.Id = IntegerOr(row, format, field::RelationId, -1);
                          r.CurrentFormat = IntegerOr(row, format, field::RelationFormat, 0);
                          // The built-in format has RDB$RELATION_TYPE from
                          // ODS 11.1 on; before it the type comes from the
                          // view's BLR and the external file.
                          if (const std::optional<qint64> type = Integer(row, format, field::RelationType))
                              r.Type = int(*type);
                          else if (NotNull(row, format, field::RelationViewBlr))
                              r.Type = relationtype::View;
                          else if (NotNull(row, format, field::RelationExternalFile))
                              r.Type = relationtype::External;
                          else
                              r.Type = relationtype::Persistent;
                          if (r.Id == relation::Relations && r.Name == "RDB$RELATIONS")
                              named = true;
                          rows.push_back(std::move(r));
                      });
        if (named || FHeader.Major >= 11)
            break;
    }
    if (rows.empty())
        Fail(QCoreApplication::translate("ods", "no se encuentra ninguna relación en RDB$RELATIONS"));
    for (const TRelationInfo& r : rows)
        if (r.Id < 0 || r.Id > 0xFFFF || r.Name.isEmpty())
            Fail(QCoreApplication::translate(
                     "ods", "RDB$RELATIONS tiene una fila sin nombre o sin número de relación (%1, %2)")
                     .arg(NameText(r.Name))
                     .arg(r.Id));
    // No two relations share a name or a number.
    std::vector<const TRelationInfo*> sorted;
    for (const TRelationInfo& r : rows)
        sorted.push_back(&r);
    std::sort(sorted.begin(), sorted.end(), [](auto a, auto b) { return a->Id < b->Id; });
    for (size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i]->Id == sorted[i - 1]->Id)
            Fail(QCoreApplication::translate("ods", "las relaciones %1 y %2 de RDB$RELATIONS tienen el mismo número %3")
                     .arg(NameText(sorted[i - 1]->Name), NameText(sorted[i]->Name))
                     .arg(sorted[i]->Id));
    std::sort(sorted.begin(), sorted.end(), [](auto a, auto b) { return a->Name < b->Name; });
    for (size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i]->Name == sorted[i - 1]->Name)
            Fail(QCoreApplication::translate("ods", "RDB$RELATIONS tiene dos relaciones %1")
                     .arg(NameText(sorted[i]->Name)));
    FRelations = std::move(rows);
}

const std::vector<TRelationInfo>& TCatalogue::Relations() const
{
    if (!FRelations)
        ReadRelations();
    return *FRelations;
}

bool TCatalogue::FieldsNameRelation(const QByteArray& name) const
{
    if (FFieldRows)
        return std::any_of(FFieldRows->begin(), FFieldRows->end(), [&](const TFieldRow& r) { return r.Relation == name; });
    ++FFieldScans;
    const TFormat& format = SystemFormat(relation::RelationFields);
    bool found = false;
    FRecords.Scan(relation::RelationFields,
                  PointerPagesOf(relation::RelationFields, QStringLiteral("RDB$RELATION_FIELDS")),
                  LimitOf(format, {field::RfRelation}), [&](const TRecordImage& row) {
                      if (StoredName(row, format, field::RfRelation) == name)
                          found = true;
                  });
    return found;
}

const TRelationInfo* TCatalogue::FindRelation(const QString& name) const
{
    const QByteArray stored = name.toUtf8();
    for (const TRelationInfo& r : Relations())
        if (r.Name == stored)
            return &r;
    // A relation whose fields the catalogue lists must itself be there.
    if (!stored.isEmpty() && FieldsNameRelation(stored))
        Fail(QCoreApplication::translate("ods",
                                         "RDB$RELATION_FIELDS da campos de la relación %1, que RDB$RELATIONS no tiene")
                 .arg(name));
    return nullptr;
}

void TCatalogue::ReadFields(TRelation& rel) const
{
    const QString& name = rel.Name;
    auto takeField = [&](const TFieldRow& row) {
        if (row.Relation != rel.Info.Name)
            return;
        if (row.Name.isEmpty() || row.Source.isEmpty())
            FSource.Fail(row.Page, QCoreApplication::translate(
                                       "ods",
                                       "un campo de la relación %1 en RDB$RELATION_FIELDS no tiene nombre o "
                                       "dominio")
                                       .arg(name));
        TFieldInfo f;
        f.Name = NameText(row.Name);
        f.Source = row.Source;
        f.Position = row.Position;
        f.Id = row.Id;
        rel.Fields.push_back(std::move(f));
    };
    if (FFieldRows) {
        for (const TFieldRow& row : *FFieldRows)
            takeField(row);
    } else {
        // A reader of many relations gets every row kept once, from the
        // scan for the third relation on; a reader of one, only its rows.
        const bool keep = ++FFieldScans >= KeepRowsFrom;
        std::vector<TFieldRow> rows;
        const TFormat& format = SystemFormat(relation::RelationFields);
        const qsizetype limit = LimitOf(format, {field::RfName, field::RfRelation, field::RfSource, field::RfPosition,
                                                 field::RfId});
        FRecords.Scan(relation::RelationFields,
                      PointerPagesOf(relation::RelationFields, QStringLiteral("RDB$RELATION_FIELDS")), limit,
                      [&](const TRecordImage& image) {
                          const QByteArrayView relationName = StoredName(image, format, field::RfRelation);
                          if (!keep && relationName != rel.Info.Name)
                              return;
                          TFieldRow row;
                          row.Relation = relationName.toByteArray();
                          row.Name = StoredName(image, format, field::RfName).toByteArray();
                          row.Source = StoredName(image, format, field::RfSource).toByteArray();
                          row.Position = IntegerOr(image, format, field::RfPosition, 0);
                          row.Id = IntegerOr(image, format, field::RfId, 0);
                          row.Page = image.Page;
                          takeField(row);
                          if (keep)
                              rows.push_back(std::move(row));
                      });
        if (keep)
            FFieldRows = std::move(rows);
    }
    if (rel.Fields.empty())
        Fail(QCoreApplication::translate("ods", "la relación %1 no tiene campos en RDB$RELATION_FIELDS").arg(name));

    // Their domains, found by their stored names.
    std::vector<bool> declared(rel.Fields.size(), false);
    auto takeDomain = [&](const TDomainRow& domain) {
        for (size_t i = 0; i < rel.Fields.size(); ++i) {
            TFieldInfo& f = rel.Fields[i];
            if (f.Source != domain.Name)
                continue;
            if (declared[i])
                FSource.Fail(
                    domain.Page,
                    QCoreApplication::translate("ods", "RDB$FIELDS tiene dos dominios %1").arg(NameText(f.Source)));
            declared[i] = true;
            f.Computed = domain.Computed;
            f.Length = domain.Length;
            f.Scale = domain.Scale;
            f.Type = domain.Type;
            f.SubType = domain.SubType;
            f.Array = domain.Array;
            f.CharsetId = domain.CharsetId;
        }
    };
    if (FDomainRows) {
        for (const TDomainRow& domain : *FDomainRows)
            takeDomain(domain);
    } else {
        const bool keep = ++FDomainScans >= KeepRowsFrom;
        std::vector<TDomainRow> rows;
        const TFormat& format = SystemFormat(relation::Fields);
        const qsizetype limit = LimitOf(format, {field::FieldName, field::FieldLength, field::FieldScale,
                                                 field::FieldType, field::FieldSubType, field::FieldDimensions,
                                                 field::FieldCharset});
        FRecords.Scan(relation::Fields, PointerPagesOf(relation::Fields, QStringLiteral("RDB$FIELDS")), limit,
                      [&](const TRecordImage& image) {
                          const QByteArrayView domainName = StoredName(image, format, field::FieldName);
                          if (!keep && std::none_of(rel.Fields.begin(), rel.Fields.end(),
                                                    [&](const TFieldInfo& f) { return f.Source == domainName; }))
                              return;
                          TDomainRow domain;
                          domain.Name = domainName.toByteArray();
                          domain.Computed = NotNull(image, format, field::FieldComputedBlr);
                          domain.Length = IntegerOr(image, format, field::FieldLength, 0);
                          domain.Scale = IntegerOr(image, format, field::FieldScale, 0);
                          domain.Type = IntegerOr(image, format, field::FieldType, 0);
                          domain.SubType = IntegerOr(image, format, field::FieldSubType, 0);
                          domain.Array = IntegerOr(image, format, field::FieldDimensions, 0) > 0;
                          domain.CharsetId = IntegerOr(image, format, field::FieldCharset, 0);
                          domain.Page = image.Page;
                          takeDomain(domain);
                          if (keep)
                              rows.push_back(std::move(domain));
                      });
        if (keep)
            FDomainRows = std::move(rows);
    }
    for (size_t i = 0; i < rel.Fields.size(); ++i)
        if (!declared[i])
            Fail(QCoreApplication::translate("ods", "falta en RDB$FIELDS el dominio %1 del campo %2 de la relación %3")
                     .arg(NameText(rel.Fields[i].Source), rel.Fields[i].Name, name));
    std::stable_sort(rel.Fields.begin(), rel.Fields.end(), [](const TFieldInfo& a, const TFieldInfo& b) {
        return a.Position != b.Position ? a.Position < b.Position : a.Id < b.Id;
    });
    // The fields of a table each have a name and an id of their own.
    if (rel.HasRows) {
        std::vector<const TFieldInfo*> byId;
        for (const TFieldInfo& f : rel.Fields)
            byId.push_back(&f);
        std::sort(byId.begin(), byId.end(), [](auto a, auto b) { return a->Id < b->Id; });
        for (size_t i = 1; i < byId.size(); ++i)
            if (byId[i]->Id == byId[i - 1]->Id)
                Fail(
                    QCoreApplication::translate("ods", "los campos %1 y %2 de la relación %3 tienen el mismo número %4")
                        .arg(byId[i - 1]->Name, byId[i]->Name, name)
                        .arg(byId[i]->Id));
        for (size_t i = 0; i < rel.Fields.size(); ++i)
            for (size_t j = i + 1; j < rel.Fields.size(); ++j)
                if (rel.Fields[i].Name == rel.Fields[j].Name)
                    Fail(QCoreApplication::translate("ods", "la relación %1 tiene dos campos %2")
                             .arg(name, rel.Fields[i].Name));
    }
}

TFormat TCatalogue::ParseFormat(const QByteArray& blob, const QString& relationName, int number) const
{
    auto cut = [&]() {
        Fail(QCoreApplication::translate("ods", "el formato %1 de la relación %2 está cortado")
                 .arg(number)
                 .arg(relationName));
    };
    auto descAt = [&](qsizetype at) {
        const char* p = blob.constData() + at;
        TFieldDesc d;
        d.DType = ODS_FIELD(layout::TStoredDescriptor, DType, p);
        d.Scale = ODS_FIELD(layout::TStoredDescriptor, Scale, p);
        d.Length = ODS_FIELD(layout::TStoredDescriptor, Length, p);
        d.SubType = ODS_FIELD(layout::TStoredDescriptor, SubType, p);
        d.Offset = ODS_FIELD(layout::TStoredDescriptor, Offset, p);
        return d;
    };
    constexpr qsizetype size = sizeof(layout::TStoredDescriptor);
    TFormat format;
    qsizetype at = 0;
    qsizetype count = 0;
    if (FHeader.Major >= 12) {
        if (blob.size() < 2)
            cut();
        count = U16(blob.constData());
        at = 2;
    } else {
        if (blob.size() % size)
            cut();
        count = blob.size() / size;
    }
    if (at + count * size > blob.size())
        cut();
    for (qsizetype i = 0; i < count; ++i, at += size)
        format.Fields.push_back(descAt(at));
    if (FHeader.Major >= 12 && at < blob.size()) {
        if (at + 2 > blob.size())
            cut();
        int defaults = U16(blob.constData() + at);
        at += 2;
        while (defaults-- > 0) {
            if (at + 2 + size > blob.size())
                cut();
            const int fieldId = U16(blob.constData() + at);
            const TFieldDesc d = descAt(at + 2);
            at += 2 + size;
            if (at + d.Length > blob.size())
                cut();
            if (!KnownType(d.DType))
                Fail(QCoreApplication::translate(
                         "ods",
                         "el formato %1 de la relación %2 da al valor por omisión del campo %3 el tipo %4 "
                         "desconocido")
                         .arg(number)
                         .arg(relationName)
                         .arg(fieldId)
                         .arg(d.DType));
            format.Defaults[fieldId] = {d, blob.mid(at, d.Length)};
            at += d.Length;
        }
    }
    if (at != blob.size())
        Fail(QCoreApplication::translate("ods", "el formato %1 de la relación %2 tiene %n bytes de más", nullptr,
                                         PluralCount(uint64_t(blob.size() - at)))
                 .arg(number)
                 .arg(relationName));
    return format;
}

void TCatalogue::CheckLayout(const TRelation& rel, int number, TFormat& format) const
{
    // The engine lays a format out in field id order: the null flags, then
    // each stored field aligned after the one before; a computed field has
    // no bytes (offset 0).
    auto declared = [&](int id) -> const TFieldInfo* {
        for (const TFieldInfo& f : rel.Fields)
            if (f.Id == id)
                return &f;
        return nullptr;
    };
    auto fail = [&](int id, const QString& what) {
        const TFieldInfo* f = declared(id);
        Fail(QCoreApplication::translate("ods", "el formato %1 de la relación %2 %3 (campo %4)")
                 .arg(number)
                 .arg(rel.Name, what, f ? f->Name : QString::number(id)));
    };
    // ODS 10: the alignment of the engine's platform, as found for the
    // system relations; the other one where that does not fit.
    const int alignments[] = {FAlignment, FHeader.Major >= 11 ? FAlignment : (FAlignment == 4 ? 8 : 4)};
    for (int pass = 0; pass < 2; ++pass) {
        uint32_t offset = NullFlagBytes(format.Fields.size());
        int misplaced = -1;
        uint32_t expected = 0;
        for (size_t id = 0; id < format.Fields.size(); ++id) {
            const TFieldDesc& d = format.Fields[id];
            if (!d.DType)
                continue;
            if (!KnownType(d.DType))
                fail(int(id), QCoreApplication::translate("ods", "da el tipo %1, que no existe").arg(d.DType));
            const int fixed = dtype::FixedLength(d.DType);
            if ((fixed && d.Length != fixed) || (!fixed && d.Length < (d.DType == dtype::Varying ? 2 : 1)))
                fail(int(id), QCoreApplication::translate("ods", "da un valor %1").arg(TypeText(d.DType, d.Length)));
            if (d.Offset == 0) {
                const TFieldInfo* f = declared(int(id));
                if (f && !f->Computed)
                    fail(int(id), QCoreApplication::translate(
                                      "ods", "no da lugar en el registro a un campo que no es calculado"));
                continue;
            }
            offset = Aligned(offset, d, alignments[pass]);
            if (d.Offset != offset && misplaced < 0) {
                misplaced = int(id);
                expected = offset;
            }
            offset += d.Length;
        }
        if (misplaced < 0) {
            if (offset > MaxRecordLength)
                Fail(QCoreApplication::translate("ods", "el formato %1 de la relación %2 da registros de %n bytes",
                                                 nullptr, PluralCount(uint64_t(offset)))
                         .arg(number)
                         .arg(rel.Name));
            format.Length = offset;
            return;
        }
        if (pass == 1 || alignments[1] == alignments[0])
            fail(misplaced, QCoreApplication::translate("ods", "pone un campo en el byte %1 y no en el %2")
                                .arg(format.Fields[size_t(misplaced)].Offset)
                                .arg(expected));
    }
}

void TCatalogue::CheckCurrentFormat(const TRelation& rel) const
{
    auto found = rel.Formats.find(rel.Info.CurrentFormat);
    if (found == rel.Formats.end())
        Fail(QCoreApplication::translate("ods", "falta en RDB$FORMATS el formato actual %1 de la relación %2")
                 .arg(rel.Info.CurrentFormat)
                 .arg(rel.Name));
    const TFormat& format = found->second;
    std::vector<bool> named(format.Fields.size(), false);
    for (const TFieldInfo& f : rel.Fields) {
        if (f.Id < 0 || size_t(f.Id) >= format.Fields.size())
            Fail(QCoreApplication::translate("ods", "el formato actual %1 de la relación %2 no tiene el campo %3")
                     .arg(rel.Info.CurrentFormat)
                     .arg(rel.Name, f.Name));
        named[size_t(f.Id)] = true;
        if (f.Computed)
            continue;
        const TFieldDesc& d = format.Fields[size_t(f.Id)];
        TFieldDesc want;
        if (!DeclaredDesc(f, &want))
            Fail(QCoreApplication::translate("ods", "el campo %1 de la relación %2 es de un tipo %3 desconocido")
                     .arg(f.Name, rel.Name)
                     .arg(f.Type));
        const bool sameType = d.DType == want.DType &&
                              (d.Length == want.Length || (d.DType == dtype::CString && d.Length == want.Length + 1));
        if (!sameType)
            Fail(QCoreApplication::translate(
                     "ods",
                     "el formato actual %1 de la relación %2 da al campo %3 un valor %4, y su dominio %5 "
                     "es %6")
                     .arg(rel.Info.CurrentFormat)
                     .arg(rel.Name, f.Name, TypeText(d.DType, d.Length), NameText(f.Source),
                          TypeText(want.DType, want.Length)));
        if (Numeric(d.DType) && d.Scale != f.Scale)
            Fail(QCoreApplication::translate(
                     "ods",
                     "el formato actual %1 de la relación %2 da al campo %3 la escala %4, y su dominio %5 "
                     "la %6")
                     .arg(rel.Info.CurrentFormat)
                     .arg(rel.Name, f.Name)
                     .arg(d.Scale)
                     .arg(NameText(f.Source))
                     .arg(f.Scale));
        if (String(d.DType) && (d.SubType & 0xFF) != f.CharsetId)
            Fail(QCoreApplication::translate(
                     "ods",
                     "el formato actual %1 de la relación %2 da al campo %3 el juego de caracteres %4, y su "
                     "dominio %5 el %6")
                     .arg(rel.Info.CurrentFormat)
                     .arg(rel.Name, f.Name)
                     .arg(d.SubType & 0xFF)
                     .arg(NameText(f.Source))
                     .arg(f.CharsetId));
    }
    for (size_t id = 0; id < format.Fields.size(); ++id)
        if (format.Fields[id].DType && !named[id])
            Fail(QCoreApplication::translate(
                     "ods", "el formato actual %1 de la relación %2 tiene un campo %3 que la relación no tiene")
                     .arg(rel.Info.CurrentFormat)
                     .arg(rel.Name)
                     .arg(id));
}

void TCatalogue::ReadFormats(TRelation& rel) const
{
    auto takeFormat = [&](const TFormatRow& row) {
        if (row.Relation != rel.Info.Id)
            return;
        if (row.Number < 0 || row.Number > 255 || row.Descriptor.isEmpty())
            FSource.Fail(row.Page,
                         QCoreApplication::translate("ods",
                                                     "una fila de RDB$FORMATS de la relación %1 no tiene número o "
                                                     "descriptor")
                             .arg(rel.Name));
        if (rel.Formats.count(row.Number))
            FSource.Fail(row.Page,
                         QCoreApplication::translate("ods", "RDB$FORMATS tiene dos formatos %1 de la relación %2")
                             .arg(row.Number)
                             .arg(rel.Name));
        const TBlobReader::TBlob blob = FBlobs->Read(row.Descriptor.constData(), true);
        rel.Formats.emplace(row.Number, ParseFormat(blob.Data, rel.Name, row.Number));
    };
    if (FFormatRows) {
        for (const TFormatRow& row : *FFormatRows)
            takeFormat(row);
    } else {
        const bool keep = ++FFormatScans >= KeepRowsFrom;
        std::vector<TFormatRow> rows;
        const TFormat& format = SystemFormat(relation::Formats);
        FRecords.Scan(relation::Formats, PointerPagesOf(relation::Formats, QStringLiteral("RDB$FORMATS")), Unbounded,
                      [&](const TRecordImage& image) {
                          TFormatRow row;
                          row.Relation = IntegerOr(image, format, field::FormatRelation, -1);
                          if (!keep && row.Relation != rel.Info.Id)
                              return;
                          row.Number = IntegerOr(image, format, field::FormatNumber, -1);
                          if (Present(image, format, field::FormatDescriptor))
                              row.Descriptor = image.Data.mid(DescOf(format, field::FormatDescriptor)->Offset,
                                                              sizeof(layout::TBlobId));
                          row.Page = image.Page;
                          takeFormat(row);
                          if (keep)
                              rows.push_back(std::move(row));
                      });
        if (keep)
            FFormatRows = std::move(rows);
    }
    for (auto& [number, stored] : rel.Formats)
        CheckLayout(rel, number, stored);
}

const TRelation& TCatalogue::Relation(const QString& name) const
{
    if (auto found = FLoaded.constFind(name); found != FLoaded.constEnd())
        return **found;
    const TRelationInfo* info = FindRelation(name);
    if (!info)
        Fail(QCoreApplication::translate("ods", "no existe la relación %1").arg(name));
    auto rel = std::make_shared<TRelation>();
    rel->Info = *info;
    rel->Name = name;
    rel->HasRows = info->Type == relationtype::Persistent;
    ReadFields(*rel);
    // Only the formats of what has rows to read: views and external tables
    // are never read.
    if (rel->HasRows) {
        ReadFormats(*rel);
        // Every table gets its first pointer page when it is created.
        rel->PointerPages = PointerPagesOf(info->Id, name);
        if (rel->PointerPages.empty())
            Fail(QCoreApplication::translate("ods",
                                             "la relación %1 (número %2) no tiene página de punteros en RDB$PAGES")
                     .arg(name)
                     .arg(info->Id));
        if (info->Id >= relation::FirstUser)
            CheckCurrentFormat(*rel);
    }
    if (info->Id < relation::FirstUser) {
        std::vector<TFieldInfo> byId = rel->Fields;
        std::sort(byId.begin(), byId.end(), [](const TFieldInfo& a, const TFieldInfo& b) { return a.Id < b.Id; });
        rel->BuiltFormat = BuildFormat(byId, info->Id);
    }
    FLoaded.insert(name, rel);
    return *rel;
}

const TFormat& TCatalogue::Format(const TRelation& rel, int number, uint32_t page) const
{
    auto found = rel.Formats.find(number);
    if (found != rel.Formats.end())
        return found->second;
    if (rel.BuiltFormat)
        return *rel.BuiltFormat;
    FSource.Fail(page,
                 QCoreApplication::translate("ods", "falta el formato %1 de la relación %2").arg(number).arg(rel.Name));
}

}  // namespace ods
