#pragma once

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <chrono>

namespace harlix {

enum class LookupFamily { ipv4, any };

// The addresses of a name, or why there are none ("Host not found (name)", "i/o timeout").
struct LookupResult {
    QList<QHostAddress> addresses;  // not empty when error is
    QString error;                  // empty on success
};

// Looks a name up without holding the event loop; an IP literal is its own answer, of either
// family. A look-up that outlasts the time-out is abandoned.
QCoro::Task<LookupResult> lookupHost(QString name, LookupFamily family, std::chrono::milliseconds timeout);

}  // namespace harlix
