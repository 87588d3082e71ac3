/*
 * Turns files, pasted content and drops into text for the add input, reading files and decoding
 * pictures on the global thread pool. A path goes through readBoundedFile and then
 * textFromFileBytes, which picks QR decoding or UTF-8 by the file's name. The functions ending in
 * OrWhy return no value for a failed read and an empty string when nothing was found; those ending
 * in ForAdd turn both into an empty string. kAddReadCap limits what is taken from a file or the
 * clipboard.
 */
#include "features/vpn/add/desktop_intake.h"

#include "core/off_loop.h"
#include "design/qr/image_file_name.h"
#include "design/qr/qr_image_decoder.h"
#include "features/configs/add_input.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QThreadPool>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace harlix {

BoundedRead readBoundedFile(const QString& path) {
    const QByteArray local = QFile::encodeName(path);
    // Non-blocking, so that opening a FIFO without a writer does not wait for one.
    const int fd = ::open(local.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {std::nullopt, QString::fromLocal8Bit(std::strerror(errno))};
    // Closes the descriptor on every return below, the failing ones included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // Asks the open descriptor, not the path, so the file that is checked is the one that is read.
    if (::fstat(fd, &st) != 0) return {std::nullopt, QString::fromLocal8Bit(std::strerror(errno))};
    if (!S_ISREG(st.st_mode)) return {std::nullopt, QStringLiteral("not a regular file")};
    if (st.st_size > kAddReadCap) return {std::nullopt, QStringLiteral("larger than 2 MiB")};
    QByteArray bytes;
    // One byte more than allowed, to tell a file of exactly the cap from a larger one: `got` equal
    // to the cap passes, cap + 1 is refused.
    bytes.resize(qsizetype(kAddReadCap + 1));
    qint64 got = 0;
    while (got < kAddReadCap + 1) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(kAddReadCap + 1 - got));
        if (n < 0) {
            // A signal interrupted the read before any data came; it is tried again.
            if (errno == EINTR) continue;
            return {std::nullopt, QString::fromLocal8Bit(std::strerror(errno))};
        }
        if (n == 0) break;
        // A read may return less than was asked for, so the next one continues behind it.
        got += n;
    }
    // A file that grew after fstat is still held to the cap.
    if (got > kAddReadCap) return {std::nullopt, QStringLiteral("larger than 2 MiB")};
    bytes.truncate(qsizetype(got));
    return {std::move(bytes), QString()};
}

QString textFromFileBytes(const QString& name, const QByteArray& bytes) {
    // A picture without a readable code gives an empty string, just like an empty text file.
    if (looksLikeImageFile(name)) return decodeQrImage(bytes).value_or(QString());
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoder drops a leading byte order mark and puts replacement characters for invalid
    // bytes, so a wrong encoding is not an error here.
    const QString text = utf8(bytes);
    return text.trimmed();
}

namespace {

struct FileText {
    QString text;
    QString error;  // none read
};

// Not coroutines: the callables stay out of coroutine frames (GCC 12 mishandles them there).
QCoro::Task<FileText> readAndDecodeOffLoop(QString path) {
    const QString name = QFileInfo(path).fileName();
    return runOffLoop(*QThreadPool::globalInstance(), [path, name] {
        BoundedRead r = readBoundedFile(path);
        if (!r.bytes) return FileText{QString(), r.error};
        return FileText{textFromFileBytes(name, *r.bytes), QString()};
    });
}

QCoro::Task<std::optional<QString>> decodeOffLoop(QByteArray image) {
    return runOffLoop(*QThreadPool::globalInstance(), [image] { return decodeQrImage(image); });
}

}  // namespace

QCoro::Task<std::optional<QString>> readFileOrWhy(QString path) {
    auto reading = readAndDecodeOffLoop(std::move(path));
    FileText read = co_await std::move(reading);
    if (!read.error.isEmpty()) co_return std::nullopt;
    co_return read.text;
}

QCoro::Task<QString> readFileForAdd(QString path) {
    auto reading = readFileOrWhy(std::move(path));
    std::optional<QString> text = co_await std::move(reading);
    co_return text.value_or(QString());
}

QCoro::Task<QString> readPasteForAdd(AddClipboard& clipboard) {
    const std::optional<QString> text = clipboard.text();
    // Counts UTF-16 units first, which costs no conversion, then the UTF-8 bytes. Letters of two
    // bytes each, numbering three quarters of the cap, pass the first test and fail the second at
    // one and a half times the cap. Text that is blank or too long falls through to the picture.
    if (text && text->size() <= kAddReadCap) {
        const QString trimmed = text->trimmed();
        if (!trimmed.isEmpty() && trimmed.toUtf8().size() <= kAddReadCap) co_return trimmed;
    }
    const QByteArray image = clipboard.image();
    if (image.isEmpty() || image.size() > kAddReadCap) co_return QString();
    // The clipboard is not touched after this point, so the reference need not outlive the wait.
    auto decoding = decodeOffLoop(image);
    std::optional<QString> found = co_await std::move(decoding);
    co_return found.value_or(QString());
}

DropInput dropInputOf(const QList<QUrl>& urls, const QString& text) {
    DropInput in;
    for (const QUrl& u : urls)
        if (u.isLocalFile()) in.files.append(u.toLocalFile());
    // Local files win over text. A dropped web address is no local file, so with nothing else in
    // the list the text is used.
    if (in.files.isEmpty()) in.text = text.trimmed();
    return in;
}

// Tries the files in order and stops at the first that yields text. One unreadable and one empty
// file give no value; an unreadable file followed by a good one gives the good one's text.
QCoro::Task<std::optional<QString>> readDropOrWhy(DropInput drop) {
    if (!drop.text.isEmpty()) co_return drop.text;
    bool unreadable = false;
    for (const QString& file : drop.files) {
        auto reading = readFileOrWhy(file);
        const std::optional<QString> text = co_await std::move(reading);
        if (!text)
            unreadable = true;
        else if (!text->isEmpty())
            co_return *text;
    }
    if (unreadable) co_return std::nullopt;
    co_return QString();
}

QCoro::Task<QString> readDropForAdd(DropInput drop) {
    auto reading = readDropOrWhy(std::move(drop));
    std::optional<QString> text = co_await std::move(reading);
    co_return text.value_or(QString());
}

bool usableForAdd(const QString& text) {
    if (text.trimmed().isEmpty() || text.toUtf8().size() > kAddReadCap) return false;
    const AddVerdict v = classifyAddInput(text);
    if (v.kind == AddKind::none) return false;
    // Text classified as DNS counts only when it is written with "://"; a bare entry is refused.
    return !(v.kind == AddKind::dns && !text.contains(QStringLiteral("://")));
}

}  // namespace harlix
