#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace harlix {

// What the shells open over themselves: the views serve it, tests and tools answer it.
class ShellPresenter {
public:
    virtual ~ShellPresenter() = default;
    // The credentials sheet for one OpenVPN link; true when a pair was saved.
    virtual QCoro::Task<bool> askCredentials(QString uri) = 0;
};

}  // namespace harlix
