#pragma once

#include "data/models/json.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace harlix {

class AppStorage;

// One store's document under its key ({"items": [...], ...}) and whether it reads. A document
// that is there but does not read is kept aside before it is written over, and makes the other
// store's credential clean-up delete nothing.
struct StoredDocument {
    enum class State { absent, unreadable, readable };
    State state = State::absent;
    Json object;   // readable: the whole object
    QString text;  // unreadable: the stored text as it is
    QString why;   // unreadable: why it does not read

    bool readable() const { return state == State::readable; }
    bool unreadable() const { return state == State::unreadable; }
};

// Reads the key's text: a JSON object with an "items" array reads; anything else stored does
// not. Long texts are parsed off the event loop.
QCoro::Task<StoredDocument> readStoredDocument(AppStorage& storage, QString key);

// The key a document that does not read is copied to.
QString unreadableKeyOf(const QString& key);

}  // namespace harlix
