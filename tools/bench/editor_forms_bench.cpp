// The protocol form's screens on Xvfb with Qt Quick's software renderer, and the QR code.
//   awg-open    the AmneziaWG section of the WireGuard sub-form opened (and closed) by a tap:
//               the gaps between frames from the tap until its animation is over
//   kinds       the protocol form stepped through every kind by its pills, the same gaps
//   qr-2331     a QR code of 2,331 bytes (the largest byte-mode symbol at level M): encoded and
//               painted at 300 px, median and worst of 50
// A frame gap is the time from the action (or the previous frame) to the next frame swapped;
// goal: none over 33 ms, and the QR code under 10 ms. Starts its own Xvfb unless --display is given.
//
//     editor_forms_bench [--display :N] [--rounds N]
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QtQml/QQmlExtensionPlugin>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app_storage.h"
#include "core/l10n/strings.h"
#include "core/win_store.h"
#include "features/vpn/editor/advanced_config_form_state.h"
#include "features/vpn/editor/qr_code_item.h"
#include "features/vpn/editor/qr_symbol.h"
#include "features/vpn/editor/wireguard_config_form_state.h"
#include "own_xvfb.h"
#include "platform/data_protection.h"
#include "vpn_core/config_builder/manual_config.h"
#include "vpn_core/runtime/openvpn_credential_store.h"

Q_IMPORT_QML_PLUGIN(Harlix_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Harlix_Vpn_EditorPlugin)

