#pragma once

#include "core/state/notifier.h"

#include <memory>
#include <utility>

namespace harlix {

// One field of another notifier's state as a notifier of its own: it publishes only when the
// field's value changes, so its listeners do not hear of the source's other changes.
template <typename Field>
class Selection final : public Notifier<Field> {
public:
    // `source` is any notifier; `select` takes its state and gives the field.
    template <typename Source, typename Select>
    Selection(std::shared_ptr<Source> source, Select select)
        : Notifier<Field>(select(*source->state())), keep_(source) {
        Source* from = source.get();
        QObject::connect(from, &NotifierBase::changed, this, [this, from, select = std::move(select)] {
            Field next = select(*from->state());
            if (!(next == *this->state())) this->publish(std::move(next));
        });
    }

    const Field& value() const { return *this->state(); }

private:
    std::shared_ptr<NotifierBase> keep_;
};

}  // namespace harlix
