// What the reader opens, and when it stops: only a regular file, anything
// else refused at once naming its kind (a FIFO would block the open or the
// read, a device could be endless); and a read its caller calls off between
// two pages.

#include "FileWalk.h"

#include "ods/DatabaseFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using odstest::DataFile;

namespace {

// The message of the open of a path, or empty when it opened.
QString OpenFailure(const QString& APath)
{
    try {
        const ods::TDatabaseFile file(APath);
        return {};
    } catch (const ods::EOdsError& e) {
        return e.Message();
    }
}

}  // namespace

TEST(OpenAndStop, AnythingButARegularFileIsRefusedAtOnceNamingItsKind)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("fifo.fdb"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString socketPath = dir.filePath(QStringLiteral("socket.fdb"));
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(socketPath);
    ASSERT_LT(size_t(encoded.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    ASSERT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    struct TCase {
        const char* What;
        QString Path;
        const char* Kind;
    };
    const TCase cases[] = {
        {"a FIFO without a writer", fifo, "una tubería con nombre (FIFO)"},
        {"a socket", socketPath, "un socket"},
        {"a character device", QStringLiteral("/dev/zero"), "un dispositivo de caracteres"},
        {"a folder", dir.path(), "una carpeta"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const QString expected = QStringLiteral("%1: no es un archivo normal sino %2: no se lee").arg(c.Path, QString::fromUtf8(c.Kind));
        EXPECT_EQ(OpenFailure(c.Path), expected);
        EXPECT_EQ(ods::NonRegularFileKind(c.Path), QString::fromUtf8(c.Kind));
    }
    // A FIFO with a writer that writes nothing: refused at once too, not
    // read (the read would wait for the writer).
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    EXPECT_EQ(OpenFailure(fifo),
              QStringLiteral("%1: no es un archivo normal sino una tubería con nombre (FIFO): no se lee").arg(fifo));
    ::close(writer);
    ::close(s);
    EXPECT_EQ(ods::NonRegularFileKind(DataFile(QStringLiteral("isc-ods10.0.gdb"))), QString());
    EXPECT_EQ(ods::NonRegularFileKind(dir.filePath(QStringLiteral("none"))), QString());
}

// With the check off (a test's seam), what a FIFO gives is read whole and
// then read as a file.
TEST(OpenAndStop, WithTheCheckOffAFifoIsReadWhole)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo.fdb"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QFile source(DataFile(QStringLiteral("isc-ods10.0.gdb")));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray bytes = source.readAll();
    std::thread writer([&] {
        QFile out(fifo);
        if (out.open(QIODevice::WriteOnly))
            out.write(bytes);
    });
    ods::TDatabaseFile::TOptions options;
    options.RegularFileOnly = false;
    try {
        const ods::TDatabaseFile file(fifo, options);
        const auto rows = file.ReadRows(QStringLiteral("USERS"), {QStringLiteral("USER_NAME")});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][0], QStringLiteral("SYSDBA"));
    } catch (const ods::EOdsError& e) {
        ADD_FAILURE() << e.what();
    }
    writer.join();
}

// The caller is asked between pages whether to stop; when it says so the
// read ends with an error of its own kind, told apart from a damaged file.
TEST(OpenAndStop, ACallerCallsTheReadOffBetweenPages)
{
    const QString path = DataFile(QStringLiteral("fbtest30-ods12.0.fdb"));
    for (qint64 limit : {qint64(64) << 20, qint64(0)}) {
        SCOPED_TRACE(limit ? "held whole" : "page by page");
        int asked = 0;
        int stopAfter = -1;
        ods::TDatabaseFile::TOptions options;
        options.WholeFileLimit = limit;
        options.StopRequested = [&] { return ++asked == stopAfter; };
        // Unasked to stop, it reads as without a caller, asking all along.
        const ods::TDatabaseFile file(path, options);
        const auto rows = file.ReadRows(QStringLiteral("EMPLOYEE"));
        EXPECT_EQ(rows.size(), 42u);
        const int pages = asked;
        ASSERT_GT(pages, 10);
        // Asked to stop midway: the read ends there.
        for (int at : {1, pages / 2, pages}) {
            SCOPED_TRACE(at);
            asked = 0;
            stopAfter = at;
            try {
                const ods::TDatabaseFile again(path, options);
                again.ReadRows(QStringLiteral("EMPLOYEE"));
                ADD_FAILURE() << "read to the end";
            } catch (const ods::EOdsCancelled& e) {
                EXPECT_EQ(asked, at);
                EXPECT_EQ(e.Message(), path + QStringLiteral(": lectura cancelada"));
            } catch (const ods::EOdsError& e) {
                ADD_FAILURE() << "a cancelled read taken for a damaged file: " << e.what();
            }
        }
        stopAfter = -1;
    }
}
