#pragma once

// The reader's inside: the pages of one database file, the record versions
// that a committed scan sees, the record formats and the blobs.

#include "ods/DatabaseFile.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace ods {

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
};

// A field of a relation as its metadata describes it.
struct TFieldInfo {
    QString Name;
    QString Source;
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

struct TRelationInfo {
    QString Name;
    int Id = 0;
    int CurrentFormat = 0;
    bool View = false;
    bool External = false;
};

// A record's raw row: its bytes uncompressed and the format they follow.
struct TRecordImage {
    int Format = 0;
    QByteArray Data;
};

class TDatabase {
public:
    // The largest file read whole into memory; a larger one is read page by
    // page through a small cache.
    static constexpr qint64 WholeFileLimit = qint64(64) << 20;

    // Reads the file through the file system, read-only.
    explicit TDatabase(const QString& fileName, qint64 wholeFileLimit = WholeFileLimit);
    // Reads a file image held in memory (the fuzzer's way in).
    TDatabase(const QString& fileName, const QByteArray& image);

    int OdsMajor() const { return FMajor; }
    int OdsMinor() const { return FMinor; }
    int PageSize() const { return FPageSize; }

    QStringList RelationNames() const;
    QStringList FieldNames(const QString& relation) const;
    std::vector<std::vector<std::optional<QString>>> ReadRows(const QString& relation) const;
    // The rows with only the named fields, in that order (each as ReadRows
    // gives it); a field the relation lacks fails the read.
    std::vector<std::vector<std::optional<QString>>> ReadRows(const QString& relation,
                                                              const QStringList& fields) const;
    // The character set id of a field as its domain gives it (0, NONE, when
    // the domain names none).
    int CharacterSet(const QString& relation, const QString& field) const;

    [[noreturn]] void Fail(uint32_t page, const QString& what) const;
    [[noreturn]] void Fail(const QString& what) const;

private:
    void Open();
    void ReadHeader();
    void ReadPagesRelation();
    void ReadMetadata();

    // A page checked for its type: a view of the mapped file, or a page
    // read into the small cache; the bytes live as long as the result.
    QByteArray Page(uint32_t number, int type) const;
    std::vector<uint32_t> PointerPages(int relationId) const;
    // Every committed row of a relation, in storage order: handed one by one
    // to the visitor (the image is reused for the next row), or collected.
    void ForEachRow(int relationId, bool everyVersionCommitted,
                    const std::function<void(const TRecordImage&)>& visit) const;
    std::vector<TRecordImage> ScanRelation(int relationId, bool everyVersionCommitted) const;
    // The version of the record at page/line that a committed scan sees,
    // into row; false when there is none (deleted, or never committed).
    bool VisibleVersion(uint32_t page, int line, int relationId, bool everyVersionCommitted,
                        TRecordImage& row) const;
    bool Committed(uint64_t transaction) const;
    // The record's data, its fragments joined, uncompressed, into out.
    void RecordData(uint32_t page, int line, int relationId, const char* first, int length,
                    int headerSize, uint32_t nextPage, int nextLine, QByteArray& out) const;

    const TFormat& SystemFormat(int relationId) const;
    const TFormat& Format(int relationId, int number) const;
    std::optional<QString> FieldValue(const TRecordImage& row, int relationId, int fieldId,
                                      const TFieldInfo* info) const;
    std::optional<QString> FieldValue(const TRecordImage& row, const TFormat& format, int relationId,
                                      int fieldId, const TFieldInfo* info) const;
    std::optional<QString> StoredValue(const TRecordImage& row, const TFieldDesc& desc, int fieldId,
                                       int relationId, const TFieldInfo* info) const;
    std::optional<QString> MissingValue(int relationId, int fieldId, const TFieldInfo* info) const;
    std::optional<QString> ValueText(const TFieldDesc& desc, const char* value, int relationId,
                                     const TFieldInfo* info) const;
    QByteArray BlobData(const char* quad, int relationHint, uint32_t* totalLength,
                        bool wantData) const;
    std::vector<TFieldInfo> Fields(const TRelationInfo& relation) const;
    const TRelationInfo* Relation(const QString& name) const;

    QString FFileName;
    mutable QFile FFile;
    QByteArray FImage;
    // The whole file, mapped read-only (or the image in memory); null when
    // the file cannot be mapped and pages are read one by one into FPages.
    const char* FBytes = nullptr;
    qint64 FFileSize = 0;
    mutable QHash<uint32_t, QByteArray> FPages;

    int FPageSize = 0;
    int FMajor = 0;
    int FMinor = 0;
    int FMinorOriginal = 0;
    uint32_t FPagesRelationPage = 0;
    uint64_t FOldestTransaction = 0;
    uint64_t FNextTransaction = 0;
    int FSystemAlignment = 8;
    uint32_t FDataPagesPerPointer = 0;
    uint32_t FMaxRecordsPerPage = 0;

    std::map<int, std::map<uint32_t, uint32_t>> FPointerPages;   // relation -> sequence -> page
    std::vector<uint32_t> FTipPages;
    std::vector<TRelationInfo> FRelations;
    std::map<QString, std::vector<TFieldInfo>> FRelationFields;   // by relation name
    mutable std::map<int, TFormat> FSystemFormats;
    std::map<std::pair<int, int>, TFormat> FFormats;
};

}  // namespace ods
