/*
 * Records a view's first close code and signals it; the gone reported when the view is destroyed
 * later does not replace it.
 */
#include "features/announcement/notice_view_result.h"

namespace harlix {

void NoticeViewResult::finish(int code) {
    if (done_) return;
    done_ = true;
    code_ = code;
    Q_EMIT finished();
}

}  // namespace harlix
