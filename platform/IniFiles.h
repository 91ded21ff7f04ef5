#pragma once
// An INI file read the way Windows reads them: section and key names without
// regard to letter case, values trimmed of blanks with one pair of surrounding
// quotes removed, no escapes and no list splitting, ';' opening a comment only
// at the start of a line, at most MaxValueLength characters of a value. The
// file is UTF-16 (little or big endian) when it begins with that byte-order
// mark, else UTF-8, with or without its mark.

#include <QByteArray>
#include <QString>
#include <vector>

class TIniFile {
public:
    static constexpr int MaxValueLength = 2047;
    // The largest file read, in bytes.
    static constexpr qsizetype MaxFileSize = 1024 * 1024;

    // Reads the whole file. A file that does not exist reads as empty; one that
    // exists but cannot be read, is not a regular file (a link to one counts)
    // or holds more than MaxFileSize bytes raises EFOpenError.
    explicit TIniFile(const QString& AFileName);

    QString GetFileName() const { return FFileName; }
    // The value of AKey in ASection, or ADefault when there is no such key.
    QString ReadString(const QString& ASection, const QString& AKey, const QString& ADefault) const;

    // Parses INI text (for callers that already hold it).
    void SetText(const QString& AText);

    // The text of a file's bytes: by its byte-order mark, without the mark.
    static QString DecodeText(const QByteArray& ABytes);

private:
    struct TEntry {
        QString Section;  // folded for comparison
        QString Key;      // folded for comparison
        QString Value;
    };
    QString FFileName;
    std::vector<TEntry> FEntries;
};
