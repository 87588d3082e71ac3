// Qt Quick Test runner for the shared components' own TestCase files (tst_*.qml beside this file),
// with the design module compiled in.
#include <QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest>

Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)

class ComponentsSetup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine* engine) { engine->addImportPath(QStringLiteral("qrc:/qt/qml")); }
};

QUICK_TEST_MAIN_WITH_SETUP(design_components, ComponentsSetup)

#include "components_runner.moc"
