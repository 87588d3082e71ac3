// harlix-inspect tv: TV pairing and Send to TV on the current environment's store, settings and
// backend, initialised as the app does.
#include "tools/inspect/commands.h"
#include "tools/inspect/run_end.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlExtensionPlugin>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSize>
#include <QTimer>
#include <QUrl>

#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "core/desktop/app_boot.h"
#include "core/endpoint/endpoint_manager.h"
#include "core/providers/app_scope.h"
#include "core/providers/providers.h"
#include "data/api/api_exception.h"
#include "data/models/json.h"
#include "features/configs/subscription_providers.h"
#include "features/connect/selected_connect.h"
#include "features/settings/strings_provider.h"
#include "features/tv/send_to_tv_panel_state.h"
#include "features/tv/tv_pair_panel_state.h"

// Harlix.Design and Harlix.Vpn.Editor are imported by the editor command's file.
Q_IMPORT_QML_PLUGIN(Harlix_ShellPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_TvPlugin)

namespace harlix::inspect {

namespace {

int usage() {
    std::fprintf(
        stderr,
        "usage: harlix-inspect tv [--language CODE] pair [--confirm add|decline|none] [--again N]\n"
        "                         [--leave MS [--linger MS]] [--max S]\n"
        "       harlix-inspect tv [--language CODE] send [--initial URL] [--selected KEY] [--press N] TEXT\n"
        "       harlix-inspect tv [--language CODE] show pair|send [--initial URL] [--size WxH]\n");
    return 2;
}

// Marks a text the panel does not show as null, so that empty and absent look the same in the
// output.
Json textOrNull(const QString& s) { return s.isEmpty() ? Json(nullptr) : Json(toStd(s)); }

// An indent of -1 keeps the object on one line, and replace stops invalid UTF-8 from throwing.
void printLine(const Json& line) {
    std::printf("%s\n", line.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
    std::fflush(stdout);
}

// The panel as a line: everything it shows, without the time.
Json pairJson(const TvPairPanelState& p) {
    Json buttons = Json::array();
    for (const QString& b : p.buttons()) buttons.push_back(toStd(b));
    return Json{{"phase", toStd(p.phaseName())},
                {"session", textOrNull(p.sessionId())},
                {"code", textOrNull(p.code())},
                {"short", textOrNull(p.shortUrl())},
                {"qr", textOrNull(p.qrText())},
                {"left", textOrNull(p.left())},
                {"status", textOrNull(p.status())},
                {"title", toStd(p.title())},
                {"name", textOrNull(p.name())},
                {"from", textOrNull(p.from())},
                {"buttons", buttons}};
}

// Takes the button's state as an argument because it may differ once a send has run; the caller
// picks the moment.
Json sendJson(const SendToTvPanelState& s, bool enabledBefore) {
    Json subs = Json::array();
    for (const QVariant& v : s.rows()) {
        const QVariantMap row = v.toMap();
        subs.push_back(Json{{"name", toStd(row.value(QStringLiteral("name")).toString())},
                            {"meta", toStd(row.value(QStringLiteral("meta")).toString())},
                            {"picked", row.value(QStringLiteral("picked")).toBool()}});
    }
    return Json{{"subs", subs},
                {"empty", textOrNull(s.emptyText())},
                {"field", toStd(s.field())},
                {"enabled", enabledBefore},
                {"sent", textOrNull(s.sent())},
                {"error", textOrNull(s.error())}};
}

// The app's start-up as far as these screens need it: settings, endpoints, the stored lists.
QCoro::Task<void> booted(ProviderContainer* c) {
    auto booting = c->get(appBootProvider);
    co_await booting;
    auto checked = c->get(endpointManagerProvider)->startupCheckDone();
    co_await checked;
    auto ready = c->get(subscriptionsProvider)->ready();
    co_await ready;
}

struct Options {
    std::optional<QString> language;
    QString verb;
    QString confirm = QStringLiteral("none");
    int again = 0;
    // Empty means the panel is not left; 0 means it is left on the first turn of the loop.
    std::optional<int> leaveMs;
    int lingerMs = 0;
    std::optional<int> maxS;
    QString initial;
    std::optional<QString> selected;
    int press = 1;
    // Optional so that an empty TEXT, which is accepted, differs from a missing one.
    std::optional<QString> text;
    QString showWhat;
    QSize size{1100, 700};
};

// Reads the words from left to right. The verb must come before its own options, as each is
// matched against o.verb, while --language may stand anywhere. The first word that does not fit
// gives nullopt, and so the usage text.
std::optional<Options> parse(int argc, char** argv) {
    Options o;
    int i = 0;
    auto value = [&](std::optional<QString>& into) {
        if (i + 1 >= argc) return false;
        into = QString::fromLocal8Bit(argv[++i]);
        return true;
    };
    // Serves both plain and optional ints. The whole word must be a number of at least 0: "5s"
    // leaves end on the s and "-1" is negative, so both are refused.
    auto number = [&](auto& into) {
        if (i + 1 >= argc) return false;
        char* end = nullptr;
        const long n = std::strtol(argv[++i], &end, 10);
        if (!end || *end || n < 0) return false;
        into = int(n);
        return true;
    };
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        std::optional<QString> v;
        bool ok = true;
        if (a == "--language") {
            ok = value(o.language);
        } else if (o.verb.isEmpty() && (a == "pair" || a == "send" || a == "show")) {
            o.verb = QString::fromStdString(a);
        } else if (o.verb == QLatin1String("pair") && a == "--confirm") {
            // v is read only after value() has filled it, since && stops at the first failure.
            ok = value(v) && (*v == QLatin1String("add") || *v == QLatin1String("decline") ||
                              *v == QLatin1String("none"));
            if (ok) o.confirm = *v;
        } else if (o.verb == QLatin1String("pair") && a == "--again") {
            ok = number(o.again);
        } else if (o.verb == QLatin1String("pair") && a == "--leave") {
            ok = number(o.leaveMs);
        } else if (o.verb == QLatin1String("pair") && a == "--linger") {
            ok = number(o.lingerMs);
        } else if (o.verb == QLatin1String("pair") && a == "--max") {
            ok = number(o.maxS);
        } else if ((o.verb == QLatin1String("send") || o.verb == QLatin1String("show")) && a == "--initial") {
            ok = value(v);
            if (ok) o.initial = *v;
        } else if (o.verb == QLatin1String("send") && a == "--selected") {
            ok = value(o.selected);
        } else if (o.verb == QLatin1String("send") && a == "--press") {
            ok = number(o.press);
        } else if (o.verb == QLatin1String("send") && !o.text && a.rfind("--", 0) != 0) {
            o.text = QString::fromLocal8Bit(argv[i]);
        } else if (o.verb == QLatin1String("show") && a == "--size") {
            ok = value(v);
            if (ok) {
                const QStringList sides = v->split(QLatin1Char('x'));
                // Both flags start false, so a size without exactly two sides is refused:
                // "1100x700" passes, "1100" leaves w and h false, and "0x700" fails on its width.
                bool w = false, h = false;
                if (sides.size() == 2) o.size = QSize(sides[0].toInt(&w), sides[1].toInt(&h));
                ok = w && h && o.size.width() > 0 && o.size.height() > 0;
            }
        } else if (o.verb == QLatin1String("show") && o.showWhat.isEmpty() && (a == "pair" || a == "send")) {
            o.showWhat = QString::fromStdString(a);
        } else {
            ok = false;
        }
        if (!ok) return std::nullopt;
    }
    if (o.verb.isEmpty() || (o.verb == QLatin1String("send") && !o.text) ||
        (o.verb == QLatin1String("show") && o.showWhat.isEmpty()))
        return std::nullopt;
    return o;
}

// Without --language the locale from the app's settings stands. The flag for API error texts is
// global and must follow the same language: "fa" sets it, "de" clears it.
void applyLanguage(const Options& o, QLocale& locale) {
    if (!o.language) return;
    locale = QLocale(*o.language);
    apiErrorsInPersian = locale.language() == QLocale::Persian;
}

// Runs the pairing panel in the event loop and prints a line whenever what it shows changes. The
// run ends at the last pairing, after leaving, or at the time limit, and returns 0 in each case.
int pair(ProviderContainer& c, const Options& o) {
    TvPairParts parts = tvPairPartsOf(c);
    applyLanguage(o, parts.locale);
    QElapsedTimer clock;
    clock.start();
    // A plain pointer, because --leave deletes the panel while the loop is still running.
    auto* panel = new TvPairPanelState(std::move(parts));
    std::string last;
    int againsLeft = o.again;
    std::optional<QString> ended;
    auto end = [&](const char* why) {
        // The first reason wins; a later timer, such as --max during the linger, changes nothing.
        if (ended) return;
        ended = QString::fromLatin1(why);
        printLine(Json{{"end", why}});
        QCoreApplication::quit();
    };
    auto report = [&] {
        if (!panel) return;
        Json line = pairJson(*panel);
        const std::string text = line.dump();
        // Compared before the time is added, as otherwise every signal would look like a change.
        if (text == last) return;
        last = text;
        Json out{{"t", clock.elapsed()}};
        for (auto& [k, v] : line.items()) out[k] = v;
        printLine(out);
        // Answers and presses wait for the next turn, as a user's would.
        if (panel->phase() == TvPairPanelState::Phase::confirm && o.confirm != QLatin1String("none")) {
            const bool add = o.confirm == QLatin1String("add");
            // The panel is the timer's context, so the call is dropped if the panel is deleted
            // first.
            QTimer::singleShot(0, panel,
                               [panel, add] { add ? panel->acceptOffer() : panel->declineOffer(); });
        } else if (panel->phase() == TvPairPanelState::Phase::done) {
            // With --again 2 the first two pairings restart the panel and the third ends the run.
            if (againsLeft > 0) {
                --againsLeft;
                QTimer::singleShot(0, panel, [panel] { panel->again(); });
            } else {
                end("done");
            }
        }
    };
    QObject::connect(panel, &TvPairPanelState::changed, report);
    if (o.leaveMs) {
        QTimer::singleShot(*o.leaveMs, [&] {
            if (ended) return;
            delete panel;
            panel = nullptr;
            // The loop goes on for the linger time without a panel, so work still pending after
            // the deletion can show its effects.
            QTimer::singleShot(o.lingerMs, [&] { end("left"); });
        });
    }
    if (o.maxS) QTimer::singleShot(std::chrono::seconds(*o.maxS), [&] { end("max"); });
    panel->start();
    // Prints the first view even if start() signalled no change; if it did, the text equals last
    // and nothing is repeated.
    report();
    // start() may already have ended the run, and a quit() made before exec() has no effect, so
    // entering the loop then would hang.
    if (!ended) QCoreApplication::exec();
    // Does nothing after --leave, which set the pointer to null.
    delete panel;
    return 0;
}

// Wraps the signal in a task so that waitFor can run the loop until it arrives.
QCoro::Task<void> finishedOf(SendToTvPanelState* page) {
    co_await qCoro(page, &SendToTvPanelState::finished);
}

int send(ProviderContainer& c, const Options& o) {
    SendToTvParts parts = sendToTvPartsOf(c);
    applyLanguage(o, parts.locale);
    // Set before the page is built, so that it starts with this choice in place.
    if (o.selected)
        c.set(selectedConnectProvider, SelectedConnect{*o.selected, {}, false, true, {}, std::nullopt});
    SendToTvPanelState page(std::move(parts), o.initial);
    page.start();
    page.edit(*o.text);
    // Read after the text is in and before the first press: the button as a user would find it.
    const bool enabledBefore = page.enabled();
    // All presses in one turn: the first starts the send, the others find it running.
    for (int i = 0; i < o.press; ++i) page.send();
    // Waits only while a send is running. One that ended at once has already given its signal, and
    // waiting for another would not return.
    if (page.sending()) QCoro::waitFor(finishedOf(&page));
    printLine(sendJson(page, enabledBefore));
    return page.sent().isEmpty() ? 1 : 0;
}

// Shows one screen in a real window until it is closed, then prints the state it ended in.
int show(ProviderContainer& c, const Options& o) {
    // Set before the QML loads, because its objects take the container from here. Both ways out
    // reset it, as the container belongs to the caller and is destroyed soon after.
    AppScope::set(&c);
    const bool pairing = o.showWhat == QLatin1String("pair");
    QQuickView view;
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.resize(o.size);
    // Must come before setSource, which creates the root object with these values.
    if (!pairing) view.setInitialProperties({{QStringLiteral("initialUrl"), o.initial}});
    view.setSource(QUrl(pairing ? QStringLiteral("qrc:/qt/qml/Harlix/Tv/TvPairPanel.qml")
                                : QStringLiteral("qrc:/qt/qml/Harlix/Tv/SendToTvScreen.qml")));
    if (view.status() != QQuickView::Ready || !view.rootObject()) {
        for (const QQmlError& e : view.errors()) std::fprintf(stderr, "%s\n", qPrintable(e.toString()));
        AppScope::set(nullptr);
        return 1;
    }
    view.show();
    QGuiApplication::exec();
    // Closing the window only hides the view, so its objects can still be read.
    QObject* root = view.rootObject();
    if (pairing) {
        if (auto* p = root->findChild<TvPairPanelState*>()) printLine(pairJson(*p));
    } else if (auto* s = root->findChild<SendToTvPanelState*>()) {
        printLine(sendJson(*s, s->enabled()));
    }
    AppScope::set(nullptr);
    return 0;
}

}  // namespace

int tvCommand(int argc, char** argv) {
    const std::optional<Options> o = parse(argc, argv);
    if (!o) return usage();
    int qargc = 1;
    char name[] = "harlix-inspect";
    char* qargv[] = {name, nullptr};
    // Declared outside the block below, so the container is destroyed while the application still
    // exists.
    std::unique_ptr<QCoreApplication> app;
    // Only show needs a window system; pair and send also run where there is no display.
    if (o->verb == QLatin1String("show"))
        app = std::make_unique<QGuiApplication>(qargc, qargv);
    else
        app = std::make_unique<QCoreApplication>(qargc, qargv);
    int code = 0;
    {
        ProviderContainer container;
        // The views read the language from the container, before anything else reads it.
        if (o->verb == QLatin1String("show") && o->language) {
            const QLocale locale(*o->language);
            // Set here because show() does not call applyLanguage.
            apiErrorsInPersian = locale.language() == QLocale::Persian;
            container.override(localeProvider,
                               [locale](ProviderRef&) { return std::make_shared<const QLocale>(locale); });
        }
        QCoro::waitFor(booted(&container));
        if (o->verb == QLatin1String("pair"))
            code = pair(container, *o);
        else if (o->verb == QLatin1String("send"))
            code = send(container, *o);
        else
            code = show(container, *o);
        // A subscription added starts the connect list's measuring, which would outlive the run,
        // and a write may still be on its way (the backend that answered, the subscription).
        endListsAndStore(container);
    }
    return code;
}

}  // namespace harlix::inspect
