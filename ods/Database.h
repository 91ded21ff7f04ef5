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
#include <limits>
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
    // The rows with only the named fields, as ReadRows gives them, handed one
    // by one to the visitor, which may move the values out: the row's room
    // is reused for the next one. Only the bytes of a record up to its last
    // named field are unpacked.
    using TRowVisitor = std::function<void(std::vector<std::optional<QString>>&)>;
    void VisitRows(const QString& relation, const QStringList& fields, const TRowVisitor& visit) const;

    [[noreturn]] void Fail(uint32_t page, const QString& what) const;
    [[noreturn]] void Fail(const QString& what) const;

private:
    // No bound on the bytes of a record to unpack.
    static constexpr qsizetype MaxUnpacked = std::numeric_limits<qsizetype>::max();

    void Open();
    void ReadHeader();
    void ReadPagesRelation();
    void ReadMetadata();

    // The bytes at..at+size of the file in the image, read in first where
    // they are not yet there.
    const char* Bytes(uint32_t page, qint64 at, qint64 size) const;
    // Whether the bytes at..at+size are in the image already.
    bool InImage(qint64 at, qint64 size) const;
    // length bytes of the file from at into to, all of them or a failure
    // naming the page.
    void ReadFile(uint32_t page, qint64 at, char* to, qint64 length) const;
    void CheckPage(uint32_t number, const char* bytes, int type) const;
    // A page checked for its type: a view of the image, or a page read into
    // the small cache; the bytes live as long as the result.
    QByteArray Page(uint32_t number, int type) const;
    std::vector<uint32_t> PointerPages(int relationId) const;
    // Every committed row of a relation, in storage order: handed one by one
    // to the visitor (the image is reused for the next row), or collected.
    // A row's bytes may end soon after limit when its fields beyond are not
    // needed.
    void ForEachRow(int relationId, bool everyVersionCommitted,
                    const std::function<void(const TRecordImage&)>& visit,
                    qsizetype limit = MaxUnpacked) const;
    std::vector<TRecordImage> ScanRelation(int relationId, bool everyVersionCommitted) const;
    // The version of the record at page/line that a committed scan sees,
    // into row; false when there is none (deleted, or never committed).
    // firstPage holds the bytes of page.
    bool VisibleVersion(uint32_t page, int line, int relationId, bool everyVersionCommitted,
                        TRecordImage& row, qsizetype limit, const QByteArray& firstPage) const;
    bool Committed(uint64_t transaction) const;
    // The record's data, its fragments joined, uncompressed, into out: all
    // of it, or at least its first limit bytes.
    void RecordData(uint32_t page, int line, int relationId, const char* first, int length,
                    int headerSize, uint32_t nextPage, int nextLine, QByteArray& out,
                    qsizetype limit) const;

    const TFormat& SystemFormat(int relationId) const;
    const TFormat& Format(int relationId, int number) const;
    std::optional<QString> FieldValue(const TRecordImage& row, int relationId, int fieldId,
                                      const TFieldInfo* info) const;
    std::optional<QString> FieldValue(const TRecordImage& row, const TFormat& format, int relationId,
                                      int fieldId, const TFieldInfo* info) const;
    std::optional<QString> StoredValue(const TRecordImage& row, const TFieldDesc& desc, int fieldId,
                                       int relationId, const TFieldInfo* info) const;
    // An integer field of a row as a number (a field of another type: its
    // text read as one, 0 when it is none); nullopt for NULL or absent.
    std::optional<qint64> IntegerValue(const TRecordImage& row, int relationId, int fieldId) const;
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
    // The image of the whole file (or the image given); null when the file
    // is too large to hold and pages are read one by one into FPages.
    const char* FBytes = nullptr;
    // The file goes into the image in pieces of this size (a whole page of
    // any size, or more than one), each read the first time one of its
    // pages is asked for.
    static constexpr qint64 PieceSize = 16 * 1024;
    mutable std::vector<bool> FPieceRead;
    // The most a scan reads in one go of the data pages it uses once.
    static constexpr qint64 RunSize = 64 * 1024;
    char* FUnread = nullptr;   // the image's bytes, where the pieces go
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
    mutable uint64_t FTipSequence = std::numeric_limits<uint64_t>::max();   // the one in FTipPage
    mutable QByteArray FTipPage;
    std::vector<TRelationInfo> FRelations;
    std::map<QString, std::vector<TFieldInfo>> FRelationFields;   // by relation name
    mutable std::map<int, TFormat> FSystemFormats;
    std::map<std::pair<int, int>, TFormat> FFormats;
};

}  // namespace ods
