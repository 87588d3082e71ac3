// Qt Quick Test runner for the connect screen's two forms (tst_*.qml beside this file): each case
// makes the screen in QML over a fresh data folder and lists of its own, through `Fixture`, which
// also reads back what the state stored and what the recording gate was asked.
// moc reads the QObjects here alone; the fixture's headers are past what its parser takes.
#ifndef Q_MOC_RUN
#include "../connect_screen_state_fixture.h"

#include "core/providers/app_scope.h"
#include "core/providers/providers.h"
#endif

#include <QQmlEngine>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest>

#include <memory>

Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_ConnectPlugin)

namespace harlix::test {
namespace {

// The row whose remark is markup: the forms must show it as it stands.
const QString kMarkup = QStringLiteral("<b>C</b>");

ConfigsState oneGroup() {
    return lists(
        {group(QStringLiteral("sub_1"), QStringLiteral("Mine"),
               {row(1, QStringLiteral("A"), 50), row(2, QStringLiteral("B"), 30), row(3, kMarkup, 70)})});
}

class FormsFixture : public QObject {
    Q_OBJECT

public:
    ~FormsFixture() override { _drop(); }

    // A new data folder and screen parts for the next screen made in QML; `keptA`: A is the
    // choice stored by an earlier run.
    Q_INVOKABLE void fresh(bool keptA) {
        _drop();
        home_ = std::make_unique<DataHome>();
        screen_ = std::make_unique<Screen>();
        // One store for the data file: the desktop list reads the imported store through the
        // container, and a second one would wait on the first one's lock.
        screen_->container.override(appStorageProvider, [s = screen_->storage](ProviderRef&) { return s; });
        screen_->lists->set(oneGroup());
        QCoro::waitFor(screen_->settings->loaded());
        if (keptA)
            QCoro::waitFor(
                screen_->settings->setLastSelection(link(QStringLiteral("A")), QStringLiteral("sub_1")));
        const ConnectScreenParts parts = screen_->parts;
        screen_->container.override(connectScreenPartsProvider, [parts](ProviderRef&) {
            return std::make_shared<const ConnectScreenParts>(parts);
        });
        AppScope::set(&screen_->container);
    }
    Q_INVOKABLE QString link(const QString& name) const {
        return vless(name == QLatin1String("A") ? 1 : name == QLatin1String("B") ? 2 : 3, name);
    }
    Q_INVOKABLE QString markup() const { return kMarkup; }
    Q_INVOKABLE QString storedKey() const { return screen_ ? screen_->storedKey() : QString(); }
    Q_INVOKABLE QStringList gateCalls() const { return screen_ ? screen_->gate->calls : QStringList(); }

    // While the application still runs: the store's last writes need its event loop.
    void _drop() {
        AppScope::set(nullptr);
        if (screen_ && screen_->storage->store()) QCoro::waitFor(screen_->storage->store()->settled());
        screen_.reset();
        home_.reset();
    }

    std::unique_ptr<DataHome> home_;
    std::unique_ptr<Screen> screen_;
};

}  // namespace
}  // namespace harlix::test

class FormsSetup : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        qmlRegisterSingletonInstance("ConnectFormsTest", 1, 0, "Fixture", &fixture_);
    }
    void cleanupTestCase() { fixture_._drop(); }

private:
    harlix::test::FormsFixture fixture_;
};

QUICK_TEST_MAIN_WITH_SETUP(connect_forms, FormsSetup)

#include "forms_runner.moc"
