#pragma once

#include <QString>

namespace harlix::test {

// A key whose byte i is i (digits: how many hex digits to keep), laid out as OpenVPN writes key
// files: comment lines, the marker lines and 32 digits a line.
inline QString countingKey(int digits = 512) {
    QString hex;
    for (int i = 0; i < 256; ++i) hex += QStringLiteral("%1").arg(i, 2, 16, QLatin1Char('0'));
    hex.truncate(digits);
    QString text =
        QStringLiteral("#\n# 2048 bit OpenVPN static key\n#\n-----BEGIN OpenVPN Static key V1-----\n");
    for (int at = 0; at < hex.size(); at += 32) text += hex.mid(at, 32) + QLatin1Char('\n');
    return text + QStringLiteral("-----END OpenVPN Static key V1-----\n");
}

// An inline block of a profile: <tag>, the text, </tag>.
inline QString block(const QString& tag, const QString& text) {
    QString body = text.endsWith(QLatin1Char('\n')) ? text : text + QLatin1Char('\n');
    return QLatin1Char('<') + tag + QStringLiteral(">\n") + body + QStringLiteral("</") + tag +
           QStringLiteral(">\n");
}

// A client profile for one UDP remote with extra directives and blocks after it.
inline QString udpProfile(const QString& host, int port, const QString& extra = QString()) {
    return QStringLiteral("client\ndev tun\nproto udp\nremote %1 %2\nnobind\n").arg(host).arg(port) + extra;
}

}  // namespace harlix::test
