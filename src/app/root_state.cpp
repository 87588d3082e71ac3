/*
 * Derives the root view's look, locale and connected flag from the container's providers and
 * passes them on to QML and to code without a view. Every provider that matters leads to
 * _rebuild(), which writes the global design tokens, stores the new values and only then emits, so
 * a handler never sees half of a change. Ticking and the text scale have their own paths and cause
 * no rebuild. A process-wide list of living roots lets fontsAdded() reach each of them.
 */
#include "app/root_state.h"

#include <vector>

#include <QGuiApplication>
#include <QQmlEngine>
#include <QScreen>

#include "core/providers/app_scope.h"
#include "core/providers/providers.h"
#include "core/state/app_activity.h"
#include "design/surfaces.h"
#include "design/tolmar_tokens.h"
#include "features/settings/settings_providers.h"
#include "features/settings/strings_provider.h"
#include "features/vpn/vpn_controller_provider.h"

namespace harlix {

namespace {
// The roots alive, told when the fonts are in.
std::vector<RootState*>& roots() {
    static std::vector<RootState*> all;
    return all;
}
}  // namespace

RootState::RootState(ProviderContainer* container, QObject* parent) : QObject(parent), container_(container) {
    roots().push_back(this);
    if (container_) {
        ProviderContainer& c = *container_;
        themeMode_ = c.get(themeModeProvider);
        accent_ = c.get(accentProvider);
        palette_ = c.get(darkPaletteProvider);
        simple_ = c.get(simpleThemeProvider);
        // Only a flip of "connected" rebuilds; the connection's other changes are not heard.
        connectedFlag_ = std::make_shared<Selection<bool>>(
            c.get(vpnControllerProvider),
            [](const VpnRuntime& r) { return r.status == VpnState::connected; });
        for (NotifierBase* n :
             {static_cast<NotifierBase*>(themeMode_.get()), static_cast<NotifierBase*>(accent_.get()),
              static_cast<NotifierBase*>(palette_.get()), static_cast<NotifierBase*>(simple_.get()),
              static_cast<NotifierBase*>(connectedFlag_.get())})
            connect(n, &NotifierBase::changed, this, &RootState::_rebuild);
        connect(&c.entry(localeProvider), &ProviderEntry::changed, this, &RootState::_rebuild);
        visible_ = std::make_shared<Selection<bool>>(c.get(appActivityProvider),
                                                     [](const AppActivityState& a) { return a.visible; });
        connect(visible_.get(), &NotifierBase::changed, this, [this] { _setTicking(visible_->value()); });
        // Read directly, because the connection above reports only later changes.
        ticking_ = visible_->value();
    } else {
        qWarning("Harlix.App: the root view has no container (AppScope::set before loading it)");
    }
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &RootState::_followScreen);
    _followScreen(QGuiApplication::primaryScreen());
    // The first pass has to run even without a container: it builds the theme and applies the
    // language from the defaults.
    _rebuild();
}

bool& RootState::fontsPending() {
    static bool pending = false;
    return pending;
}

void RootState::holdForFonts() { fontsPending() = true; }

void RootState::fontsAdded() {
    // Without a hold, or on a second call, there is nothing to announce.
    if (!fontsPending()) return;
    // Cleared before the signals, so that fontsIn() already reads true in their handlers.
    fontsPending() = false;
    // Loops over a copy, because a handler may create or destroy a root, and changing the list
    // would invalidate the loop's iterators.
    for (RootState* root : std::vector<RootState*>(roots())) Q_EMIT root->fontsInChanged();
}

RootState::~RootState() {
    std::erase(roots(), this);
    // Clears the navigator's overlay only while it is still this root's own, so an overlay set by
    // another root survives.
    if (container_ && container_->get(rootNavigatorKey)->overlay == overlay_)
        container_->get(rootNavigatorKey)->overlay = nullptr;
}

