// The database file reader on damaged copies of a real file. The input is a
// list of damages applied to the ODS 10 security database of the test data:
// a first byte that says whether the file is cut (bit 0, and then 4 bytes of
// the new length), whether the copy on disk is read page by page (bit 1),
// or whether the input itself is the whole file (0xFF), then patches of (4
// bytes offset, 1 byte length, the bytes).
//
// Each copy is read from memory and through a file on disk: every relation,
// whole and by its first field alone, and the account names. Both ways give
// the same rows or the same error, which names the file. And an accepted
// copy gives no account name that the undamaged file does not have (nor one
// more often than it has it), unless a patch touched the stored bytes of a
// name itself, which nothing in the file could tell from a real name. A name
// not valid in its character set, or holding NUL, the conversion refuses.

#include "FuzzCheck.h"
#include "ods/DatabaseFile.h"

#include <QDir>
#include <QFile>
#include <QMap>

#include <cstdint>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

const QString kAccounts = QStringLiteral("USERS");
const QString kName = QStringLiteral("USER_NAME");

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

// The account names of the undamaged file, each with how often it is there,
// and where in the file the bytes of each lie (with the length before them).
struct TSeedNames {
    QMap<QString, int> Count;
    std::vector<std::pair<qsizetype, qsizetype>> Spans;
};

const TSeedNames& SeedNames()
{
    static const TSeedNames names = [] {
        TSeedNames n;
        const ods::TDatabaseFile file = ods::TDatabaseFile::FromImage(QStringLiteral("seed.fdb"), Base());
        file.VisitRows(kAccounts, {kName}, [&](ods::TDatabaseFile::TRow& row) {
            if (!row[0].Null)
                ++n.Count[row[0].Text];
        });
        if (n.Count.isEmpty())
            zunfuzz::Fail("the seed has no account names", QStringLiteral(ZUN_ODS_FUZZ_BASE));
        for (auto it = n.Count.cbegin(); it != n.Count.cend(); ++it) {
            const QByteArray stored = it.key().toLatin1();
            for (qsizetype at = Base().indexOf(stored); at >= 0; at = Base().indexOf(stored, at + 1))
                n.Spans.push_back({at - 2, at + stored.size()});
        }
        return n;
    }();
    return names;
}

uint32_t Take32(const uint8_t*& p, const uint8_t* end)
{
    uint32_t v = 0;
    for (int i = 0; i < 4 && p < end; ++i)
        v |= uint32_t(*p++) << (8 * i);
    return v;
}

// What a read of a copy gives: per relation its rows or its error, then the
// account names; errors without the file name, which differs by the way in.
struct TOutcome {
    QStringList Lines;
    QList<ods::TValue> Names;
    bool NamesRead = false;
};

QString Failure(const ods::EOdsError& e, const QString& name)
{
    const QString message = e.Message();
    ZUN_FUZZ_CHECK(message.startsWith(name + QLatin1Char(':')), message);
    return QStringLiteral("error") + message.mid(name.size());
}

QString RowsText(const std::vector<std::vector<std::optional<QString>>>& rows)
{
    QString text = QString::number(rows.size());
    for (const auto& row : rows)
        for (const auto& value : row)
            text += QLatin1Char('|') + (value ? *value : QStringLiteral("<null>"));
    return text;
}

// The relations the read through the file system takes: the account
// relation and those the catalogue reads itself (every one from memory).
const QStringList kOnDisk{kAccounts, QStringLiteral("RDB$PAGES"), QStringLiteral("RDB$RELATIONS"),
                          QStringLiteral("RDB$RELATION_FIELDS"), QStringLiteral("RDB$FIELDS"),
                          QStringLiteral("RDB$FORMATS")};

