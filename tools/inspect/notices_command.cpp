// harlix-inspect notices: the start-up notices' queue and what's-new lines.
#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/builtin_values.h"
#include "core/providers/providers.h"
#include "core/telemetry/update_check.h"
#include "data/api/tolmar_api.h"
#include "data/models/json.h"
#include "features/announcement/announcement_dialog.h"
#include "features/announcement/startup_notice_queue.h"
#include "features/announcement/whats_new.h"
#include "tools/inspect/add_verdict_json.h"
#include "tools/inspect/commands.h"

namespace harlix::inspect {

namespace {

// Shared by the option loop and the lines form. An unreadable body file also ends with 2, so only
// the text on stderr tells the two cases apart.
int usage() {
    std::fprintf(
        stderr,
        "usage: harlix-inspect notices [--running V] [--language CODE] [--now EPOCH_MS] [--release FILE]"
        " [--announcement FILE] [--update update|later|back] [--action none|open|cancel]\n"
        "       harlix-inspect notices lines VERSION LANGUAGE\n");
    return 2;
}

Json text(const QString& s) { return Json(s.toStdString()); }

// What one step showed, as the line prints it.
struct StepView {
    // Null means that nothing set the field during the step, which the printed line keeps distinct
    // from an empty text. The what's-new view, for example, sets no body and prints "body" as
    // null.
    Json title, body, buttons, closeBy, lines, line, opened;
    StepView()
        : title(nullptr),
          body(nullptr),
          buttons(nullptr),
          closeBy(nullptr),
          lines(nullptr),
          line(nullptr),
          opened(nullptr) {}
};

// Answers every view at once: the update page as told, the announcement's action and its
// question as told, then the dialog's first way out, if it has one.
class AnsweringPresenter final : public NoticePresenter {
public:
    // Neither word is checked here; noticesCommand lets only the listed ones through. Any other
    // update word would count as dismissed.
    AnsweringPresenter(QString action, QString update)
        : action_(std::move(action)), update_(std::move(update)) {}
    // Shared state of the step in progress: the show methods and PrintingOpener fill it, and the
    // report callback in noticesCommand prints and then clears it.
    StepView current;

    QCoro::Task<void> showAnnouncement(std::shared_ptr<AnnouncementDialog> dialog) override {
        current.title = text(dialog->title());
        current.body = text(dialog->body());
        current.buttons = textsJson(dialog->buttons());
        // Both "open" and "cancel" start the action. They part only in askOpen, which says yes to
        // "open" alone.
        if (action_ != QLatin1String("none") && dialog->hasAction()) {
            // The action may still be running when act() returns, so the loop below polls every
            // millisecond, giving the event loop its turn, and the dialog's state is judged only
            // once it is no longer busy.
            dialog->act();
            while (dialog->busy()) co_await QCoro::sleepFor(std::chrono::milliseconds(1));
        }
        // A dialog that the action has already closed is left alone, so closedBy() keeps that
        // reason. The emptiness check must precede first(), which needs a non-empty list; with no
        // way out the dialog stays open and closeBy stays null.
        if (!dialog->closed() && !dialog->closeWays().isEmpty()) dialog->close(dialog->closeWays().first());
        if (dialog->closed()) current.closeBy = text(dialog->closedBy());
    }
    QCoro::Task<bool> askOpen(OpenQuestion) override { co_return action_ == QLatin1String("open"); }
    QCoro::Task<void> showWhatsNew(WhatsNewView view) override {
        current.title = text(view.title);
        current.buttons = textsJson({view.okWord});
        current.lines = textsJson(view.lines);
        current.closeBy = "button";
        co_return;
    }
    QCoro::Task<UpdateChoice> showUpdatePage(UpdatePageView view) override {
        current.title = text(view.title);
        current.body = text(view.body);
        current.line = text(view.line);
        current.buttons = textsJson({view.updateWord, view.laterWord});
        // Both buttons are recorded as "button", so the printed line does not tell "update" from
        // "later"; only "back" has a word of its own.
        current.closeBy = update_ == QLatin1String("back") ? "back" : "button";
        co_return update_ == QLatin1String("update") ? UpdateChoice::update
        : update_ == QLatin1String("later")          ? UpdateChoice::later
                                                     : UpdateChoice::dismissed;
    }
    QCoro::Task<bool> showUpdateSheet(UpdatePageView) override { co_return false; }  // not in the queue
    void toastError(QString) override {}

private:
    QString action_;
    QString update_;
};

// Prints instead of opening.
class PrintingOpener final : public NoticeLinkOpener {
public:
    // Keeps a plain reference, so the presenter has to outlive the opener. noticesCommand ensures
    // this by holding its own shared pointer until it returns.
    explicit PrintingOpener(AnsweringPresenter& presenter) : presenter_(presenter) {}
    bool open(const QUrl& link) override {
        presenter_.current.opened = link.toString().toStdString();
        return true;
    }

private:
    AnsweringPresenter& presenter_;
};

// Empty only when the file cannot be opened, which ends the command. Text that does not parse
// comes back as a null Json inside a filled optional, and the run goes on with it.
std::optional<Json> readBody(const char* path) {
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "harlix-inspect: cannot read %s\n", path);
        return std::nullopt;
    }
    // A body that is no JSON is a reply the readers refuse, as the backend's would be.
    return parseJson(QString::fromUtf8(file.readAll())).value_or(Json());
}

