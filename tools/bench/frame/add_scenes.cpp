// The add sheet's frame pacing: keys typed at the end of a field that holds a 2 KB share link or a
// 1 MiB subscription body (the large one is classified off the event loop), and the sheet and the
// dialog opened and closed again and again. Only the time from a change to its frames counts: a
// still field or sheet between two changes has nothing to draw. Prints the gaps and the time from
// a key to its verdict.
#include "frame/frame_kit.h"

#include "core/l10n/strings.h"
#include "features/vpn/add/add_sheet_state.h"
#include "features/vpn/add/add_sheet_view.h"

#include <QKeyEvent>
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

// Records a change from the moment it is made until the first frame after it: the time a user
// waits to see it. Nothing is recorded between changes, when there is nothing to draw.
class ChangeFrames {
public:
    explicit ChangeFrames(QQuickWindow& window) : rec_(window) {}
    // Opens a window unless one is open; the next swap closes it.
    void changed() {
        if (waiting_) return;
        waiting_ = true;
        before_ = rec_.swaps();
        rec_.open(true);
    }
    // Spins until the open window has its frame.
    void drawn() {
        if (!waiting_) return;
        spinUntil([&] { return rec_.swaps() > before_; }, std::chrono::seconds(2));
        rec_.close();
        waiting_ = false;
    }
    const std::vector<double>& gaps() const { return rec_.gaps(); }

private:
    Recorder rec_;
    bool waiting_ = false;
    int before_ = 0;
};

void key(QQuickWindow& window, QChar c) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (c.toLatin1() - 'a'), Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(&window, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + (c.toLatin1() - 'a'), Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(&window, &release);
}

// Keys typed at the end of the field as a user does, one every 60 ms without waiting for the
// verdict. Each key is recorded until its frame, and so is each verdict that comes in later from
// off the loop; the time to verdict runs from a key to the verdict of the text it made.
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
    sheet->setInput(start);
    spinUntil([&] { return !sheet->detecting(); }, std::chrono::seconds(20));
    scene.view.requestActivate();
    input->forceActiveFocus();
    input->setProperty("cursorPosition", int(start.size()));
    spinFor(std::chrono::milliseconds(500));  // the field's layout of the text and its frames

    ChangeFrames frames(scene.view);
    std::vector<double> verdicts;
    Clock::time_point typedAt;
    qsizetype typedSize = 0;
    bool keyPending = false;
    QObject::connect(sheet.get(), &AddSheetState::detectedChanged, [&] {
        if (!keyPending) frames.changed();  // a verdict from off the loop: a change of its own
        if (sheet->input().size() == typedSize) verdicts.push_back(msSince(typedAt, Clock::now()));
    });
    int reached = 0;
    for (int i = 0; i < 40; ++i) {
        const auto due = Clock::now() + std::chrono::milliseconds(60);
        typedSize = sheet->input().size() + 1;
        typedAt = Clock::now();
        keyPending = true;
        frames.changed();
        key(scene.view, QLatin1Char(i % 2 ? 'x' : 'y'));
        keyPending = false;
        frames.drawn();
        if (sheet->input().size() == typedSize) ++reached;
        while (Clock::now() < due) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
            frames.drawn();
        }
    }
    spinUntil([&] { return !sheet->detecting(); }, std::chrono::seconds(20));
    frames.drawn();
    printGaps(name, frames.gaps());
    std::sort(verdicts.begin(), verdicts.end());
    if (!verdicts.empty())
        std::printf(
            "%-22s time to verdict p50 %6.1f ms  max %6.1f ms  (%zu verdicts, %d of 40 keys reached "
            "the field)\n",
            name, verdicts[verdicts.size() / 2], verdicts.back(), verdicts.size(), reached);
    scene.root()->setProperty("sheet", QVariant());
}

QCoro::Task<void> showAndMark(QPointer<QQuickItem> context, AddSheetOptions options, bool* done) {
    auto showing = showAddSheet(context, bareParts(), std::move(options));
    co_await showing;
    *done = true;
}

// The popup the sheet or the dialog shows in, found among the overlay's children.
QObject* shownPopup(QQuickItem* overlay) {
    for (QObject* c : overlay->children())
        if (c->inherits("QQuickPopup") && c->property("visible").toBool()) return c;
    return nullptr;
}

// The real sheet or dialog shown over the window and closed again, 20 times. Each opening is
// recorded from the call until its rise or fade has ended and drawn, each closing until the view
// is gone; the pause between them, with nothing to draw, is not.
void openClose(const char* name, bool asDialog) {
    Scene scene(kFace, QSize(600, 700));
    scene.showAndSettle();
    Recorder rec(scene.view);
    QQuickItem* overlay = scene.view.contentItem();
    for (int i = 0; i < 20; ++i) {
        bool done = false;
        rec.open(true);
        auto showing = showAndMark(scene.root(), AddSheetOptions{.asDialog = asDialog}, &done);
        QObject* popup = shownPopup(overlay);
        if (!popup) {
            std::printf("%-22s nothing was shown\n", name);
            return;
        }
        spinUntil([&] { return popup->property("opened").toBool(); }, std::chrono::seconds(5));
        spinFor(std::chrono::milliseconds(30));  // the last frame of the rise or fade
        rec.close();
        spinFor(std::chrono::milliseconds(150));
        rec.open(true);
        QMetaObject::invokeMethod(popup, "close");
        spinUntil([&] { return done; }, std::chrono::seconds(5));
        rec.close();
        spinFor(std::chrono::milliseconds(100));
    }
    printGaps(name, rec.gaps());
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
