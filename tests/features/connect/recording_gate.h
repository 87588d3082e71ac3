/*
 * Stands in for the connect gate by writing each action as a line of text into one list and
 * finishing at once, so a test can compare the whole sequence of calls without a tunnel or an
 * event loop.
 */
#pragma once

// A connect gate that records each call and whose job state the test sets.
#include "features/connect/connect_gate.h"

#include <QStringList>

#include <optional>
#include <vector>

namespace harlix::test {

// Each call as one line: "connectWithAds <remark> <uri>", "connectFree ...", "connectBestWithAds
// <remark> [<uri>,...]", "disconnectWithAds".
class RecordingGate final : public ConnectGate {
public:
    QCoro::Task<void> connectWithAds(ConfigEntry entry, bool isFree) override {
        // The line holds the remark and not the link; a call with isFree set reads "connectWithAds
        // A free".
        calls.push_back(QStringLiteral("connectWithAds %1%2").arg(entry.remark, isFree ? " free" : ""));
        co_return;
    }
    QCoro::Task<void> connectFree(ConfigEntry entry) override {
        calls.push_back(QStringLiteral("connectFree %1").arg(entry.remark));
        co_return;
    }
    QCoro::Task<void> connectBestWithAds(std::vector<ConfigEntry> entries, QString remark) override {
        QStringList remarks;
        for (const ConfigEntry& e : entries) remarks.append(e.remark);
        // Entries B and C under the remark Mine give "connectBestWithAds Mine [B,C]", in the order
        // passed.
        calls.push_back(QStringLiteral("connectBestWithAds %1 [%2]").arg(remark, remarks.join(',')));
        co_return;
    }
    QCoro::Task<void> disconnectWithAds() override {
        calls.push_back(QStringLiteral("disconnectWithAds"));
        co_return;
    }
    // No link counts as free here, whatever went through connectFree.
    bool isFreeUri(const std::optional<QString>&) const override { return false; }
    bool busy() const override { return jobRunning; }
    std::optional<QString> pendingUri() const override { return pending; }
    std::optional<PendingBest> pendingBest() const override { return best; }

    QStringList calls;
    // Set by the test alone; the calls above never change it.
    bool jobRunning = false;
    std::optional<QString> pending;
    std::optional<PendingBest> best;
};

}  // namespace harlix::test
