#pragma once
// Whether an account can log in to a server: the conversion tests' check of
// what the tool created.

#include "dataaccess/DAIBCDatabase.h"
#include "driver/IBCError.h"
#include "support/TestServer.h"

#include <QString>

namespace zuntest {

enum class TLogIn { Accepted, Refused, Failed };

// Logs AName (delimited, so that its letter case counts) in to ADatabase on
// AServer with APassword and out again. Only a refused login is Refused; any
// other failure (the server gone, a wrong path) is Failed, with the reason in
// AReason.
inline TLogIn LogIn(const ServerInfo& AServer, const QString& ADatabase, const QString& AName,
                    const QString& APassword, QString* AReason = nullptr)
{
    TzunDADatabase db;
    db.SetLibraryName(QStringLiteral("fbclient30.dll"));
    db.SetDatabase(AServer.Dsn(ADatabase));
    db.SetUsername(Delimited(AName));
    db.SetPassword(APassword);
    try {
        db.Open();
    } catch (const EIBCError& e) {
        if (AReason)
            *AReason = e.Message();
        return e.GetErrorNumber() == isc_login ? TLogIn::Refused : TLogIn::Failed;
    }
    db.Close();
    return TLogIn::Accepted;
}

}  // namespace zuntest
