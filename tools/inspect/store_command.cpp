/*
 * Reads and writes the app's key-value store from the command line. The verb and its word count
 * pick a branch, which waits for the storage coroutine and turns the outcome into an exit code: 0
 * for success, 1 for a failed store or absent key, 2 for bad usage. Results go to stdout and
 * errors to stderr.
 */
#include "core/app_storage.h"
#include "data/models/json.h"
#include "tools/inspect/commands.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

#include <cstdio>
#include <cstring>

namespace harlix::inspect {

namespace {
int usage() {
    std::fprintf(stderr, "usage: harlix-inspect store set KEY VALUE | get KEY | dump\n");
    return 2;
}

// Stored values are usually JSON texts; show them as JSON when they are, else as strings.
Json asJson(const QString& value) {
    if (auto parsed = parseJson(value)) return *parsed;
    return Json(value.toStdString());
}

// The app's error when the store could not be opened, else the fallback.
int failed(const AppStorage& storage, const char* fallback) {
    const QString error = storage.loadError();
    std::fprintf(stderr, "harlix-inspect: %s\n",
                 error.isEmpty() ? fallback : error.toLocal8Bit().constData());
    return 1;
}
}  // namespace

int storeCommand(int argc, char** argv) {
    if (argc < 1) return usage();
    // QCoreApplication keeps references to these, so they are declared before it and outlive it.
    int qargc = 1;
    char name[] = "harlix-inspect";
    char* qargv[] = {name, nullptr};
    QCoreApplication app(qargc, qargv);
    AppStorage storage;

    const char* verb = argv[0];
    if (std::strcmp(verb, "set") == 0 && argc == 3) {
        auto value = parseJson(QString::fromLocal8Bit(argv[2]));
        if (!value) {
            std::fprintf(stderr, "harlix-inspect: VALUE is not JSON text\n");
            return 2;
        }
        // A JSON string is stored as its text; anything else as its compact JSON.
        const QString text =
            value->is_string() ? QString::fromStdString(value->get<std::string>()) : dumpJson(*value);
        // The JSON string "12" is stored as the bare text 12, which get then shows as a number.
        const bool ok = QCoro::waitFor(storage.write(QString::fromLocal8Bit(argv[1]), text));
        return ok ? 0 : failed(storage, "the save failed");
    }
    if (std::strcmp(verb, "get") == 0 && argc == 2) {
        auto value = QCoro::waitFor(storage.read(QString::fromLocal8Bit(argv[1])));
        if (!storage.loadError().isEmpty()) return failed(storage, "");
        // The exit code tells an absent key from a stored text null, which prints the same but
        // returns 0.
        if (!value) {
            std::printf("null\n");
            return 1;
        }
        std::printf("%s\n", asJson(*value).dump(2).c_str());
        return 0;
    }
    if (std::strcmp(verb, "dump") == 0 && argc == 1) {
        // The value is dropped; the wait lets the read finish before loadError and store() are
        // used.
        QCoro::waitFor(storage.read(QString()));
        if (!storage.loadError().isEmpty()) return failed(storage, "");
        Json all = Json::object();
        for (const auto& [k, v] : storage.store()->entries()) all[k.toStdString()] = asJson(v);
        std::printf("%s\n", all.dump(2).c_str());
        return 0;
    }
    return usage();
}

}  // namespace harlix::inspect
