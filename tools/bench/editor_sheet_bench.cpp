// The editor sheet on Xvfb with Qt Quick's software renderer: how long a user's action takes to
// reach the screen. Per scene: the time from each action to the first frame swapped after its
// effect, as count, p50, p99 and max, and how many re-reads of the link one frame carried.
//   link-2k     keys typed at the end of a 2 KB vless link (the preview bar follows each)
//   ovpn-64k    keys typed in bursts of three into a 64 KB .ovpn text
//   tabs-500    tab changes on a vless link with 500 query keys
// Starts its own Xvfb unless --display is given.
//
//     editor_sheet_bench [--display :N] [--keys N]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/l10n/strings.h"
#include "features/vpn/editor/advanced_config_editor_state.h"
#include "own_xvfb.h"

namespace {

using Clock = std::chrono::steady_clock;
using harlix::AdvancedConfigEditorState;
using harlix::bench::OwnXvfb;

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The padding lengthens the path value seven characters at a time until the link reaches bytes -
// 40, and the fragment follows it. For 2048 the loop stops between 2008 and 2014 characters. The
// link ends in its fragment, so text typed at the end extends that and leaves the query alone.
QString longVless(int bytes) {
    QString link = QStringLiteral(
        "vless://5c4f2c47-2d7c-4b3e-9a51-7d1c6c3e2a10@v.example.com:443?encryption=none&security=tls"
        "&sni=v.example.com&type=ws&host=v.example.com&path=%2F");
    while (link.size() < bytes - 40) link += QStringLiteral("segment");
    return link + QStringLiteral("#Bench");
}

QString vlessWithKeys(int keys) {
    QString link =
        QStringLiteral("vless://5c4f2c47-2d7c-4b3e-9a51-7d1c6c3e2a10@v.example.com:443?security=tls");
    // One arg() call fills both %1 marks, so the keys are distinct and run from k0=v0 to k499=v499
    // for a count of 500.
    for (int i = 0; i < keys; ++i) link += QStringLiteral("&k%1=v%1").arg(i);
    return link + QStringLiteral("#Keys");
}

QString bigOvpn(int bytes) {
    QString text = QStringLiteral(
        "client\ndev tun\nproto udp\nremote vpn.example.com 1194\nauth-user-pass\ncipher AES-256-GCM\n<ca>\n"
        "-----BEGIN CERTIFICATE-----\n");
    while (text.size() < bytes - 60)
        text += QStringLiteral("MIIBxzCCAW6gAwIBAgIUBuz28mes6/ngy+sF3Q/3ZL6c0hwwCgYIKoZIzj0EAwIw\n");
    // The text ends inside a comment line, after the closed ca block, so the typed letters extend
    // that comment and leave the directives and the certificate as they were.
    return text + QStringLiteral("-----END CERTIFICATE-----\n</ca>\n# note ");
}

struct Figures {
    std::vector<double> latencies;
    std::vector<double> worstByTag = std::vector<double>(3, 0.0);  // per kind of action (the tab reached)
    int maxReadsPerFrame = 0;
};

// Takes the figures by value because it sorts the latencies; the caller's copy keeps the order of
// the actions. A scene with no samples prints zeros.
void print(const char* scene, Figures f) {
    auto& v = f.latencies;
    std::sort(v.begin(), v.end());
    const auto at = [&](double q) {
        // The rank is rounded down: with 200 samples p50 reads index 100 and p99 index 198. With
        // 60 samples p99 reads index 59, the last one, and so equals the maximum.
        return v.empty() ? 0.0 : v[std::min(v.size() - 1, std::size_t(q * double(v.size())))];
    };
    const long over33 = std::count_if(v.begin(), v.end(), [](double x) { return x > 33.0; });
    std::printf(
        "%-9s actions %4zu  p50 %6.2f ms  p99 %6.2f ms  max %6.2f ms  over 33 ms %ld  reads per frame <= "
        "%d\n",
        scene, v.size(), at(0.5), at(0.99), v.empty() ? 0.0 : v.back(), over33, f.maxReadsPerFrame);
}

// One sheet in a window; each action's effect is timed to the frame that shows it.
class Bench {
public:
    explicit Bench(QQmlEngine& engine) : engine_(engine) {}

