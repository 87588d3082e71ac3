#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace harlix::service {

// Buffered reading of request lines from a socket, each read bounded by a deadline (the idle cut).
class LineReader {
public:
    enum class Status { Line, End, TooLong, TimedOut, Failed };
    struct Result {
        Status status = Status::End;
        std::string line;   // with its "\n" when it had one
        std::string error;  // for Failed
    };

    explicit LineReader(int fd, size_t bufferSize = 65536);

    // Bytes up to and including the first "\n". More than limit bytes make the line too long; an end
    // of stream after some bytes gives them as the line, with none it is the end.
    Result readLimitedLine(size_t limit, std::chrono::steady_clock::time_point deadline);

private:
    int fd_;
    std::vector<char> buf_;
    size_t start_ = 0;
    size_t end_ = 0;
};

}  // namespace harlix::service
