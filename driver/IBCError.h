#pragma once
// The driver error: how every failure reported by the Firebird client or by a
// server reaches the caller.

#include "rtl/Exceptions.h"

#include <ibase.h>

#include <QByteArray>
#include <QString>
#include <vector>

class TFbClient;

class EIBCError : public EDatabaseError {
public:
    // One entry of a status vector, with its text copied.
    struct TStatusItem {
        ISC_STATUS Kind = 0;    // isc_arg_gds, isc_arg_string, isc_arg_number, ...
        ISC_STATUS Number = 0;  // error number or numeric argument
        QByteArray Text;        // string argument
    };

    // A failure reported by the client library in a status vector. The whole
    // vector is copied at once, strings included; ErrorCode is its SQL code
    // and the message the interpreted lines joined with "\n".
    EIBCError(const TFbClient& AClient, const ISC_STATUS* AStatus);
    // A failure found on the client side before anything reached a server
    // (a library that cannot be loaded, for instance).
    EIBCError(int AErrorCode, const QString& AMessage);

    // The SQL error code (isc_sqlcode of the status vector): -902, -551, ...
    int GetErrorCode() const { return FErrorCode; }
    // The first Firebird error number of the status vector, 0 when none.
    ISC_STATUS GetErrorNumber() const { return FErrorNumbers.empty() ? 0 : FErrorNumbers.front(); }
    // Every error number of the status vector in order (warnings excluded).
    const std::vector<ISC_STATUS>& GetErrorNumbers() const { return FErrorNumbers; }
    bool HasErrorNumber(ISC_STATUS ANumber) const;
    const std::vector<TStatusItem>& GetStatusItems() const { return FItems; }

    // Copies a status vector (at most ISC_STATUS_LENGTH entries, up to
    // isc_arg_end) into owned items.
    static std::vector<TStatusItem> CopyStatus(const ISC_STATUS* AStatus);
    // Builds a status vector over AItems' texts (valid while AItems lives).
    static std::vector<ISC_STATUS> BuildStatus(const std::vector<TStatusItem>& AItems);

private:
    static QString Interpret(const TFbClient& AClient, const ISC_STATUS* AStatus, int* ACode,
                             std::vector<TStatusItem>* AItems, std::vector<ISC_STATUS>* ANumbers);

    int FErrorCode = 0;
    std::vector<ISC_STATUS> FErrorNumbers;
    std::vector<TStatusItem> FItems;
};
