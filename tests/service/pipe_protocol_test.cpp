/*
 * Checks the request parser, the response writer, the line reader and the Base64 helpers without a
 * running server. Replies are compared as whole strings, so a changed key order or a stray space
 * fails a test. The line reader works on a real socket pair: a detached thread writes the bytes
 * and closes its end, while the test reads the other end under a deadline. The tables print the
 * input or the name of the case on failure.
 */
#include "service/pipe_protocol.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "service/base64.h"
#include "service/line_reader.h"

namespace harlix::service {
namespace {

TEST(ReadRequest, ReadsFieldsWhateverTheKeyCase) {
    // 4294967295 is the largest 32-bit value and so the upper end for clientPid. The config stays
    // as its Base64 text here, and the unknown key is accepted whatever its type.
    auto r = ReadRequest(
        R"({"OP":"start","Engine":"singbox","config":"e30=","CLIENTPID":4294967295,"secret":"s","mgmtpassword":"m","extra":[1]})");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Op, "start");
    EXPECT_EQ(r->Engine, "singbox");
    EXPECT_EQ(r->Config, "e30=");
    EXPECT_EQ(r->ClientPid, 4294967295u);
    EXPECT_EQ(r->Secret, "s");
    EXPECT_EQ(r->MgmtPassword, "m");

    // A null counts as not given: the fields keep the empty string and 0, and the line is not
    // malformed.
    auto nulls = ReadRequest(R"({"op":"status","engine":null,"clientPid":null})");
    ASSERT_TRUE(nulls);
    EXPECT_EQ(nulls->Engine, "");
    EXPECT_EQ(nulls->ClientPid, 0u);
    auto later = ReadRequest(R"({"op":"hello","Op":"stop"})");
    ASSERT_TRUE(later);
    EXPECT_EQ(later->Op, "stop");  // the last of the keys that match wins
}

TEST(ReadRequest, MalformedLines) {
    // The rules broken here: the line holds one JSON object and nothing after it, op is a string
    // that is not empty, secret is a string, and clientPid is a whole number from 0 to 4294967295,
    // so 4294967296 is one too many.
    const char* lines[] = {
        R"({"op":""})",
        "[]",
        "null",
        "",
        "not json",
        R"({"engine":"singbox"})",
        R"({"op":"start","clientPid":"12"})",
        R"({"op":"start","clientPid":-1})",
        R"({"op":"start","clientPid":4294967296})",
        R"({"op":"start","clientPid":1.5})",
        R"({"op":5})",
        R"({"op":"hello","secret":true})",
        R"({"op":"hello"} x)",
    };
    for (const char* line : lines) EXPECT_FALSE(ReadRequest(line)) << line;
}

TEST(WriteResponse, KeysInWireOrderAndLeftOutWhenEmpty) {
    struct Case {
        const char* name;
        Response r;
        const char* line;
    } cases[] = {
        {"hello",
         [] {
             Response r;
             r.OK = true;
             r.Version = "1.4.5";
             // Given with singbox first but expected with openvpn first: the features come out
             // sorted by name.
             r.Features = {{"singbox", true}, {"openvpn", false}};
             return r;
         }(),
         R"({"ok":true,"version":"1.4.5","features":{"openvpn":false,"singbox":true},"running":false})"},
        {"start",
         [] {
             Response r;
             r.OK = true;
             r.Port = 19090;
             r.Running = true;
             r.Engine = "singbox";
             return r;
         }(),
         R"({"ok":true,"port":19090,"running":true,"engine":"singbox"})"},
        {"refused",
         [] {
             Response r;
             r.Error = "errCoreLaunchFailed";
             r.Detail = "caller not trusted";
             return r;
         }(),
         R"({"ok":false,"error":"errCoreLaunchFailed","detail":"caller not trusted","running":false})"},
        {"status_exit_zero",
         [] {
             Response r;
             r.OK = true;
             r.Engine = "openvpn";
             // Zero is a real exit code and has to be written; the cases that leave ExitCode unset
             // expect no such key.
             r.ExitCode = 0;
             r.Log = "a\nb\n";
             return r;
         }(),
         R"({"ok":true,"running":false,"engine":"openvpn","exitCode":0,"log":"a\nb\n"})"},
        {"log_not_utf8",
         [] {
             Response r;
             r.OK = true;
             // Neither 0xff nor 0xfe can occur in UTF-8. Each is replaced by U+FFFD, the bytes EF
             // BF BD, so raw output in the log still gives valid JSON.
             r.Log = "x\xff\xfey";
             return r;
         }(),
         "{\"ok\":true,\"running\":false,\"log\":\"x\xEF\xBF\xBD\xEF\xBF\xBDy\"}"},
    };
    for (const auto& c : cases) EXPECT_EQ(WriteResponse(c.r), std::string(c.line) + "\n") << c.name;
}

class LineReaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0); }
    void TearDown() override {
        ::close(fds_[0]);
        if (fds_[1] >= 0) ::close(fds_[1]);
    }
    // Writes from a thread of its own: a line near the limit may not fit into the socket buffer,
    // and the test would then block before it reads anything. The bytes are copied into the thread
    // because it can outlive the call.
    void writeAndClose(const std::string& bytes) {
        std::thread([fd = fds_[1], bytes] {
            size_t done = 0;
            while (done < bytes.size()) {
                ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
            ::close(fd);
        }).detach();
        // The thread closes this descriptor; -1 keeps TearDown from closing the same number again.
        fds_[1] = -1;
    }
    static auto soon() { return std::chrono::steady_clock::now() + std::chrono::seconds(10); }
    int fds_[2] = {-1, -1};
};