    // Drives the real event loop: a timer performs the actions through act, the state's signals
    // mark that an effect happened, and the next swapped frame closes the measurement. One sample
    // covers a whole burst, so 200 keys in bursts of three give 67 samples, the last from two
    // keys. The value act returns picks the worstByTag slot.
    Figures run(const QString& text, int startTab, int actions, int burst,
                const std::function<int(AdvancedConfigEditorState&, QQuickItem& sheet, int i)>& act) {
        QQuickView view(&engine_, nullptr);
        view.resize(440, 860);
        view.setResizeMode(QQuickView::SizeRootObjectToView);
        AdvancedConfigEditorState state(text, QString(), QStringLiteral("Edit config"), nullptr,
                                        harlix::Strings(QLocale(QStringLiteral("en"))));
        // Set before the signals are connected, so choosing the first tab is not taken for the
        // effect of an action.
        state.setTab(startTab);
        QQmlComponent component(&engine_);
        component.setData(
            "import QtQuick\nimport Harlix.Vpn.Editor\n"
            "AdvancedConfigEditorSheet { width: 440 }\n",
            QUrl(QStringLiteral("qrc:/editor-sheet-bench.qml")));
        // Declared after the state, so it is destroyed first: the sheet holds a plain pointer to
        // the state in its sheetState property.
        std::unique_ptr<QQuickItem> sheet(qobject_cast<QQuickItem*>(component.create()));
        if (!sheet) {
            std::fprintf(stderr, "editor_sheet_bench: %s\n", qPrintable(component.errorString()));
            // Empty figures make the scene print zero actions, and the scenes after it still run.
            return {};
        }
        sheet->setProperty("sheetState", QVariant::fromValue(&state));
        sheet->setParentItem(view.contentItem());
        view.show();

        Figures figures;
        std::optional<Clock::time_point> pending;  // the oldest action whose effect is not yet on screen
        int pendingTag = 0;
        bool effect = false;
        int readsThisFrame = 0;
        QObject::connect(&state, &AdvancedConfigEditorState::changed, &state, [&] { effect = true; });
        QObject::connect(&state, &AdvancedConfigEditorState::tabChanged, &state, [&] { effect = true; });
        QObject::connect(&state, &AdvancedConfigEditorState::linkTextChanged, &state,
                         [&] { ++readsThisFrame; });
        QObject::connect(&view, &QQuickWindow::frameSwapped, &state, [&] {
            figures.maxReadsPerFrame = std::max(figures.maxReadsPerFrame, readsThisFrame);
            readsThisFrame = 0;
            // A frame swapped between the action and its signal does not end the timing. Both
            // conditions are needed, since an animation or a cursor blink can swap a frame that
            // shows nothing of the action.
            if (pending && effect) {
                const double ms = msBetween(*pending, Clock::now());
                figures.latencies.push_back(ms);
                double& worst = figures.worstByTag[std::size_t(pendingTag % 3)];
                worst = std::max(worst, ms);
                pending.reset();
                effect = false;
            }
        });
        // Settle the first frames before timing.
        const auto settle = Clock::now() + std::chrono::milliseconds(500);
        while (Clock::now() < settle) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

        int done = 0;
        QTimer pace;
        pace.setInterval(40);
        QObject::connect(&pace, &QTimer::timeout, &state, [&] {
            // At most one action is in flight, so a slow frame delays the next action instead of
            // overlapping it, and the 40 ms interval is a minimum spacing.
            if (pending) return;  // the last one is not on screen yet
            if (done >= actions) return;
            // Clears a signal left from idle time, which would otherwise let the next frame end
            // this action too early. It must come before act, whose signals can arrive during the
            // call.
            effect = false;
            pending = Clock::now();
            for (int b = 0; b < burst && done < actions; ++b) pendingTag = act(state, *sheet, done++);
        });
        pace.start();
        const auto until = Clock::now() + std::chrono::seconds(120);
        // An action that raises neither signal would stay pending and hold back the timer for
        // good; the 120 s limit ends the scene then, with the samples gathered so far.
        while ((done < actions || pending) && Clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return figures;
    }

private:
    QQmlEngine& engine_;
};

// A key typed into the focused control of the sheet's window.
void typeKey(QQuickItem& sheet, QChar c) {
    // The events go to the window, which passes them to the item with active focus, so
    // focusLinkField has to run before the first key. sendEvent delivers at once, which is why the
    // events can live on the stack. The key code stays Key_A for every letter; the character
    // travels in the text.
    QWindow* window = sheet.window();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(c));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(window, &press);
    QCoreApplication::sendEvent(window, &release);
}

void focusLinkField(QQuickItem& sheet) {
    auto* area = sheet.findChild<QQuickItem*>(QStringLiteral("linkFieldArea"));
    if (!area) return;
    area->forceActiveFocus();
    area->setProperty("cursorPosition", area->property("length"));
}

}  // namespace

