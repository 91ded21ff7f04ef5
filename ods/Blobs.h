#pragma once

// Blobs: a blob id leads to the blob's header, a record of the relation
// that holds it; its data follows there (level 0), or lies on blob pages
// (level 1), or on blob pages listed by blob pages (level 2). A blob is read
// up to the length its header declares, each of its pages at most once.

#include "ods/PageSource.h"
#include "ods/RecordReader.h"

#include <QByteArray>

#include <cstdint>
#include <functional>

namespace ods {

class TBlobReader {
public:
    // The pointer page of a relation at a sequence, 0 when there is none.
    using TPointerPage = std::function<uint32_t(int relationId, uint32_t sequence)>;

    TBlobReader(const TPageSource& source, const TRecordReader& records, int odsMajor,
                uint32_t dataPagesPerPointer, TPointerPage pointerPage);

    struct TBlob {
        QByteArray Data;       // the segments joined (empty unless asked for)
        uint32_t Length = 0;   // the length the header declares
    };
    // The blob of the 8-byte id at blobId: its length, and its data when wanted.
    TBlob Read(const char* blobId, bool wantData) const;

private:
    const TPageSource& FSource;
    const TRecordReader& FRecords;
    int FMajor;
    uint32_t FDataPagesPerPointer;
    uint32_t FMaxRecordsPerPage;
    TPointerPage FPointerPage;
};

}  // namespace ods
