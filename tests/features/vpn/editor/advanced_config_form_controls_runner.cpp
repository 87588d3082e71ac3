// Qt Quick Test runner for the form controls' TestCase files (controls/tst_*.qml), with the
// editor and design modules built in and a switch between no motion and the normal durations.
#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest>

#include "design/motion.h"

Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_EditorPlugin)

class MotionSwitch : public QObject {
    Q_OBJECT
public:
    // The platform asking for no animations (every duration 0), or saying nothing (as written).
    Q_INVOKABLE void setReduced(bool reduced) {
        harlix::Motion::setAppMedia(reduced ? std::optional(harlix::MotionMedia{true}) : std::nullopt);
    }
};

class ControlsSetup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->rootContext()->setContextProperty(QStringLiteral("motionSwitch"), &motion_);
    }

private:
    MotionSwitch motion_;
};

QUICK_TEST_MAIN_WITH_SETUP(editor_form_controls, ControlsSetup)

#include "advanced_config_form_controls_runner.moc"