int main(int argc, char** argv) {
    std::string display;
    int keys = 200;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--display") && i + 1 < argc)
            display = argv[++i];
        else if (!std::strcmp(argv[i], "--keys") && i + 1 < argc)
            keys = std::atoi(argv[++i]);
    }
    // Declared before the application so that the server is stopped only after the application has
    // closed its connection to it.
    std::unique_ptr<OwnXvfb> xvfb;
    if (display.empty()) {
        xvfb = std::make_unique<OwnXvfb>();
        if (!xvfb->start(800, 1000)) {
            std::fprintf(stderr, "editor_sheet_bench: Xvfb did not start\n");
            return 1;
        }
        display = xvfb->display();
    }
    // The three variables must be set before QGuiApplication is constructed, because it picks the
    // platform plugin and opens the display there.
    qputenv("DISPLAY", QByteArray::fromStdString(display));
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    Bench bench(engine);

    const QString link = longVless(2048);
    print("link-2k",
          bench.run(link, AdvancedConfigEditorState::linkTab, keys, 1, [](auto&, QQuickItem& sheet, int i) {
              if (i == 0) focusLinkField(sheet);
              typeKey(sheet, QChar(u'a' + i % 26));
              return 0;
          }));
    const QString ovpn = bigOvpn(64 * 1024);
    {
        // The model's share of a key in the profile, without a view.
        AdvancedConfigEditorState state(ovpn, QString(), QString(), nullptr,
                                        harlix::Strings(QLocale(QStringLiteral("en"))));
        state.setTab(AdvancedConfigEditorState::linkTab);
        QString text = ovpn;
        Figures model;
        for (int i = 0; i < 50; ++i) {
            text += QChar(u'a' + i % 26);
            const auto from = Clock::now();
            // The clock covers only this call; the longer text is built before it starts. Each
            // edit passes the whole profile again, not just the new letter.
            state.editLink(text);
            model.latencies.push_back(msBetween(from, Clock::now()));
        }
        // Filled in by hand: no frames are drawn here, and each sample is one edit.
        model.maxReadsPerFrame = 1;
        print("ovpn-model", model);
    }
    print("ovpn-64k",
          bench.run(ovpn, AdvancedConfigEditorState::linkTab, keys, 3, [](auto&, QQuickItem& sheet, int i) {
              if (i == 0) focusLinkField(sheet);
              typeKey(sheet, QChar(u'a' + i % 26));
              return 0;
          }));
    const QString keyed = vlessWithKeys(500);
    const Figures tabs = bench.run(keyed, AdvancedConfigEditorState::formTab, 60, 1,
                                   [](AdvancedConfigEditorState& state, QQuickItem&, int i) {
                                       // Visits 2, 0, 1, 2 and so on, so two actions in a row
                                       // never ask for the same tab, and 60 actions reach each tab
                                       // 20 times. The target is also the tag, which the last line
                                       // prints as link, form and json.
                                       const int to = (i + 2) % 3;
                                       state.setTab(to);
                                       return to;
                                   });
    print("tabs-500", tabs);
    std::printf("          worst to link %.2f ms, to form %.2f ms, to json %.2f ms\n", tabs.worstByTag[0],
                tabs.worstByTag[1], tabs.worstByTag[2]);
    return 0;
}
