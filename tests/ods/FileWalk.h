#pragma once
// Damaged copies of real database files, made in a chosen place: a walk of
// a file image's pages (by their types and relations, the line index of the
// data pages, the record headers and their run-length compression), written
// for the tests apart from the reader, so that a damage is found where it
// belongs in any fixture rather than at a fixed offset.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <vector>

namespace odstest {

// A file of the ods tests' data folder.
QString DataFile(const QString& AName);

// The system relations' numbers.
enum : int { kRelPages = 0, kRelFields = 2, kRelRelationFields = 5, kRelRelations = 6, kRelFormats = 8 };
// Page types.
enum : uint8_t { kPageHeader = 1, kPageTip = 3, kPagePointer = 4, kPageData = 5, kPageBlob = 8 };
// Record header flags.
enum : uint16_t { kRecDeleted = 1, kRecChain = 2, kRecFragment = 4, kRecIncomplete = 8, kRecBlob = 16,
                  kRecDamaged = 128 };

class TFileImage {
public:
    // The file at APath (fails the test, throwing, when it cannot be read).
    explicit TFileImage(const QString& APath);

    QByteArray& Bytes() { return FBytes; }
    const QByteArray& Bytes() const { return FBytes; }
    int PageSize() const;
    int OdsMajor() const;
    uint32_t PageCount() const { return uint32_t(FBytes.size() / PageSize()); }
    qint64 At(uint32_t APage) const { return qint64(APage) * PageSize(); }
    uint8_t PageType(uint32_t APage) const { return uint8_t(FBytes[At(APage)]); }

    uint16_t Get16(qint64 AAt) const;
    uint32_t Get32(qint64 AAt) const;
    void Put16(qint64 AAt, uint16_t AValue);
    void Put32(qint64 AAt, uint32_t AValue);

    // The pointer pages of a relation in their sequence, found by their
    // type and relation; its data pages in the order they list them.
    std::vector<uint32_t> PointerPages(int ARelation) const;
    std::vector<uint32_t> DataPages(int ARelation) const;

    // A used line of a data page.
    struct TRecord {
        uint32_t Page = 0;
        int Line = 0;
        qint64 Offset = 0;   // of the record in the image
        int Length = 0;
        uint16_t Flags = 0;
    };
    // Every used line of a relation's data pages, in storage order.
    std::vector<TRecord> Records(int ARelation) const;
    // The line index entry of a record, in the image.
    qint64 LineEntry(uint32_t APage, int ALine) const { return At(APage) + 24 + qint64(ALine) * 4; }

    // The bytes of a record's header.
    int HeaderSize(const TRecord& ARecord) const;
    // A record's data unpacked (its header left out; a record
    // with a fragment is not unpacked).
    QByteArray Unpacked(const TRecord& ARecord) const;
    // Packs new data for a record into its line: in its place when it fits,
    // else into the free room of its page.
    void Rewrite(const TRecord& ARecord, const QByteArray& AUnpacked);
    // Puts the bytes of a record (its header included) at its line, the
    // same way.
    void Place(const TRecord& ARecord, const QByteArray& ABytes);

    // The first record of a relation (primary records only) whose unpacked
    // data holds the bytes, or whose raw bytes do for a blob; throws when
    // there is none. APosition gets where in it they begin.
    TRecord RecordHolding(int ARelation, const QByteArray& ABytes, qsizetype* APosition = nullptr) const;
    // The number of the user relation (128 on) with a record holding the bytes.
    int UserRelationHolding(const QByteArray& ABytes) const;

    // Appends a page of zeros; returns its number.
    uint32_t AppendPage();

    // Writes the image into the folder under the name given; returns the path.
    QString Save(const QTemporaryDir& ADir, const QString& AName) const;

private:
    QByteArray FBytes;
};

// Run-length compression as the engine stores records: a positive count of
// literal bytes, or a negative count of repeats of the byte that follows.
QByteArray Unpack(const char* AData, qsizetype ALength);
QByteArray Pack(const QByteArray& AData);

}  // namespace odstest