TOutcome Read(const std::function<ods::TDatabaseFile()>& open, const QString& name, bool all)
{
    TOutcome out;
    try {
        const ods::TDatabaseFile database = open();
        QStringList relations;
        try {
            relations = database.RelationNames();
        } catch (const ods::EOdsError& e) {
            out.Lines << Failure(e, name);
        }
        for (const QString& relation : relations) {
            if (!all && !kOnDisk.contains(relation))
                continue;
            try {
                const QStringList fields = database.FieldNames(relation);
                QString line = relation + QLatin1Char(':') + RowsText(database.ReadRows(relation));
                // Records unpacked only as far as their first field.
                if (!fields.isEmpty())
                    line += QLatin1Char(':') + RowsText(database.ReadRows(relation, {fields.first()}));
                out.Lines << line;
            } catch (const ods::EOdsError& e) {
                out.Lines << relation + QLatin1Char(':') + Failure(e, name);
            }
        }
        try {
            database.VisitRows(kAccounts, {kName}, [&](ods::TDatabaseFile::TRow& row) { out.Names << row[0]; });
            out.NamesRead = true;
        } catch (const ods::EOdsError& e) {
            out.Lines << QStringLiteral("names:") + Failure(e, name);
        }
    } catch (const ods::EOdsError& e) {
        out.Lines << Failure(e, name);
    }
    return out;
}

QString Shown(const TOutcome& o) { return zunfuzz::Shown(o.Lines.join(QLatin1Char('\n'))); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TSeedNames& seed = SeedNames();
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    QByteArray image;
    bool fromSeed = true;
    bool byPage = false;
    // Whether a damage reached the stored bytes of an account name.
    bool namesTouched = false;
    auto touches = [&](qsizetype from, qsizetype to) {
        for (const auto& [first, last] : seed.Spans)
            if (from < last && to > first)
                namesTouched = true;
    };
    if (size && *p == 0xFF) {
        image = QByteArray(reinterpret_cast<const char*>(p + 1), qsizetype(size - 1));
        fromSeed = false;
    } else {
        image = Base();
        if (p < end) {
            const uint8_t mode = *p++;
            byPage = mode & 2;
            if (mode & 1) {
                const uint32_t length = Take32(p, end);
                image.truncate(qsizetype(length % uint32_t(image.size() + 1)));
                touches(image.size(), Base().size());
            }
        }
        while (p + 5 <= end && !image.isEmpty()) {
            const uint32_t offset = Take32(p, end) % uint32_t(image.size());
            const size_t wanted = *p++;
            const size_t length = std::min<size_t>(wanted, size_t(end - p));
            const size_t room = std::min<size_t>(length, size_t(image.size()) - offset);
            if (std::memcmp(image.constData() + offset, p, room) != 0)
                touches(offset, qsizetype(offset + room));
            std::memcpy(image.data() + offset, p, room);
            p += length;
        }
    }

    const QString memoryName = QStringLiteral("fuzz.fdb");
    const TOutcome memory =
        Read([&] { return ods::TDatabaseFile::FromImage(memoryName, image); }, memoryName, true);

    // The same copy on disk, read through the file system.
    static const QString path = QDir::temp().filePath(QStringLiteral("zun-database-file-fuzzer-%1.fdb").arg(::getpid()));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(image) != image.size())
            zunfuzz::Fail("cannot write the copy on disk", path);
    }
    ods::TDatabaseFile::TOptions options;
    if (byPage)
        options.WholeFileLimit = 0;
    const TOutcome disk = Read([&] { return ods::TDatabaseFile(path, options); }, path, false);
    QFile::remove(path);
    QStringList common;
    for (const QString& line : memory.Lines)
        if (!line.contains(QLatin1Char(':')) || kOnDisk.contains(line.section(QLatin1Char(':'), 0, 0)) ||
            line.startsWith(QLatin1String("names:")) || line.startsWith(QLatin1String("error")))
            common << line;
    ZUN_FUZZ_CHECK(common == disk.Lines, Shown(memory) + QStringLiteral("\n---\n") + Shown(disk));

    // No invented or doubled account: an accepted name is one of the seed's.
    if (fromSeed && !namesTouched && memory.NamesRead) {
        QMap<QString, int> count;
        for (const ods::TValue& v : memory.Names) {
            // The conversion refuses a name not valid in its character set
            // or holding NUL: no account is made of it.
            if (v.Null || !v.Valid || v.Text.contains(QChar(0)))
                continue;
            ZUN_FUZZ_CHECK(seed.Count.contains(v.Text), zunfuzz::Shown(v.Text));
            ZUN_FUZZ_CHECK(++count[v.Text] <= seed.Count.value(v.Text), zunfuzz::Shown(v.Text));
        }
    }
    return 0;
}