RootState* RootState::create(QQmlEngine* engine, QJSEngine*) {
    auto* root = new RootState(AppScope::container());
    root->engine_ = engine;
    // The constructor has already applied the language, but engine_ was still null then and
    // setUiLanguage() was skipped, hence this second call.
    root->_applyLanguage();
    return root;
}

// Views that ask for the default locale or for Qt.uiLanguage speak the app's language, not the
// system's; popups and toasts, outside the mirrored tree, and Qt's own dialogs read its direction.
void RootState::_applyLanguage() {
    QLocale::setDefault(locale_);
    QGuiApplication::setLayoutDirection(locale_.textDirection());
    if (engine_) engine_->setUiLanguage(locale_.name());
}

QColor RootState::bottomColor() const {
    return AuroraBackground::bottomColor(look_.dark ? Brightness::dark : Brightness::light,
                                         look_.simpleTheme);
}

void RootState::setNavigatorOverlay(QQuickItem* item) {
    if (overlay_ == item) return;
    overlay_ = item;
    if (container_) container_->get(rootNavigatorKey)->overlay = item;
    Q_EMIT navigatorOverlayChanged();
}

void RootState::_setTicking(bool on) {
    if (ticking_ == on) return;
    ticking_ = on;
    Q_EMIT tickingChanged();
}

void RootState::_rebuild() {
    RootLook look;
    // Starts from the present locale, so without a container no locale change is detected.
    QLocale locale = locale_;
    bool connected = false;
    if (container_) {
        look = rootLookFor(themeMode_->value(), accent_->value(), palette_->value(), simple_->value());
        locale = *container_->get(localeProvider);
        connected = connectedFlag_->value();
    }
    // Written on every rebuild, changed or not: code without a view reads these.
    TolmarTokens::activeAccent = look.accent;
    TolmarTokens::darkPalette = look.palette;
    TolmarTokens::active = look.dark ? Brightness::dark : Brightness::light;
    TolmarTokens::simpleTheme = look.simpleTheme;
    applyApiErrorLanguage(locale);

    // The first rebuild counts as a change even when the look equals the default one; otherwise
    // theme_ would never be built for it.
    const bool lookChange = !(look == look_) || rebuilds_ == 0;
    const bool localeChange = locale != locale_;
    const bool connectedChange = connected != connected_;
    // All three values are stored before the first signal: a handler of lookChanged may read the
    // locale or the connected flag as well.
    look_ = look;
    locale_ = locale;
    connected_ = connected;
    // A light look always builds with the classic palette, whatever dark palette is chosen, though
    // the tokens above keep the choice.
    if (lookChange)
        theme_ = buildTolmarTheme(look_.dark ? Brightness::dark : Brightness::light, look_.accent,
                                  look_.dark ? look_.palette : DarkPalette::classic);
    ++rebuilds_;
    // The counter has just been raised, so 1 means the first rebuild. An English locale equals the
    // initial locale_ and gives no localeChange, yet it still has to be applied once.
    if (localeChange || rebuilds_ == 1) _applyLanguage();
    if (lookChange) Q_EMIT lookChanged();
    if (localeChange) Q_EMIT localeChanged();
    if (connectedChange) Q_EMIT connectedChanged();
    Q_EMIT rebuilt();
}

void RootState::_followScreen(QScreen* screen) {
    // Without this, the former primary screen would go on triggering _readTextScale(). On the
    // first call the handle is empty and nothing happens.
    disconnect(screenDpi_);
    screen_ = screen;
    if (screen)
        screenDpi_ = connect(screen, &QScreen::logicalDotsPerInchChanged, this, &RootState::_readTextScale);
    _readTextScale();
}

void RootState::_readTextScale() {
    // With no screen, 0.0 is passed, and textScaleFor() decides what scale that gives.
    const qreal next = textScaleFor(screen_ ? screen_->logicalDotsPerInch() : 0.0);
    // Compares with a tolerance, so rounding noise in the scale does not make every bound text lay
    // out again.
    if (qFuzzyCompare(next, textScale_)) return;
    textScale_ = next;
    Q_EMIT textScaleChanged();
}

}  // namespace harlix
