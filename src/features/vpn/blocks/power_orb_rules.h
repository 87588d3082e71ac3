#pragma once

#include <QColor>
#include <QObject>
#include <QSizeF>
#include <QString>

#include <chrono>

#include "vpn_core/runtime/vpn_status.h"

namespace harlix {
namespace orb {
Q_NAMESPACE

// How the orb's arc turns: on the frame clock while a tunnel starts or stops, by a 33 ms timer
// otherwise, or not at all.
enum class OrbSpin { busy, idle, stopped };
Q_ENUM_NS(OrbSpin)

// The orb's colour, named as the design token it is.
enum class OrbTone { accent, goFill, warningTone };
Q_ENUM_NS(OrbTone)

// What sits in the middle of the orb: the progress ring while busy, else the power symbol, a bolt
// once the pull would fire.
enum class OrbIcon { power, bolt, progress };
Q_ENUM_NS(OrbIcon)

}  // namespace orb

using orb::OrbIcon;
using orb::OrbSpin;
using orb::OrbTone;

QString orbSpinName(OrbSpin spin);
QString orbToneName(OrbTone tone);
QString orbIconName(OrbIcon icon);

// What the spin depends on. `tickers` is false while the orb's part of the view or the whole
// window is not shown.
struct OrbSpinInputs {
    VpnState state = VpnState::disconnected;
    double collapse = 0;  // as the owner passes it, not eased again
    bool tickers = true;
    bool reduceMotion = false;
    bool focused = true;
};
OrbSpin orbSpinOf(const OrbSpinInputs& in);
bool orbBusy(VpnState state);

// The share of a turn the idle spin moves for the time since its previous step: one turn per
// 8 s, never more than a twentieth however late the timer is.
double orbIdleStep(std::chrono::microseconds elapsed);

// The state-change bounce's scale at `t` (0 to 1) along its 620 ms.
double orbBounce(double t);

// The orb's diameter and the pill it becomes at a full collapse.
struct OrbGeometry {
    double size = 176;
    QSizeF pill{200, 40};
};

// Everything of one orb that does not move with the turn.
struct OrbLook {
    OrbTone tone = OrbTone::accent;
    bool connected = false;
    double pull = 0;           // clamped to 0..1.5
    double easedCollapse = 0;  // what the painter and the morph use
    double ring = 1;           // opacity of the track and the comet; 0: not drawn
    OrbIcon icon = OrbIcon::power;
    double iconSize = 0;
    QSizeF box;         // the painted area: the diameter square morphing into the pill
    double reveal = 0;  // the pill label's width factor and opacity
    double pullScale = 1;
    const char* nameKey = "connect";
    const char* descriptionKey = "statusReady";
};
OrbLook orbLookOf(VpnState state, bool warning, double pull, double collapse, const OrbGeometry& geometry);

// The colour of a tone in the look in force.
QColor orbToneColor(OrbTone tone);
// The icon's, spinner's and label's colour on the core.
QColor orbForeground(VpnState state, bool warning);

}  // namespace harlix
