#pragma once

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>

#include "core/l10n/strings.h"

namespace harlix {

// What the QR sheet shows and does: the link, its name, the texts in the caller's language, and
// the copy of the link.
class ConfigQrSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by showConfigQr")
    Q_PROPERTY(QString uri READ uri CONSTANT)
    Q_PROPERTY(QString remark READ remark CONSTANT)
    Q_PROPERTY(QString titleText READ titleText CONSTANT)
    Q_PROPERTY(QString copyText READ copyText CONSTANT)
    Q_PROPERTY(QString tooLongText READ tooLongText CONSTANT)

public:
    ConfigQrSheetState(QPointer<QQuickItem> context, QString uri, QString remark, Strings strings,
                       QObject* parent = nullptr);

    const QString& uri() const { return uri_; }
    const QString& remark() const { return remark_; }
    QString titleText() const { return strings_.t("shareConfigTitle"); }
    QString copyText() const { return strings_.t("copyUri"); }
    QString tooLongText() const { return strings_.t("qrTooLong"); }

    // The link to the clipboard, then "Copied" while the calling screen is still there. The sheet
    // stays open.
    Q_INVOKABLE void copy();

Q_SIGNALS:
    void sheetGone();

private:
    QPointer<QQuickItem> context_;
    QString uri_;
    QString remark_;
    Strings strings_;
};

// The QR sheet of `uri` over the screen of `context`; completes when the sheet has closed (at once
// when `context` is in no window). The texts are looked up once, in `strings`.
QCoro::Task<void> showConfigQr(QPointer<QQuickItem> context, QString uri, QString remark, Strings strings);

}  // namespace harlix
