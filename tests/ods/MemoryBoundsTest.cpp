// The reader's memory is bounded by what the file holds, not by what it
// claims: run by CTest under prlimit --as (64 MiB of address space), where
// an allocation by a claim fails the case with std::bad_alloc instead of the
// reader's error. Both files are sparse (a terabyte long, a few hundred
// kilobytes of data), so that no bound by the file's size can stand in for
// the bound by what is there.

#include "FileWalk.h"

#include "ods/DatabaseFile.h"
#include "support/QtPrint.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using odstest::DataFile;
using odstest::TFileImage;

namespace {

constexpr qint64 kSparseLength = qint64(1) << 40;

// The image saved and stretched to a terabyte of holes.
QString SparseCopy(const TFileImage& AImage, const QTemporaryDir& ADir)
{
    const QString path = AImage.Save(ADir, QStringLiteral("sparse.fdb"));
    EXPECT_TRUE(QFile::resize(path, kSparseLength));
    return path;
}

// Reads every field of the account relation; the reader's message, or
// empty when it read.
QString ReadFailure(const QString& APath)
{
    try {
        const ods::TDatabaseFile file(APath);
        file.ReadRows(QStringLiteral("USERS"));
        return {};
    } catch (const ods::EOdsError& e) {
        return e.Message();
    }
}

}  // namespace

// One row of RDB$PAGES claims the inventory page of sequence 2^28: room for
// every sequence before it would take a gigabyte.
TEST(MemoryBounds, AFarInventoryPageClaimedByOneRow)
{
    TFileImage image(DataFile(QStringLiteral("isc-ods10.0.gdb")));
    bool done = false;
    for (const TFileImage::TRecord& r : image.Records(odstest::kRelPages)) {
        QByteArray d = image.Unpacked(r);
        // page, relation, sequence, type after 4 bytes of null flags
        if (quint8(d[16]) != odstest::kPageTip)
            continue;
        d[12] = 0;
        d[13] = 0;
        d[14] = 0;
        d[15] = 0x10;
        image.Rewrite(r, d);
        done = true;
        break;
    }
    ASSERT_TRUE(done) << "no inventory page in RDB$PAGES";
    QTemporaryDir dir;
    const QString path = SparseCopy(image, dir);
    const QString failure = ReadFailure(path);
    EXPECT_TRUE(failure.startsWith(path + QLatin1Char(':'))) << failure.toStdString();
    EXPECT_TRUE(failure.endsWith(QStringLiteral(": falta la página 0 del inventario de transacciones (RDB$PAGES da la "
                                                "268435456)")))
        << failure.toStdString();
}

// A level-2 blob (the record format of the account relation) whose pointer
// pages list one data page 150,000 times: read, it would hold 600 MB.
TEST(MemoryBounds, ABlobListingOnePage150000Times)
{
    TFileImage image(DataFile(QStringLiteral("isc-ods10.0.gdb")));
    const auto blob = image.RecordHolding(odstest::kRelFormats, QByteArray::fromHex("0300820002000000"));
    const int pageSize = image.PageSize();
    const int perPage = (pageSize - 28) / 4;
    const uint32_t data = image.AppendPage();
    image.Bytes()[image.At(data)] = char(odstest::kPageBlob);
    image.Put16(image.At(data) + 24, uint16_t(pageSize - 28));
    QByteArray header = image.Bytes().mid(blob.Offset, 28);
    header[12] = 2;   // level 2: the header lists pages of page numbers
    for (int listed = 0; listed < 150000; listed += perPage) {
        const uint32_t pointers = image.AppendPage();
        const qint64 at = image.At(pointers);
        image.Bytes()[at] = char(odstest::kPageBlob);
        image.Bytes()[at + 1] = 1;   // a page of page numbers
        const int n = std::min(perPage, 150000 - listed);
        image.Put16(at + 24, uint16_t(n * 4));
        for (int i = 0; i < n; ++i)
            image.Put32(at + 28 + i * 4, data);
        header.append(4, '\0');
        header[header.size() - 4] = char(pointers & 0xFF);
        header[header.size() - 3] = char((pointers >> 8) & 0xFF);
        header[header.size() - 2] = char((pointers >> 16) & 0xFF);
        header[header.size() - 1] = char(pointers >> 24);
    }
    struct TCase {
        uint32_t Declared;   // the length the blob's header declares
        QString Expected;    // the end of the reader's message
    };
    const TCase cases[] = {
        // As it was: no more than its bytes are read.
        {image.Get32(blob.Offset + 20),
         QStringLiteral(": el blob de la página %1, línea %2, tiene más datos de los 146 bytes que declara")
             .arg(blob.Page)
             .arg(blob.Line)},
        // Long enough for all of them: no page is read twice.
        {200u << 20, QStringLiteral(": la página %1 aparece dos veces en el blob de la línea %2").arg(data).arg(blob.Line)},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Declared);
        header[20] = char(c.Declared & 0xFF);
        header[21] = char((c.Declared >> 8) & 0xFF);
        header[22] = char((c.Declared >> 16) & 0xFF);
        header[23] = char(c.Declared >> 24);
        image.Place(blob, header);
        QTemporaryDir dir;
        const QString path = SparseCopy(image, dir);
        const QString failure = ReadFailure(path);
        EXPECT_TRUE(failure.startsWith(path + QLatin1Char(':'))) << failure.toStdString();
        EXPECT_TRUE(failure.endsWith(c.Expected)) << failure.toStdString();
    }
}
