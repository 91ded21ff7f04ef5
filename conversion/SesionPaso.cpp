#include "conversion/SesionPaso.h"

#include "dataaccess/DAIBCDatabase.h"
#include "dataaccess/DAIBCQuery.h"

#include <exception>

TSesionPaso::TSesionPaso(const QString& ALibreria, const QString& ABaseDeDatos, const QString& AUsuario,
                         const QString& APassword)
    : FDatabase(std::make_unique<TzunDADatabase>()), FTransaction(std::make_unique<TzunDATransaction>())
{
    FTransaction->SetDefaultDatabase(FDatabase.get());
    FDatabase->SetDefaultTransaction(FTransaction.get());
    FDatabase->SetLibraryName(ALibreria);
    FDatabase->SetDatabase(ABaseDeDatos);
    FDatabase->SetUsername(AUsuario);
    FDatabase->SetPassword(APassword);
    FQuery = std::make_unique<TzunDAQuery>();
    FQuery->SetTransaction(FTransaction.get());
    FQuery->SetDatabase(FDatabase.get());
}

TSesionPaso::~TSesionPaso()
{
    try {
        Terminar();
    } catch (...) {
        // Everything is released by now; the step has reported its own end.
    }
}

void TSesionPaso::Ejecutar(const QString& ASql)
{
    FQuery->GetSQL()->Clear();
    FQuery->GetSQL()->Add(ASql);
    FQuery->ExecQuery();
}

void TSesionPaso::Terminar()
{
    std::exception_ptr fallo;
    try {
        if (FTransaction && FTransaction->GetActive())
            FTransaction->Commit();
    } catch (...) {
        // Held back so that a failed commit cannot skip the releases below. The resets leave null
        // pointers, so the destructor's later call finds nothing to do.
        fallo = std::current_exception();
    }
    FTransaction.reset();
    FQuery.reset();
    if (FDatabase && FDatabase->GetConnected())
        FDatabase->Close();
    FDatabase.reset();
    if (fallo)
        std::rethrow_exception(fallo);
}
