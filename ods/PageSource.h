#pragma once

// The page source: the only code of the reader that reads bytes of a file.
// It opens only a regular file, read-only and without blocking, gives the
// pages asked for (checked to lie in the file and to be of the type asked
// for), and asks its caller between pages whether to stop.

#include "ods/OdsError.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace ods {

// What is at the path when it is not a regular file, for a message; empty
// for a regular file or nothing at all.
QString KindOfNonRegularFile(const QString& path);

struct TSourceOptions {
    // A file up to this size gets room for all of it, filled as its pages
    // are first asked for; a larger one is read page by page through a
    // small cache.
    qint64 WholeFileLimit = qint64(64) << 20;
    // Anything but a regular file is refused at once. Off only for a test
    // that must block on a FIFO: what is there is then read whole first.
    bool RegularFileOnly = true;
    // Asked before each page is read: true stops the read with EOdsCancelled.
    std::function<bool()> StopRequested;
};

// One page's bytes, which live as long as the handle.
class TPage {
public:
    TPage() = default;
    TPage(uint32_t number, QByteArray bytes) : FNumber(number), FBytes(std::move(bytes)) {}
    uint32_t Number() const { return FNumber; }
    // Read through constData() only: a view of the image must never detach.
    const char* Data() const { return FBytes.constData(); }

private:
    uint32_t FNumber = 0;
    QByteArray FBytes;
};

class TPageSource {
public:
    // Reads the file through the file system.
    TPageSource(const QString& fileName, const TSourceOptions& options);
    // Reads a file image held in memory (the fuzzer's way in).
    TPageSource(const QString& fileName, const QByteArray& image, const TSourceOptions& options);
    ~TPageSource();
    TPageSource(const TPageSource&) = delete;
    TPageSource& operator=(const TPageSource&) = delete;

    qint64 FileSize() const { return FFileSize; }
    // The file's first bytes, at most 1024: the header page's part that
    // every page size holds.
    QByteArray Head() const;
    // Once the header is read: the page size, and whether data and blob
    // pages carry ODS 12's encryption flag.
    void SetPageSize(int pageSize, bool encryptionFlag);
    int PageSize() const { return FPageSize; }

    // A page checked to lie in the file and to be of the type given (0: any).
    TPage Page(uint32_t number, uint8_t type) const;
    // The type check of Page, for bytes read otherwise.
    void CheckPage(uint32_t number, const char* bytes, uint8_t type) const;
    // Fails unless the page number lies inside the file.
    void CheckInFile(uint32_t number) const;

    // Asks the caller whether to stop; throws EOdsCancelled when it says so.
    void CheckStop() const;

    [[noreturn]] void Fail(std::optional<uint32_t> page, const QString& what) const;

    // The data pages of a scan, each used once: read a run of neighbours in
    // the file at a time into one room of its own (or taken from the image
    // where they are there already), so that a relation's data pages cost
    // no memory of their own.
    class TRun {
    public:
        explicit TRun(const TPageSource& source) : FSource(source) {}
        // Page i of pages (each already checked to lie in the file), its
        // type checked; valid until the next call.
        const char* Get(const std::vector<uint32_t>& pages, size_t i);

    private:
        const TPageSource& FSource;
        QByteArray FRoom;
        const std::vector<uint32_t>* FPages = nullptr;
        size_t FFirst = 0;
        size_t FSize = 0;
    };

private:
    // The most the room of a run reads at once.
    static constexpr qint64 RunSize = 64 * 1024;
    // The file goes into the image in pieces of this size (a whole page of
    // any size, or more than one), each read the first time one of its
    // pages is asked for.
    static constexpr qint64 PieceSize = 16 * 1024;
    static constexpr int MaxCachedPages = 256;

    void OpenFile(const TSourceOptions& options);
    // Reads the whole of what is not a regular file into the image.
    void ReadStream(qint64 limit);
    // length bytes of the file from at into to: all of them, or a failure
    // naming the page.
    void ReadAt(uint32_t page, qint64 at, char* to, qint64 length) const;
    // Whether the bytes at..at+size are in the image already.
    bool InImage(qint64 at, qint64 size) const;
    // The bytes at..at+size in the image, read in first where they are not.
    const char* Bytes(uint32_t page, qint64 at, qint64 size) const;

    QString FFileName;
    int FDescriptor = -1;
    std::function<bool()> FStopRequested;
    qint64 FFileSize = 0;
    int FPageSize = 0;
    bool FEncryptionFlag = false;

    QByteArray FImage;
    // The image of the whole file; null when the file is too large to hold
    // and pages are read one by one into FPages.
    const char* FBytes = nullptr;
    char* FUnread = nullptr;   // the image's bytes, where the pieces go
    mutable std::vector<bool> FPieceRead;
    mutable QHash<uint32_t, QByteArray> FPages;
};

}  // namespace ods
