// 200,000 engine lines (colour codes, secrets, identifiers) into the in-app log with a listener:
// lines per second taken in, and publications per second while the stream runs. Lines arrive in
// batches of 500 with the event loop turning between them, as a stream's reads do.
#include "features/logs/log_buffer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <cstdio>

using namespace harlix;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    constexpr int kLines = 200000;
    constexpr int kBatch = 500;

    QStringList lines;
    lines.reserve(kLines);
    for (int i = 0; i < kLines; ++i) {
        switch (i % 4) {
            case 0:
                lines.append(
                    QStringLiteral("\x1b[36mINFO\x1b[0m[%1] outbound/vless[proxy-%2]: outbound connection to "
                                   "h%2.example.com:443")
                        .arg(i)
                        .arg(i % 97));
                break;
            case 1:
                lines.append(QStringLiteral(
                                 "\x1b[33mWARN\x1b[0m[%1] inbound/mixed[mixed-in]: auth failed password=pw%1 "
                                 "token=\"t%1\" from 127.0.0.1:%2   ")
                                 .arg(i)
                                 .arg(40000 + i % 20000));
                break;
            case 2:
                lines.append(
                    QStringLiteral("ERROR[%1] dial vless://1b671a64-40d5-491e-99b0-%2@s%1.example.net:8443?"
                                   "security=reality id 0f8fad5b-d9cb-469f-a165-70867728950e")
                        .arg(i)
                        .arg(i % 1000000000000LL, 12, 10, QLatin1Char('0')));
                break;
            default:
                lines.append(QStringLiteral("DEBUG[%1] dns: exchanged A s%1.example.net 300 ss://"
                                            "YWVzLTI1Ni1nY206cGFzc3dvcmQ=#node")
                                 .arg(i));
                break;
        }
    }

    auto log = LogBuffer::current();
    int publications = 0;
    QObject listener;
    QObject::connect(log.get(), &NotifierBase::changed, &listener, [&] { ++publications; });

    QElapsedTimer wall;
    QElapsedTimer taking;
    qint64 takingNs = 0;
    wall.start();
    for (int i = 0; i < kLines; i += kBatch) {
        taking.start();
        for (int j = i; j < i + kBatch && j < kLines; ++j) log->addCore(lines[j]);
        takingNs += taking.nsecsElapsed();
        QCoreApplication::processEvents();
    }
    const double wallSeconds = wall.nsecsElapsed() / 1e9;
    const double takingSeconds = takingNs / 1e9;
    std::printf("lines: %d in %.3f s of taking in (%.3f s wall)\n", kLines, takingSeconds, wallSeconds);
    std::printf("lines per second: %.0f\n", kLines / takingSeconds);
    std::printf("publications: %d, per second of the stream: %.2f\n", publications,
                publications / wallSeconds);
    log->flushNow();
    std::printf("kept: %lld, last: %s\n", static_cast<long long>(log->state()->size()),
                log->state()->back().text.toUtf8().constData());
    return 0;
}
