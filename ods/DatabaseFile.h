#pragma once

// A read-only reader of Firebird database files (on-disk structure 10.0 to
// 12.0): the relations, their fields and their committed rows, straight from
// the file, with no server.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace ods {

// Anything the reader cannot read: the message names the file and the page.
class EOdsError : public std::runtime_error { using std::runtime_error::runtime_error; };

class TDatabase;

class TDatabaseFile {
public:
    explicit TDatabaseFile(const QString& fileName);   // throws EOdsError

    int OdsMajor() const; int OdsMinor() const; int PageSize() const;
    QStringList RelationNames() const;                  // every relation, names without trailing blanks
    QStringList FieldNames(const QString& relation) const;   // in RDB$FIELD_POSITION order
    // The committed rows in storage order, each value as text (std::nullopt
    // for NULL).
    std::vector<std::vector<std::optional<QString>>> ReadRows(const QString& relation) const;

private:
    // Read once when opened; copies share it.
    std::shared_ptr<const TDatabase> FDatabase;
};

}
