#pragma once
// What one step of the conversion works with on one server: a connection, a
// transaction and a query of the layer, made without owner, each of the first
// two the other's default and the query on both. The connection is not opened
// here. Whatever way the step ends, the session releases the three in the one
// order every step uses.

#include <QString>
#include <memory>

class TzunDADatabase;
class TzunDATransaction;
class TzunDAQuery;

class TSesionPaso {
public:
    // The connection goes through the client library ALibreria to
    // ABaseDeDatos (a connection string) as AUsuario with APassword.
    TSesionPaso(const QString& ALibreria, const QString& ABaseDeDatos, const QString& AUsuario,
                const QString& APassword);
    // Releases what is left as Terminar does, and drops any failure: a step
    // that ends by a failure of its own raises that one.
    ~TSesionPaso();
    TSesionPaso(const TSesionPaso&) = delete;
    TSesionPaso& operator=(const TSesionPaso&) = delete;

    TzunDADatabase& GetDatabase() { return *FDatabase; }
    TzunDATransaction& GetTransaction() { return *FTransaction; }
    TzunDAQuery& GetQuery() { return *FQuery; }

    // Makes ASql the query's whole SQL (closing it if it is open) and runs it.
    void Ejecutar(const QString& ASql);

    // Releases the three: a transaction still active is committed, the
    // transaction and the query are freed, an open connection is closed and
    // freed. All of it happens even when the commit fails; that failure is
    // raised afterwards. Nothing is left to release after it.
    void Terminar();

private:
    std::unique_ptr<TzunDADatabase> FDatabase;
    std::unique_ptr<TzunDATransaction> FTransaction;
    std::unique_ptr<TzunDAQuery> FQuery;
};
