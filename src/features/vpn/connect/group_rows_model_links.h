#pragma once

#include "features/configs/protocol_label.h"

#include <QHash>
#include <QString>

#include <algorithm>
#include <vector>

namespace harlix {

// One row's answers from a memo, looked up once per build and carried along with the row.
struct RowLink {
    quint32 id = 0;
    quint16 kind = 0;
};

// What a build asks of every link (an information line? a server the automatic choice may use?
// which protocol?), remembered per link: the parser's own memo is too small for a large group,
// and a rebuild would parse every link again. Without a memo the answers are worked out each time.
class RowLinkFacts {
public:
    struct Facts {
        bool info = false;
        bool candidate = false;  // neither information nor DNS nor an OpenVPN link
        ProtocolLabel protocol;  // label empty for protocols of no known name
        quint32 id = 0;          // the link's number in this memo, never given twice
        // The protocol's number in this memo (see kind()); links of one number share a section.
        quint16 kind = 0;
    };

    static Facts work(const QString& link);

    // The reference lasts until the next call.
    const Facts& of(const QString& link);
    // Drops the links no longer asked for once the memo has grown well past the rows in use.
    void prune(qsizetype inUse);
    // The links or, when more, the texts of them remembered.
    qsizetype size() const { return std::max(memo_.size(), held_); }
    // The protocol a Facts::kind stands for.
    const ProtocolLabel& kind(quint16 k) const { return kinds_[k]; }

    static bool isInfo(RowLinkFacts* memo, const QString& link);
    static bool isCandidate(RowLinkFacts* memo, const QString& link);
    static ProtocolLabel protocol(RowLinkFacts* memo, const QString& link, const QString& otherLabel);

private:
    struct Entry {
        Facts facts;
        quint64 used = 0;
    };
    // By the text's address first: a list's links are the same shared texts build after build.
    // The entry holds the text, so its memory cannot be freed and given to another link. Open
    // addressing in one flat array, never more than half full: a link asked for is one probe
    // where a general hash took a few hops through memory, and a build asks a few times per row.
    struct Held {
        const QChar* at = nullptr;  // null: a free slot
        QString text;
        Facts facts;
        quint64 used = 0;
    };
    Held& slotFor(const QChar* at);
    void grow();
    quint16 kindOf(const ProtocolLabel& p);
    QHash<QString, Entry> memo_;
    std::vector<Held> byAddress_ = std::vector<Held>(64);
    qsizetype held_ = 0;
    quint64 turn_ = 1;
    quint32 nextId_ = 1;
    // Never pruned: the protocols are the parser's known names and one for all others.
    std::vector<ProtocolLabel> kinds_;
};

}  // namespace harlix
