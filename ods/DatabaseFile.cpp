#include "ods/DatabaseFile.h"

namespace ods {

class TDatabase {};

TDatabaseFile::TDatabaseFile(const QString& fileName)
{
    throw EOdsError(("No se puede leer el archivo " + fileName + ": lector sin terminar").toStdString());
}

int TDatabaseFile::OdsMajor() const { return 0; }
int TDatabaseFile::OdsMinor() const { return 0; }
int TDatabaseFile::PageSize() const { return 0; }
QStringList TDatabaseFile::RelationNames() const { return {}; }
QStringList TDatabaseFile::FieldNames(const QString&) const { return {}; }
std::vector<std::vector<std::optional<QString>>> TDatabaseFile::ReadRows(const QString&) const { return {}; }

}
