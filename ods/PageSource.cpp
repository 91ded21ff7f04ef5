#include "ods/PageSource.h"

#include "ods/Layout.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ods {

namespace {

// What a file of this mode is, for a message; empty for a regular file.
QString KindOfMode(mode_t mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return QCoreApplication::translate("ods", "una carpeta");
    if (S_ISFIFO(mode))
        return QCoreApplication::translate("ods", "una tubería con nombre (FIFO)");
    if (S_ISSOCK(mode))
        return QCoreApplication::translate("ods", "un socket");
    if (S_ISCHR(mode))
        return QCoreApplication::translate("ods", "un dispositivo de caracteres");
    if (S_ISBLK(mode))
        return QCoreApplication::translate("ods", "un dispositivo de bloques");
    return QCoreApplication::translate("ods", "un archivo especial");
}

QString NotRegular(const QString& kind)
{
    return QCoreApplication::translate("ods", "no es un archivo normal sino %1: no se lee").arg(kind);
}

QString SystemError(int error) { return QString::fromLocal8Bit(strerror(error)); }

}  // namespace

QString KindOfNonRegularFile(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return KindOfMode(st.st_mode);
}

TPageSource::TPageSource(const QString& fileName, const TSourceOptions& options)
    : FFileName(fileName), FStopRequested(options.StopRequested)
{
    OpenFile(options);
}

TPageSource::TPageSource(const QString& fileName, const QByteArray& image, const TSourceOptions& options)
    : FFileName(fileName), FStopRequested(options.StopRequested), FFileSize(image.size()), FImage(image),
      FBytes(FImage.constData())
{
}

TPageSource::~TPageSource()
{
    if (FDescriptor >= 0)
        ::close(FDescriptor);
}

void TPageSource::OpenFile(const TSourceOptions& options)
{
    const QByteArray path = QFile::encodeName(FFileName);
    // O_NONBLOCK: opening a FIFO must not wait for a writer (nor a device
    // for its carrier); nothing but a regular file gets past the check on
    // the descriptor below anyway. Without the check (a test's seam) the
    // open waits as any open does.
    const int blocking = options.RegularFileOnly ? O_NONBLOCK : 0;
    FDescriptor = ::open(path.constData(), O_RDONLY | blocking | O_CLOEXEC | O_NOCTTY);
    if (FDescriptor < 0) {
        const int error = errno;
        // A socket cannot be opened at all: say what it is.
        const QString kind = KindOfNonRegularFile(FFileName);
        if (!kind.isEmpty() && error == ENXIO)
            Fail(std::nullopt, NotRegular(kind));
        Fail(std::nullopt,
             QCoreApplication::translate("ods", "no se puede abrir el archivo: %1").arg(SystemError(error)));
    }
    struct stat st {};
    if (::fstat(FDescriptor, &st) != 0)
        Fail(std::nullopt,
             QCoreApplication::translate("ods", "no se puede abrir el archivo: %1").arg(SystemError(errno)));
    const QString kind = KindOfMode(st.st_mode);
    if (!kind.isEmpty() && options.RegularFileOnly)
        Fail(std::nullopt, NotRegular(kind));
    // From here on reads wait for their bytes.
    const int flags = ::fcntl(FDescriptor, F_GETFL);
    if (flags >= 0)
        ::fcntl(FDescriptor, F_SETFL, flags & ~O_NONBLOCK);
    if (!kind.isEmpty()) {
        ReadStream(options.WholeFileLimit);
        return;
    }
    FFileSize = st.st_size;
    // A file of a usual size gets room for all of it, filled a piece at a
    // time as its pages are first asked for: most of a file (its indexes,
    // the relations not read) is never read nor given memory. It is not
    // mapped: a file cut short while mapped would kill the process with
    // SIGBUS instead of failing the read.
    if (FFileSize > 0 && FFileSize <= options.WholeFileLimit) {
        FImage = QByteArray(FFileSize, Qt::Uninitialized);
        FUnread = FImage.data();
        FBytes = FUnread;
        FPieceRead.assign(size_t((FFileSize + PieceSize - 1) / PieceSize), false);
    }
}

