// The database file reader on damaged copies of a real file. The input is a
// list of damages applied to the ODS 10 security database of the test data:
// a first byte that says whether the file is cut (and then 4 bytes of the new
// length) or whether the input itself is the whole file (0xFF), then patches
// of (4 bytes offset, 1 byte length, the bytes). Every relation of what comes
// out either reads or fails with the reader's error, which names the file.

#include "FuzzCheck.h"
#include "ods/DatabaseFile.h"

#include <QFile>

#include <cstdint>
#include <cstring>

namespace {

const QByteArray& Base()
{
    static const QByteArray bytes = [] {
        QFile file(QStringLiteral(ZUN_ODS_FUZZ_BASE));
        if (!file.open(QIODevice::ReadOnly))
            zunfuzz::Fail("base file missing", QStringLiteral(ZUN_ODS_FUZZ_BASE));
        return file.readAll();
    }();
    return bytes;
}

uint32_t Take32(const uint8_t*& p, const uint8_t* end)
{
    uint32_t v = 0;
    for (int i = 0; i < 4 && p < end; ++i)
        v |= uint32_t(*p++) << (8 * i);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    QByteArray image;
    if (size && *p == 0xFF) {
        image = QByteArray(reinterpret_cast<const char*>(p + 1), qsizetype(size - 1));
    } else {
        image = Base();
        if (p < end) {
            const uint8_t mode = *p++;
            if (mode & 1) {
                const uint32_t length = Take32(p, end);
                image.truncate(qsizetype(length % uint32_t(image.size() + 1)));
            }
        }
        while (p + 5 <= end && !image.isEmpty()) {
            const uint32_t offset = Take32(p, end) % uint32_t(image.size());
            const size_t wanted = *p++;
            const size_t length = std::min<size_t>(wanted, size_t(end - p));
            const size_t room = std::min<size_t>(length, size_t(image.size()) - offset);
            std::memcpy(image.data() + offset, p, room);
            p += length;
        }
    }
    const QString name = QStringLiteral("fuzz.fdb");
    try {
        const ods::TDatabaseFile database = ods::TDatabaseFile::FromImage(name, image);
        for (const QString& relation : database.RelationNames()) {
            const QStringList fields = database.FieldNames(relation);
            database.ReadRows(relation);
            // Records unpacked only as far as their first field.
            if (!fields.isEmpty())
                database.ReadRows(relation, {fields.first()});
        }
    } catch (const ods::EOdsError& e) {
        const QString message = QString::fromUtf8(e.what());
        ZUN_FUZZ_CHECK(message.startsWith(name + QLatin1Char(':')), message);
    }
    return 0;
}
