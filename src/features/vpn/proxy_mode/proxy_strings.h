#pragma once

#include <QLocale>
#include <QString>

namespace harlix {

// The mode selector's own texts in six languages, kept apart from the main tables so that the
// card reads the same wherever it is shown.
class ProxyStrings {
public:
    // The languages in column order; any other language reads English.
    static constexpr const char* kLanguages[] = {"en", "fa", "ru", "zh", "de", "es"};

    explicit ProxyStrings(int lang = 0) : lang_(lang >= 0 && lang < 6 ? lang : 0) {}
    // A locale name such as "fa_IR" or "iw"; deprecated language codes read as their current ones.
    static ProxyStrings of(const QString& localeName);
    static ProxyStrings of(const QLocale& locale);

    int lang() const { return lang_; }
    QString langCode() const { return QString::fromLatin1(kLanguages[lang_]); }

    QString title() const;
    QString tunTitle() const;
    QString tunSub() const;
    QString proxyTitle() const;
    QString proxySub() const;
    QString address() const;
    QString copy() const;
    QString copied() const;
    QString sysOn() const;
    QString sysOff() const;

private:
    int lang_;
};

}  // namespace harlix
