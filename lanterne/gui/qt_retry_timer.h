// Retry pauses of the notice mailing on Qt's timers, bound to an owner so
// that none fires after the owner is gone.
#pragma once

#include "lanterne/contact_mailing.h"

#include <QObject>
#include <QTimer>

class QtRetryTimer : public RetryTimer {
public:
    explicit QtRetryTimer(QObject* owner) : owner_(owner) {}
    void After(int pauseMs, std::function<void()> run) override { QTimer::singleShot(pauseMs, owner_, std::move(run)); }

private:
    QObject* owner_;
};
