#include "core/state/notifier.h"

namespace harlix {

bool NotifierBase::hasListeners() const {
    static const QMetaMethod signal = QMetaMethod::fromSignal(&NotifierBase::changed);
    return isSignalConnected(signal);
}

void NotifierBase::dispose() { mounted_ = false; }

void NotifierBase::connectNotify(const QMetaMethod& signal) {
    if (signal == QMetaMethod::fromSignal(&NotifierBase::changed)) _listenerAdded();
    QObject::connectNotify(signal);
}

}  // namespace harlix
