#pragma once

#include "core/providers/provider_container.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

namespace harlix {

// The landscape shell's right-pane destinations, in the order of its pane stack.
enum class ShellDest { connect, tv, settings, logs, speed };

QString shellDestName(ShellDest dest);  // "connect", "tv", ...
std::optional<ShellDest> shellDestNamed(const QString& name);

// The shown destination, app-wide so that it survives a rebuild of the shell and a switch of
// layout; not stored, so every launch starts on the server list.
extern StateProvider<ShellDest> shellDestProvider;

// When the current connection reached the connected state; none while there is none. The control
// column writes it and its clock reads it.
extern StateProvider<std::optional<QDateTime>> shellSessionStartProvider;

// The shell's one clock (the system's local time unless replaced, by a test or a tool).
extern std::function<QDateTime()> shellNow;

}  // namespace harlix
