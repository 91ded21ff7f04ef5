#pragma once
// The old accounts read straight from the file of the old security database,
// with no server: the same table rule, the same names and in the same order
// as a read through the private legacy server gives them. The file is read as
// it is on disk, so the old service must not be running on it.

#include "conversion/LecturaAnterior.h"

#include <QString>
#include <vector>

struct TCuentasDelArchivo {
    int OdsMajor = 0;
    int OdsMinor = 0;
    // Every account but SYSDBA, in storage order, each with its details and,
    // when asked for, its stored password (empty for NULL or when the
    // relation keeps none).
    std::vector<TCuentaAnterior> Cuentas;
};

// Reads the accounts of the file at ARuta: RDB$USERS (RDB$USER_NAME, and
// RDB$PASSWD with AConPasswords) when the file has that relation, else USERS
// (USER_NAME, PASSWD) when that is a table, with the details the relation has
// columns for and, in the 2.x layout, the administrator role from
// RDB$USER_PRIVILEGES. A name not valid in its character set, or holding NUL,
// comes as an account with its escaped form and the reason it cannot be
// created (TCuentaAnterior::Invalida). Raises ods::EOdsError when the file
// cannot be read (also for the 2.x view USERS without RDB$USERS;
// ods::EOdsCancelled when the program was asked to end), Exception when it
// has neither relation.
TCuentasDelArchivo LeerCuentasDelArchivo(const QString& ARuta, bool AConPasswords);

// Whether the read takes any file as the old database, a FIFO too: only for
// a test that must hold a read (ZUN_TEST_ANY_OLD_FILE=1 in the environment);
// otherwise only a regular file is read.
bool LeeCualquierArchivo();

// Whether an account name is the administrator's as the server compares it
// with 'SYSDBA': blanks at its end do not count, letter case does.
bool EsAdministradorAnterior(const QString& ANombre);
