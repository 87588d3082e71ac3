// The add sheet's frame pacing: typing at the end of a field that holds a 2 KB share link or a
// 1 MiB subscription body (the large one is classified off the event loop), and the sheet and the
// dialog opened and closed again and again. Prints the gaps and the time from an edit to its
// verdict.
#include "frame/frame_kit.h"

#include "core/l10n/strings.h"
#include "features/vpn/add/add_sheet_state.h"
#include "features/vpn/add/add_sheet_view.h"

#include <QQuickWindow>

#include <algorithm>
#include <memory>

namespace harlix::bench {

namespace {

const QByteArray kFace =
    "import QtQuick\nimport Harlix.Vpn.Add\n"
    "Item {\n"
    "  id: root\n"
    "  property AddSheetState sheet: null\n"
    "  Loader { objectName: \"face\"; width: 560; height: 640; active: root.sheet !== null\n"
    "    sourceComponent: AddSheetBody { sheet: root.sheet } }\n"
    "}\n";

// No stores: typing and opening read none.
AddSheetParts bareParts() {
    AddSheetParts parts;
    parts.strings = [] { return Strings(QLocale(QLocale::English)); };
    return parts;
}

QString shareLink(int bytes) {
    QString link = QStringLiteral(
        "vless://3f1c2d4e-5a6b-4c7d-8e9f-0a1b2c3d4e5f@198.51.100.1:443?security=reality&type=grpc&pbk=");
    while (link.size() < bytes - 8) link += QLatin1Char('k');
    return link + QStringLiteral("#Bench");
}

QString subscriptionBody(int bytes) {
    QString body;
    for (int i = 0; body.size() < bytes; ++i)
        body += QStringLiteral(
                    "vless://3f1c2d4e-5a6b-4c7d-8e9f-0a1b2c3d4e5f@198.51.100.%1:443?security=tls#N%2\n")
                    .arg(i % 250 + 1)
                    .arg(i);
    return body;
}

void typing(const char* name, const QString& start) {
    Scene scene(kFace, QSize(600, 700));
    auto sheet = std::make_unique<AddSheetState>(bareParts(), AddSheetOptions{.asDialog = true});
    sheet->start();
    scene.root()->setProperty("sheet", QVariant::fromValue(sheet.get()));
    scene.showAndSettle();
    QQuickItem* input = findNamed(scene.root(), QStringLiteral("addInput"));
    if (!input) {
        std::printf("%-22s no input field\n", name);
        return;
    }
    input->setProperty("text", start);
    spinUntil([&] { return !sheet->detecting(); }, std::chrono::seconds(20));
    Recorder recorder(scene.view);
    std::vector<double> verdicts;
    recorder.open(true);
    QString text = start;
    for (int i = 0; i < 40; ++i) {
        text += QLatin1Char(i % 2 ? 'x' : 'y');
        const auto typed = Clock::now();
        input->setProperty("text", text);
        spinUntil([&] { return !sheet->detecting(); }, std::chrono::seconds(20));
        verdicts.push_back(msSince(typed, Clock::now()));
        spinFor(std::chrono::milliseconds(60));
    }
    recorder.close();
    printGaps(name, recorder.gaps());
    std::sort(verdicts.begin(), verdicts.end());
    std::printf("%-22s time to verdict p50 %6.1f ms  max %6.1f ms\n", name, verdicts[verdicts.size() / 2],
                verdicts.back());
    scene.root()->setProperty("sheet", QVariant());
}

QCoro::Task<void> showAndMark(QPointer<QQuickItem> context, AddSheetOptions options, bool* done) {
    auto showing = showAddSheet(context, bareParts(), std::move(options));
    co_await showing;
    *done = true;
}

// The real sheet or dialog shown over the window, left after its entry, and closed again.
void openClose(const char* name, bool asDialog) {
    Scene scene(kFace, QSize(600, 700));
    scene.showAndSettle();
    Recorder recorder(scene.view);
    recorder.open(true);
    for (int i = 0; i < 20; ++i) {
        bool done = false;
        auto showing = showAndMark(scene.root(), AddSheetOptions{.asDialog = asDialog}, &done);
        spinFor(std::chrono::milliseconds(350));
        QQuickItem* overlay = scene.view.contentItem();
        if (QObject* dialog = overlay->findChild<QObject*>(QStringLiteral("addDialog")))
            QMetaObject::invokeMethod(dialog, "close");
        if (QQuickItem* card = findNamed(overlay, QStringLiteral("addSheetCard")))
            QMetaObject::invokeMethod(card, "closeRequested");
        spinUntil([&] { return done; }, std::chrono::seconds(5));
        spinFor(std::chrono::milliseconds(100));
    }
    recorder.close();
    printGaps(name, recorder.gaps());
}

void runTypingLink() { typing("add-typing-2kb-link", shareLink(2048)); }
void runTypingBody() { typing("add-typing-1mib-body", subscriptionBody(1024 * 1024)); }
void runOpenSheet() { openClose("add-sheet-open-close", false); }
void runOpenDialog() { openClose("add-dialog-open-close", true); }

}  // namespace

const FrameSceneAdd kAddTypingLink{"add-typing-link", runTypingLink};
const FrameSceneAdd kAddTypingBody{"add-typing-body", runTypingBody};
const FrameSceneAdd kAddSheetOpen{"add-sheet-open-close", runOpenSheet};
const FrameSceneAdd kAddDialogOpen{"add-dialog-open-close", runOpenDialog};

}  // namespace harlix::bench
