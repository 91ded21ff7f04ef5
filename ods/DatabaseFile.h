#pragma once

// A read-only reader of Firebird database files (on-disk structure 10.0 to
// 12.0): the relations, their fields and their committed rows, straight from
// the file, with no server. The one face of the reader: everything else in
// ods/ is its inside.

#include "ods/OdsError.h"
#include "ods/Value.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace ods {

enum class TRelationKind { Table, View, External, Virtual, Temporary };

class TDatabaseFile {
public:
    struct TOptions {
        // A file up to this size gets room for all of it; a larger one is
        // read page by page through a small cache.
        qint64 WholeFileLimit = qint64(64) << 20;
        // Anything but a regular file (a FIFO, a socket, a device, a
        // folder) is refused at once, naming its kind. Off only for a test
        // that must block on a FIFO.
        bool RegularFileOnly = true;
        // Asked between pages; when it answers true the read stops with
        // EOdsCancelled.
        std::function<bool()> StopRequested;
    };

    // Opens the file read-only and reads its header and its list of pages
    // (throws EOdsError); the metadata of a relation is read when first
    // asked for.
    explicit TDatabaseFile(const QString& fileName);
    TDatabaseFile(const QString& fileName, const TOptions& options);
    // A file image held in memory, named fileName in messages.
    static TDatabaseFile FromImage(const QString& fileName, const QByteArray& image);

    int OdsMajor() const;
    int OdsMinor() const;
    int PageSize() const;

    // Every relation, names without trailing blanks.
    QStringList RelationNames() const;
    bool HasRelation(const QString& relation) const;
    // A relation of the file: a table, a view, ... (fails when there is none).
    TRelationKind Kind(const QString& relation) const;
    // The fields in RDB$FIELD_POSITION order.
    QStringList FieldNames(const QString& relation) const;
    // The character set id of a field as its domain gives it (0, NONE, when
    // the domain names none).
    int CharacterSet(const QString& relation, const QString& field) const;

    // The committed rows of a table in storage order, with only the fields
    // named, in that order, handed one by one to the visitor, which may move
    // the values out: the row's room is reused for the next one. A field
    // the relation lacks fails the read; a view, an external, virtual or
    // temporary table gives no rows. Only the bytes of a record up to its
    // last named field are unpacked.
    using TRow = std::vector<TValue>;
    using TRowVisitor = std::function<void(TRow&)>;
    void VisitRows(const QString& relation, const QStringList& fields, const TRowVisitor& visit) const;

    // The same rows collected, each value as its text (std::nullopt for
    // NULL); every field, or the fields named.
    std::vector<std::vector<std::optional<QString>>> ReadRows(const QString& relation) const;
    std::vector<std::vector<std::optional<QString>>> ReadRows(const QString& relation, const QStringList& fields) const;

private:
    struct TImpl;
    TDatabaseFile() = default;
    // Read when opened; copies share it.
    std::shared_ptr<const TImpl> FImpl;
};

// What is at the path when it is not a regular file ("una tubería con
// nombre (FIFO)", "un socket", "un dispositivo de caracteres", "una
// carpeta", ...); empty for a regular file or nothing at all. The same
// words the reader's refusal uses.
QString NonRegularFileKind(const QString& path);

}  // namespace ods