int lines(int argc, char** argv) {
    if (argc != 3) return usage();
    std::printf("%s\n", textsJson(WhatsNew::whatsNewLines(QString::fromLocal8Bit(argv[1]),
                                                          QString::fromLocal8Bit(argv[2])))
                            .dump()
                            .c_str());
    return 0;
}

}  // namespace

int noticesCommand(int argc, char** argv) {
    if (argc >= 1 && std::strcmp(argv[0], "lines") == 0) return lines(argc, argv);
    QString running = QStringLiteral("1.4.5");  // the app's version
    std::optional<QString> language;
    std::optional<qint64> now;
    std::optional<Json> release, announcement;
    QString update = QStringLiteral("later"), action = QStringLiteral("none");
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        // Every option takes a value, so this is checked before the option's name is looked at,
        // and it keeps argv[++i] within range. The value is taken whatever it looks like:
        // "--running --now" sets the version to "--now".
        if (i + 1 >= argc) return usage();
        const char* v = argv[++i];
        if (a == "--running") {
            running = QString::fromLocal8Bit(v);
        } else if (a == "--language") {
            language = QString::fromLocal8Bit(v);
        } else if (a == "--now") {
            bool ok = false;
            // The whole text must be a decimal integer that fits 64 bits: "12x" or an overflowing
            // number clears ok and leads to the usage text.
            now = QByteArray(v).toLongLong(&ok);
            if (!ok) return usage();
        } else if (a == "--release") {
            // The condition tests whether the optional is filled, not the Json inside, so a null
            // body passes.
            if (!(release = readBody(v))) return 2;
        } else if (a == "--announcement") {
            if (!(announcement = readBody(v))) return 2;
        } else if (a == "--update" && (std::strcmp(v, "update") == 0 || std::strcmp(v, "later") == 0 ||
                                       std::strcmp(v, "back") == 0)) {
            update = QString::fromLatin1(v);
        } else if (a == "--action" && (std::strcmp(v, "none") == 0 || std::strcmp(v, "open") == 0 ||
                                       std::strcmp(v, "cancel") == 0)) {
            action = QString::fromLatin1(v);
        } else {
            return usage();
        }
    }

    // QCoreApplication keeps references to argc and argv for its whole life, so these locals are
    // declared before it and outlive it. It sees only the program name, since the options are
    // already parsed.
    int qargc = 1;
    char name[] = "harlix-inspect";
    char* qargv[] = {name, nullptr};
    QCoreApplication app(qargc, qargv);
    ProviderContainer container;
    container.set(appPackageProvider, AppPackageVersion{running, QString()});
    // The override replaces the computed update check by one made from the file's body and the
    // --running version. Without --release the provider is left as it is.
    if (release) {
        const Json body = *release;
        container.override(
            updateCheckProvider,
            [body, running](ProviderRef ref) -> QCoro::Task<Computed<std::optional<UpdateInfo>>> {
                const QString host = ref.read(builtinValuesProvider)->downloadHost().value_or(QString());
                co_return Computed<std::optional<UpdateInfo>>{
                    UpdateCheck::_offer(running, TolmarApi::_releaseOf(body, host)), {}};
            });
    }

    auto presenter = std::make_shared<AnsweringPresenter>(action, update);
    NoticeQueueParts parts;
    parts.container = container.link();
    parts.presenter = presenter;
    parts.opener = std::make_shared<PrintingOpener>(*presenter);
    if (language) parts.locale = QLocale(*language);
    // A fixed clock: every call gives the same moment, however long the run takes.
    if (now) parts.nowMs = [at = *now] { return at; };
    if (announcement) {
        const Json body = *announcement;
        parts.announcement = [body]() -> QCoro::Task<std::optional<Announcement>> {
            // find is called only on an object. Bodies such as [], {} or {"announcement": null}
            // all end as no announcement, as does one that fromJson or isValid turns down.
            const auto it = body.is_object() ? body.find("announcement") : body.end();
            if (!body.is_object() || it == body.end() || !it->is_object()) co_return std::nullopt;
            std::optional<Announcement> read = Announcement::fromJson(*it);
            if (!read || !read->isValid()) co_return std::nullopt;
            co_return read;
        };
    }
    // Prints one line per reported step. A step that was not shown has only t, step and shown.
    parts.report = [presenter](const NoticeStepReport& r) {
        Json line{{"t", r.beganMs}, {"step", memberName(r.step)}, {"shown", r.shown}};
        if (r.shown) {
            const StepView& v = presenter->current;
            line["title"] = v.title;
            line["body"] = v.body;
            line["buttons"] = v.buttons;
            line["closeBy"] = v.closeBy;
            line["lines"] = v.lines;
            line["line"] = v.line;
            line["opened"] = v.opened;
        }
        // Cleared after every report, shown or not; otherwise an announcement's body would turn up
        // again in the line of a later step that sets none.
        presenter->current = StepView();
        std::printf("%s\n", line.dump().c_str());
        // Output into a pipe is buffered in blocks, so without the flush a reader would not get
        // each step as it happens.
        std::fflush(stdout);
    };
    // Ends app.exec() below, which would otherwise keep running after the last step.
    parts.finished = [] { QCoreApplication::quit(); };
    parts.log = [](const QString& line) { std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData()); };
    auto queue = makeNoticeQueue(std::move(parts));
    queue->start();
    app.exec();
    // The queue is destroyed while the container it was linked to and the application object still
    // exist.
    queue.reset();
    return 0;
}

}  // namespace harlix::inspect
