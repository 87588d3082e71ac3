/*
 * Checks how a command line becomes a LaunchRequest and how that request survives being packed
 * into a message for another instance. One test compares parseLaunchArguments with a table of
 * argument lists. The other sends requests through encodeHandover, checks the length prefix, and
 * gives the remaining bytes to decodeHandover, which must return an equal request.
 */
#include "features/links/launch_request.h"
#include "features/links/instance_message.h"

#include <gtest/gtest.h>

#include <vector>

namespace harlix {
namespace {

TEST(LaunchRequest, FromTheArgumentsTheDesktopPasses) {
    struct Case {
        const char* name;
        QStringList arguments;
        LaunchRequest expected;
    };
    const QString link = QStringLiteral("harlix://import?url=https%3A%2F%2Fa.example%2Fs&name=A%20B");
    const std::vector<Case> cases = {
        {"no arguments", {QStringLiteral("Harlix")}, {}},
        {"a link", {QStringLiteral("Harlix"), link}, {link, false}},
        {"connect now", {QStringLiteral("Harlix"), QStringLiteral("--quick-connect")}, {std::nullopt, true}},
        {"both, either order",
         {QStringLiteral("Harlix"), QStringLiteral("--quick-connect"), link},
         {link, true}},
        {"an empty %u", {QStringLiteral("Harlix"), QString()}, {}},
        {"other options are not links",
         {QStringLiteral("Harlix"), QStringLiteral("--verbose"), link},
         {link, false}},
        {"the program's own name is never the link", {link}, {}},
        {"the first link only",
         {QStringLiteral("Harlix"), link, QStringLiteral("ss://second")},
         {link, false}},
        {"quit", {QStringLiteral("Harlix"), QStringLiteral("--quit")}, {std::nullopt, false, true}},
        {"quit is no link", {QStringLiteral("Harlix"), QStringLiteral("--quit"), link}, {link, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseLaunchArguments(c.arguments), c.expected);
    }
}

TEST(HandoverMessage, ReadsBackWhatWasWritten) {
    // The null QString is a link that is present but empty, and it must not come back as nullopt.
    // The text with umlauts, quotes and a line break checks that the encoding escapes them without
    // loss.
    const std::vector<LaunchRequest> requests = {{},
                                                 {QStringLiteral("vless://u@h:1#Ünï \"quoted\"\n"), true},
                                                 {QString(), false},
                                                 {std::nullopt, false, true}};
    for (const LaunchRequest& r : requests) {
        const QByteArray framed = encodeHandover(r);
        ASSERT_GE(framed.size(), 4);
        // The prefix is big-endian and counts the bytes after itself: 00 00 01 02 means 258. The
        // first byte is widened to unsigned before the shift, since a value of 0x80 or more would
        // otherwise reach the sign bit of an int.
        const auto length = static_cast<std::uint32_t>(static_cast<unsigned char>(framed[0])) << 24 |
                            static_cast<unsigned char>(framed[1]) << 16 |
                            static_cast<unsigned char>(framed[2]) << 8 |
                            static_cast<unsigned char>(framed[3]);
        EXPECT_EQ(length, static_cast<std::uint32_t>(framed.size() - 4));
        QString why;
        const std::optional<InstanceMessage> back = decodeHandover(framed.mid(4), why);
        ASSERT_TRUE(back.has_value()) << why.toStdString();
        EXPECT_EQ(back->request, r);
        // A second launch calls "activated" after its arguments; only a quit request calls "quit".
        EXPECT_EQ(back->method.toStdString(), r.quit ? "quit" : "activated");
    }
}

}  // namespace
}  // namespace harlix
