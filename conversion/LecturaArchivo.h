#pragma once
// The old accounts read straight from the file of the old security database,
// with no server: the same table rule, the same names and in the same order
// as a read through the private legacy server gives them. The file is read as
// it is on disk, so the old service must not be running on it.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

struct TCuentasDelArchivo {
    int OdsMajor = 0;
    int OdsMinor = 0;
    // Every account name but SYSDBA, in storage order.
    QStringList Nombres;
    // When asked for, the stored password of each name, in the same order
    // (empty for NULL or when the relation keeps none); else empty.
    QList<QByteArray> Passwords;
};

// Reads the accounts of the file at ARuta: RDB$USERS (RDB$USER_NAME, and
// RDB$PASSWD with AConPasswords) when the file has that relation, else USERS
// (USER_NAME, PASSWD) when that is a table. Raises ods::EOdsError when the
// file cannot be read (also for the 2.x view USERS without RDB$USERS, and for
// a name not valid in its character set or holding NUL), Exception when it
// has neither relation.
TCuentasDelArchivo LeerCuentasDelArchivo(const QString& ARuta, bool AConPasswords);

// Whether an account name is the administrator's as the server compares it
// with 'SYSDBA': blanks at its end do not count, letter case does.
bool EsAdministradorAnterior(const QString& ANombre);
