#pragma once

// The catalogue: the header page, RDB$PAGES (where each relation's pointer
// pages and the transaction inventory are), the relations of RDB$RELATIONS,
// and of the relation asked for its fields (RDB$RELATION_FIELDS and their
// domains in RDB$FIELDS) and record formats (RDB$FORMATS, or for the system
// relations the formats each structure's engine builds in). Only the rows of
// the relation asked for are made into text; names are compared on their
// stored bytes. Every stored format is checked against the engine's layout
// rule and, the current one, against the fields' declared types.

#include "ods/Blobs.h"
#include "ods/PageSource.h"
#include "ods/RecordReader.h"
#include "ods/TransactionInventory.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace ods {

// What the header page says.
struct TDatabaseHeader {
    int PageSize = 0;
    int Major = 0;
    int Minor = 0;
    int MinorOriginal = 0;   // the minor version the file was created with
    uint32_t PagesRelationPage = 0;
    uint64_t OldestTransaction = 0;
    uint64_t NextTransaction = 0;
    // Data pages a pointer page lists.
    uint32_t DataPagesPerPointer = 0;
};
// Reads and checks the header page; sets the source's page size.
TDatabaseHeader ReadHeader(TPageSource& source);

// One field of a record format, as a format stores it.
struct TFieldDesc {
    uint8_t DType = 0;
    int8_t Scale = 0;
    uint16_t Length = 0;
    int16_t SubType = 0;
    uint32_t Offset = 0;
};

// A record format: the fields by field id, and (from ODS 12) the value a
// field takes in a record of an older format that lacks it.
struct TFormat {
    std::vector<TFieldDesc> Fields;
    std::map<int, std::pair<TFieldDesc, QByteArray>> Defaults;
    // The length of every record of this format; 0 for a built-in format,
    // whose records may be shorter (written before a minor version added
    // fields).
    qsizetype Length = 0;
};

// Whether a record holds a value of the field with that id and
// descriptor: its null flag clear, and the record long enough for it (a
// record of a built-in format written before the field was added is not).
bool HasValue(const TRecordImage& row, int field, const TFieldDesc& desc);

// The bytes of a record that the fields with the ids given need, as the
// format lays them out: the null flags, and each field's value.
qsizetype LimitOf(const TFormat& format, const std::vector<int>& fields);

// A field of a relation as its metadata declares it.
struct TFieldInfo {
    QString Name;
    QByteArray Source;     // the domain's name as stored, trailing blanks cut
    int Id = 0;
    int Position = 0;
    int Type = 0;          // RDB$FIELD_TYPE
    int SubType = 0;
    int Length = 0;
    int Scale = 0;
    int CharsetId = 0;
    bool Computed = false;
    bool Array = false;
};

// A row of RDB$RELATIONS.
struct TRelationInfo {
    QByteArray Name;       // as stored, trailing blanks cut
    int Id = 0;
    int CurrentFormat = 0;
    int Type = 0;          // relationtype (derived from the view and external fields before ODS 11.1)
};

// A relation as a read needs it.
struct TRelation {
    TRelationInfo Info;
    QString Name;
    std::vector<TFieldInfo> Fields;       // in RDB$FIELD_POSITION order
    std::map<int, TFormat> Formats;       // the stored formats by number
    std::optional<TFormat> BuiltFormat;   // a system relation's built-in format
    std::vector<uint32_t> PointerPages;   // in sequence; empty when it has no rows in the file
    bool HasRows = false;                 // a persistent table
};

class TCatalogue {
public:
    TCatalogue(const TPageSource& source, const TDatabaseHeader& header, const TRecordReader& records);

    // Reads RDB$PAGES: the pointer pages of every relation, and the pages
    // of the inventory into it.
    void ReadPages(TTransactionInventory& inventory);
    void SetBlobs(const TBlobReader* blobs) { FBlobs = blobs; }

    // The pointer page of a relation at a sequence, 0 when there is none.
    uint32_t PointerPage(int relationId, uint32_t sequence) const;

    // Every row of RDB$RELATIONS (read once, when first needed).
    const std::vector<TRelationInfo>& Relations() const;
    // The relation of that name, nullptr when the file has none.
    const TRelationInfo* FindRelation(const QString& name) const;
    // The relation of that name with its fields and formats (read once);
    // fails when the file has none.
    const TRelation& Relation(const QString& name) const;
    // The format of a record of a relation.
    const TFormat& Format(const TRelation& relation, int number, uint32_t page) const;

    // The stored name of a relation or field as text.
    static QString NameText(const QByteArray& stored);

private:
    std::vector<uint32_t> PointerPagesOf(int relationId, const QString& name) const;
    const TFormat& SystemFormat(int relationId) const;
    TFormat BuildFormat(const std::vector<TFieldInfo>& fields, int relationId) const;
    void ReadRelations() const;
    void ReadFields(TRelation& relation) const;
    void ReadFormats(TRelation& relation) const;
    TFormat ParseFormat(const QByteArray& blob, const QString& relation, int number) const;
    void CheckLayout(const TRelation& relation, int number, TFormat& format) const;
    void CheckCurrentFormat(const TRelation& relation) const;
    // Whether RDB$RELATION_FIELDS has a field of a relation of that name.
    bool FieldsNameRelation(const QByteArray& name) const;
    [[noreturn]] void Fail(const QString& what) const { FSource.Fail(std::nullopt, what); }

    const TPageSource& FSource;
    TDatabaseHeader FHeader;
    const TRecordReader& FRecords;
    const TBlobReader* FBlobs = nullptr;
    // The alignment the engine gave fields of the metadata records (and of
    // every record before ODS 11): 8, or in ODS 10 that of its platform.
    mutable int FAlignment = 8;

    // The rows of RDB$RELATION_FIELDS, RDB$FIELDS and RDB$FORMATS a read
    // takes, as stored; every row kept once several relations were asked
    // for (one reader asks for all), else only those of the relation asked.
    struct TFieldRow {
        QByteArray Relation, Name, Source;
        int Position = 0;
        int Id = 0;
        uint32_t Page = 0;
    };
    struct TDomainRow {
        QByteArray Name;
        bool Computed = false;
        bool Array = false;
        int Length = 0, Scale = 0, Type = 0, SubType = 0, CharsetId = 0;
        uint32_t Page = 0;
    };
    struct TFormatRow {
        int Relation = -1;
        int Number = -1;
        QByteArray Descriptor;   // the blob id, empty for NULL
        uint32_t Page = 0;
    };
    static constexpr int KeepRowsFrom = 3;
    mutable int FFieldScans = 0, FDomainScans = 0, FFormatScans = 0;
    mutable std::optional<std::vector<TFieldRow>> FFieldRows;
    mutable std::optional<std::vector<TDomainRow>> FDomainRows;
    mutable std::optional<std::vector<TFormatRow>> FFormatRows;

    std::map<int, std::map<uint32_t, uint32_t>> FPointerPages;   // relation -> sequence -> page
    mutable std::map<int, TFormat> FSystemFormats;
    mutable std::optional<std::vector<TRelationInfo>> FRelations;
    mutable QHash<QString, std::shared_ptr<const TRelation>> FLoaded;
};

}  // namespace ods
