#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace harlix {

// The largest file or clipboard text taken in.
inline constexpr qint64 kAddReadCap = 2 * 1024 * 1024;

// What the add flows see of the clipboard. The app's reads the system clipboard; tests hand
// in their own.
class AddClipboard {
public:
    virtual ~AddClipboard() = default;
    // The plain text, or none when it cannot be read.
    virtual std::optional<QString> text() = 0;
    // The image as encoded bytes (PNG), empty when there is none.
    virtual QByteArray image() = 0;
    // A password manager marked the content secret: never read unasked.
    virtual bool secret() = 0;
};

// A file's bytes read with bounds: opened without blocking, a regular file of at most the cap,
// never more than the cap and one byte read. Blocking work: call it off the event loop.
struct BoundedRead {
    std::optional<QByteArray> bytes;
    QString error;  // why there are none: "not a regular file", "larger than 2 MiB", the OS's words
};
BoundedRead readBoundedFile(const QString& path);

// A picture's QR text (not trimmed further), else the bytes as UTF-8 with bad sequences
// replaced, trimmed. Decoding may take long: off the event loop.
QString textFromFileBytes(const QString& name, const QByteArray& bytes);

// The text to add from a file: empty for anything unreadable, too large or without a code.
// Reads and decodes off the event loop.
QCoro::Task<QString> readFileForAdd(QString path);
// The same, saying why nothing came: none for a readable file (its text may be empty).
QCoro::Task<std::optional<QString>> readFileOrWhy(QString path);

// The clipboard's text trimmed (empty when over the cap), else a QR code in its image, else
// empty. The image is decoded off the event loop.
QCoro::Task<QString> readPasteForAdd(AddClipboard& clipboard);

// A drop's local files to read: local-file URLs only; the drop's own text counts only without
// them (X11 fills it with the files' URLs).
struct DropInput {
    QStringList files;
    QString text;
};
DropInput dropInputOf(const QList<QUrl>& urls, const QString& text);

// The text a drop offers: its own text when it has no files, else the first file that yields text.
QCoro::Task<QString> readDropForAdd(DropInput drop);
// The same, saying why nothing came: none when no file yielded text and one could not be read
// (not a regular file, too large, refused), so the user hears of the file rather than the text.
QCoro::Task<std::optional<QString>> readDropOrWhy(DropInput drop);

// Whether the text is worth opening the sheet for: recognised, and not a bare address.
bool usableForAdd(const QString& text);

}  // namespace harlix
