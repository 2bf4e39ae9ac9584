// Answering the modal windows a test's action opens: the answer is queued
// before the action, and runs once the window is up.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTimer>

#include <functional>

// Runs `answer` on the next modal window to appear (within `waitMs`; a
// window that follows another program's end may take longer).
inline void WhenModalAppears(std::function<void(QWidget*)> answer, int waitMs = 2000)
{
    auto* poll = new QTimer;
    auto started = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, started, answer, waitMs] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            poll->deleteLater();
            answer(modal);
        } else if (++*started > waitMs / 10) {
            poll->deleteLater();
        }
    });
    poll->start(10);
}

// Presses `button` on the next message box; its text goes to `text`.
inline void AnswerNextMessageBox(QMessageBox::StandardButton button, QString* text = nullptr, int waitMs = 2000)
{
    WhenModalAppears(
        [button, text](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box)
                return;
            if (text)
                *text = box->text();
            box->button(button)->click();
        },
        waitMs);
}