TEST_F(LineReaderTest, LimitCountsTheLineFeed) {
    struct Case {
        size_t length;  // bytes before the "\n"
        // With a limit of N, N - 1 bytes and the line feed make N and pass, while N bytes and the
        // line feed make N + 1.
        LineReader::Status status;
    } cases[] = {{kMaxRequestLine - 1, LineReader::Status::Line},
                 {kMaxRequestLine, LineReader::Status::TooLong}};
    for (const auto& c : cases) {
        SetUp();
        writeAndClose(std::string(c.length, 'x') + "\n");
        LineReader reader(fds_[0]);
        auto got = reader.readLimitedLine(kMaxRequestLine, soon());
        EXPECT_EQ(got.status, c.status) << c.length;
        if (c.status == LineReader::Status::Line) {
            EXPECT_EQ(got.line.size(), c.length + 1);
        }
        TearDown();
    }
}

TEST_F(LineReaderTest, SplitsLinesAndTakesALastLineWithoutLineFeed) {
    writeAndClose("one\ntwo\nthree");
    LineReader reader(fds_[0], 4);  // a buffer smaller than a line
    EXPECT_EQ(reader.readLimitedLine(100, soon()).line, "one\n");
    EXPECT_EQ(reader.readLimitedLine(100, soon()).line, "two\n");
    // The writer has closed its end, so what is left counts as a line; the call after it reports
    // the end.
    auto last = reader.readLimitedLine(100, soon());
    EXPECT_EQ(last.status, LineReader::Status::Line);
    EXPECT_EQ(last.line, "three");
    EXPECT_EQ(reader.readLimitedLine(100, soon()).status, LineReader::Status::End);
}

TEST_F(LineReaderTest, GivesUpAtTheDeadline) {
    // Nothing is written and the other end stays open, so neither data nor an end of stream can
    // finish the call before the deadline.
    LineReader reader(fds_[0]);
    auto got = reader.readLimitedLine(100, std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
    EXPECT_EQ(got.status, LineReader::Status::TimedOut);
}

TEST(Base64, StandardWithPadding) {
    // Line breaks inside the text are skipped, padding is required and must come last, and the
    // URL-safe - and _ are refused. nullopt means a failed decode, the empty string a decode of
    // nothing.
    struct Case {
        const char* in;
        std::optional<std::string> out;
    } cases[] = {
        {"", std::string()},          {"YQ==", std::string("a")},       {"YWI=", std::string("ab")},
        {"YWJj", std::string("abc")}, {"YW\r\nJj", std::string("abc")}, {"YQ", std::nullopt},
        {"YQ=", std::nullopt},        {"Y===", std::nullopt},           {"YQ==YQ==", std::nullopt},
        {"YW-j", std::nullopt},       {"YW_j", std::nullopt},           {"not base64!", std::nullopt},
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_EQ(decodeBase64(c.in, err), c.out) << c.in;
        if (!c.out) {
            EXPECT_NE(err.find("illegal base64 data at input byte"), std::string::npos) << c.in;
        }
    }
    std::string bytes = "\x00\xff\x10 profile\n";
    std::string err;
    EXPECT_EQ(decodeBase64(encodeBase64(bytes), err), bytes);
}

}  // namespace
}  // namespace harlix::service
