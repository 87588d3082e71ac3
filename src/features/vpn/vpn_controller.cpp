/*
 * Sets up the VPN controller, takes over a session that the core is already running, and stores
 * the record that makes such a takeover possible. create() builds the object and then starts
 * _init, which listens to the core and launches _resync. _resync asks the core for its state,
 * reads the stored record and rebuilds the target, the flags and the shown state from it.
 * _saveSession writes that record with the keys _resync reads, so both sides must change together.
 */
#include "features/vpn/vpn_controller.h"

#include "core/app_storage.h"
#include "features/logs/log_buffer.h"
#include "features/settings/settings_controller.h"
#include "platform/debug_console.h"
#include "vpn_core/model/proxy_profile.h"
#include "vpn_core/runtime/live_wg_keys.h"
#include "vpn_core/runtime/openvpn_credential_store.h"

#include <QCoro/QCoroTimer>

namespace harlix {

using namespace std::chrono_literals;

VpnClock VpnClock::system() {
    return VpnClock{[] { return StallWatch::Clock::now(); }};
}

PlatformError::PlatformError(QString code, std::optional<QString> message)
    : code_(std::move(code)), message_(std::move(message)) {
    // An empty message counts as missing: the code "denied" with the message "" reads as "denied".
    what_ = (message_ && !message_->isEmpty() ? *message_ : code_).toUtf8();
}

bool _isOvpnAuthError(const std::optional<QString>& text) {
    if (!text) return false;
    // Surrounding whitespace is ignored, but the rest must match one of the two keys exactly; a
    // longer sentence containing a key does not count.
    const QString t = text->trimmed();
    return t == QLatin1String("openVpnNeedsCredentials") || t == QLatin1String("openVpnAuthFailed");
}

std::shared_ptr<VpnController> VpnController::create(VpnControllerParts parts) {
    std::shared_ptr<VpnController> controller(new VpnController(std::move(parts)));
    // _init calls shared_from_this, which throws inside a constructor because no shared_ptr owns
    // the object yet. It therefore runs as a second step.
    controller->_init();
    return controller;
}

VpnController::VpnController(VpnControllerParts parts)
    : Notifier<VpnRuntime>(VpnRuntime{}), parts_(std::move(parts)) {
    // Parts left empty get a working default here, so later code can call both without testing
    // them.
    if (!parts_.recordWgKeys)
        parts_.recordWgKeys = [](QString config) { return LiveWgKeys::record(std::move(config)); };
    if (!parts_.clock.now) parts_.clock = VpnClock::system();
}

VpnController::~VpnController() = default;

void VpnController::_init() {
    // Subscribed before the query starts, so a status event that arrives while _resync is
    // suspended still reaches _onStatus.
    _statusSub = parts_.core->status().listen(this, [this](const VpnStatus& event) { _onStatus(event); });
    // The takeover runs on by itself; its end is told through resynced().
    [](std::shared_ptr<VpnController> self) -> QCoro::Task<void> {
        // The controller comes in as a parameter, which is stored in the coroutine frame. A
        // capture would live in the temporary lambda and be gone after the first suspension.
        try {
            auto resyncing = self->_resync();
            co_await resyncing;
        } catch (const std::exception& e) {
            dbg::print(dbg::vpn, QStringLiteral("resync failed: ") + QString::fromUtf8(e.what()));
        }
        // Set after a failed takeover too, since otherwise anyone awaiting resynced() would wait
        // forever.
        if (!self->_resynced.isSet()) self->_resynced.set(true);
    }(shared_from_this());
    if (parts_.language) {
        // A weak pointer keeps the connection from owning the controller, which would otherwise
        // hold itself alive through its own link.
        std::weak_ptr<VpnController> weak = weak_from_this();
        _languageLink = QObject::connect(parts_.language.get(), &NotifierBase::changed, this, [weak] {
            auto self = weak.lock();
            if (self && self->state()->status == VpnState::connected) self->_pushNotificationLabels();
        });
    }
}

QCoro::Task<void> VpnController::resynced() {
    auto self = shared_from_this();
    co_await _resynced;
}

void VpnController::dispose() {
    // Pending work and incoming events are stopped before the base class is disposed, so that they
    // do not publish into a disposed notifier.
    _cancelReconnect();
    _cancelStopWatchdog();
    _cancelDnsKeepalive();
    _statusSub.cancel();
    QObject::disconnect(_languageLink);
    Notifier<VpnRuntime>::dispose();
}

void VpnController::_publishWith(const VpnRuntime::Changes& changes) { publish(state()->copyWith(changes)); }

bool VpnController::_gone(const std::shared_ptr<Target>& target) const {
    // Compares the pointer, not the contents, so a new target for the same entry still makes work
    // for the old one stop.
    return _target != target || _userStop || _quitting;
}

std::vector<ConfigEntry> VpnController::autoPool(std::vector<ConfigEntry> entries) {
    // Keeps the first eight in their given order: of 20 entries, those at index 0 to 7 remain.
    if (entries.size() > 8) entries.resize(8);
    return entries;
}

QCoro::Task<void> VpnController::_resync() {
    auto self = shared_from_this();
    auto asking = parts_.core->query();
    const VpnState native = co_await asking;
    std::optional<Json> record;
    // The record describes a running session, so it is not read when the core is idle. A read
    // error or a value that is not an object counts as no record, and the takeover goes on without
    // its details.
    if (native == VpnState::connected || native == VpnState::connecting) {
        try {
            const QString key = QString::fromLatin1(kLiveSessionKey);
            auto reading = parts_.storage->readJson(key);
            record = co_await reading;
        } catch (const std::exception&) {
            record.reset();
        }
        if (record && !record->is_object()) record.reset();
    }
    // Other code can run during the awaits above. A target set in the meantime or a shown
    // transition is newer than this answer and must not be overwritten.
    if (!mounted() || _target || _quitting) co_return;
    const VpnState shown = state()->status;
    if (shown == VpnState::connecting || shown == VpnState::disconnecting) co_return;

    const auto text = [&](const char* key) -> std::optional<QString> {
        return record ? stringAt(*record, key) : std::nullopt;
    };
    // A missing key or a value of another type reads as false, so an incomplete record does not
    // throw.
    const auto flag = [&](const char* key) {
        if (!record) return false;
        auto it = record->find(key);
        return it != record->end() && it->is_boolean() && it->get<bool>();
    };
    const std::optional<QString> uri = text("uri");
    const std::optional<QString> remark = text("remark");
    const std::optional<QString> sessionId = text("sessionId");

    _lastNative = native;
    _publishWith({.status = native,
                  .activeRemark = remark,
                  .activeSessionId = sessionId,
                  .activeUri = uri,
                  .dnsOnly = flag("dnsOnly")});

    // For an idle core the state has been published without session details, and there is nothing
    // more to take over.
    if (native != VpnState::connected && native != VpnState::connecting) co_return;
    _wantConnected = true;
    _activeLink = uri;
    _isOpenVpn = flag("openvpn");
    _needsAuth = flag("needsAuth");

    std::vector<ConfigEntry> members;
    if (record) {
        auto it = record->find("members");
        if (it != record->end() && it->is_array()) {
            for (const Json& m : *it) {
                // A damaged member is skipped instead of failing the list. One without a link is
                // dropped, while one without a remark stays with an empty name.
                if (!m.is_object()) continue;
                const std::optional<QString> link = stringAt(m, "uri");
                if (!link) continue;
                auto r = m.find("remark");
                members.push_back(ConfigEntry{r == m.end() ? QString() : asString(*r), *link});
            }
        }
    }
    if (flag("best")) {
        // A target is rebuilt only from a complete record. If the members or the remark are
        // missing, the session is still shown as running, but _target stays null.
        if (!members.empty() && remark) {
            _target = std::make_shared<Target>(Target{members, std::nullopt, *remark, true, true, false});
            _members = members;
        }
    } else if (uri && remark) {
        _target = std::make_shared<Target>(
            Target{{ConfigEntry{*remark, *uri}}, sessionId, *remark, false, true, false});
    }

    // A core that is still connecting is not probed here.
    if (native == VpnState::connected) {
        _verifyInternet();
        if (state()->dnsOnly) _dnsKeepalive();
    }
}

Json VpnController::_sessionJson(const Target& target, const StartPlan& plan) {
    Json o = Json::object();
    o["uri"] = plan.uri ? Json(toStd(*plan.uri)) : Json(nullptr);
    o["remark"] = toStd(target.remark);
    o["sessionId"] = target.sessionId ? Json(toStd(*target.sessionId)) : Json(nullptr);
    o["dnsOnly"] = plan.dnsOnly;
    o["best"] = target.best;
    o["openvpn"] = plan.engine == VpnEngine::openvpn;
    o["needsAuth"] = plan.needsAuth;
    if (target.best) {
        Json members = Json::array();
        // Members come from the plan, not the target: if one of three entries had no port, two are
        // stored.
        for (const ConfigEntry& m : plan.members)
            members.push_back(Json{{"uri", toStd(m.uri)}, {"remark", toStd(m.remark)}});
        o["members"] = std::move(members);
    }
    return o;
}

void VpnController::_saveSession(std::shared_ptr<Target> target, const StartPlan* plan) {
    // Written beside the start, never waited for; a failing store changes nothing.
    std::optional<Json> record;
    // With no target, no plan or a target that is not to be persisted, the record stays empty and
    // the stored one is removed below. The JSON is built before the coroutine starts, so the plan
    // pointer is not used after this call returns.
    if (target && plan && target->persist) record = _sessionJson(*target, *plan);
    // Storage and value are parameters, so the coroutine frame owns them and the write can outlast
    // the controller.
    [](std::shared_ptr<AppStorage> storage, std::optional<Json> value) -> QCoro::Task<void> {
        try {
            const QString key = QString::fromLatin1(kLiveSessionKey);
            if (value) {
                auto writing = storage->writeJson(key, std::move(*value));
                co_await writing;
            } else {
                auto removing = storage->remove(key);
                co_await removing;
            }
        } catch (...) {
        }
    }(parts_.storage, std::move(record));
}

}  // namespace harlix
