#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <concepts>
#include <cstdint>

namespace harlix {

// One value put into a text: an integer as its decimal digits, a text as itself.
class FmtArg {
public:
    template <std::integral I>
    requires(!std::same_as<I, bool> && !std::same_as<I, char>) FmtArg(I value)
        : text_(QString::number(value)) {}                        // NOLINT: implicit on purpose
    FmtArg(QString text) : text_(std::move(text)) {}              // NOLINT
    FmtArg(QStringView text) : text_(text.toString()) {}          // NOLINT
    FmtArg(const char* utf8) : text_(QString::fromUtf8(utf8)) {}  // NOLINT

    const QString& text() const { return text_; }

private:
    QString text_;
};

// Fills the "%s" of the template from left to right with the arguments; a "%s" without an
// argument stays, surplus arguments are dropped, and inserted text is not scanned again.
QString fmt(QStringView templ, const QList<FmtArg>& args);

template <typename... Args>
requires(std::constructible_from<FmtArg, Args>&&...) QString fmt(QStringView templ, Args&&... args) {
    return fmt(templ, QList<FmtArg>{FmtArg(std::forward<Args>(args))...});
}

// Byte counts in steps of 1024 with one decimal from KB on ("0 B", "1023 B", "1.3 KB",
// "1024.0 KB", "2048.0 TB"); ASCII digits and "." whatever the language.
QString formatBytes(std::int64_t bytes);
// formatBytes followed by "/s".
QString formatSpeed(std::int64_t bytesPerSecond);

}  // namespace harlix
