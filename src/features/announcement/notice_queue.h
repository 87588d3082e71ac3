#pragma once

namespace harlix {

// The start-up notices (announcement, what's new, update), shown one at a time over the dashboard.
// The dashboard holds one while it lives; destroying it ends the queue wherever it waits.
class NoticeQueue {
public:
    virtual ~NoticeQueue() = default;
    // Begins the queue once the dashboard has drawn its first frame.
    virtual void start() = 0;
};

}  // namespace harlix
