#pragma once
// Shared vocabulary of the driver: field types, the general dataset base and
// the hook by which statements and datasets give up their server-side state
// when their transaction or connection ends under them.

#include <QObject>

enum class TFieldType : int {
    ftUnknown,
    ftString,
    ftSmallint,
    ftInteger,
    ftLargeint,
    ftFloat,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftBoolean,
    ftBlob,
    ftMemo,
    ftWideMemo,
    ftWideString,
    ftFMTBcd,
    ftArray,
};

// Something that holds state on the server inside a connection or a
// transaction (a prepared statement, an open cursor, an open BLOB).
// Connections and transactions call ReleaseServerState before that state
// becomes invalid (detach, Reset, the server going away).
class IServerStateHolder {
public:
    virtual ~IServerStateHolder() = default;
    // Closes cursors and frees handles. Never throws: failures are ignored.
    virtual void ReleaseServerState() noexcept = 0;
    // Called by a transaction before its Commit or Rollback ends the
    // cursors open in it, while they can still be read. Never throws.
    virtual void TransactionEnding() noexcept {}
};

// The general dataset: anything a connection can list among its datasets.
// Subclasses that reach a server are the driver's dataset family
// (TCustomDADataSet); others are ordinary datasets the connection only lists.
class TDataSet : public QObject {
    Q_OBJECT
public:
    explicit TDataSet(QObject* AOwner = nullptr) : QObject(AOwner) {}
    ~TDataSet() override = default;

    virtual bool GetActive() const { return false; }
    virtual void SetActive(bool AValue) { if (AValue) Open(); else Close(); }
    virtual void Open() {}
    virtual void Close() {}
};