namespace {

using Clock = std::chrono::steady_clock;
using harlix::config_builder::ManualConfig;
using harlix::config_builder::ProtoKind;

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

void spinFor(int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct Gaps {
    std::vector<double> all;  // every gap of every action
    double worst = 0;
    std::string worstAt;  // the action that had it
    int over33 = 0;
};

void printGaps(const char* scene, int actions, const Gaps& g) {
    std::vector<double> v = g.all;
    std::sort(v.begin(), v.end());
    const double median = v.empty() ? 0.0 : v[v.size() / 2];
    std::printf(
        "%-9s actions %3d  frames %5zu  median gap %6.2f ms  worst gap %6.2f ms (%s)  over 33 ms %d\n", scene,
        actions, v.size(), median, g.worst, g.worstAt.c_str(), g.over33);
}

// One QML item in a window; each action's frames are timed until its animation has ended.
class Scene {
public:
    Scene(QQmlEngine& engine, const QByteArray& qml, QSize size) : view_(&engine, nullptr) {
        view_.resize(size);
        view_.setResizeMode(QQuickView::SizeRootObjectToView);
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(QStringLiteral("qrc:/editor-forms-bench.qml")));
        root_.reset(qobject_cast<QQuickItem*>(component.create()));
        if (!root_) {
            std::fprintf(stderr, "editor_forms_bench: %s\n", qPrintable(component.errorString()));
            return;
        }
        root_->setParentItem(view_.contentItem());
        root_->setSize(QSizeF(size));
        QObject::connect(&view_, &QQuickWindow::frameSwapped, &view_,
                         [this] { swaps_.push_back(Clock::now()); });
    }
    QQuickItem* root() const { return root_.get(); }
    // Among the QObject children first, then through the item tree: delegates are not the
    // QObject children of what shows them.
    QQuickItem* find(const QString& name) const {
        if (QQuickItem* child = root_->findChild<QQuickItem*>(name)) return child;
        return findIn(root_.get(), name);
    }
    static QQuickItem* findIn(QQuickItem* item, const QString& name) {
        if (!item) return nullptr;
        if (item->objectName() == name) return item;
        for (QQuickItem* child : item->childItems())
            if (QQuickItem* found = findIn(child, name)) return found;
        return nullptr;
    }
    void show() {
        view_.show();
        spinFor(600);
    }

    // Runs `act`, then records the gaps of the frames that follow within `settleMs`.
    void measure(const std::string& label, const std::function<void()>& act, int settleMs, Gaps& gaps) {
        swaps_.clear();
        const Clock::time_point start = Clock::now();
        act();
        spinFor(settleMs);
        Clock::time_point previous = start;
        for (const Clock::time_point& t : swaps_) {
            const double gap = msBetween(previous, t);
            previous = t;
            gaps.all.push_back(gap);
            if (gap > 33.0) ++gaps.over33;
            if (gap > gaps.worst) {
                gaps.worst = gap;
                gaps.worstAt = label;
            }
        }
    }

private:
    QQuickView view_;
    std::unique_ptr<QQuickItem> root_;
    std::vector<Clock::time_point> swaps_;
};

// A button by its signal; anything else (the pills are plain items) by a mouse press and
// release at its centre, as a finger would.
void tap(QQuickItem* item) {
    if (!item) return;
    if (item->metaObject()->indexOfMethod("clicked()") >= 0) {
        QMetaObject::invokeMethod(item, "clicked");
        return;
    }
    QWindow* window = item->window();
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    const QPointF global = window->mapToGlobal(at.toPoint());
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
    QCoreApplication::sendEvent(window, &release);
}

// Animations finish well inside this.
constexpr int kSettleMs = 700;

void awgOpen(QQmlEngine& engine, int rounds) {
    ManualConfig config(
        {.kind = ProtoKind::wireguard, .address = "wg.example.com", .port = QStringLiteral("51820")});
    harlix::WireguardConfigFormState state(config, harlix::Strings(QLocale(QStringLiteral("en"))));
    Scene scene(engine,
                "import QtQuick\nimport QtQuick.Controls\nimport Harlix.Vpn.Editor\n"
                "ScrollView { WireguardConfigForm { objectName: \"form\"; width: 420 } }\n",
                QSize(440, 900));
    if (!scene.root()) return;
    scene.find(QStringLiteral("form"))->setProperty("formState", QVariant::fromValue<QObject*>(&state));
    scene.show();
    QQuickItem* header = scene.find(QStringLiteral("section_cfgWgAwg"));
    if (!header) {
        std::fprintf(stderr, "editor_forms_bench: no AmneziaWG section header\n");
        return;
    }
    Gaps opening, closing;
    for (int i = 0; i < rounds; ++i) {
        scene.measure(
            "open " + std::to_string(i + 1), [&] { tap(header); }, kSettleMs, opening);
        if (!state.awgOpen())
            std::fprintf(stderr, "editor_forms_bench: the AmneziaWG section did not open\n");
        scene.measure(
            "close " + std::to_string(i + 1), [&] { tap(header); }, kSettleMs, closing);
    }
    printGaps("awg-open", rounds, opening);
    printGaps("awg-close", rounds, closing);
}

void kinds(QQmlEngine& engine, int rounds) {
    QTemporaryDir folder;
    const QString dir = folder.path();
    auto storage = std::make_shared<harlix::AppStorage>([dir] {
        return std::make_unique<harlix::WinStore>(
            dir + "/store.dat", std::make_shared<harlix::UserKeyProtection>(dir + "/data.key"));
    });
    auto credentials = std::make_shared<harlix::OpenVpnCredentialStore>(*storage);
    {
        harlix::AdvancedConfigFormState form(
            ManualConfig({.kind = ProtoKind::vless, .address = "a.example.com"}), QString(), credentials,
            harlix::Strings(QLocale(QStringLiteral("en"))));
        Scene scene(engine,
                    "import QtQuick\nimport QtQuick.Controls\nimport Harlix.Vpn.Editor\n"
                    "ScrollView { AdvancedConfigForm { objectName: \"form\"; width: 440 } }\n",
                    QSize(460, 900));
        if (!scene.root()) return;
        scene.find(QStringLiteral("form"))->setProperty("formState", QVariant::fromValue<QObject*>(&form));
        scene.show();
        Gaps gaps;
        int steps = 0;
        for (int r = 0; r < rounds; ++r) {
            for (ProtoKind kind : harlix::config_builder::kAllProtoKinds) {
                const QString name = harlix::config_builder::nameOf(kind);
                const std::string label = name.toStdString();
                scene.measure(
                    label,
                    // What a pill's tap calls: the pills take no synthetic clicks.
                    [&] { form.pick(QStringLiteral("kind"), name); }, kSettleMs, gaps);
                // The OpenVPN pill asks for the add sheet's own OpenVPN page and keeps the kind.
                if (kind != ProtoKind::openvpn && form.kindName() != name)
                    std::fprintf(stderr, "editor_forms_bench: the form did not switch to %s\n",
                                 label.c_str());
                ++steps;
            }
        }
        printGaps("kinds", steps, gaps);
    }
    if (storage->store()) QCoro::waitFor(storage->store()->settled());
}

// A share link of exactly `bytes` bytes.
QString linkOf(int bytes) {
    QString link = QStringLiteral(
        "vless://5c4f2c47-2d7c-4b3e-9a51-7d1c6c3e2a10@v.example.com:443?encryption=none&security=tls"
        "&sni=v.example.com&type=ws&host=v.example.com&path=%2F");
    while (link.size() < bytes - 6) link += QChar(char16_t(u'a' + link.size() % 26));
    link += QStringLiteral("#Bench");
    return link.left(bytes);
}

void printSpread(const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::printf("qr-2331   %-14s median %6.2f ms  worst %6.2f ms  of %zu\n", what, v[v.size() / 2], v.back(),
                v.size());
}

void qrCode() {
    const int runs = 50;
    std::vector<double> encode, paint, both;
    harlix::QrCodeItem item;
    item.setSize(QSizeF(300, 300));
    QImage canvas(300, 300, QImage::Format_ARGB32_Premultiplied);
    int version = 0;
    for (int i = 0; i < runs; ++i) {
        // A different last byte each run, so nothing is served from a previous encoding.
        QString text = linkOf(2331);
        text[text.size() - 1] = QChar(char16_t(u'a' + i % 26));
        const QByteArray bytes = text.toUtf8();

        const Clock::time_point a = Clock::now();
        const std::optional<harlix::QrSymbol> symbol = harlix::QrSymbol::encode(bytes);
        const Clock::time_point b = Clock::now();
        if (!symbol) {
            std::fprintf(stderr, "editor_forms_bench: %d bytes fit no QR version\n", int(bytes.size()));
            return;
        }
        encode.push_back(msBetween(a, b));

        const Clock::time_point c = Clock::now();
        item.setText(text);  // encodes
        QPainter painter(&canvas);
        item.paint(&painter);
        painter.end();
        const Clock::time_point d = Clock::now();
        both.push_back(msBetween(c, d));
        version = item.version();

        const Clock::time_point e = Clock::now();
        QPainter again(&canvas);
        item.paint(&again);
        again.end();
        paint.push_back(msBetween(e, Clock::now()));
    }
    std::printf("qr-2331   bytes %d  version %d  modules %d\n", int(linkOf(2331).toUtf8().size()), version,
                item.modules());
    printSpread("encode", encode);
    printSpread("paint", paint);
    printSpread("encode+paint", both);
}

}  // namespace

int main(int argc, char** argv) {
    std::string display;
    int rounds = 10;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--display") && i + 1 < argc)
            display = argv[++i];
        else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
    }
    std::unique_ptr<harlix::bench::OwnXvfb> xvfb;
    if (display.empty()) {
        xvfb = std::make_unique<harlix::bench::OwnXvfb>();
        if (!xvfb->start(1000, 1000)) {
            std::fprintf(stderr, "editor_forms_bench: Xvfb did not start\n");
            return 1;
        }
        display = xvfb->display();
    }
    qputenv("DISPLAY", QByteArray::fromStdString(display));
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        awgOpen(engine, rounds);
        kinds(engine, std::max(1, rounds / 5));
    }
    qrCode();
    return 0;
}
