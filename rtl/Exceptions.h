#pragma once
// The error types of the runtime. Every failure of the layers below the window
// arrives as one of these; the window catches them and shows Message().

#include <QByteArray>
#include <QString>
#include <exception>

class Exception : public std::exception {
public:
    explicit Exception(const QString& AMessage);
    ~Exception() override = default;

    // The message in UTF-8, for std::exception callers.
    const char* what() const noexcept override;
    QString Message() const { return FMessage; }
    void SetMessage(const QString& AMessage);

private:
    QString FMessage;
    QByteArray FUtf8;
};

#define ZUN_DECLARE_EXCEPTION(Name, Base)            \
    class Name : public Base {                       \
    public:                                          \
        using Base::Base;                            \
    };

// A database operation that cannot be carried out ("Parameter 'X' not found").
ZUN_DECLARE_EXCEPTION(EDatabaseError, Exception)
// A text that is not a valid number, date or other typed value.
ZUN_DECLARE_EXCEPTION(EConvertError, Exception)
// An index outside a string list ("List index out of bounds (5)").
ZUN_DECLARE_EXCEPTION(EStringListError, Exception)
ZUN_DECLARE_EXCEPTION(EArgumentException, Exception)
// An index outside a collection.
ZUN_DECLARE_EXCEPTION(EArgumentOutOfRangeException, EArgumentException)
// Streams and files.
ZUN_DECLARE_EXCEPTION(EStreamError, Exception)
ZUN_DECLARE_EXCEPTION(EReadError, EStreamError)
ZUN_DECLARE_EXCEPTION(EWriteError, EStreamError)
ZUN_DECLARE_EXCEPTION(EFileStreamError, EStreamError)
ZUN_DECLARE_EXCEPTION(EFOpenError, EFileStreamError)
ZUN_DECLARE_EXCEPTION(EFCreateError, EFileStreamError)

// Messages of the runtime's own errors, formatted as the runtime words them.
namespace rtl {
// The message of any failure: Message() of the runtime's errors, what() (as
// UTF-8) of others.
QString MessageOf(const std::exception& AError);
QString ListIndexErrorText(int AIndex);              // "List index out of bounds (%d)"
QString InvalidIntegerText(const QString& AText);    // "'%s' is not a valid integer value"
QString FileOpenErrorText(const QString& AFileName, const QString& AReason);
QString FileCreateErrorText(const QString& AFileName, const QString& AReason);
}  // namespace rtl
