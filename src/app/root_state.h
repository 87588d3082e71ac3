#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>

#include <memory>

#include "core/desktop/root_look.h"
#include "core/providers/provider_container.h"
#include "core/state/selection.h"
#include "design/tolmar_theme.h"

class QJSEngine;
class QQmlEngine;
class QScreen;

namespace harlix {

// The root view's state over the process's container: the look and the locale the settings ask
// for, the text scale of the primary screen, whether the window is shown (animations run only
// then, as AppActivity says) and whether a tunnel is up. Every rebuild (a change of any of these but the text
// scale and the ticking) writes the design tokens' look and the backend client's Persian switch, for code
// without a view; QML only binds to the properties.
class RootState : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Root)
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY lookChanged)
    Q_PROPERTY(int accent READ accent NOTIFY lookChanged)
    Q_PROPERTY(int palette READ palette NOTIFY lookChanged)
    Q_PROPERTY(bool simpleTheme READ simpleTheme NOTIFY lookChanged)
    Q_PROPERTY(harlix::TolmarTheme theme READ theme NOTIFY lookChanged)
    Q_PROPERTY(QColor bottomColor READ bottomColor NOTIFY lookChanged)
    Q_PROPERTY(bool lightStatusIcons READ lightStatusIcons NOTIFY lookChanged)
    Q_PROPERTY(QString localeName READ localeName NOTIFY localeChanged)
    Q_PROPERTY(bool rightToLeft READ rightToLeft NOTIFY localeChanged)
    Q_PROPERTY(qreal textScale READ textScale NOTIFY textScaleChanged)
    Q_PROPERTY(bool ticking READ ticking NOTIFY tickingChanged)
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
    Q_PROPERTY(int rebuilds READ rebuilds NOTIFY rebuilt)
    // The app's fonts are in the font database: the screens, whose text needs them, are made only
    // then. True unless the start-up holds them back while it adds the fonts off the GUI thread.
    Q_PROPERTY(bool fontsIn READ fontsIn NOTIFY fontsInChanged)
    // The item that holds the navigator's overlay, handed to code without a view.
    Q_PROPERTY(QQuickItem* navigatorOverlay READ navigatorOverlay WRITE setNavigatorOverlay NOTIFY
                   navigatorOverlayChanged)

public:
    // Over `container`; without one (no AppScope set) it keeps the built-in look and says so.
    explicit RootState(ProviderContainer* container, QObject* parent = nullptr);
    ~RootState() override;

    static RootState* create(QQmlEngine*, QJSEngine*);

    bool dark() const { return look_.dark; }
    int accent() const { return static_cast<int>(look_.accent); }
    int palette() const { return static_cast<int>(look_.palette); }
    bool simpleTheme() const { return look_.simpleTheme; }
    const TolmarTheme& theme() const { return theme_; }
    QColor bottomColor() const;
    bool lightStatusIcons() const { return look_.dark; }
    QString localeName() const { return locale_.name(); }
    bool rightToLeft() const { return locale_.textDirection() == Qt::RightToLeft; }
    qreal textScale() const { return textScale_; }
    bool ticking() const { return ticking_; }
    bool connected() const { return connected_; }
    int rebuilds() const { return rebuilds_; }
    bool fontsIn() const { return !fontsPending(); }
    // Process-wide: the start-up holds the screens back before it makes the view, and lets them
    // be made once the fonts are added.
    static void holdForFonts();
    static void fontsAdded();
    QQuickItem* navigatorOverlay() const { return overlay_; }
    void setNavigatorOverlay(QQuickItem* item);

Q_SIGNALS:
    void lookChanged();
    void localeChanged();
    void textScaleChanged();
    void tickingChanged();
    void connectedChanged();
    void rebuilt();
    void navigatorOverlayChanged();
    void fontsInChanged();

private:
    static bool& fontsPending();
    void _rebuild();
    void _followScreen(QScreen* screen);
    void _readTextScale();
    void _setTicking(bool on);

    void _applyLanguage();

    ProviderContainer* container_;
    QPointer<QQmlEngine> engine_;
    std::shared_ptr<Selection<ThemeMode>> themeMode_;
    std::shared_ptr<Selection<AppAccent>> accent_;
    std::shared_ptr<Selection<DarkPalette>> palette_;
    std::shared_ptr<Selection<bool>> simple_;
    std::shared_ptr<Selection<bool>> connectedFlag_;
    // The window's visibility alone: a change of focus is not heard.
    std::shared_ptr<Selection<bool>> visible_;
    RootLook look_;
    TolmarTheme theme_;
    QLocale locale_ = QLocale(QLocale::English);
    qreal textScale_ = 1.0;
    bool ticking_ = true;
    bool connected_ = false;
    int rebuilds_ = 0;
    QPointer<QQuickItem> overlay_;
    QPointer<QScreen> screen_;
    QMetaObject::Connection screenDpi_;
};

}  // namespace harlix
