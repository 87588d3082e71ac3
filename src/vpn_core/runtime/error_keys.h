#pragma once

#include <QString>

namespace harlix {

// Message keys of the failures the tunnel core reports; the service sends some of the same in its
// replies, so these texts are part of the pipe protocol and never change.
inline const QString kErrServiceUnavailable = QStringLiteral("errServiceUnavailable");  // no reply came
inline const QString kErrCoreLaunchFailed = QStringLiteral("errCoreLaunchFailed");
inline const QString kErrCouldNotConnect = QStringLiteral("errCouldNotConnect");
inline const QString kErrNeedsAdmin = QStringLiteral("errNeedsAdmin");
inline const QString kErrTunAdapterFailed = QStringLiteral("errTunAdapterFailed");
inline const QString kErrSingboxNotFound = QStringLiteral("errSingboxNotFound");

}  // namespace harlix
