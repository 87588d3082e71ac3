/*
 * Runs the backup verbs: `export` prints the backup text, `restore` reads one from stdin and
 * reports what it added, and `copy` puts it on the clipboard and stays alive to watch it. In each
 * case a Qt application object comes first, then an AppStorage, and loadedParts turns that storage
 * into the BackupParts the Backup calls work on. Asynchronous steps are driven to their end with
 * QCoro::waitFor. `copy` makes its own QGuiApplication, because the clipboard needs one, and so
 * branches off before the plain QCoreApplication is made.
 */
#include "core/app_storage.h"
#include "core/http/http_client.h"
#include "features/backup/backup.h"
#include "features/configs/configs_cache.h"
#include "features/configs/imported_configs_controller.h"
#include "features/configs/subscriptions_controller.h"
#include "features/settings/settings_controller.h"
#include "tools/inspect/commands.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

namespace harlix::inspect {

namespace {
int usage() {
    std::fprintf(stderr, "usage: harlix-inspect backup export | restore < TEXT | copy [--clear-after MS]\n");
    return 2;
}

// The stores of the current environment's data file, loaded. No connect list runs here: the
// groups' order is the one the app last kept, and the app rebuilds its list at its next start.
BackupParts loadedParts(const std::shared_ptr<AppStorage>& storage) {
    // The empty deleter lets a client that is owned elsewhere travel as a shared_ptr; with the
    // default one, dropping the last reference would delete it.
    auto http = std::shared_ptr<HttpClient>(&HttpClient::shared(), [](HttpClient*) {});
    auto client = std::make_shared<SubClient>(http, &SubClient::runningVersion);
    BackupParts parts;
    parts.imported = ImportedConfigsController::create(storage);
    parts.subscriptions = SubscriptionsController::create(
        storage, client, []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
    parts.settings = SettingsController::create([storage] { return storage; });
    // waitFor spins an event loop until the store has loaded, so the caller must already have an
    // application object.
    QCoro::waitFor(parts.imported->ready());
    QCoro::waitFor(parts.subscriptions->ready());
    QCoro::waitFor(parts.settings->loaded());

    QStringList order;
    const std::optional<Json> cache =
        QCoro::waitFor(storage->readJson(QString::fromLatin1(kConnectConfigsKey)));
    // With no cache, or one that readConfigsCache cannot read, the order stays empty and the
    // backup still goes ahead.
    if (cache)
        if (const std::optional<CachedLists> lists = readConfigsCache(*cache))
            for (const ConfigGroup& g : lists->groups) order.append(g.id);
    parts.groupOrder = [order] { return order; };
    return parts;
}

int restore(const std::shared_ptr<AppStorage>& storage) {
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    const BackupRestore r =
        QCoro::waitFor(Backup::importFromText(loadedParts(storage), QString::fromUtf8(input)));
    // An error goes to stderr and a missing result prints null; both exit with 1, so a script can
    // tell them from a restore that ran.
    if (r.error) {
        std::fprintf(stderr, "harlix-inspect: restore failed: %s\n", r.error->toUtf8().constData());
        return 1;
    }
    if (!r.result) {
        std::printf("null\n");
        return 1;
    }
    const Json out{{"configsAdded", r.result->configsAdded},
                   {"subscriptionsAdded", r.result->subscriptionsAdded}};
    std::printf("%s\n", out.dump().c_str());
    return 0;
}

// Runs until the clipboard no longer holds the text: cleared after the wait, or copied over.
int copy(int argc, char** argv) {
    std::chrono::milliseconds clearAfter = std::chrono::seconds(60);
    // Starts at 1 because argv[0] is still the verb. `--clear-after 5000` waits 5 seconds; the
    // flag without a value ends in the usage text.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--clear-after") == 0 && i + 1 < argc) {
            clearAfter = std::chrono::milliseconds(std::atoll(argv[++i]));
        } else {
            return usage();
        }
    }
    // Qt keeps references to argc and argv, so these are declared before the app and outlive it.
    int qargc = 1;
    char name[] = "harlix-inspect";
    char* qargv[] = {name, nullptr};
    QGuiApplication app(qargc, qargv);
    auto storage = std::make_shared<AppStorage>();
    const QString text = QCoro::waitFor(Backup::exportToClipboard(loadedParts(storage), clearAfter));
    QClipboard* board = QGuiApplication::clipboard();
    QObject::connect(board, &QClipboard::dataChanged, &app, [board, text] {
        if (board->text() != text) QCoreApplication::quit();
    });
    std::printf("copied\n");
    std::fflush(stdout);
    // A change made before the handler was connected raises no further signal, so it is caught
    // here; otherwise exec() could wait forever.
    if (board->text() != text) return 1;
    return app.exec();
}
}  // namespace

int backupCommand(int argc, char** argv) {
    if (argc < 1) return usage();
    const std::string verb = argv[0];
    if (verb == "copy") return copy(argc, argv);
    if ((verb != "export" && verb != "restore") || argc != 1) return usage();

    int qargc = 1;
    char name[] = "harlix-inspect";
    char* qargv[] = {name, nullptr};
    QCoreApplication app(qargc, qargv);
    auto storage = std::make_shared<AppStorage>();
    if (verb == "restore") return restore(storage);
    std::printf("%s\n", Backup::build(loadedParts(storage)).toUtf8().constData());
    return 0;
}

}  // namespace harlix::inspect
