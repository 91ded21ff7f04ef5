/*
 * Forwards every call to one TDatabase, created by the constructor and shared as const between
 * copies, so users of the header need only its forward declaration.
 */
#include "ods/DatabaseFile.h"

#include "ods/Database.h"

namespace ods {

// The size limit keeps its default of 64 MiB.
TDatabaseFile::TDatabaseFile(const QString& fileName)
    : FDatabase(std::make_shared<const TDatabase>(fileName))
{
}

int TDatabaseFile::OdsMajor() const { return FDatabase->OdsMajor(); }
int TDatabaseFile::OdsMinor() const { return FDatabase->OdsMinor(); }
int TDatabaseFile::PageSize() const { return FDatabase->PageSize(); }
QStringList TDatabaseFile::RelationNames() const { return FDatabase->RelationNames(); }

QStringList TDatabaseFile::FieldNames(const QString& relation) const
{
    return FDatabase->FieldNames(relation);
}

std::vector<std::vector<std::optional<QString>>> TDatabaseFile::ReadRows(const QString& relation) const
{
    return FDatabase->ReadRows(relation);
}

}  // namespace ods