void TPageSource::ReadStream(qint64 limit)
{
    QByteArray bytes;
    char buffer[PieceSize];
    for (;;) {
        CheckStop();
        const ssize_t n = ::read(FDescriptor, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail(std::nullopt, QCoreApplication::translate("ods", "no se puede leer: %1").arg(SystemError(errno)));
        if (n == 0)
            break;
        if (bytes.size() + n > limit)
            Fail(std::nullopt,
                 QCoreApplication::translate("ods", "tiene más de %n bytes", nullptr, PluralCount(limit)));
        bytes.append(buffer, n);
    }
    FImage = bytes;
    FBytes = FImage.constData();
    FFileSize = FImage.size();
}

void TPageSource::CheckStop() const
{
    if (FStopRequested && FStopRequested())
        throw EOdsCancelled(FFileName, std::nullopt, QCoreApplication::translate("ods", "lectura cancelada"));
}

void TPageSource::Fail(std::optional<uint32_t> page, const QString& what) const
{
    throw EOdsError(FFileName, page, what);
}

QByteArray TPageSource::Head() const
{
    const qint64 size = std::min<qint64>(FFileSize, 1024);
    if (size <= 0)
        return {};
    if (FBytes)
        return QByteArray(Bytes(0, 0, size), size);
    QByteArray head(size, Qt::Uninitialized);
    ReadAt(0, 0, head.data(), size);
    return head;
}

void TPageSource::SetPageSize(int pageSize, bool encryptionFlag)
{
    FPageSize = pageSize;
    FEncryptionFlag = encryptionFlag;
}

void TPageSource::ReadAt(uint32_t page, qint64 at, char* to, qint64 length) const
{
    CheckStop();
    qint64 done = 0;
    while (done < length) {
        const ssize_t n = ::pread(FDescriptor, to + done, size_t(length - done), off_t(at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail(page, QCoreApplication::translate("ods", "no se puede leer: %1").arg(SystemError(errno)));
        if (n == 0)
            Fail(page, QCoreApplication::translate("ods", "la página está fuera del archivo (archivo truncado)"));
        done += n;
    }
}

bool TPageSource::InImage(qint64 at, qint64 size) const
{
    if (!FBytes)
        return false;
    const size_t last = size_t((at + size - 1) / PieceSize);
    for (size_t piece = size_t(at / PieceSize); piece <= last && piece < FPieceRead.size(); ++piece)
        if (!FPieceRead[piece])
            return false;
    return true;
}

const char* TPageSource::Bytes(uint32_t page, qint64 at, qint64 size) const
{
    const size_t last = size_t((at + size - 1) / PieceSize);
    for (size_t piece = size_t(at / PieceSize); piece <= last && piece < FPieceRead.size(); ++piece) {
        if (FPieceRead[piece])
            continue;
        const qint64 from = qint64(piece) * PieceSize;
        ReadAt(page, from, FUnread + from, std::min<qint64>(PieceSize, FFileSize - from));
        FPieceRead[piece] = true;
    }
    return FBytes + at;
}

void TPageSource::CheckInFile(uint32_t number) const
{
    if (qint64(number) * FPageSize + FPageSize > FFileSize)
        Fail(number, QCoreApplication::translate("ods", "la página está fuera del archivo (archivo truncado)"));
}

TPage TPageSource::Page(uint32_t number, uint8_t type) const
{
    if (number == 0 && type != layout::PageHeader)
        Fail(number, QCoreApplication::translate("ods", "la cabecera no puede ser una página de datos"));
    CheckInFile(number);
    const qint64 at = qint64(number) * FPageSize;
    QByteArray page;
    if (FBytes) {
        CheckStop();
        page = QByteArray::fromRawData(Bytes(number, at, FPageSize), FPageSize);
    } else {
        auto found = FPages.constFind(number);
        if (found == FPages.constEnd()) {
            QByteArray bytes(FPageSize, Qt::Uninitialized);
            ReadAt(number, at, bytes.data(), FPageSize);
            // A small cache: the pages in use stay alive in their holders.
            if (FPages.size() >= MaxCachedPages)
                FPages.clear();
            found = FPages.insert(number, bytes);
        } else {
            CheckStop();
        }
        page = found.value();
    }
    CheckPage(number, page.constData(), type);
    return TPage(number, page);
}

void TPageSource::CheckPage(uint32_t number, const char* bytes, uint8_t type) const
{
    const uint8_t found = ODS_FIELD(layout::TPageHeader, Type, bytes);
    if (type && found != type)
        Fail(number, QCoreApplication::translate("ods", "se esperaba una página de tipo %1 y es de tipo %2")
                         .arg(type)
                         .arg(found));
    if (FEncryptionFlag && (ODS_FIELD(layout::TPageHeader, Flags, bytes) & layout::PageFlagEncrypted) &&
        (type == layout::PageData || type == layout::PageBlob))
        Fail(number, QCoreApplication::translate("ods", "la página está cifrada"));
}

const char* TPageSource::TRun::Get(const std::vector<uint32_t>& pages, size_t i)
{
    const int pageSize = FSource.FPageSize;
    const uint32_t number = pages[i];
    const qint64 at = qint64(number) * pageSize;
    const char* bytes = nullptr;
    if (FPages == &pages && i >= FFirst && i < FFirst + FSize) {
        bytes = FRoom.constData() + qint64(i - FFirst) * pageSize;
        FSource.CheckStop();
    } else if (FSource.InImage(at, pageSize)) {
        bytes = FSource.FBytes + at;
        FSource.CheckStop();
    } else {
        // The pages that follow on, one after the other in the file too.
        const size_t most = size_t(std::max<qint64>(1, RunSize / pageSize));
        FPages = &pages;
        FFirst = i;
        FSize = 1;
        while (FSize < most && i + FSize < pages.size() && pages[i + FSize] == number + FSize &&
               !FSource.InImage(at + qint64(FSize) * pageSize, pageSize))
            ++FSize;
        // Into the room, also when the file has an image: pages read once
        // are never given memory of the image's.
        if (FRoom.size() < qsizetype(most) * pageSize)
            FRoom.resize(qsizetype(most) * pageSize);
        FSource.ReadAt(number, at, FRoom.data(), qint64(FSize) * pageSize);
        bytes = FRoom.constData();
    }
    FSource.CheckPage(number, bytes, layout::PageData);
    return bytes;
}

}  // namespace ods
