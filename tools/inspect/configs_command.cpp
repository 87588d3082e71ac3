/*
 * Implements two one-shot commands over text on standard input and the app's stored configs. One
 * classifies the text and prints the verdict without opening the store; the other opens the store,
 * waits for the controller to be ready, then prints its document or imports the text and prints
 * the outcome. Both print indented JSON and return 0 on success and 2 on wrong arguments, and the
 * store command returns 1 when opening or saving fails.
 */
#include "core/app_storage.h"
#include "data/models/json.h"
#include "features/configs/add_input.h"
#include "features/configs/imported_configs_controller.h"
#include "tools/inspect/add_verdict_json.h"
#include "tools/inspect/commands.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>

namespace harlix::inspect {

namespace {
// Blocks until end of input. The size is passed along, so a zero byte inside the text does not cut
// it short.
QString readStdin() {
    const std::string input{std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>()};
    return QString::fromUtf8(input.data(), qsizetype(input.size()));
}

Json outcomeJson(const ImportOutcome& o) {
    return Json{{"added", o.added},
                {"duplicates", o.duplicates},
                {"singleId", o.singleId ? Json(toStd(*o.singleId)) : Json(nullptr)},
                {"singleName", toStd(o.singleName)},
                {"needsCredentials", textsJson(o.needsCredentials)}};
}

int importedUsage() {
    std::fprintf(stderr, "usage: harlix-inspect imported import [--group ID] < TEXT | list\n");
    return 2;
}

// The app's error when the store could not be opened, else the fallback.
int failed(const AppStorage& storage, const char* fallback) {
    // The store's own error wins over the fallback, so a failed save is reported with its cause
    // when one is known.
    const QString error = storage.loadError();
    std::fprintf(stderr, "harlix-inspect: %s\n",
                 error.isEmpty() ? fallback : error.toLocal8Bit().constData());
    return 1;
}
}  // namespace

int classifyCommand(int argc, char** /*argv*/) {
    if (argc != 0) {
        std::fprintf(stderr, "usage: harlix-inspect classify < TEXT\n");
        return 2;
    }
    std::printf("%s\n", verdictJson(classifyAddInput(readStdin())).dump(2).c_str());
    return 0;
}

int importedCommand(int argc, char** argv) {
    if (argc < 1) return importedUsage();
    const std::string verb = argv[0];
    std::optional<QString> group;
    // Three shapes pass: `import`, `import --group ID` and `list`. `list --group ID` has three
    // arguments but the wrong verb, so it ends in the usage text.
    if (verb == "import" && argc == 3 && std::strcmp(argv[1], "--group") == 0) {
        group = QString::fromLocal8Bit(argv[2]);
    } else if (!((verb == "import" || verb == "list") && argc == 1)) {
        return importedUsage();
    }

    // Qt keeps a reference to the count and the pointer to the vector, so these locals must live
    // as long as app.
    int qargc = 1;
    char name[] = "harlix-inspect";
    char* qargv[] = {name, nullptr};
    QCoreApplication app(qargc, qargv);
    auto storage = std::make_shared<AppStorage>();
    auto controller = ImportedConfigsController::create(storage);
    QCoro::waitFor(controller->ready());
    // The fallback can be empty because the error was just found to be non-empty.
    if (!storage->loadError().isEmpty()) return failed(*storage, "");

    if (verb == "list") {
        std::printf("%s\n", ImportedConfigsController::document(*controller->state()).dump(2).c_str());
        return 0;
    }
    // Standard input is read only now, after the store has opened, so a store failure is reported
    // without waiting for text.
    const std::optional<ImportOutcome> outcome =
        QCoro::waitFor(controller->importDetailed(readStdin(), group));
    if (!outcome) return failed(*storage, "the save failed");
    std::printf("%s\n", outcomeJson(*outcome).dump(2).c_str());
    return 0;
}

}  // namespace harlix::inspect
