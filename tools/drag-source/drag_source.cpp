// A window that starts a real drag when its mouse button is pressed, for live tests that drop
// onto the app through the X server's drag and drop (XDND) as a file manager or a browser does.
//
//     harlix-drag-source [--at X,Y] (--files PATH... | --text TEXT)
//
// Files go as local-file URLs plus the "file://" lines X11's file managers put in text/plain; a
// text goes as text/plain alone. It prints "pressed" when the drag starts and "dropped ACTION"
// (copy, move, link or none) when it ends. It stays until its window is closed: the target asks
// the source for the data after the drop, so a source gone at once would give it nothing.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QWidget>

#include <cstdio>
#include <cstring>

namespace {

struct Offer {
    QList<QUrl> urls;
    QString text;
};

const char* actionName(Qt::DropAction action) {
    switch (action) {
        case Qt::CopyAction:
            return "copy";
        case Qt::MoveAction:
            return "move";
        case Qt::LinkAction:
            return "link";
        default:
            return "none";
    }
}

class Source : public QWidget {
public:
    explicit Source(Offer offer) : offer_(std::move(offer)) {
        setWindowTitle(QStringLiteral("harlix-drag-source"));
        setFixedSize(160, 120);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x30, 0x60, 0x90));
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter,
                   offer_.urls.isEmpty() ? QStringLiteral("text") : QStringLiteral("files"));
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || started_) return;
        started_ = true;
        auto* mime = new QMimeData;
        if (!offer_.urls.isEmpty()) mime->setUrls(offer_.urls);
        mime->setText(offer_.text);
        auto* drag = new QDrag(this);
        drag->setMimeData(mime);
        std::printf("pressed\n");
        std::fflush(stdout);
        // The drag runs its own loop until the button is released over a target or elsewhere.
        const Qt::DropAction action =
            drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
        std::printf("dropped %s\n", actionName(action));
        std::fflush(stdout);
    }

private:
    Offer offer_;
    bool started_ = false;
};

int usage() {
    std::fprintf(stderr, "usage: harlix-drag-source [--at X,Y] (--files PATH... | --text TEXT)\n");
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    Offer offer;
    QPoint at(0, 0);
    bool files = false, text = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--at") == 0 && i + 1 < argc) {
            const QStringList xy = QString::fromUtf8(argv[++i]).split(QLatin1Char(','));
            if (xy.size() != 2) return usage();
            at = QPoint(xy[0].toInt(), xy[1].toInt());
        } else if (std::strcmp(argv[i], "--text") == 0 && i + 1 < argc) {
            text = true;
            offer.text = QString::fromUtf8(argv[++i]);
        } else if (std::strcmp(argv[i], "--files") == 0) {
            files = true;
        } else if (files && argv[i][0] != '-') {
            offer.urls.append(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i])));
        } else {
            return usage();
        }
    }
    if (files == text || (files && offer.urls.isEmpty())) return usage();
    if (files) {
        QStringList lines;
        for (const QUrl& u : offer.urls) lines << u.toString(QUrl::FullyEncoded);
        offer.text = lines.join(QLatin1Char('\n'));
    }
    Source source(std::move(offer));
    // No window manager places it: the position asked for is where it appears.
    source.move(at);
    source.show();
    return app.exec();
}
