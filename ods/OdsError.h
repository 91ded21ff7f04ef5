#pragma once

// The reader's one error: what it cannot read, naming the file, the page
// where the fault lies (when it lies on one) and what is inconsistent. Its
// texts are in the user's language: the catalogue's context "ods"
// (QCoreApplication::translate), the Spanish source where none is loaded.

#include <QString>

#include <climits>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace ods {

// The count that chooses the plural form of a text whose number may not fit
// the catalogue's int (the text shows the number itself).
inline int PluralCount(uint64_t ACount)
{
    return ACount > uint64_t(INT_MAX) ? INT_MAX : int(ACount);
}

class EOdsError : public std::runtime_error {
public:
    // The message is "FILE: página PAGE: WHAT", or "FILE: WHAT" without a page.
    EOdsError(const QString& file, std::optional<uint32_t> page, const QString& what);

    // The whole message, as what() gives it in UTF-8.
    QString Message() const { return QString::fromUtf8(what()); }
};

// A read called off because its caller asked it to stop (TDatabaseFile's
// StopRequested): the file may be sound, nothing of it was judged.
class EOdsCancelled : public EOdsError {
public:
    using EOdsError::EOdsError;
};

}  // namespace ods
