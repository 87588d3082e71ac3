#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QString>

#include <functional>
#include <vector>

#include "core/l10n/strings.h"

namespace harlix {

// What the WireGuard and DNS sub-forms share: their screen as rows, each a banner, a field, a
// section header, a pill row, a caption or a note; the protocol form's error lookup; and the
// two signals the form and the view listen to. Every value and flag on screen is decided in C++.
class SubFormModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role {
        kindRole = Qt::UserRole + 1,  // banner, field, section, pills, caption, note
        nameRole,                     // field name, pill group, section key
        sectionRole,                  // the section a body row belongs to; empty outside sections
        labelRole,                    // field label, section or banner title, caption text
        hintRole,                     // field hint, banner text, note text
        textRole,                     // field text
        errorRole,                    // the field's shown message; empty when none is shown
        numberRole,
        monoRole,
        pasteRole,
        lineRole,     // rows with the same line number sit side by side
        shareRole,    // the row's share of its line's width (1 for a line of its own)
        pillsRole,    // pills: [{label, value, selected}]
        summaryRole,  // section summary
        openRole,     // section: open; body rows: their section is open
        dangerRole,   // section error flag
        iconRole,     // banner and section icon name
        actionRole,   // banner: its chip's label; field: its paste button's name (empty when none)
    };

    struct Pill {
        QString label;
        QString value;
        bool selected = false;
    };

    struct Row {
        QString kind;
        QString name;
        QString section;
        QString label;
        QString hint;
        QString text;
        QString error;
        QString errorKey;  // the record's field key whose message the row shows; empty for none
        bool number = false;
        bool mono = false;
        bool paste = false;
        int line = 0;
        double share = 1.0;
        std::vector<Pill> pills;
        QString summary;
        bool expanded = true;  // section: the owner's open flag (the hint tells the open state)
        bool open = true;      // section: expanded or showing a message; body rows: their section's
        bool danger = false;
        QString icon;
        QString action;
    };

    // Field key -> the shown message, empty while none is shown (the protocol form's lookup).
    using ErrorLookup = std::function<QString(const QString& key)>;

    SubFormModel(Strings strings, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    const std::vector<Row>& rows() const { return rows_; }
    // The row of a field, pill group or section by name; null when it is not built.
    const Row* row(const QString& name) const;
    // Built and, for a body row, in an open section.
    bool onScreen(const QString& name) const;

    void setErrorLookup(ErrorLookup lookup);
    // Asks the lookup again for every field and section; the form calls it after a failed save
    // and whenever what it shows may have changed.
    void refreshErrors();

Q_SIGNALS:
    // After every change written into the record.
    void edited();
    // A message for the toast: the outcome of a pasted profile.
    void toast(const QString& text, bool error);

protected:
    Strings strings_;

    // The rows anew, with their shown messages, the sections' error flags and open states (a
    // section showing a message is open whatever its owner's flag). The model resets only when
    // the rows' shape changed, else it tells what changed.
    void setRows(std::vector<Row> rows);

private:
    QString shownError(const QString& key) const;
    void settle(std::vector<Row>& rows) const;

    ErrorLookup lookup_;
    std::vector<Row> rows_;
};

}  // namespace harlix
